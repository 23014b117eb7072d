#pragma once
// The peers of the model's windows, controls and menus (internal to platform/qt).
#include <QObject>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/Control.h"
#include "platform/MenuBar.h"
#include "platform/Peer.h"
#include "platform/Window.h"

class QAction;
class QMenu;
class QMenuBar;
class QKeyEvent;

namespace fw::qt_backend {

class QtUi;

// Forwards a widget's events to its peer. It is a child of the widget and the
// context of every signal connection the peer makes, so deleting it first
// cuts every path from the widget back to the model.
class PeerFilter : public QObject {
public:
    PeerFilter(std::function<bool(QObject*, QEvent*)> fn, QObject* parent) : QObject(parent), fn_(std::move(fn)) {}
    bool eventFilter(QObject* watched, QEvent* event) override { return fn_ ? fn_(watched, event) : false; }
    void cut() { fn_ = nullptr; }

private:
    std::function<bool(QObject*, QEvent*)> fn_;
};

// Keeps a window alive while a Qt event handler of one of its widgets runs;
// if the window closed meanwhile, its last reference goes from the event
// loop, never while the widget's handler is still on the stack.
class HoldWindow {
public:
    explicit HoldWindow(std::shared_ptr<Window> window) : window_(std::move(window)) {}
    ~HoldWindow();
    HoldWindow(const HoldWindow&) = delete;
    HoldWindow& operator=(const HoldWindow&) = delete;

private:
    std::shared_ptr<Window> window_;
};

class WindowPeer : public Peer {
public:
    WindowPeer(QtUi& ui, Window& window);
    ~WindowPeer() override;
    void changed(std::string_view property) override;

    Window& window() { return window_; }
    QWidget* top() const { return top_; }
    QWidget* content() const { return content_; }
    // Rebuilds the window's own menu bar from the installed one.
    void repopulateMenus();

    // From the widgets.
    void userClose();
    void userActivated();
    void userResized();
    void userMoved();
    bool userKey(QKeyEvent* event);
    void userPress(int x, int y);
    void paintBackdrop(QWidget* on);
    // What the window is shown with: application-modal for the modal frames
    // and while a modal run holds the window.
    Qt::WindowModality modality() const;

private:
    void applyFlags();
    void applySize();
    void place();
    int menuBarHeight() const;

    QtUi& ui_;
    Window& window_;
    QPointer<QWidget> top_;
    QPointer<QWidget> content_;
    QPointer<QMenuBar> menuBar_;
    bool placed_ = false;
    bool syncing_ = false;
};

// The widget of a control with a place in the window.
class RectPeer : public Peer {
public:
    RectPeer(RectControl& control, QWidget* widget);
    ~RectPeer() override;
    void changed(std::string_view property) override;
    QWidget* widget() const { return widget_; }
    // Shows every property of the model once (right after creation).
    void syncAll();

protected:
    // The control kind's own properties; false for those it leaves to the
    // common handling.
    virtual bool update(std::string_view) { return false; }
    virtual const std::vector<std::string_view>& ownProperties() const;
    // The widget's events, seen before the widget handles them.
    virtual bool event(QObject* watched, QEvent* event);
    // A press with the left button: true when the model took it whole.
    virtual bool press(int x, int y) { return control_.userMousePress(x, y); }
    // Watches another widget of this control (a scroll area's viewport).
    void watch(QWidget* other);
    // Runs a user's action coming from the widget, window held (see HoldWindow).
    void user(const std::function<void()>& fn);
    bool updating() const { return updating_; }
    QObject* context() const { return filter_; }

    RectControl& control_;
    QPointer<QWidget> widget_;

private:
    void common(std::string_view property);
    QPointer<PeerFilter> filter_;
    bool updating_ = false;
};

// A menu item's action (or, for an item with items, its menu).
class MenuItemPeer : public Peer {
public:
    MenuItemPeer(MenuItem& item, std::weak_ptr<MenuBar> bar);
    ~MenuItemPeer() override;
    void changed(std::string_view property) override;
    // What a menu shows for the item: its action, or its menu's action.
    QAction* action();
    QMenu* menu();

private:
    void rebuild();
    void showText();
    MenuItem& item_;
    std::weak_ptr<MenuBar> bar_;
    QPointer<QAction> action_;
    QPointer<QMenu> menu_;
    QPointer<QObject> context_;
};

class MenuBarPeer : public Peer {
public:
    MenuBarPeer(QtUi& ui, MenuBar& bar);
    ~MenuBarPeer() override;
    void changed(std::string_view property) override;
    void populate(QMenuBar* qbar);

private:
    void rebuildAppMenu();
    QtUi& ui_;
    MenuBar& bar_;
    QPointer<QMenu> appMenu_;
};

// Gives a menu item (and the items under it) their peers.
MenuItemPeer* peerFor(MenuItem& item, const std::weak_ptr<MenuBar>& bar);
// The framework key a key press stands for; empty for command combinations
// and keys the framework has no character for.
std::string frameworkKey(QKeyEvent* event);

} // namespace fw::qt_backend
