#include "authorize/Authorize.h"

std::shared_ptr<Authorize> Authorize::Instance() { return fw::Window::accessor<Authorize>(); }

void Authorize::Layout() {
    setTitle("Authorize");
    setVisible(false);
}

bool Authorize::DoSudo(const std::string&, int) { return false; }

int Authorize::SetKeychainSudo(const std::string&, const std::string&) { return 0; }

bool Authorize::DoLogin(const std::string&, const std::string&, bool) { return false; }

std::string Authorize::GetUser() { return "*"; }

std::string Authorize::GetPassword() { return "*"; }

void Authorize::SetTimeOut(int) {}
