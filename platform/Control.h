#pragma once
// Controls of a window. A window holds its controls (reference-counted) in
// creation order, which is also their tab order; a control knows its window
// without keeping it alive.
//
// Events are virtual methods whose default calls the matching std::function
// member (onOpen, onMouseDown, ...). The user...() methods are what a user (a
// test, or a real peer) does to the control: each runs as an event handler, so
// an exception that escapes it is written as a console line, and the window and
// control stay alive until it has returned.
#include <functional>
#include <memory>
#include <string>

#include "platform/Font.h"
#include "platform/Peer.h"

namespace fw {

class Window;

// Keys as the framework passes them: the key's character.
namespace Key {
inline const std::string Enter = "\x03";
inline const std::string Backspace = "\x08";
inline const std::string Tab = "\x09";
inline const std::string Return = "\x0d";
inline const std::string Escape = "\x1b";
inline const std::string Left = "\x1c";
inline const std::string Right = "\x1d";
inline const std::string Up = "\x1e";
inline const std::string Down = "\x1f";
inline const std::string Delete = "\x7f";
// Command-period (Control-period on Linux): presses a modal window's cancel
// button. No typed character reads like it.
inline const std::string CommandPeriod = "Command-.";
} // namespace Key

class Control : public UiObject, public std::enable_shared_from_this<Control> {
public:
    Control() = default;
    ~Control() override = default;

    const std::string& Name() const { return name_; }
    // Index within a control set; -1 for a control in none.
    int Index() const { return index_; }
    // The window holding the control; null once that window is gone.
    std::shared_ptr<Window> window() const { return window_.lock(); }

    // Raised once after the window has created all its controls.
    virtual void Open() {
        if (onOpen) onOpen();
    }
    std::function<void()> onOpen;

    // The window is closing: a control stops whatever it runs on its own.
    virtual void windowClosing() {}

protected:
    // Runs fn as a user's event on this control (see the header comment).
    void userEvent(const std::string& what, const std::function<void()>& fn);

private:
    friend class Window;
    std::string name_;
    int index_ = -1;
    std::weak_ptr<Window> window_;
};

// A control with a place in the window.
class RectControl : public Control {
public:
    FW_PROPERTY(int, Left, 0)
    FW_PROPERTY(int, Top, 0)
    FW_PROPERTY(int, Width, 0)
    FW_PROPERTY(int, Height, 0)
    // Anchoring: a control locked to an edge keeps its distance to it when the
    // window changes size; locked to both opposite edges, it stretches.
    FW_PROPERTY(bool, LockLeft, true)
    FW_PROPERTY(bool, LockTop, true)
    FW_PROPERTY(bool, LockRight, false)
    FW_PROPERTY(bool, LockBottom, false)
    FW_PROPERTY(bool, Enabled, true)
    FW_PROPERTY(bool, Visible, true)
    FW_PROPERTY(std::string, HelpTag, "")
    FW_PROPERTY(std::string, TextFont, "System")
    FW_PROPERTY(int, TextSize, 0)
    FW_PROPERTY(bool, Bold, false)
    FW_PROPERTY(bool, Italic, false)
    FW_PROPERTY(bool, Underline, false)
    FW_PROPERTY(Color, TextColor, Black)
    FW_PROPERTY(bool, AcceptFocus, true)

    Font font() const { return Font{TextFont(), TextSize(), Bold(), Italic(), Underline()}; }
    void setBounds(int left, int top, int width, int height) {
        setLeft(left);
        setTop(top);
        setWidth(width);
        setHeight(height);
    }

    // Gives this control the keyboard focus of its window.
    void SetFocus();
    bool hasFocus() const;

    virtual bool MouseDown(int x, int y) { return onMouseDown ? onMouseDown(x, y) : false; }
    virtual void MouseEnter() {
        if (onMouseEnter) onMouseEnter();
    }
    virtual void MouseExit() {
        if (onMouseExit) onMouseExit();
    }
    virtual void MouseMove(int x, int y) {
        if (onMouseMove) onMouseMove(x, y);
    }
    std::function<bool(int, int)> onMouseDown;
    std::function<void()> onMouseEnter;
    std::function<void()> onMouseExit;
    std::function<void(int, int)> onMouseMove;

    // The user's mouse; positions are relative to the control. A press goes to
    // MouseDown and, unless that handled it, to the control's own click
    // (userClick of a button, box or triangle). Disabled or hidden controls
    // take no press.
    void userMouseDown(int x, int y);
    // The press alone, as a real peer reports it before its widget reacts:
    // focus and MouseDown. True when MouseDown handled it (the widget then
    // does nothing more with the press).
    bool userMousePress(int x, int y);
    // The control took the keyboard focus (a real peer's widget did).
    void userFocus();
    void userMouseEnter();
    void userMouseExit();
    void userMouseMove(int x, int y);
    // A click: what the control does when pressed (nothing for a plain control).
    virtual void userClick() {}

    bool takesUserInput() const { return Enabled() && Visible(); }
};

} // namespace fw
