/*
 * Lists the running applications by process id and name and lets the user show, hide, stop,
 * continue, quit, kill or relaunch the selected one. The rows are a snapshot, so the id text in
 * column 0 is what ties a row to a process. Each button that acts on a process goes through
 * lActOnSelected, which looks that id up in a new walk of the processes and hands the match to the
 * button's own step. The snapshot is refilled when the window is activated or deactivated, when
 * the mouse enters or leaves the list, and after a failed lookup.
 */
#include "windows/WindowProcessManager.h"

#include "app/RunningProcesses.h"
#include "platform/EventLoop.h"
#include "platform/Exceptions.h"
#include "platform/FolderItem.h"
#include "platform/ProcessMBS.h"
#include "platform/Services.h"
#include "platform/Shell.h"
#include "platform/Text.h"
#include "windows/FileClose.h"
#include "windows/OptionDialog.h"

namespace {

// The process id a row shows, when it is one the list could have written.
int32_t rowPid(const std::string& text) {
    // Ten digits are enough for INT32_MAX, 2147483647, and keep std::stoll from overflowing. A
    // sign or a space is refused as a non-digit.
    if (text.empty() || text.size() > 10 || text.find_first_not_of("0123456789") != std::string::npos) return 0;
    const long long pid = std::stoll(text);
    // 0 means "no process" to the caller. The text "4294967296" passes the length test but exceeds
    // INT32_MAX, so it gives 0 instead of being cut down to another id.
    return pid > 0 && pid <= INT32_MAX ? int32_t(pid) : 0;
}

void runCommand(const std::string& command) {
    fw::Shell shell;
    shell.Execute(command);
}

} // namespace

std::shared_ptr<WindowProcessManager> WindowProcessManager::Instance() {
    return fw::Window::accessor<WindowProcessManager>();
}

void WindowProcessManager::Layout() {
    setTitle("Processes");
    // The controls are placed by fixed numbers that fit 453 by 310, so a change of size here needs
    // new bounds in _CreateControls0.
    setWidth(453);
    setHeight(310);
    setFrame(Document);
    setCloseButton(true);
    setMinimizeButton(true);
    setMaximizeButton(false);
    setResizable(false);
    setPlacement(PlacementDefault);
    setVisible(true);
}

void WindowProcessManager::CreateControls() { _CreateControls0(); }

void WindowProcessManager::_CreateControls0() {
    auto list = addControl<fw::Listbox>("ListBoxproc");
    list->setBounds(20, 14, 260, 266);
    list->setColumnCount(2);
    list->setColumnWidths("25%,75%");
    list->setHasHeading(true);
    list->setSelectionType(fw::Listbox::SelectionSingle);
    list->setScrollbarVertical(true);
    list->setScrollbarHorizontal(false);
    list->setTextSize(12);
    list->setHelpTag(
        "Select a process from this list.  You can update the contents at any time by clicking the Refresh button.");
    // The handlers capture only the window and fetch the list by name when they run. Capturing the
    // shared pointer here would make the list hold a reference to itself.
    list->onOpen = [this] { ListBoxproc_Open(); };
    list->onChange = [this] { ListBoxproc_Change(); };
    list->onMouseMove = [this](int x, int y) { ListBoxproc_MouseMove(x, y); };
    list->onMouseEnter = [this] { ListBoxproc_MouseEnter(); };
    list->onMouseExit = [this] { ListBoxproc_MouseExit(); };

    struct Design {
        const char* name;
        const char* caption;
        int top;
        const char* help;
        void (WindowProcessManager::*action)();
    };
    // In tab order.
    const Design buttons[] = {
        {"ButtonShow", "Show", 14, "Make the selected process visible.", &WindowProcessManager::ButtonShow_Action},
        {"ButtonHide", "Hide", 46, "Hide the selected process.", &WindowProcessManager::ButtonHide_Action},
        {"ButtonSuspend", "Suspend", 78, "Suspend or pause execution of the selected process.",
         &WindowProcessManager::ButtonSuspend_Action},
        {"ButtonResume", "Resume", 110, "Resume execution of the selected process.",
         &WindowProcessManager::ButtonResume_Action},
        {"ButtonQuit", "Quit", 142,
         "Send the selected process a quit event.  You will be prompted to save open documents.",
         &WindowProcessManager::ButtonQuit_Action},
        {"ButtonKill", "Kill", 174, "Force quit the selected process.  Any unsaved work will be lost.",
         &WindowProcessManager::ButtonKill_Action},
        {"ButtonRefresh", "Refresh", 260, "Update the contents of the process list.",
         &WindowProcessManager::ButtonRefresh_Action},
        {"PushButtonRelaunch", "Relaunch", 206,
         "Kills the selected application and relaunches it.  Any unsaved work will be lost.",
         &WindowProcessManager::PushButtonRelaunch_Action},
    };
    for (const auto& d : buttons) {
        auto b = addControl<fw::PushButton>(d.name);
        // The right edge is 353 + 80 = 433, which leaves a margin of 20 in the 453 wide window,
        // the same as to the left of the list.
        b->setBounds(353, d.top, 80, 20);
        b->setCaption(d.caption);
        // The name is made a std::string because == on two char pointers would compare addresses,
        // not text.
        b->setTextSize(std::string(d.name) == "PushButtonRelaunch" ? 0 : 12);
        b->setHelpTag(d.help);
        // The method pointer is copied into the handler. The table is local to this function, so a
        // captured reference to d would dangle by the time a button is pressed.
        b->onAction = [this, action = d.action] { (this->*action)(); };
    }
}

