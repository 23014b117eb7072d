#pragma once
// The user-interface backend: modal runs, notices, the alert sound, URLs, text
// metrics, and the hook through which real peers attach to the window model.
// It also holds the UI session of the model: the open windows front to back,
// the active window and the installed menu bar.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Font.h"
#include "platform/Picture.h"

namespace fw {

class Window;
class Control;
class MenuBar;
class NSStatusItemMBS;

class UiBackend {
public:
    virtual ~UiBackend() = default;

    // Peers. attach(Window&) runs once a window's form is built, before its
    // Open events; attach(Window&, Control&) for a control created after that;
    // attach(MenuBar&) when a menu bar is installed. The model owns the peers
    // (UiObject::setPeer), so none outlives its object.
    virtual void attach(Window&) {}
    virtual void attach(Window&, Control&) {}
    virtual void attach(MenuBar&) {}
    // The window was closed: it leaves the screen (its peer goes with the object).
    virtual void detach(Window&) {}

    // Runs a modal loop for the window, already visible in front, until it is
    // hidden or closed. The caller (Window::ShowModal, MsgBox) counts the run
    // as a nesting level of the event loop.
    virtual void runModal(Window& window) = 0;
    // A notice with one OK button.
    virtual void messageBox(const std::string& message) = 0;
    virtual void beep() = 0;
    // Hands the URL to the desktop's handler for its scheme; false when no
    // handler could be started or it gave up at once.
    virtual bool showURL(const std::string& url) = 0;

    // Text metrics: the width of text and the height of one line in a font.
    virtual int textWidth(const Font& font, std::string_view text) = 0;
    virtual int lineHeight(const Font& font) = 0;

    // The application's colour icon resource of that number; null when none.
    virtual std::shared_ptr<Picture> colorIcon(int number) = 0;

    // The clipboard's text (here the process's own; real UIs share the desktop's).
    virtual std::string clipboardText() { return clipboard_; }
    virtual void setClipboardText(const std::string& text) { clipboard_ = text; }

    // Status items: whether the desktop has a tray to show them in, and the
    // peer of one entering it (NSStatusItemMBS::CreateMenu).
    virtual bool statusItemsAvailable() = 0;
    virtual void attach(NSStatusItemMBS&) {}

    // The UI session.
    struct Session {
        std::vector<std::shared_ptr<Window>> windows; // front to back
        std::weak_ptr<Window> active;
        std::shared_ptr<MenuBar> menuBar;
        // The status items in the tray, oldest first (their owners keep them).
        std::vector<std::weak_ptr<NSStatusItemMBS>> statusItems;
    };
    Session& session() { return session_; }
    // Closes nothing, runs no event: drops the windows, the menu bar and the
    // status items' peers (the end of a test; the end of the program, while
    // the widgets can still go).
    void discardWindows();

private:
    Session session_;
    std::string clipboard_;
};

} // namespace fw
