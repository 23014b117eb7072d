#pragma once
// One set of services provides every platform call: the real one in the
// programs, the simulated one in tests. The product reaches them only through
// the framework classes of platform/, never directly.
#include <memory>
#include <string>

namespace fw {

class SystemBackend;   // SystemBackend.h: folders, Gestalt, console, users
class EventLoop;       // EventLoop.h: clock, timers, event pump, quit
class ShellBackend;    // ShellBackend.h: the shell object's child processes
class DesktopBackend;  // DesktopBackend.h: processes, front application, keyboard, idle, CPU ticks
class UiBackend;       // UiBackend.h: message boxes, modal questions, beep, URLs, text metrics
class KeychainBackend; // KeychainBackend.h
class HttpBackend;     // HttpBackend.h

struct Services {
    std::shared_ptr<SystemBackend> system;
    std::shared_ptr<EventLoop> loop;
    std::shared_ptr<ShellBackend> shell;
    std::shared_ptr<DesktopBackend> desktop;
    std::shared_ptr<UiBackend> ui;
    std::shared_ptr<KeychainBackend> keychain;
    std::shared_ptr<HttpBackend> http;
};

// The services in force. Replaced whole by installServices (start-up or a test
// fixture); the previous set is returned so a fixture can put it back.
Services& services();
Services installServices(Services next);

// Accessors that fail loudly when a backend was never installed: a test that
// forgot one must not crash somewhere deep inside the product.
SystemBackend& systemBackend();
EventLoop& eventLoop();
ShellBackend& shellBackend();
DesktopBackend& desktopBackend();
UiBackend& uiBackend();
KeychainBackend& keychainBackend();
HttpBackend& httpBackend();

// One line on the system console (syslog on Linux); stderr when no system
// backend is installed.
void consoleLine(const std::string& line);

} // namespace fw
