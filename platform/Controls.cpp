/*
 * Runs the shared behaviour of the controls: buttons, toggles, canvases, text fields and pop-up
 * menus. What the user does enters through the user... methods, which reach the control's handlers
 * through Control::userEvent and so through its window. Setters called by the program write the
 * state directly and announce it with changed. Text edits end in TextEdit::assign, which keeps the
 * selection inside the text and raises TextChange when the text differs. Selections count
 * characters while the text is stored as UTF-8 bytes, so byteAt converts before any cutting.
 */
#include <algorithm>

#include "platform/BevelButton.h"
#include "platform/Canvas.h"
#include "platform/CheckBox.h"
#include "platform/DisclosureTriangle.h"
#include "platform/EventLoop.h"
#include "platform/Exceptions.h"
#include "platform/PopupMenu.h"
#include "platform/PushButton.h"
#include "platform/Services.h"
#include "platform/TextArea.h"
#include "platform/TimerControl.h"
#include "platform/UiBackend.h"
#include "platform/Text.h"
#include "platform/Utf8.h"
#include "platform/Window.h"

namespace fw {

void Control::userEvent(const std::string& what, const std::function<void()>& fn) {
    // A control whose window is gone or closed takes no more user events.
    auto self = shared_from_this();
    // self holds the control until the call returns: the callbacks capture a bare this, and a
    // handler may drop the last other reference.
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
        // The click runs inside the MouseDown event, and userClick tests takesUserInput again, so
        // a MouseDown handler that disables the control also stops its action.
        if (!MouseDown(x, y)) userClick();
    });
}

