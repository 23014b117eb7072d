#pragma once
#include "platform/Control.h"

namespace fw {

// What text fields and text areas share: the text, the caret and selection,
// the key filter, typing and the standard editing commands.
//
// Headless, the model keeps the caret and selection itself (in characters;
// setting the text puts the caret at its end) and a single level of undo that
// a second Undo takes back. Under a real peer the widget keeps them: the
// commands run in the widget, which reports the text it leaves.
class TextEdit : public RectControl {
public:
    const std::string& Text() const { return text_; }
    // Changes the text; TextChange runs when it really changed. What the
    // program sets is no user's edit: nothing is left to undo.
    void setText(const std::string& text);
    FW_PROPERTY(bool, ReadOnly, false)
    FW_PROPERTY(bool, Border, true)
    FW_PROPERTY(int, Alignment, 0)
    FW_PROPERTY(Color, BackColor, White)

    // The selection: its start (the caret when nothing is selected) and length.
    int SelStart() const { return selStart_; }
    int SelLength() const { return selLength_; }
    void setSelStart(int start);
    void setSelLength(int length);
    std::string SelText() const;

    // The standard editing commands. Cut and Copy need a selection; a
    // password field gives none of its text away; a read-only one changes not.
    void Undo();
    void Cut();
    void Copy();
    void Paste();
    // Deletes the selection.
    void Clear();
    void SelectAll();
    // The menu items that carry them (EditUndo, EditCut, EditCopy, EditPaste,
    // EditClear, EditSelectAll).
    static bool isEditCommand(const std::string& itemName);
    // Runs the command of that item; false when it names none.
    bool runEditCommand(const std::string& itemName);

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
    // Pastes text over the selection: no key events.
    void userPaste(const std::string& text);
    // The text as the user left it after editing in place (a real peer's
    // editor: typing at the caret, deleting a selection, cutting, pasting).
    void userEdit(const std::string& text);

    // Enters a key the filter let pass (called by the window's key handling).
    void enterKey(const std::string& key);
    virtual bool multiline() const { return false; }
    // The text is a secret (a password): no command copies it out.
    virtual bool secret() const { return false; }

private:
    // A user's change: the text before it is kept for Undo; the caret ends
    // at caret, nothing selected.
    void userChange(const std::string& next, int caret);
    // Puts insert in place of the selection, as the user's change.
    void replaceSelection(const std::string& insert);
    void assign(const std::string& text, int selStart, int selLength);
    // The command goes to the peer's widget when it carries it out itself.
    bool byPeer(std::string_view command);

    std::string text_;
    int selStart_ = 0;
    int selLength_ = 0;
    struct Saved {
        std::string text;
        int selStart = 0;
        int selLength = 0;
    };
    Saved undo_;
    bool canUndo_ = false;
};

// A single-line text field; its characters may be masked (a password).
class TextField : public TextEdit {
public:
    FW_PROPERTY(bool, Password, false)
    bool secret() const override { return Password(); }
};

} // namespace fw
