#include <algorithm>

#include "platform/BevelButton.h"
#include "platform/Canvas.h"
#include "platform/CheckBox.h"
#include "platform/DisclosureTriangle.h"
#include "platform/EventLoop.h"
#include "platform/Exceptions.h"
#include "platform/PopupMenu.h"
#include "platform/PushButton.h"
#include "platform/TextArea.h"
#include "platform/TimerControl.h"
#include "platform/Utf8.h"
#include "platform/Window.h"

namespace fw {

void Control::userEvent(const std::string& what, const std::function<void()>& fn) {
    // A control whose window is gone or closed takes no more user events.
    auto self = shared_from_this();
    if (auto w = window()) w->userEvent(what + " of " + name_, fn);
}

// Rect controls.

void RectControl::SetFocus() {
    if (auto w = window()) w->setFocus(std::static_pointer_cast<RectControl>(shared_from_this()));
}

bool RectControl::hasFocus() const {
    auto w = window();
    return w && w->focus().get() == this;
}

void RectControl::userMouseDown(int x, int y) {
    if (!takesUserInput()) return;
    userEvent("MouseDown", [this, x, y] {
        if (AcceptFocus()) SetFocus();
        if (!MouseDown(x, y)) userClick();
    });
}

bool RectControl::userMousePress(int x, int y) {
    if (!takesUserInput()) return false;
    bool handled = false;
    userEvent("MouseDown", [this, x, y, &handled] {
        if (AcceptFocus()) SetFocus();
        handled = MouseDown(x, y);
    });
    return handled;
}

void RectControl::userFocus() {
    if (!takesUserInput() || hasFocus()) return;
    userEvent("Focus", [this] { SetFocus(); });
}

void RectControl::userMouseEnter() {
    userEvent("MouseEnter", [this] { MouseEnter(); });
}

void RectControl::userMouseExit() {
    userEvent("MouseExit", [this] { MouseExit(); });
}

void RectControl::userMouseMove(int x, int y) {
    userEvent("MouseMove", [this, x, y] { MouseMove(x, y); });
}

// Buttons, boxes, triangles.

void PushButton::userClick() {
    if (!takesUserInput()) return;
    userEvent("Action", [this] { Action(); });
}

void BevelButton::AddRow(const std::string& text) {
    entries_.push_back(text);
    changed("Menu");
}

void BevelButton::DeleteAllRows() {
    entries_.clear();
    changed("Menu");
}

std::string BevelButton::List(int index) const {
    if (index < 0 || index >= MenuCount()) throw OutOfBoundsException();
    return entries_[size_t(index)];
}

void BevelButton::setMenuValue(int index) {
    menuValue_ = index;
    menuText_ = index >= 0 && index < MenuCount() ? entries_[size_t(index)] : std::string();
    changed("MenuValue");
}

void BevelButton::userClick() {
    if (!takesUserInput() || HasMenu()) return;
    userEvent("Action", [this] { Action(); });
}

void BevelButton::userChooseEntry(const std::string& text) {
    if (!takesUserInput() || !HasMenu()) return;
    userEvent("Action", [this, text] {
        auto it = std::find(entries_.begin(), entries_.end(), text);
        menuValue_ = it == entries_.end() ? -1 : int(it - entries_.begin());
        menuText_ = text;
        changed("MenuValue");
        Action();
    });
}

void ToggleControl::setValue(bool on) {
    if (value_ == on) return;
    value_ = on;
    changed("Value");
    Action();
}

void ToggleControl::userClick() {
    if (!takesUserInput()) return;
    userEvent("Action", [this] { setValue(!value_); });
}

Graphics Canvas::render() {
    Graphics g(Width(), Height());
    Paint(g);
    return g;
}

void TimerControl::Action() {
    auto keep = window(); // the action may close the window
    Timer::Action();
}

// Text.

void TextEdit::setText(const std::string& text) {
    if (text_ == text) return;
    text_ = text;
    changed("Text");
    TextChange();
}

void TextEdit::enterKey(const std::string& key) {
    if (ReadOnly() || key.empty()) return;
    const auto code = static_cast<unsigned char>(key[0]);
    std::string next = text_;
    if (key == Key::Backspace) utf8::popBack(next);
    else if (key == Key::Return || key == Key::Enter) {
        if (multiline()) next += "\r";
    } else if (code >= 32 && code != 127) next += key;
    setText(next);
}

void TextEdit::userKey(const std::string& key) {
    if (!takesUserInput()) return;
    auto w = window();
    if (!w) return;
    SetFocus();
    w->userKey(key);
}

void TextEdit::userType(const std::string& text) {
    for (const auto& ch : utf8::chars(text)) userKey(ch);
}

void TextEdit::userEdit(const std::string& text) {
    if (!takesUserInput() || ReadOnly()) return;
    userEvent("TextChange", [this, text] { setText(text); });
}

void TextEdit::userPaste(const std::string& text) {
    if (!takesUserInput() || ReadOnly()) return;
    userEvent("Paste", [this, text] {
        SetFocus();
        setText(text_ + text);
    });
}

// Pop-up menus.

void PopupMenu::AddRow(const std::string& text) {
    rows_.push_back(text);
    changed("Rows");
}

void PopupMenu::InsertRow(int index, const std::string& text) {
    if (index < 0 || index > ListCount()) throw OutOfBoundsException();
    rows_.insert(rows_.begin() + index, text);
    changed("Rows");
    if (listIndex_ >= index) {
        ++listIndex_;
        changed("ListIndex");
    }
}

void PopupMenu::RemoveRow(int index) {
    if (index < 0 || index >= ListCount()) throw OutOfBoundsException();
    rows_.erase(rows_.begin() + index);
    changed("Rows");
    if (listIndex_ == index) setListIndex(-1);
    else if (listIndex_ > index) {
        --listIndex_;
        changed("ListIndex");
    }
}

void PopupMenu::DeleteAllRows() {
    rows_.clear();
    changed("Rows");
    setListIndex(-1);
}

std::string PopupMenu::List(int index) const {
    if (index < 0 || index >= ListCount()) throw OutOfBoundsException();
    return rows_[size_t(index)];
}

void PopupMenu::setListIndex(int index) {
    if (index < -1 || index >= ListCount()) throw OutOfBoundsException();
    if (index == listIndex_) return;
    listIndex_ = index;
    changed("ListIndex");
    Change();
}

void PopupMenu::userChoose(const std::string& text) {
    if (!takesUserInput()) return;
    userEvent("Change", [this, text] {
        auto it = std::find(rows_.begin(), rows_.end(), text);
        if (it != rows_.end()) setListIndex(int(it - rows_.begin()));
    });
}

} // namespace fw
