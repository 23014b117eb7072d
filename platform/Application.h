#pragma once
// The framework's application object: the application's events and menu
// handlers, and the quit protocol. The product's App derives from it; there is
// at most one at a time.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/EventLoop.h"

namespace fw {

class InstanceClaim;
class Window;

class Application {
public:
    Application();
    virtual ~Application();
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    // The application object in force, or null.
    static Application* current();

    virtual void Open() {
        if (onOpen) onOpen();
    }
    // The Close event: the last step of quitting.
    virtual void CloseEvent() {
        if (onClose) onClose();
    }
    virtual void EnableMenuItems() {
        if (onEnableMenuItems) onEnableMenuItems();
    }
    // The application became the active application / another one did.
    virtual void Activate() {
        if (onActivate) onActivate();
    }
    virtual void Deactivate() {
        if (onDeactivate) onDeactivate();
    }
    // An exception escaped an event handler (it was written to the console
    // already and goes no further): what ran, and the exception's text.
    virtual void UnhandledException(const std::string& what, const std::string& message) {
        if (onUnhandledException) onUnhandledException(what, message);
    }
    // The program was started again while this copy runs (after
    // ClaimSingleInstance). Runs at the loop's top level, never inside a
    // modal question, and not once the quit has begun (a start while a quit
    // is pending or running is declined and runs on its own).
    virtual void Reopen() {
        if (onReopen) onReopen();
    }
    std::function<void()> onOpen;
    std::function<void()> onReopen;
    std::function<void()> onClose;
    std::function<void()> onEnableMenuItems;
    std::function<void()> onActivate;
    std::function<void()> onDeactivate;
    std::function<void(const std::string&, const std::string&)> onUnhandledException;

    // Start-up's last step: the Open event, then the main event loop until
    // quit. An Open that raises ends the program: a line on the console and
    // standard error, then Quit(1).
    void Run();

    // Makes this the one running copy of the program (role) for its user and
    // X display while this object lives, or until its windows have agreed to
    // a quit. False when another copy runs: this program should end without
    // running, with exitStatus() 0 when that copy answered that it reopens,
    // 1 when it did not answer.
    bool ClaimSingleInstance(const std::string& role);

    // Whether the application is the active one. The UI backend (or a test)
    // reports each change; Activate or Deactivate runs when it really changed.
    bool isActive() const { return active_; }
    void userSetActive(bool active);

    void AddMenuHandler(const std::string& itemName, std::function<bool()> handler);
    bool hasMenuHandler(const std::string& itemName) const { return menuHandlers_.count(itemName) != 0; }
    bool runMenuHandler(const std::string& itemName);

    // Asks the application to quit. The request is posted to the main event
    // loop and handled there, never inside a nested pump; a request made while
    // one is pending is ignored. Then the windows are asked front to back,
    // visible ones first, then hidden ones, each CancelClose(true) and then
    // closed before the next is asked; a refusal cancels the quit. Last the
    // application's Close event runs and the event loop stops.
    //
    // exitStatus: what the program's main returns once the loop has ended; a
    // failure's status is kept when another request comes while one is
    // pending, and a refused quit forgets it.
    void Quit(int exitStatus = 0);
    int exitStatus() const { return exitStatus_; }
    bool quitPending() const { return quitPending_; }
    // The quit protocol has run to its end.
    bool hasQuit() const { return quit_; }
    // The windows are being asked, or the quit has ended: from QuitBegins on,
    // until a window refuses.
    bool quitting() const { return quitting_ || quit_; }

    // The quit's step for the windows: each open window, in the order above,
    // gets CancelClose(true) and then closes; the first refusal stops it
    // (true). A window whose close check is running is left to it: a close
    // check that must come last (a clean-up that ends the process) has the
    // other windows closed first by calling this. Once every window has
    // agreed in a quit, the single-instance role is given up (a close check
    // that refuses after that leaves this copy running without it).
    bool closeWindowsForQuit();

protected:
    // Hooks of the quit protocol: it begins (before the first window is
    // asked), or a window refused and it ends without quitting.
    virtual void QuitBegins() {}
    virtual void QuitRefused() {}

private:
    void runQuit();
    std::map<std::string, std::function<bool()>> menuHandlers_;
    bool active_ = false;
    bool quitPending_ = false;
    bool quitting_ = false;
    bool quit_ = false;
    int exitStatus_ = 0;
    std::unique_ptr<InstanceClaim> instance_;
    std::vector<const Window*> asking_; // close checks running, innermost last
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// The framework's DoEvents: lets pending events and due timers run.
void DoEvents();
// Quit of the application in force (the event loop stops when there is none).
void Quit();

} // namespace fw
