// The process manager: its list, the enabling rule, every button, and that an
// action reaches the process its row shows, never the one now at its place.
#include <gtest/gtest.h>

#include "platform/MenuBar.h"
#include "platform/ProcessMBS.h"
#include "tests/unit/AppFixture.h"
#include "windows/OptionDialog.h"
#include "windows/WindowProcessManager.h"

namespace {

using Strings = std::vector<std::string>;
using Request = fw::sim::DesktopRequest;

// Fixture with three processes besides the program's own. The constructor adds them before the
// process manager opens, so its first list has the program in row 0, Mail in 1, Some Editor in 2
// and tool in 3. A test calls open() before rows(), rowOf() or select(), because list is null
// until then.
class ProcessManagerTest : public AppFixture {
protected:
    ProcessManagerTest() {
        mail = world.desktop->addProcess("Mail", "/Applications/Mail.app/Contents/MacOS/Mail");
        editor = world.desktop->addProcess("Some Editor",
                                           "/Applications/Some Editor.app/Contents/MacOS/Some Editor");
        tool = world.desktop->addProcess("tool", "/usr/local/bin/tool");
    }

    std::shared_ptr<WindowProcessManager> open() {
        // Instance() gives the one open window, so calling open() twice in a test would yield the
        // same list.
        auto w = WindowProcessManager::Instance();
        list = w->ListBoxproc();
        return w;
    }
    Strings rows() const {
        Strings out;
        // Joins both columns as "pid name", so one comparison checks the ids, the names and their
        // order.
        for (int r = 0; r < list->ListCount(); ++r) out.push_back(list->Cell(r, 0) + " " + list->Cell(r, 1));
        return out;
    }
    // The row showing that process id.
    int rowOf(int32_t p) const {
        for (int r = 0; r < list->ListCount(); ++r)
            if (list->Cell(r, 0) == pid(p)) return r;
        return -1;
    }
    // A process the list does not show gives row -1, which clears the selection instead of
    // failing.
    void select(int32_t p) { list->userSelectRow(rowOf(p)); }
    std::vector<std::pair<Request::Kind, int32_t>> requests() const {
        std::vector<std::pair<Request::Kind, int32_t>> out;
        for (const auto& r : world.desktop->requests) out.emplace_back(r.kind, r.pid);
        return out;
    }
    // Ends the process once the shell was told to end it.
    void endsOn(const std::string& command, int32_t p) {
        // The hook looks for the recorded command at each cursor step, so a process whose command
        // was never sent stays. The hasProcess test keeps later steps from removing it twice.
        // Setting the hook replaces the one from an earlier call.
        world.desktop->onCursorStep = [this, command, p](int) {
            if (world.desktop->hasProcess(p) && !commands(command).empty()) world.desktop->removeProcess(p);
        };
    }

    int32_t mail = 0, editor = 0, tool = 0;
    std::shared_ptr<fw::Listbox> list;
};

} // namespace

TEST_F(ProcessManagerTest, ListsTheApplicationsInCursorOrderByIdAndName) {
    auto w = open();
    EXPECT_EQ(w->Title(), "Processes");
    EXPECT_EQ(list->Heading(0), "PID");
    EXPECT_EQ(list->Heading(1), "Process Name");
    // No column is sorted, so the rows keep the order in which the processes were found.
    EXPECT_EQ(list->ColumnSortDirection(0), fw::Listbox::SortNone);
    EXPECT_EQ(rows(), (Strings{pid(own) + " Velloran", pid(mail) + " Mail", pid(editor) + " Some Editor",
                               pid(tool) + " tool"}));
    EXPECT_EQ(list->ListIndex(), -1);
    EXPECT_EQ(WindowProcessManager::Instance(), w);

    // Entering or leaving the list, or (de)activating the window, rebuilds
    // it and selects the same process again wherever it now stands.
    select(editor);
    // Mail leaves from above the selected editor, which therefore moves from row 2 to row 1. The
    // selection has to follow the id to end at 1, as a kept row number would point at tool.
    world.desktop->removeProcess(mail);
    const int32_t late = world.desktop->addProcess("Late");
    list->userMouseEnter();
    EXPECT_EQ(rows(), (Strings{pid(own) + " Velloran", pid(editor) + " Some Editor", pid(tool) + " tool",
                               pid(late) + " Late"}));
    EXPECT_EQ(list->ListIndex(), 1);
    world.desktop->removeProcess(editor);
    list->userMouseExit();
    // The selected process is gone, so nothing is selected, rather than the row that took its
    // place.
    EXPECT_EQ(list->ListIndex(), -1);
    select(tool);
    const int32_t later = world.desktop->addProcess("Later");
    auto other = fw::Window::create<fw::Window>();  // deactivates the process manager
    // The row appears with no mouse event or click, so the rebuild came from the deactivation
    // alone.
    EXPECT_NE(rowOf(later), -1);
    world.desktop->removeProcess(later);
    w->userActivate();
    EXPECT_EQ(rowOf(later), -1);
    EXPECT_EQ(list->ListIndex(), rowOf(tool));
    // Unlike the rebuilds above, the Refresh button drops the selection even though tool still
    // runs.
    w->ButtonRefresh()->userClick();
    EXPECT_EQ(list->ListIndex(), -1);
}