void WindowProcessManager::AddMenuHandlers() { AddMenuHandler("FileClose", [this] { return _FileClose_Action(); }); }

void WindowProcessManager::EnableMenuItems() { EnableFileClose(); }

bool WindowProcessManager::_FileClose_Action() {
    Close();
    return true;
}

// These accessors find controls by the names given to addControl in _CreateControls0; a name has
// to be changed in both places.
std::shared_ptr<fw::Listbox> WindowProcessManager::ListBoxproc() const { return controlAs<fw::Listbox>("ListBoxproc"); }
std::shared_ptr<fw::PushButton> WindowProcessManager::ButtonShow() const { return controlAs<fw::PushButton>("ButtonShow"); }
std::shared_ptr<fw::PushButton> WindowProcessManager::ButtonHide() const { return controlAs<fw::PushButton>("ButtonHide"); }
std::shared_ptr<fw::PushButton> WindowProcessManager::ButtonSuspend() const {
    return controlAs<fw::PushButton>("ButtonSuspend");
}
std::shared_ptr<fw::PushButton> WindowProcessManager::ButtonResume() const {
    return controlAs<fw::PushButton>("ButtonResume");
}
std::shared_ptr<fw::PushButton> WindowProcessManager::ButtonQuit() const { return controlAs<fw::PushButton>("ButtonQuit"); }
std::shared_ptr<fw::PushButton> WindowProcessManager::ButtonKill() const { return controlAs<fw::PushButton>("ButtonKill"); }
std::shared_ptr<fw::PushButton> WindowProcessManager::ButtonRefresh() const {
    return controlAs<fw::PushButton>("ButtonRefresh");
}
std::shared_ptr<fw::PushButton> WindowProcessManager::PushButtonRelaunch() const {
    return controlAs<fw::PushButton>("PushButtonRelaunch");
}

// The list.

void WindowProcessManager::RefreshProcessList() {
    auto list = ListBoxproc();
    list->DeleteAllRows();
    // Column 0 takes the id as plain decimal text, the form rowPid reads back.
    ProcessCommands::ForEachRunningApplication(
        [&](fw::ProcessMBS& p) { list->AddRow(std::vector<std::string>{fw::Str(int64_t(p.ProcessID())), p.Name()}); });
}

void WindowProcessManager::RefreshProcessListwithUserSelectedPID() {
    auto list = ListBoxproc();
    // The id is read before the refill, since the row number may belong to another process
    // afterwards. If the process has ended, no row matches and none is selected again here.
    const int selected = list->ListIndex();
    const std::string pid = selected >= 0 ? list->Cell(selected, 0) : std::string();
    RefreshProcessList();
    if (pid.empty()) return;
    for (int row = 0; row < list->ListCount(); ++row)
        if (fw::EqualsCI(list->Cell(row, 0), pid)) list->setListIndex(row);
}

void WindowProcessManager::ListBoxproc_Open() {
    auto list = ListBoxproc();
    // With neither column sorted, rows keep the order of the walk. The rule for row 0 in
    // ListBoxproc_Change rests on that order.
    list->setColumnSortDirection(0, fw::Listbox::SortNone);
    list->setColumnSortDirection(1, fw::Listbox::SortNone);
    list->setHeading(0, "PID");
    list->setHeading(1, "Process Name");
    RefreshProcessList();
}

void WindowProcessManager::ListBoxproc_Change() {
    auto list = ListBoxproc();
    const int row = list->ListIndex();
    // Never the program itself, nor the first application, which is the
    // program's own process.
    const bool enable = row != 0 && !(row > 0 && fw::EqualsCI(list->Cell(row, 1), "Velloran"));
    // Show, Hide and Resume are left as they are. With nothing selected the row is -1 and these
    // four are enabled, but lActOnSelected then returns without acting.
    for (auto button : {PushButtonRelaunch(), ButtonSuspend(), ButtonQuit(), ButtonKill()}) button->setEnabled(enable);
}

void WindowProcessManager::ListBoxproc_MouseMove(int, int) {}

void WindowProcessManager::ListBoxproc_MouseEnter() { RefreshProcessListwithUserSelectedPID(); }

void WindowProcessManager::ListBoxproc_MouseExit() { RefreshProcessListwithUserSelectedPID(); }

void WindowProcessManager::Activate() { RefreshProcessListwithUserSelectedPID(); }

