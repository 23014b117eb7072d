#pragma once
// The framework's window. A window class declares its controls and handlers;
// it is created through Window::create<W>() (or its class accessor,
// Window::accessor<W>()), which builds its form in the framework's order:
// Layout, CreateControls, AddMenuHandlers, the peer's attachment, each
// control's Open, the window's Open, then Show when the form says visible.
//
// Lifetime: windows are reference-counted. The open windows are listed front to
// back by the UI; Close takes a window off that list and releases it from the
// event loop, never inside the caller's stack, and every user event keeps its
// window alive until its handler has returned.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/Control.h"
#include "platform/Graphics.h"
#include "platform/Peer.h"
#include "platform/Picture.h"

namespace fw {

class PushButton;
class TextEdit;

class Window : public UiObject, public std::enable_shared_from_this<Window> {
public:
    enum FrameKind { Document = 0, MovableModal = 1, ModalDialog = 2, Floating = 3, PlainBox = 4 };
    enum PlacementKind { PlacementDefault = 0, PlacementParent = 1, PlacementMainScreen = 2, PlacementParentWindow = 3 };

    Window();
    ~Window() override;

    // Creates a window of class W and builds it (see the header comment).
    template <class W, class... Args>
    static std::shared_ptr<W> create(Args&&... args) {
        auto w = std::make_shared<W>(std::forward<Args>(args)...);
        w->construct();
        return w;
    }
    // The open window of class W (front-most first), or null.
    template <class W>
    static std::shared_ptr<W> find() {
        for (auto& w : openWindows())
            if (auto typed = std::dynamic_pointer_cast<W>(w)) return typed;
        return nullptr;
    }
    // The class accessor: the open window of class W, or a new one.
    template <class W>
    static std::shared_ptr<W> accessor() {
        if (auto w = find<W>()) return w;
        return create<W>();
    }
    // The open windows, front to back (visible or hidden).
    static std::vector<std::shared_ptr<Window>> openWindows();
    // The front-most visible window, or null.
    static std::shared_ptr<Window> frontWindow();

    FW_PROPERTY(std::string, Title, "")
    FW_PROPERTY(int, Left, 0)
    FW_PROPERTY(int, Top, 0)
    int Width() const { return width_; }
    int Height() const { return height_; }
    // Changing the size moves and stretches the anchored controls.
    void setWidth(int width);
    void setHeight(int height);
    FW_PROPERTY(int, MinWidth, 64)
    FW_PROPERTY(int, MinHeight, 64)
    FW_PROPERTY(int, MaxWidth, 32000)
    FW_PROPERTY(int, MaxHeight, 32000)
    FW_PROPERTY(int, Frame, Document)
    FW_PROPERTY(int, Placement, PlacementDefault)
    FW_PROPERTY(bool, Resizable, false)
    FW_PROPERTY(bool, LiveResize, false)
    FW_PROPERTY(bool, CloseButton, true)
    FW_PROPERTY(bool, MinimizeButton, true)
    FW_PROPERTY(bool, MaximizeButton, false)
    FW_PROPERTY(std::shared_ptr<Picture>, Backdrop, nullptr)

    bool Visible() const { return visible_; }
    // Set from the form (Layout) it decides whether creation shows the window;
    // later it shows or hides it.
    void setVisible(bool visible);
    // Makes the window visible and brings it to the front.
    void Show();
    void Hide();
    // Shows the window in front and runs a modal loop until it is hidden or
    // closed.
    void ShowModal();
    bool isModal() const { return modalDepth_ > 0; }
    // Closes the window: its Close event, its timers stop, it leaves the window
    // list. Closing a closed window does nothing.
    void Close();
    bool isClosed() const { return closed_; }

    // The window's own drawing context (for measuring text).
    Graphics& graphics() { return graphics_; }

    // Controls in creation (tab) order.
    const std::vector<std::shared_ptr<Control>>& controls() const { return controls_; }
    // The control of that name (and index, within a control set), or null.
    std::shared_ptr<Control> control(const std::string& name, int index = -1) const;
    template <class C>
    std::shared_ptr<C> controlAs(const std::string& name, int index = -1) const {
        return std::dynamic_pointer_cast<C>(control(name, index));
    }
    // The number of members of the control set of that name.
    int controlSetCount(const std::string& name) const;
    // Creates a control of class C under name (and index within a set), as
    // CreateControls does and as code does at run time.
    template <class C, class... Args>
    std::shared_ptr<C> addControl(const std::string& name, int index = -1, Args&&... args) {
        auto c = std::make_shared<C>(std::forward<Args>(args)...);
        adopt(c, name, index);
        return c;
    }

