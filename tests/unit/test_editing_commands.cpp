/*
 * Plays a user who types, selects and picks Edit menu commands, then checks the text, selection
 * and clipboard that result. The fixture installs a menu bar and opens a window with text controls
 * and a button. Commands name no target: they go to the control that has the focus, which userType
 * also gives to the control it types into. The clipboard belongs to the simulated ui, so text cut
 * from one control can be pasted into another.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/MenuBar.h"
#include "platform/PushButton.h"
#include "platform/TextArea.h"
#include "platform/TextField.h"
#include "platform/Window.h"
#include "platform/sim/SimWorld.h"

namespace {

// Only Field reports to changes, so the count says nothing about the password or the area.
class EditWindow : public fw::Window {
public:
    std::shared_ptr<fw::TextField> field;
    std::shared_ptr<fw::TextField> password;
    std::shared_ptr<fw::TextArea> area;
    std::shared_ptr<fw::PushButton> button;
    int changes = 0;

protected:
    void CreateControls() override {
        field = addControl<fw::TextField>("Field");
        field->onTextChange = [this] { ++changes; };
        password = addControl<fw::TextField>("Password");
        password->setPassword(true);
        area = addControl<fw::TextArea>("Area");
        button = addControl<fw::PushButton>("Button");
    }
};

class EditingCommands : public ::testing::Test {
protected:
    fw::sim::SimWorld world;
    std::shared_ptr<fw::MenuBar> bar = std::make_shared<fw::MenuBar>();
    std::shared_ptr<EditWindow> w;

    // The items get no handlers here: what a command does comes from the framework, not from the
    // test. Each item's name doubles as its caption.
    void SetUp() override {
        auto edit = std::make_shared<fw::MenuItem>("EditMenu", "&Edit");
        bar->Append(edit);
        for (auto name : {"EditUndo", "EditCut", "EditCopy", "EditPaste", "EditClear", "EditSelectAll"})
            edit->Append(std::make_shared<fw::MenuItem>(name, name));
        fw::MenuBar::install(bar);
        w = fw::Window::create<EditWindow>();
    }
    // True means the command was handled, which is not the same as having changed something: Copy
    // in a password field returns true and copies nothing.
    bool choose(const char* item) { return bar->userChoose(item); }
    // The start goes first because the length is limited by the text after it. Both count
    // characters from 0.
    void select(fw::TextEdit& t, int start, int length) {
        t.setSelStart(start);
        t.setSelLength(length);
    }
    std::string clipboard() { return world.ui->clipboardText(); }
};

} // namespace

TEST_F(EditingCommands, MenuCommandsActOnTheFocusedTextControl) {
    w->field->userType("hello world");
    EXPECT_TRUE(choose("EditSelectAll"));
    EXPECT_EQ(w->field->SelText(), "hello world");
    EXPECT_TRUE(choose("EditCopy"));
    EXPECT_EQ(clipboard(), "hello world");

    select(*w->field, 6, 5);
    EXPECT_TRUE(choose("EditCut"));
    EXPECT_EQ(w->field->Text(), "hello ");
    EXPECT_EQ(clipboard(), "world");

    // Undo takes the cut back; a second Undo does it again.
    EXPECT_TRUE(choose("EditUndo"));
    EXPECT_EQ(w->field->Text(), "hello world");
    // Undo restores the selection along with the text, so the word that was cut is selected again.
    EXPECT_EQ(w->field->SelText(), "world");
    EXPECT_TRUE(choose("EditUndo"));
    EXPECT_EQ(w->field->Text(), "hello ");

    // Paste goes into the control that has the focus now, over its selection.
    w->area->userType("say: X!");
    // Selects the "X" at position 5. The five letters of "world" replace it, which leaves the
    // caret at 5 + 5 = 10.
    select(*w->area, 5, 1);
    EXPECT_TRUE(choose("EditPaste"));
    EXPECT_EQ(w->area->Text(), "say: world!");
    EXPECT_EQ(w->area->SelStart(), 10);
    EXPECT_EQ(w->area->SelLength(), 0);
    EXPECT_EQ(w->field->Text(), "hello ");

    select(*w->area, 0, 5);
    EXPECT_TRUE(choose("EditClear"));
    EXPECT_EQ(w->area->Text(), "world!");
    EXPECT_EQ(clipboard(), "world"); // Clear leaves the clipboard alone
}

TEST_F(EditingCommands, TypingReplacesTheSelectionAtTheCaretCountedInCharacters) {
    // Each of these letters takes two bytes in UTF-8, so counting bytes instead of characters
    // would split one and fail the checks below.
    w->field->userType("äöü");
    select(*w->field, 1, 1);
    EXPECT_EQ(w->field->SelText(), "ö");
    w->field->userType("o");
    EXPECT_EQ(w->field->Text(), "äoü");
    w->field->setSelStart(1); // a caret between characters
    w->field->userType("x");
    EXPECT_EQ(w->field->Text(), "äxoü");
    // With a selection, Backspace removes just that, here "äx", and no further character before
    // it.
    select(*w->field, 0, 2);
    w->field->userKey(fw::Key::Backspace);
    EXPECT_EQ(w->field->Text(), "oü");
    w->field->userKey(fw::Key::Backspace); // the caret is at 0: nothing before it
    EXPECT_EQ(w->field->Text(), "oü");
    // Setting the text by code puts the caret at its end and leaves nothing to undo.
    w->field->setText("new");
    w->field->userType("!");
    EXPECT_EQ(w->field->Text(), "new!");
    choose("EditUndo");
    EXPECT_EQ(w->field->Text(), "new");
    choose("EditUndo");
    EXPECT_EQ(w->field->Text(), "new!");
    w->field->setText("set");
    choose("EditUndo");
    EXPECT_EQ(w->field->Text(), "set");
    // Selections are kept inside the text.
    select(*w->field, 7, 9);
    // "set" has 3 characters, so a start of 7 becomes 3, and no room is left for a length.
    EXPECT_EQ(w->field->SelStart(), 3);
    EXPECT_EQ(w->field->SelLength(), 0);
}

TEST_F(EditingCommands, EnabledOnlyWhileATextControlHasTheFocus) {
    auto enabled = [&](const char* item) {
        // Enabling is worked out anew before each reading; otherwise the item could still show its
        // state from before the focus moved.
        bar->updateEnabling();
        return bar->find(item)->Enabled();
    };
    EXPECT_FALSE(enabled("EditPaste")); // nothing has the focus
    w->button->SetFocus();
    EXPECT_FALSE(enabled("EditSelectAll"));
    EXPECT_FALSE(choose("EditSelectAll"));
    w->field->SetFocus();
    for (auto item : {"EditUndo", "EditCut", "EditCopy", "EditPaste", "EditClear", "EditSelectAll"})
        EXPECT_TRUE(enabled(item)) << item;
    w->field->setEnabled(false);
    EXPECT_FALSE(enabled("EditCopy"));
    // A window's own handler for a command comes first.
    w->field->setEnabled(true);
    int own = 0;
    // Returning true marks the command as handled, which keeps the built-in copy from running.
    w->AddMenuHandler("EditCopy", [&] {
        ++own;
        return true;
    });
    // Text is typed and selected so that the built-in copy would have something to put on the
    // clipboard, where the last check would see it.
    w->field->userType("abc");
    choose("EditSelectAll");
    EXPECT_TRUE(choose("EditCopy"));
    EXPECT_EQ(own, 1);
    EXPECT_EQ(clipboard(), "");
}

TEST_F(EditingCommands, PasswordsStayInsideAndReadOnlyTextDoesNotChange) {
    world.ui->setClipboardText("before");
    w->password->userType("s3cret");
    choose("EditSelectAll");
    // Both commands count as handled, yet neither lets the password out, and Cut does not delete
    // it either. Paste still works and replaces the selected text.
    EXPECT_TRUE(choose("EditCopy"));
    EXPECT_TRUE(choose("EditCut"));
    EXPECT_EQ(clipboard(), "before");
    EXPECT_EQ(w->password->Text(), "s3cret");
    EXPECT_TRUE(choose("EditPaste"));
    EXPECT_EQ(w->password->Text(), "before");

    w->field->userType("fixed");
    w->field->setReadOnly(true);
    // Taken after the typing, which raises the count itself, so any later difference comes from
    // the commands.
    const int changes = w->changes;
    choose("EditSelectAll");
    // Results are ignored here; what matters is that neither the text nor the change count moves.
    // Copy is tried separately, as read-only text may still be copied.
    for (auto item : {"EditCut", "EditPaste", "EditClear", "EditUndo"}) choose(item);
    EXPECT_EQ(w->field->Text(), "fixed");
    EXPECT_EQ(w->changes, changes);
    EXPECT_TRUE(choose("EditCopy"));
    EXPECT_EQ(clipboard(), "fixed");
}
