#pragma once
// The authorisation window, holder of the administrator's credentials and
// privileged command runner. This is a stand-in with the calls the
// application object makes; it holds no credentials and runs nothing.
#include <memory>
#include <string>

#include "platform/Window.h"

class Authorize : public fw::Window {
public:
    static std::shared_ptr<Authorize> Instance();

    // Runs command as root; false: nothing ran.
    bool DoSudo(const std::string& command, int timeoutSeconds);
    // 1 when administrator rights are in place afterwards; 0: they are not.
    int SetKeychainSudo(const std::string& command, const std::string& service);
    // False: the pair was not accepted.
    bool DoLogin(const std::string& user, const std::string& password, bool showWindow);
    // "*": none held.
    std::string GetUser();
    std::string GetPassword();
    void SetTimeOut(int seconds);

protected:
    void Layout() override;
};
