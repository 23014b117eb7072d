/*
 * Keeps the one set of backends behind a function-local static and hands out references after a
 * null check. installServices swaps the whole set.
 */
#include "platform/Services.h"

#include <cstdio>
#include <stdexcept>

#include "platform/SystemBackend.h"

namespace fw {

namespace {
Services& current() {
    // Built on first use, so static initializers elsewhere may already call in.
    static Services s;
    return s;
}

template <typename T>
T& need(const std::shared_ptr<T>& p, const char* what) {
    if (!p) throw std::logic_error(std::string("platform: no ") + what + " backend installed");
    return *p;
}
} // namespace

Services& services() { return current(); }

Services installServices(Services next) {
    // This copy shares ownership, so the old backends outlive the swap for as long as the caller
    // keeps the result.
    Services previous = current();
    current() = std::move(next);
    return previous;
}

SystemBackend& systemBackend() { return need(current().system, "system"); }
EventLoop& eventLoop() { return need(current().loop, "event loop"); }
ShellBackend& shellBackend() { return need(current().shell, "shell"); }
DesktopBackend& desktopBackend() { return need(current().desktop, "desktop"); }
UiBackend& uiBackend() { return need(current().ui, "ui"); }
KeychainBackend& keychainBackend() { return need(current().keychain, "keychain"); }
HttpBackend& httpBackend() { return need(current().http, "http"); }

void consoleLine(const std::string& line) {
    // Tests the pointer itself because systemBackend() would throw when none is installed.
    if (auto& sys = current().system) {
        sys->consoleLine(line);
        return;
    }
    std::fprintf(stderr, "%s\n", line.c_str());
}

} // namespace fw
