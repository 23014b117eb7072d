#include "platform/Application.h"

#include <vector>

#include "platform/EventLoop.h"
#include "platform/Services.h"
#include "platform/UiBackend.h"
#include "platform/Window.h"

namespace fw {

namespace {
Application* currentApp = nullptr;
} // namespace

Application::Application() { currentApp = this; }

Application::~Application() {
    *alive_ = false;
    if (currentApp == this) currentApp = nullptr;
}

Application* Application::current() { return currentApp; }

void Application::Run() {
    EventLoop::dispatch("Open of the application", [this] { Open(); });
    if (!quit_) eventLoop().run();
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

void Application::Quit() {
    if (quitPending_ || quit_) return;
    quitPending_ = true;
    // Only the main loop handles a quit, never a waiting loop's pump or a
    // modal loop: it waits until they have returned.
    eventLoop().postAtTopLevel([this, alive = alive_] {
        if (*alive) runQuit();
    });
}

void Application::runQuit() {
    std::vector<std::shared_ptr<Window>> order;
    for (auto& w : Window::openWindows())
        if (w->Visible()) order.push_back(w);
    for (auto& w : Window::openWindows())
        if (!w->Visible()) order.push_back(w);
    for (auto& w : order) {
        if (w->isClosed()) continue;
        bool refused = false;
        w->userEvent("CancelClose", [&] { refused = w->CancelClose(true); });
        if (refused) {
            quitPending_ = false;
            return;
        }
        w->userEvent("Close", [&] { w->Close(); });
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