    std::shared_ptr<RectControl> focus() const { return focus_.lock(); }
    void setFocus(const std::shared_ptr<RectControl>& control);
    std::shared_ptr<PushButton> defaultButton() const;
    std::shared_ptr<PushButton> cancelButton() const;

    // Menu handlers bound by the item's name; a handler answers whether it
    // handled the command.
    void AddMenuHandler(const std::string& itemName, std::function<bool()> handler);
    bool hasMenuHandler(const std::string& itemName) const { return menuHandlers_.count(itemName) != 0; }
    // Runs the handler bound to itemName; false when none is bound.
    bool runMenuHandler(const std::string& itemName);

    // Events.
    virtual void Open() {
        if (onOpen) onOpen();
    }
    // The Close event (the method Close closes the window).
    virtual void CloseEvent() {
        if (onClose) onClose();
    }
    // Asked before the window closes at the user's request or when the
    // application quits; true refuses the close.
    virtual bool CancelClose(bool appQuitting) { return onCancelClose ? onCancelClose(appQuitting) : false; }
    virtual void Activate() {
        if (onActivate) onActivate();
    }
    virtual void Deactivate() {
        if (onDeactivate) onDeactivate();
    }
    virtual void EnableMenuItems() {
        if (onEnableMenuItems) onEnableMenuItems();
    }
    virtual bool MouseDown(int x, int y) { return onMouseDown ? onMouseDown(x, y) : false; }
    std::function<void()> onOpen;
    std::function<void()> onClose;
    std::function<bool(bool)> onCancelClose;
    std::function<void()> onActivate;
    std::function<void()> onDeactivate;
    std::function<void()> onEnableMenuItems;
    std::function<bool(int, int)> onMouseDown;

    // The user's actions (tests, real peers).
    // The close box: CancelClose(false), then Close unless refused.
    void userClose();
    // A click into the window: brings it to the front.
    void userActivate();
    // A key: the focused text control's filter sees it first; then Return and
    // Enter press the default button (unless a multi-line area has the focus),
    // Escape the cancel button, and anything else goes into the focused text.
    // Key::CommandPeriod presses the cancel button of a modal window, and
    // nothing else.
    void userKey(const std::string& key);
    // The same key as a real peer reports it: the filter and the button roles
    // as above, but a key left for the focused text is not entered here.
    // True when the peer's own editor should enter it (at its caret).
    bool userKeyFromPeer(const std::string& key);
    // A press on the window's background.
    void userMouseDown(int x, int y);
    // The user drags the window to a new size (kept within its limits).
    void userResize(int width, int height);

    // Runs fn as an event handler of this window: keeps the window alive while
    // it runs and writes what escapes it as one console line.
    void userEvent(const std::string& what, const std::function<void()>& fn);

    // The model's own machinery.
    void construct();
    void enterModal() { ++modalDepth_; }
    void leaveModal() { --modalDepth_; }

protected:
    // The form: window settings, controls, menu handlers.
    virtual void Layout() {}
    virtual void CreateControls() {}
    virtual void AddMenuHandlers() {}

private:
    // The key handling of userKey; enter: put a key left over into the focused
    // text. Returns whether a key was left over for the focused text.
    bool handleKey(const std::string& key, bool enter);
    void adopt(const std::shared_ptr<Control>& control, const std::string& name, int index);
    void resizeBy(int dx, int dy);

    int width_ = 300;
    int height_ = 300;
    bool visible_ = true;
    bool constructed_ = false;
    bool attached_ = false;
    bool closed_ = false;
    int modalDepth_ = 0;
    Graphics graphics_;
    std::vector<std::shared_ptr<Control>> controls_;
    std::weak_ptr<RectControl> focus_;
    std::map<std::string, std::function<bool()>> menuHandlers_;
};

// The framework's window functions: the number of open windows and the
// window at a position, front to back.
int WindowCount();
std::shared_ptr<Window> WindowAt(int index);

} // namespace fw