TEST_F(ProcessManagerTest, TheProgramItselfCannotBeSuspendedQuitKilledOrRelaunched) {
    auto w = open();
    // Mail takes the program's name in other letter case. Its row 1 must then count as the program
    // itself although its id differs, so the rule compares names without regard to case. The list
    // is rebuilt afterwards because a row keeps the name it was built with.
    world.desktop->process(mail).name = "VELLORAN";
    w->RefreshProcessList();
    const auto four = {w->PushButtonRelaunch(), w->ButtonSuspend(), w->ButtonQuit(), w->ButtonKill()};
    const auto always = {w->ButtonShow(), w->ButtonHide(), w->ButtonResume(), w->ButtonRefresh()};
    struct Case {
        int row;
        bool enabled;
    };
    // The first four cases alternate between disabled and enabled, so a button that ignored a
    // change of selection would be caught. With no row selected (-1) all the buttons stay enabled,
    // and the click itself has to do nothing.
    for (const Case c : {Case{0, false}, Case{2, true}, Case{1, false}, Case{-1, true}, Case{3, true}}) {
        list->userSelectRow(c.row);
        for (const auto& b : four) EXPECT_EQ(b->Enabled(), c.enabled) << b->Caption() << " row " << c.row;
        for (const auto& b : always) EXPECT_TRUE(b->Enabled()) << b->Caption();
    }
    // Show, Hide and Resume still reach the program's own process.
    list->userSelectRow(0);
    w->ButtonHide()->userClick();
    w->ButtonShow()->userClick();
    w->ButtonResume()->userClick();
    // Resume is missing here because it goes through the shell as a kill command, while Hide and
    // Show are desktop requests.
    EXPECT_EQ(requests(), (std::vector<std::pair<Request::Kind, int32_t>>{{Request::Hide, own}, {Request::Show, own}}));
    EXPECT_EQ(commands(), Strings{"kill -CONT " + pid(own)});
}

TEST_F(ProcessManagerTest, WithNoRowSelectedNoButtonDoesAnything) {
    auto w = open();
    // Requests made up to here are dropped, so the last check sees the clicks alone.
    world.desktop->requests.clear();
    // Relaunch would ask: no answer is queued, so a question fails the test.
    for (const auto& b : {w->ButtonShow(), w->ButtonHide(), w->ButtonSuspend(), w->ButtonResume(), w->ButtonQuit(),
                          w->ButtonKill(), w->PushButtonRelaunch()})
        b->userClick();
    EXPECT_EQ(commands(), Strings{});
    EXPECT_TRUE(world.desktop->requests.empty());
}

