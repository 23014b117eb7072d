#include "platform/Application.h"

#include <algorithm>
#include <cerrno> // program_invocation_short_name
#include <cstdio>
#include <vector>

#include "platform/DesktopBackend.h"
#include "platform/EventLoop.h"
#include "platform/Exceptions.h"
#include "platform/Services.h"
#include "platform/SystemBackend.h"
#include "platform/UiBackend.h"
#include "platform/Window.h"

namespace fw {

namespace {
Application* currentApp = nullptr;

// A quit request to the program's own process (Quit All, the process
// manager) is the framework's Quit.
void installOwnQuit(Application* app, const std::shared_ptr<bool>& alive) {
    if (auto& desktop = services().desktop)
        desktop->setOwnQuitHandler([app, alive] {
            if (*alive) app->Quit();
        });
}

// An exception that escapes a handler reaches the application in force.
void installUnhandledException() {
    EventLoop::setUnhandledExceptionHook([](const std::string& what, const std::string& message) {
        if (currentApp) currentApp->UnhandledException(what, message);
    });
}
} // namespace

Application::Application() {
    currentApp = this;
    installOwnQuit(this, alive_);
    installUnhandledException();
}

Application::~Application() {
    *alive_ = false;
    if (currentApp == this) {
        currentApp = nullptr;
        EventLoop::setUnhandledExceptionHook(nullptr);
    }
}

Application* Application::current() { return currentApp; }

void Application::Run() {
    installOwnQuit(this, alive_); // the services may have come after this object
    bool failed = false;
    std::string why;
    EventLoop::dispatch("Open of the application", [&] {
        try {
            Open();
        } catch (const HarnessFailure&) {
            throw;
        } catch (const std::exception& e) {
            failed = true;
            why = e.what();
            throw;
        } catch (...) {
            failed = true;
            throw;
        }
    });
    // A program whose start-up broke off would run on with no window and
    // half its state: it says so and ends through its close sequence.
    if (failed) {
        const std::string line = std::string(program_invocation_short_name) + ": start-up failed" +
                                 (why.empty() ? std::string() : ": " + why) + "; quitting";
        consoleLine(line);
        std::fprintf(stderr, "%s\n", line.c_str());
        Quit(1);
    }
    if (!quit_) eventLoop().run();
}

bool Application::ClaimSingleInstance(const std::string& role) {
    instance_ = systemBackend().claimInstance(role, [this, alive = std::weak_ptr<bool>(alive_)] {
        // A copy on its way out would take the request and never show a
        // window: it declines, and the later start runs in its place.
        if (auto live = alive.lock(); !live || !*live || quitting() || quitPending_) return false;
        eventLoop().postAtTopLevel([this, alive] {
            auto live = alive.lock();
            if (live && *live && !quitting()) Reopen();
        });
        return true;
    });
    if (instance_ && !instance_->mayRun()) {
        // The running copy did not answer (the backend said so): this start
        // ends, and not as if it had been answered.
        instance_.reset();
        if (exitStatus_ == 0) exitStatus_ = 1;
    }
    return instance_ != nullptr;
}

void Application::userSetActive(bool active) {
    if (active == active_) return;
    active_ = active;
    EventLoop::dispatch(active ? "Activate of the application" : "Deactivate of the application", [this, active] {
        if (active) Activate();
        else Deactivate();
    });
}

void Application::AddMenuHandler(const std::string& itemName, std::function<bool()> handler) {
    menuHandlers_[itemName] = std::move(handler);
}

bool Application::runMenuHandler(const std::string& itemName) {
    auto it = menuHandlers_.find(itemName);
    if (it == menuHandlers_.end() || !it->second) return false;
    auto handler = it->second;
    return handler();
}

void Application::Quit(int exitStatus) {
    if (quit_) return;
    if (exitStatus > exitStatus_) exitStatus_ = exitStatus;
    if (quitPending_) return;
    quitPending_ = true;
    // Only the main loop handles a quit, never a waiting loop's pump or a
    // modal loop: it waits until they have returned.
    eventLoop().postAtTopLevel([this, alive = alive_] {
        if (*alive) runQuit();
    });
}

bool Application::closeWindowsForQuit() {
    std::vector<std::shared_ptr<Window>> order;
    for (auto& w : Window::openWindows())
        if (w->Visible()) order.push_back(w);
    for (auto& w : Window::openWindows())
        if (!w->Visible()) order.push_back(w);
    for (auto& w : order) {
        if (w->isClosed() || std::find(asking_.begin(), asking_.end(), w.get()) != asking_.end()) continue;
        bool refused = false;
        asking_.push_back(w.get());
        w->userEvent("CancelClose", [&] { refused = w->CancelClose(true); });
        asking_.pop_back();
        if (refused) return true;
        w->userEvent("Close", [&] { w->Close(); });
    }
    // Every window agreed: what is left of the quit (the close event, and a
    // close check that ends the process) may take seconds, and a start in
    // that time must find the role free.
    if (quitting()) instance_.reset();
    return false;
}

void Application::runQuit() {
    quitting_ = true;
    EventLoop::dispatch("QuitBegins of the application", [this] { QuitBegins(); });
    if (closeWindowsForQuit()) {
        quitPending_ = false;
        quitting_ = false;
        exitStatus_ = 0;
        EventLoop::dispatch("QuitRefused of the application", [this] { QuitRefused(); });
        return;
    }
    EventLoop::dispatch("Close of the application", [this] { CloseEvent(); });
    quitPending_ = false;
    quit_ = true;
    eventLoop().stop();
}

void DoEvents() { eventLoop().pumpEvents(); }

void Quit() {
    if (auto* app = Application::current()) app->Quit();
    else eventLoop().stop();
}

} // namespace fw
