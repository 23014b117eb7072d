// The user interface of programs without Qt: nobody can answer a modal run,
// so it ends as cancelled with one console line; notices are console lines.
#include <gtest/gtest.h>

#include "platform/MsgBox.h"
#include "platform/PushButton.h"
#include "platform/Window.h"
#include "platform/linux/ConsoleUi.h"
#include "platform/sim/SimWorld.h"
#include "windows/OptionDialog.h"

namespace {

using Strings = std::vector<std::string>;

// A modal window whose answer starts as "none", so a run in which no button acted can be told from
// one that pressed Cancel. With cancelCloses false, the Cancel action records its answer but
// leaves the window open.
class Question : public fw::Window {
public:
    explicit Question(bool withCancel, bool cancelCloses = true) : withCancel_(withCancel), cancelCloses_(cancelCloses) {}
    std::string answer = "none";

protected:
    void Layout() override {
        setTitle("Question \"quoted\"");
        setFrame(ModalDialog);
        setVisible(false);
    }
    void CreateControls() override {
        auto ok = addControl<fw::PushButton>("OK");
        ok->setCaption("OK");
        ok->setDefault(true);
        ok->onAction = [this] { answer = "OK"; Hide(); };
        if (!withCancel_) return;
        auto cancel = addControl<fw::PushButton>("Cancel");
        cancel->setCaption("Cancel");
        cancel->setCancel(true);
        cancel->onAction = [this] {
            answer = "Cancel";
            if (cancelCloses_) Close();
        };
    }

private:
    bool withCancel_;
    bool cancelCloses_;
};

class ConsoleUiTest : public ::testing::Test {
protected:
    // Members are built before this body runs, so the world already exists when the services are
    // copied. Only the ui entry is replaced; the other services stay as they were.
    ConsoleUiTest() {
        auto s = fw::services();
        s.ui = ui;
        previous_ = fw::installServices(s);
    }
    // This body runs before the members are destroyed, so the windows go while their ui is still
    // installed, and the earlier services are back before the world ends.
    ~ConsoleUiTest() override {
        ui->discardWindows();
        fw::installServices(previous_);
    }
    fw::sim::SimWorld world;
    std::shared_ptr<fw::linux_backend::ConsoleUi> ui = std::make_shared<fw::linux_backend::ConsoleUi>();
    fw::Services previous_;
};

} // namespace

TEST_F(ConsoleUiTest, AModalRunEndsAsCancelledWithOneConsoleLine) {
    struct Case {
        bool withCancel;
        bool cancelCloses;
        std::string answer;
        std::string line;
    };
    // The title brings its own quotes and the message adds a pair without escaping, hence the
    // doubled quotes at the end. The caption in brackets appears only when there is a cancel
    // button; without one no action runs and the answer stays "none".
    for (const Case& c : {Case{true, true, "Cancel", "No window can be shown: \"Question \"quoted\"\" ends as cancelled (\"Cancel\")"},
                          Case{true, false, "Cancel", "No window can be shown: \"Question \"quoted\"\" ends as cancelled (\"Cancel\")"},
                          Case{false, false, "none", "No window can be shown: \"Question \"quoted\"\" ends as cancelled"}}) {
        world.system->consoleLines.clear();
        auto q = fw::Window::create<Question>(c.withCancel, c.cancelCloses);
        q->ShowModal(); // returns: nobody is asked
        EXPECT_EQ(q->answer, c.answer);
        // Hidden or closed will do, as the second case has a Cancel action that never calls Close.
        EXPECT_FALSE(q->Visible() && !q->isClosed());
        EXPECT_EQ(world.system->consoleLines, Strings{c.line});
        q->Close();
    }
}

TEST_F(ConsoleUiTest, TheOptionDialogAnswersItsCancelButtonAndNoticesGoToTheConsole) {
    // "No" carries both D: and C: and comes back without them. In the next question no button
    // carries C:, so the answer is empty, not the default "OK".
    EXPECT_EQ(OptionDialog::Instance()->Ask("Quit all?", "Stop", "D:C:No|Yes", "", true), "No");
    EXPECT_EQ(OptionDialog::Instance()->Ask("Configure?", "Note", "D:OK|Later", "", false), "");
    // Drops whatever the two questions printed, so the notice must be the only line.
    world.system->consoleLines.clear();
    fw::MsgBox("There was a problem.");
    EXPECT_EQ(world.system->consoleLines, Strings{"There was a problem."});
    EXPECT_FALSE(ui->statusItemsAvailable());
    EXPECT_EQ(ui->textWidth(fw::Font{}, "abcd"), fw::sim::SimUi::width(4, 0));
}