TEST_F(ProcessManagerTest, EachButtonActsOnTheProcessItsRowShows) {
    auto w = open();
    world.desktop->requests.clear();
    select(editor);
    // Processes before it come and go: its position changes, its id does not.
    world.desktop->removeProcess(mail);
    w->ButtonHide()->userClick();
    w->ButtonShow()->userClick();
    w->ButtonSuspend()->userClick();
    w->ButtonResume()->userClick();
    // The list still shows Mail in row 1, while in the desktop the editor has moved up one place.
    // An action sent by position would reach tool, so the ids prove that the row's own process was
    // looked up.
    EXPECT_EQ(requests(),
              (std::vector<std::pair<Request::Kind, int32_t>>{{Request::Hide, editor}, {Request::Show, editor}}));
    ASSERT_GE(world.desktop->requests.size(), 2u);
    EXPECT_TRUE(world.desktop->requests[1].flag) << "Show brings it to the front";
    EXPECT_EQ(commands(), (Strings{"kill -STOP " + pid(editor), "kill -CONT " + pid(editor)}));
    // None of these rebuilds the list.
    EXPECT_EQ(list->ListIndex(), 2);
    EXPECT_EQ(list->ListCount(), 4);

    w->ButtonQuit()->userClick();
    ASSERT_FALSE(world.desktop->requests.empty());
    EXPECT_EQ(world.desktop->requests.back().kind, Request::Quit);
    EXPECT_EQ(world.desktop->requests.back().pid, editor);
    // Quit does rebuild the list: Mail, gone since before the first click, and the editor both
    // disappear, and the selection is cleared.
    EXPECT_EQ(rows(), (Strings{pid(own) + " Velloran", pid(tool) + " tool"}));
    EXPECT_EQ(list->ListIndex(), -1);

    clearCommands();
    select(tool);
    w->ButtonKill()->userClick();
    // Kill sends -KILL, which a process cannot catch, unlike the plain kill that Relaunch uses.
    EXPECT_EQ(commands(), Strings{"/bin/kill -KILL " + pid(tool)});
    EXPECT_EQ(list->ListIndex(), -1);
}

TEST_F(ProcessManagerTest, AProcessThatEndedIsNotActedOnAndTheListIsRebuilt) {
    auto w = open();
    world.desktop->requests.clear();
    // Relaunch is in the list with no answer queued, so it has to notice the ended process before
    // it asks anything.
    for (const auto& button : {w->ButtonShow(), w->ButtonHide(), w->ButtonSuspend(), w->ButtonResume(),
                               w->ButtonQuit(), w->ButtonKill(), w->PushButtonRelaunch()}) {
        // Each button gets a new process, with a path inside a bundle so that Relaunch cannot
        // decline for want of one.
        const int32_t gone = world.desktop->addProcess("Gone", "/Applications/Gone.app/Contents/MacOS/Gone");
        // The list is rebuilt while the process runs and the process removed after it is selected.
        // That order leaves a selected row whose process is gone.
        w->RefreshProcessList();
        select(gone);
        world.desktop->removeProcess(gone);
        button->userClick();
        EXPECT_EQ(list->ListIndex(), -1) << button->Caption();
        EXPECT_EQ(rowOf(gone), -1) << button->Caption();
    }
    EXPECT_EQ(commands(), Strings{});
    EXPECT_TRUE(world.desktop->requests.empty());
}

TEST_F(ProcessManagerTest, AFailingActionIsDroppedQuietlyAndRebuildsTheList) {
    auto w = open();
    world.shell->strict = true;  // no command has a reply: each one fails
    select(mail);
    // The strict shell throws on the unscripted kill command. The exception must stop inside the
    // click, leaving a rebuilt list and no message to the user.
    w->ButtonSuspend()->userClick();
    EXPECT_EQ(list->ListIndex(), -1);
    EXPECT_TRUE(world.ui->messages.empty());
}

TEST_F(ProcessManagerTest, RelaunchEndsTheApplicationThenOpensItsBundleAfterAnOK) {
    auto w = open();
    std::string asked;
    // Keeps the question's text while the dialog is up, since the dialog has been answered by the
    // time the click returns. A modal window of another type leaves asked empty.
    world.ui->onModal = [&](fw::Window& d) {
        if (auto* dialog = dynamic_cast<OptionDialog*>(&d)) asked = dialog->MessageText()->Text();
    };
    select(editor);
    endsOn("/bin/kill " + pid(editor), editor);
    // The answer is queued before the click, because the dialog runs and is answered inside it.
    world.ui->answerButton("OK");
    w->PushButtonRelaunch()->userClick();
    EXPECT_NE(asked.find("Some Editor will be relaunched and its unsaved work will be lost."), std::string::npos)
        << asked;
    // The plain kill comes first and the open follows once the process has ended. The bundle path
    // is quoted because of the space in its name.
    EXPECT_EQ(commands(), (Strings{"/bin/kill " + pid(editor), "/usr/bin/open '/Applications/Some Editor.app'"}));
    EXPECT_EQ(list->ListIndex(), -1);
    EXPECT_EQ(rowOf(editor), -1);
}