void WindowProcessManager::Deactivate() { RefreshProcessListwithUserSelectedPID(); }

// The actions.

void WindowProcessManager::lActOnSelected(const std::function<void(fw::ProcessMBS&)>& act) {
    // Runs act on the process of the selected row. The reference passed to act is a local cursor,
    // so act must not keep it after returning.
    auto list = ListBoxproc();
    const int row = list->ListIndex();
    if (row < 0) return;
    try {
        const int32_t pid = rowPid(list->Cell(row, 0));
        fw::ProcessMBS cursor;
        cursor.GetFirstProcess();
        // An id of 0 from rowPid never counts as found, so an unreadable row ends in a refill. The
        // same happens when the row shows 812 and process 812 has since ended.
        bool found = pid > 0 && cursor.ProcessID() == pid;
        while (pid > 0 && !found && cursor.GetNextProcess()) found = cursor.ProcessID() == pid;
        if (!found) {
            RefreshProcessList();
            return;
        }
        act(cursor);
    } catch (const fw::HarnessFailure&) {
        // This handler must stay ahead of the catch-all, which would otherwise swallow the failure
        // and merely refill the list.
        throw;
    } catch (...) {
        // Any other exception from the lookup or the action ends here; the user sees a refreshed
        // list and no message.
        RefreshProcessList();
    }
}

void WindowProcessManager::ButtonShow_Action() {
    lActOnSelected([](fw::ProcessMBS& p) { p.setVisible(true); });
}

void WindowProcessManager::ButtonHide_Action() {
    lActOnSelected([](fw::ProcessMBS& p) { p.setVisible(false); });
}

void WindowProcessManager::ButtonSuspend_Action() {
    // A stopped process still exists and keeps its row, so no refill is needed, unlike after Quit
    // or Kill.
    lActOnSelected([](fw::ProcessMBS& p) { runCommand("kill -STOP " + fw::Str(int64_t(p.ProcessID()))); });
}

void WindowProcessManager::ButtonResume_Action() {
    lActOnSelected([](fw::ProcessMBS& p) { runCommand("kill -CONT " + fw::Str(int64_t(p.ProcessID()))); });
}

void WindowProcessManager::ButtonQuit_Action() {
    lActOnSelected([this](fw::ProcessMBS& p) {
        // Quitting is a request that the process may take time over or decline, so its row can
        // still be there after the refill.
        p.QuitProcess();
        RefreshProcessList();
    });
}

void WindowProcessManager::ButtonKill_Action() {
    lActOnSelected([this](fw::ProcessMBS& p) {
        runCommand("/bin/kill -KILL " + fw::Str(int64_t(p.ProcessID())));
        RefreshProcessList();
    });
}

void WindowProcessManager::ButtonRefresh_Action() { RefreshProcessList(); }

void WindowProcessManager::PushButtonRelaunch_Action() {
    lActOnSelected([this](fw::ProcessMBS& p) {
        // lRelaunch returns early in several cases, such as a cancelled dialog; the refill follows
        // in each of them.
        lRelaunch(p);
        RefreshProcessList();
    });
}

void WindowProcessManager::lRelaunch(fw::ProcessMBS& process) {
    const std::string path = process.Path();
    const size_t inBundle = path.find(".app/Contents/MacOS");
    // Only an application bundle can be opened again.
    if (inBundle == std::string::npos) return;
    // For "/Applications/Foo.app/Contents/MacOS/Foo" the match is at 17, so the bundle becomes
    // "/Applications/Foo.app".
    const std::string bundle = path.substr(0, inBundle) + ".app";
    const int32_t pid = process.ProcessID();
    const std::string answer = OptionDialog::Instance()->Ask(
        process.Name() + " will be relaunched and its unsaved work will be lost.  Do you wish to continue?", "Stop",
        "D:OK|C:Cancel", "", false);
    // Only a deliberate OK: a dialog closed any other way cancels.
    if (!fw::EqualsCI(answer, "OK")) return;
    // Without a signal name, kill sends TERM, which a process may handle or ignore. That is why a
    // wait with a limit follows, and why ButtonKill_Action names KILL instead.
    runCommand("/bin/kill " + fw::Str(int64_t(pid)));
    // Opening the bundle while the old process still runs could hand the
    // request to it; one that will not end is not started a second time.
    auto& loop = fw::eventLoop();
    // The clock counts microseconds, so a wait of 3000 milliseconds would add 3000000. The cast
    // comes first so that the product is computed in 64 bits.
    const int64_t deadline = loop.nowMicros() + int64_t(kRelaunchWaitMillis) * 1000;
    while (fw::ProcessIsRunning(pid) && loop.nowMicros() < deadline) loop.yieldFor(-1, 10000);
    // The loop ends either because the process is gone or because time ran out; this second check
    // tells the two apart.
    if (fw::ProcessIsRunning(pid)) return;
    // The path is quoted because bundle names often contain spaces, which the shell would split
    // into separate arguments.
    runCommand("/usr/bin/open " + fw::ShellQuote(bundle));
}
