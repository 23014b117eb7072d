#pragma once
#include "platform/Control.h"

namespace fw {

// What text fields and text areas share: the text, the key filter and typing.
// The caret stands at the end of the text.
class TextEdit : public RectControl {
public:
    const std::string& Text() const { return text_; }
    // Changes the text; TextChange runs when it really changed.
    void setText(const std::string& text);
    FW_PROPERTY(bool, ReadOnly, false)
    FW_PROPERTY(bool, Border, true)
    FW_PROPERTY(int, Alignment, 0)
    FW_PROPERTY(Color, BackColor, White)

    // A key about to be entered; true refuses it.
    virtual bool KeyDown(const std::string& key) { return onKeyDown ? onKeyDown(key) : false; }
    virtual void TextChange() {
        if (onTextChange) onTextChange();
    }
    std::function<bool(const std::string&)> onKeyDown;
    std::function<void()> onTextChange;

    // Types text one character at a time, as keys (Return and Escape included,
    // which may press the window's default or cancel button).
    void userType(const std::string& text);
    // One key.
    void userKey(const std::string& key);
    // Pastes text at the caret: no key events.
    void userPaste(const std::string& text);
    // The text as the user left it after editing in place (a real peer's
    // editor: typing at the caret, deleting a selection, cutting, pasting).
    void userEdit(const std::string& text);

    // Enters a key the filter let pass (called by the window's key handling).
    void enterKey(const std::string& key);
    virtual bool multiline() const { return false; }

private:
    std::string text_;
};

// A single-line text field; its characters may be masked (a password).
class TextField : public TextEdit {
public:
    FW_PROPERTY(bool, Password, false)
};

} // namespace fw