TEST_F(ProcessManagerTest, RelaunchGoesAheadOnlyOnOKForABundleWhoseProcessEnded) {
    struct Case {
        const char* path;
        const char* answer;  // nullptr: no question may come
        // Whether the process goes away once it is told to end.
        bool ends;
        const char* open;    // the bundle opened, nullptr for none
    };
    // The first two paths lack ".app/Contents/MacOS", so no question comes; lying elsewhere in a
    // bundle, as helper does, is not enough. In the sixth path ".app.d" does not match, so the cut
    // falls after "new".app. The apostrophe in It's becomes '\'': the quoted text is closed, an
    // escaped apostrophe added, and the quoting opened again.
    const Case cases[] = {
        {"/usr/local/bin/tool", nullptr, true, nullptr},
        {"/Applications/Mail.app/Contents/Resources/helper", nullptr, true, nullptr},
        {"/Applications/Mail.app/Contents/MacOS/Mail", "Cancel", true, nullptr},
        {"/Applications/Mail.app/Contents/MacOS/Mail", "Escape", true, nullptr},
        {"/Applications/Mail.app/Contents/MacOS/Mail", "OK", true, "'/Applications/Mail.app'"},
        // Cut before the first ".app/Contents/MacOS", quoted as one word.
        {"/Users/x/My.app.d/It's \"new\".app/Contents/MacOS/X", "OK", true,
         "'/Users/x/My.app.d/It'\\''s \"new\".app'"},
        // It does not end within 5 seconds: it is not started a second time.
        {"/Applications/Mail.app/Contents/MacOS/Mail", "OK", false, nullptr},
    };
    auto w = open();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const int32_t p = world.desktop->addProcess("Mail", c.path);
        w->RefreshProcessList();
        // The fixture's own Mail is listed too, so the row is found by id and not by name.
        select(p);
        clearCommands();
        if (c.ends) endsOn("/bin/kill " + pid(p), p);
        else world.desktop->onCursorStep = nullptr;
        if (c.answer && std::string(c.answer) == "Escape") world.ui->answerKey(fw::Key::Escape);
        else if (c.answer) world.ui->answerButton(c.answer);
        const int64_t before = world.loop->nowMicros();
        w->PushButtonRelaunch()->userClick();
        // An answer left over would mean that the expected question never came.
        EXPECT_EQ(world.ui->pendingAnswers(), 0u);
        Strings expected;
        if (c.answer && std::string(c.answer) == "OK")
            expected.push_back("/bin/kill " + pid(p));
        if (c.open) expected.push_back(std::string("/usr/bin/open ") + c.open);
        EXPECT_EQ(commands(), expected);
        // The selection is dropped in every case, also when the user cancels or no question was
        // asked.
        EXPECT_EQ(list->ListIndex(), -1);
        if (!c.ends) {
            // The wait is measured on the simulated clock in microseconds: at least the full 5
            // seconds, and less than 6.
            EXPECT_GE(world.loop->nowMicros() - before, 5'000'000);
            EXPECT_LT(world.loop->nowMicros() - before, 6'000'000);
            world.desktop->removeProcess(p);
        }
    }
}

TEST_F(ProcessManagerTest, FileCloseIsEnabledInFrontAndClosesTheWindow) {
    auto bar = std::make_shared<fw::MenuBar>();
    auto file = std::make_shared<fw::MenuItem>("FileMenu", "File");
    auto close = std::make_shared<fw::MenuItem>("FileClose", "Close");
    // With automatic enabling off, and the item disabled again just before the update, the item
    // can become enabled only if the window in front asks for it.
    close->setAutoEnable(false);
    file->Append(close);
    bar->Append(file);
    fw::MenuBar::install(bar);
    auto w = open();
    close->setEnabled(false);
    bar->updateEnabling();
    EXPECT_TRUE(close->Enabled());
    EXPECT_TRUE(bar->userChoose("FileClose"));
    EXPECT_TRUE(w->isClosed());
    // The closed window is no longer the instance, so a new one is made. The test still holds w,
    // so the new window cannot have the same address by chance.
    EXPECT_NE(WindowProcessManager::Instance(), w);
}