bool RectControl::userMousePress(int x, int y) {
    if (!takesUserInput()) return false;
    // Stays false when no window runs the event. The callback writes it by reference, so the event
    // must finish before userEvent returns.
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

// Enter, exit and move skip the takesUserInput test, so a control that refuses clicks still gets
// them.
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

// Keeps an index outside the menu as given, with an empty text: with 3 entries, 3 stores 3 and "".
// Action does not run, unlike after a user's choice.
void BevelButton::setMenuValue(int index) {
    menuValue_ = index;
    menuText_ = index >= 0 && index < MenuCount() ? entries_[size_t(index)] : std::string();
    changed("MenuValue");
}

// A button with a menu acts through userChooseEntry instead, so a plain click on it does nothing.
void BevelButton::userClick() {
    if (!takesUserInput() || HasMenu()) return;
    userEvent("Action", [this] { Action(); });
}

void BevelButton::userChooseEntry(const std::string& text) {
    if (!takesUserInput() || !HasMenu()) return;
    userEvent("Action", [this, text] {
        auto it = std::find(entries_.begin(), entries_.end(), text);
        // A text missing from the entries gives -1, yet the text is kept and Action still runs. Of
        // equal entries the first one counts.
        menuValue_ = it == entries_.end() ? -1 : int(it - entries_.begin());
        menuText_ = text;
        changed("MenuValue");
        Action();
    });
}

// Action runs for changes made by the program as well as by clicks. The early return lets a
// handler set the same value again without recursion.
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

namespace {

// The byte offset of character index in text (its end past the last one).
size_t byteAt(const std::string& text, int index) {
    // In "aé", 3 bytes long, index 2 steps i from 0 to 1 to 3. An index of zero or less gives 0.
    size_t i = 0;
    for (int n = 0; n < index && i < text.size(); ++n) i += utf8::charLength(text, i);
    return i;
}

int charCount(const std::string& text) { return int(utf8::count(text)); }

} // namespace

void TextEdit::assign(const std::string& text, int selStart, int selLength) {
    const bool textChanged = text != text_;
    // A password replaced leaves no copy of itself in memory freed later.
    if (textChanged && secret()) WipeText(text_);
    text_ = text;
    const int n = charCount(text_);
    // The start is clamped first because the length's limit depends on it: in 5 characters, start
    // 4 and length 3 become 4 and 1.
    selStart_ = std::clamp(selStart, 0, n);
    selLength_ = std::clamp(selLength, 0, n - selStart_);
    // The selection is already set here, so assigning the same text can still move it, but raises
    // no event.
    if (!textChanged) return;
    changed("Text");
    TextChange();
}

// Text set by the program cannot be undone: the saved state is dropped and the caret goes to the
// end.
void TextEdit::setText(const std::string& text) {
    canUndo_ = false;
    if (secret()) WipeText(undo_.text);
    assign(text, charCount(text), 0);
}

// Keeps as much of the selected length as still fits: with 10 characters and 5 selected, moving
// the start to 8 leaves 2.
void TextEdit::setSelStart(int start) {
    selStart_ = std::clamp(start, 0, charCount(text_));
    selLength_ = std::min(selLength_, charCount(text_) - selStart_);
}

void TextEdit::setSelLength(int length) { selLength_ = std::clamp(length, 0, charCount(text_) - selStart_); }

std::string TextEdit::SelText() const {
    const size_t from = byteAt(text_, selStart_);
    return text_.substr(from, byteAt(text_, selStart_ + selLength_) - from);
}

// The state is saved before assign overwrites it. There is one level of undo, and a change to the
// same text leaves it alone.
void TextEdit::userChange(const std::string& next, int caret) {
    if (next == text_) return;
    undo_ = {text_, selStart_, selLength_};
    canUndo_ = true;
    assign(next, caret, 0);
}

// With "bc" selected in "abcd", inserting "X" cuts at bytes 1 and 3, gives "aXd" and puts the
// caret at 2.
void TextEdit::replaceSelection(const std::string& insert) {
    const size_t from = byteAt(text_, selStart_);
    const size_t to = byteAt(text_, selStart_ + selLength_);
    userChange(text_.substr(0, from) + insert + text_.substr(to), selStart_ + charCount(insert));
}

// True means the native peer carried out the command, and the caller must not do it again on
// text_.
bool TextEdit::byPeer(std::string_view command) { return peer() && peer()->perform(command); }

void TextEdit::Undo() {
    if (ReadOnly() || byPeer("Undo") || !canUndo_) return;
    // The change undone becomes the one a second Undo takes back.
    Saved now{text_, selStart_, selLength_};
    assign(undo_.text, undo_.selStart, undo_.selLength);
    undo_ = std::move(now);
}

void TextEdit::Copy() {
    // A secret field is turned away before the peer is asked, so neither path copies its text.
    if (secret() || byPeer("Copy") || selLength_ == 0) return;
    uiBackend().setClipboardText(SelText());
}

void TextEdit::Cut() {
    if (secret() || ReadOnly() || byPeer("Cut") || selLength_ == 0) return;
    uiBackend().setClipboardText(SelText());
    replaceSelection("");
}

void TextEdit::Paste() {
    if (ReadOnly() || byPeer("Paste")) return;
    const std::string text = uiBackend().clipboardText();
    if (!text.empty()) replaceSelection(text);
}

void TextEdit::Clear() {
    if (ReadOnly() || byPeer("Clear") || selLength_ == 0) return;
    replaceSelection("");
}

void TextEdit::SelectAll() {
    if (byPeer("SelectAll")) return;
    selStart_ = 0;
    selLength_ = charCount(text_);
}

namespace {
struct EditCommand {
    const char* item;
    void (TextEdit::*run)();
};
const EditCommand editCommands[] = {
    {"EditUndo", &TextEdit::Undo},   {"EditCut", &TextEdit::Cut},     {"EditCopy", &TextEdit::Copy},
    {"EditPaste", &TextEdit::Paste}, {"EditClear", &TextEdit::Clear}, {"EditSelectAll", &TextEdit::SelectAll},
};
// Matches the name exactly, case included. The pointer leads into the static table and stays
// valid.
const EditCommand* editCommand(const std::string& itemName) {
    for (const auto& c : editCommands)
        if (itemName == c.item) return &c;
    return nullptr;
}
} // namespace

bool TextEdit::isEditCommand(const std::string& itemName) { return editCommand(itemName) != nullptr; }

bool TextEdit::runEditCommand(const std::string& itemName) {
    const EditCommand* c = editCommand(itemName);
    if (!c) return false;
    // The command may run a TextChange handler that releases the field, so it is held until the
    // member call returns.
    auto keep = shared_from_this();
    (this->*(c->run))();
    return true;
}

void TextEdit::enterKey(const std::string& key) {
    if (ReadOnly() || key.empty()) return;
    // The first byte is enough to sort out control characters: the bytes of a multi-byte UTF-8
    // character are 128 or more and pass as text.
    const auto code = static_cast<unsigned char>(key[0]);
    if (key == Key::Backspace) {
        // Without a selection, Backspace selects the character before the caret and then deletes
        // it like any selection. At position 0 nothing is selected, the text stays equal and
        // userChange returns.
        if (selLength_ == 0 && selStart_ > 0) {
            --selStart_;
            selLength_ = 1;
        }
        replaceSelection("");
    } else if (key == Key::Return || key == Key::Enter) {
        if (multiline()) replaceSelection("\r");
    } else if (code >= 32 && code != 127) replaceSelection(key);
}

void TextEdit::userKey(const std::string& key) {
    if (!takesUserInput()) return;
    auto w = window();
    if (!w) return;
    SetFocus();
    w->userKey(key);
}

// Every character is a key press of its own, so typing stops taking effect once a handler disables
// the field.
void TextEdit::userType(const std::string& text) {
    for (const auto& ch : utf8::chars(text)) userKey(ch);
}

void TextEdit::userEdit(const std::string& text) {
    if (!takesUserInput() || ReadOnly()) return;
    userEvent("TextChange", [this, text] { userChange(text, charCount(text)); });
}

void TextEdit::userPaste(const std::string& text) {
    if (!takesUserInput() || ReadOnly()) return;
    userEvent("Paste", [this, text] {
        SetFocus();
        replaceSelection(text);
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
    // The chosen row moves down with its text: row 2 becomes 3 after an insert at 1. The choice is
    // still the same row, so Change does not run. With no choice, -1 never reaches this branch.
    if (listIndex_ >= index) {
        ++listIndex_;
        changed("ListIndex");
    }
}

void PopupMenu::RemoveRow(int index) {
    if (index < 0 || index >= ListCount()) throw OutOfBoundsException();
    rows_.erase(rows_.begin() + index);
    changed("Rows");
    // Losing the chosen row is a real change of choice and runs Change; a removal above it only
    // shifts the index.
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
        // An unknown text is ignored, and choosing the current row again raises no Change.
        if (it != rows_.end()) setListIndex(int(it - rows_.begin()));
    });
}

} // namespace fw
