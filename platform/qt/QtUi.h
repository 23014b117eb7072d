#pragma once
// The real windows: a Qt widget for every window, control and menu of the
// window model, kept in step with it both ways. Each peer belongs to its model
// object and deletes its widget when it goes, so no widget outlives the object
// it shows; widget signals are tied to the peer's lifetime.
#include <QFont>
#include <QString>
#include <map>
#include <string>
#include <vector>

#include "platform/UiBackend.h"

class QWidget;
class QEventLoop;
class QKeyEvent;
class QMenuBar;
class QObject;

namespace fw {
class UiObject;
}

namespace fw::qt_backend {

class WindowPeer;
class MenuBarPeer;

class QtUi : public UiBackend {
public:
    QtUi();
    ~QtUi() override;

    void attach(Window& window) override;
    void attach(Window& window, Control& control) override;
    void attach(MenuBar& bar) override;
    void detach(Window& window) override;

    void runModal(Window& window) override;
    void messageBox(const std::string& message) override;
    void beep() override;
    // xdg-open (linux_backend::showURLWithXdgOpen).
    bool showURL(const std::string& url) override;
    int textWidth(const Font& font, std::string_view text) override;
    int lineHeight(const Font& font) override;
    std::shared_ptr<Picture> colorIcon(int number) override;
    std::string clipboardText() override;
    void setClipboardText(const std::string& text) override;
    bool statusItemsAvailable() override;
    void attach(NSStatusItemMBS& item) override;

    // For the peers.
    void windowPeerCreated(WindowPeer* peer);
    void windowPeerGone(WindowPeer* peer);
    // The window's visibility changed: a modal loop for it may end.
    void modalStateChanged(Window& window);
    // Whether a modal loop runs for the window.
    bool inModalRun(const Window& window) const;
    // Puts the installed menu bar's menus into a window's bar.
    void populate(QMenuBar* bar);
    // A command key combination: runs the menu item bound to it. True when an
    // item carries that shortcut.
    bool handleShortcut(QKeyEvent* event);

    // How often a modal loop looks whether its window is on screen, and how
    // long it may be missing before it is mapped again.
    static constexpr int kModalWatchMs = 500;
    static constexpr int kModalLostMs = 3000;

private:
    // Context of the application-wide signal connections.
    std::unique_ptr<QObject> context_;
    std::vector<WindowPeer*> windowPeers_;
    std::map<Window*, QEventLoop*> modalLoops_;
};

// The font Qt draws a model font with: "System" (and the classic system
// faces) is the desktop's sans serif, "Monaco" and "Courier" its fixed-width
// face; size 0 is the system size (13 pixels), other sizes are pixels.
QFont qtFont(const Font& font);
// Framework text (carriage returns end lines) as Qt text, and back.
QString toQt(const std::string& text);
std::string fromQt(const QString& text);
// "Cmd+Q" as Qt writes it: the Command key is Control on Linux.
QString shortcutToQt(const std::string& shortcut);

// Brings a top-level widget to the front and activates it.
void raiseWindow(QWidget* top);

// The widget showing a model object (a window's top-level widget, a
// control's widget), or null when it has none; for tests.
QWidget* widgetOf(const UiObject& object);

} // namespace fw::qt_backend
