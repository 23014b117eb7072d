// The process manager on the Linux backend for real: the test's own Xvfb
// with openbox and its own test clients, each button's effect read back from
// the X server and /proc; Relaunch opens a client from a bundle of the test's.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/ProcessCommands.h"
#include "platform/ProcessMBS.h"
#include "platform/Services.h"
#include "platform/Shell.h"
#include "platform/linux/LinuxDesktop.h"
#include "platform/linux/LinuxShell.h"
#include "platform/linux/LinuxSystem.h"
#include "platform/linux/PollEventLoop.h"
#include "platform/linux/ProcFs.h"
#include "platform/sim/SimUi.h"
#include "windows/WindowProcessManager.h"
#include "tests/helpers/desktop_session.h" // Xlib: last

namespace {

using testhelp::waitFor;
namespace procfs = fw::linux_backend::procfs;

// 'T' is the kernel's letter for a stopped process; '?' stands for one whose stat could not be
// read.
char stateOf(pid_t pid) {
    auto s = procfs::readStat(pid);
    return s ? s->state : '?';
}

// The program's environment as /proc shows it, one entry a line.
std::vector<std::string> environOf(pid_t pid) {
    // Entries are separated by NUL bytes, so a newline within a value does not split it. The
    // kernel shows the environment the program was started with, not changes it makes later with
    // setenv.
    std::ifstream in("/proc/" + std::to_string(pid) + "/environ");
    std::vector<std::string> out;
    for (std::string entry; std::getline(in, entry, '\0');) out.push_back(entry);
    return out;
}

// Runs the window against a real desktop, shell and system on a private display; only the user
// interface is simulated, so that a test can click buttons and queue answers to questions. Clients
// are started through start, and their rows are chosen through select.
class ProcessManagerLinux : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(session_.display().empty()) << "no private X display with a window manager";
        char templ[] = "/tmp/velloran-pm-XXXXXX";
        ASSERT_NE(::mkdtemp(templ), nullptr);
        dir_ = templ;
        ::setenv("DISPLAY", session_.display().c_str(), 1);
        // Kept beside the services so that the tests ask the same backend the window uses.
        desktop_ = std::make_shared<fw::linux_backend::LinuxDesktop>(session_.display());
        fw::Services s;
        s.loop = std::make_shared<fw::linux_backend::PollEventLoop>();
        s.system = std::make_shared<fw::linux_backend::LinuxSystem>();
        s.shell = std::make_shared<fw::linux_backend::LinuxShell>(VELLORAN_PARTS_DIR);
        s.desktop = desktop_;
        s.ui = ui_;
        previous_ = fw::installServices(s);
    }

    void TearDown() override {
        // Programs opened by Relaunch were not started through the session, so the fixture ends
        // them itself.
        for (pid_t pid : detached_) ::kill(pid, SIGKILL);
        // The windows go first, while the services they were opened with are still installed.
        ui_->discardWindows();
        fw::installServices(previous_);
        std::filesystem::remove_all(dir_);
        // A message no test expected counts as a failure. The text after the check is evaluated
        // only when it fails, so front() is not called on an empty list.
        EXPECT_TRUE(ui_->messages.empty()) << ui_->messages.front();
    }

    // Starts a program in the session and waits until the cursor lists it.
    pid_t start(const std::vector<std::string>& args) {
        const pid_t pid = session_.spawn(args);
        EXPECT_GT(pid, 0);
        // A new process is listed only once it has a window, and the tests that hide it need that
        // window to be visible first.
        EXPECT_TRUE(waitFor([&] { return desktop_->application(pid).has_value() && desktop_->isVisible(pid); }));
        return pid;
    }

    // Finds the row by the process id in column 0, or gives -1. The number holds only until the
    // list is rebuilt, so callers ask again instead of keeping it.
    int rowOf(pid_t pid) const {
        auto list = manager_->ListBoxproc();
        for (int r = 0; r < list->ListCount(); ++r)
            if (list->Cell(r, 0) == std::to_string(pid)) return r;
        return -1;
    }
    // Selects the client's row, rebuilding the list as the pointer would.
    void select(pid_t pid) {
        // Entering with the pointer rebuilds the list, so a client started after the window was
        // opened gets its row before it is looked up.
        manager_->ListBoxproc()->userMouseEnter();
        ASSERT_GE(rowOf(pid), 0);
        manager_->ListBoxproc()->userSelectRow(rowOf(pid));
    }

    // Declared first and so destroyed last: the backend's and the window's pointers are released
    // before the display's session ends.
    testhelp::DesktopSession session_;
    std::string dir_;
    std::shared_ptr<fw::linux_backend::LinuxDesktop> desktop_;
    std::shared_ptr<fw::sim::SimUi> ui_ = std::make_shared<fw::sim::SimUi>();
    fw::Services previous_;
    std::shared_ptr<WindowProcessManager> manager_;
    // Processes opened by Relaunch, for TearDown to kill.
    std::vector<pid_t> detached_;
};

} // namespace

TEST_F(ProcessManagerLinux, ListsHidesShowsSuspendsResumesQuitsAndKillsTestClients) {
    const pid_t alpha = start({VELLORAN_TEST_CLIENT, "--class", "Alpha"});
    const pid_t beta = start({VELLORAN_TEST_CLIENT, "--class", "Beta Client"});
    manager_ = WindowProcessManager::Instance();
    auto list = manager_->ListBoxproc();
    // Nothing has entered the list with the pointer yet, so the window must have filled it when it
    // was opened.
    ASSERT_GE(rowOf(alpha), 0);
    ASSERT_GE(rowOf(beta), 0);
    EXPECT_EQ(list->Cell(rowOf(alpha), 1), "Alpha");
    EXPECT_EQ(list->Cell(rowOf(beta), 1), "Beta Client");
    EXPECT_EQ(list->Cell(0, 0), std::to_string(::getpid())) << "the program itself comes first";

    select(alpha);
    manager_->ButtonHide()->userClick();
    EXPECT_TRUE(waitFor([&] { return !desktop_->isVisible(alpha); }));
    manager_->ButtonShow()->userClick();
    // Show has to do both: make the window visible and bring it to the front.
    EXPECT_TRUE(waitFor([&] { return desktop_->isVisible(alpha) && desktop_->activeWindowProcess() == alpha; }));

    manager_->ButtonSuspend()->userClick();
    EXPECT_TRUE(waitFor([&] { return stateOf(alpha) == 'T'; }));
    manager_->ButtonResume()->userClick();
    EXPECT_TRUE(waitFor([&] { return stateOf(alpha) != 'T'; }));
    EXPECT_EQ(list->ListIndex(), rowOf(alpha)) << "none of these rebuilds the list";

    // Quit asks politely: the client closes its window and ends.
    manager_->ButtonQuit()->userClick();
    EXPECT_TRUE(waitFor([&] { return !fw::ProcessIsRunning(alpha); }));
    // The chosen process is gone, so the selection is cleared and a further click cannot act on
    // it.
    EXPECT_EQ(list->ListIndex(), -1);

    select(beta);
    manager_->ButtonKill()->userClick();
    EXPECT_TRUE(waitFor([&] { return !fw::ProcessIsRunning(beta); }));
    int status = 0;
    // The client is this process's child and has not been reaped until now, so the check above
    // also shows that an ended but unreaped child counts as not running.
    ASSERT_EQ(::waitpid(beta, &status, 0), beta);
    // The signal tells Kill apart from Quit, which lets the client end by itself.
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    manager_->ButtonRefresh()->userClick();
    EXPECT_EQ(rowOf(alpha), -1);
    EXPECT_EQ(rowOf(beta), -1);
}

TEST_F(ProcessManagerLinux, RelaunchOpensTheClientAgainFromItsBundleInTheUsersLocale) {
    // The bundle layout, name.app/Contents/MacOS/name, is what makes the program one that Relaunch
    // can open again.
    const std::string macos = dir_ + "/Relaunch Me.app/Contents/MacOS";
    std::filesystem::create_directories(macos);
    const std::string exe = macos + "/Relaunch Me";
    // A copy and not a link, because /proc shows the resolved path of the executable, which must
    // lie inside the bundle.
    std::filesystem::copy_file(VELLORAN_TEST_CLIENT, exe);
    // The user's locale, which the shell's commands run without.
    ::setenv("LC_ALL", "C.UTF-8", 1);
    const pid_t first = start({exe});
    ::unsetenv("LC_ALL");
    manager_ = WindowProcessManager::Instance();
    select(first);
    EXPECT_EQ(manager_->ListBoxproc()->Cell(rowOf(first), 1), "Relaunch Me");

    // Cancel: nothing happens.
    ui_->answerButton("Cancel");
    manager_->PushButtonRelaunch()->userClick();
    // The queued answer was used up, which proves that the question was really asked; a click that
    // did nothing would leave it waiting.
    EXPECT_EQ(ui_->pendingAnswers(), 0u);
    EXPECT_TRUE(fw::ProcessIsRunning(first));

    ::setenv("LC_ALL", "C.UTF-8", 1);
    select(first);
    ui_->answerButton("OK");
    manager_->PushButtonRelaunch()->userClick();
    ::unsetenv("LC_ALL");
    // Checked without waiting: the old process must already have ended when the click returns.
    EXPECT_FALSE(fw::ProcessIsRunning(first)) << "ended before the bundle was opened";
    pid_t second = 0;
    // The new process is started by the opener, so its id is not known here and is found by name,
    // leaving out the old one.
    ASSERT_TRUE(waitFor([&] {
        for (const auto& p : desktop_->applications())
            if (p.name == "Relaunch Me" && p.pid != first) second = p.pid;
        return second > 0;
    }));
    // Noted as soon as it is known, so that TearDown ends it even if a later check fails.
    detached_.push_back(second);
    EXPECT_EQ(procfs::exePath(second), exe);
    EXPECT_TRUE(waitFor([&] { return desktop_->isVisible(second); }));
    const auto env = environOf(second);
    EXPECT_NE(std::find(env.begin(), env.end(), "LC_ALL=C.UTF-8"), env.end());
    // The user's locale arrives as LC_ALL itself; no entry may begin with this other name.
    for (const auto& e : env) EXPECT_NE(e.rfind("VELLORAN_USER_LC_ALL=", 0), 0u) << e;
    EXPECT_EQ(manager_->ListBoxproc()->ListIndex(), -1);
}

TEST_F(ProcessManagerLinux, RelaunchLeavesAProgramOutsideABundleAlone) {
    const pid_t plain = start({VELLORAN_TEST_CLIENT, "--class", "Plain"});
    manager_ = WindowProcessManager::Instance();
    select(plain);
    manager_->PushButtonRelaunch()->userClick();  // no question: none is answered
    EXPECT_TRUE(fw::ProcessIsRunning(plain));
    // The selection is cleared although nothing was relaunched.
    EXPECT_EQ(manager_->ListBoxproc()->ListIndex(), -1);
}

// Window classes and executable names built to break a command: hiding and
// showing through the osascript stand-in, the buttons and Relaunch reach
// that client alone, and no payload runs. The payloads touch files in a
// folder named by an environment variable the shells inherit, so a name
// needs no slash.
TEST_F(ProcessManagerLinux, HostileNamesReachOnlyTheirOwnClientAndRunNothing) {
    // The closing slash matters, because a payload appends its file name directly to this path.
    const std::string markers = dir_ + "/markers/";
    std::filesystem::create_directories(markers);
    ::setenv("VELLORAN_MARKER", markers.c_str(), 1);
    // The braces end the variable's name, so adding "dollar" makes a file called dollar in the
    // markers folder; without them the shell would look up a longer, unset variable.
    const std::string touch = "touch ${VELLORAN_MARKER}";
    // Covers command substitution, quotes and backquotes, a newline, bytes that are not valid
    // UTF-8, and length. The fourth takes an explicit count of 7 bytes for its first part. The
    // last is exactly 300 bytes: 300 - 7 - 24 = 269 letters, then 2 for "$(", 24 for the touch
    // command and 5 for "long)".
    const std::vector<std::string> classes{
        "x$(" + touch + "dollar)",
        "q'\"`" + touch + "backquote`;" + touch + "semicolon<|>\\",
        "new\nline$(" + touch + "newline)",
        std::string("bad\xfb\xfe\xc3(", 7) + "$(" + touch + "utf8)",
        std::string(300 - 7 - touch.size(), 'L') + "$(" + touch + "long)",
    };
    const pid_t bystander = start({VELLORAN_TEST_CLIENT, "--class", "Bystander"});
    fw::Shell shell;
    for (const auto& cls : classes) {
        SCOPED_TRACE(cls.substr(0, 40));
        const pid_t hostile = start({VELLORAN_TEST_CLIENT, "--class", cls});
        // The name must come back byte for byte, or the commands below would be tried with
        // something other than the payload.
        ASSERT_EQ(desktop_->application(hostile)->name, cls);
        // Puts the other client in front, so hiding cannot succeed merely by acting on whichever
        // client is active.
        desktop_->showProcess(bystander, true);
        ASSERT_TRUE(waitFor([&] { return desktop_->activeWindowProcess() == bystander; }));

        shell.Execute(ProcessCommands::SetVisibleCommand(cls, false));
        // A name that broke the quoting could make the command fail, so its exit code is checked
        // as well as its effect.
        EXPECT_EQ(shell.ErrorCode(), 0) << shell.Result();
        EXPECT_TRUE(waitFor([&] { return !desktop_->isVisible(hostile); }));
        shell.Execute(ProcessCommands::SetVisibleCommand(cls, true));
        EXPECT_EQ(shell.ErrorCode(), 0) << shell.Result();
        EXPECT_TRUE(waitFor([&] { return desktop_->isVisible(hostile); }));
        EXPECT_TRUE(desktop_->isVisible(bystander));

        manager_ = WindowProcessManager::Instance();
        select(hostile);
        EXPECT_EQ(manager_->ListBoxproc()->Cell(rowOf(hostile), 1), cls);
        manager_->ButtonSuspend()->userClick();
        EXPECT_TRUE(waitFor([&] { return stateOf(hostile) == 'T'; }));
        // The signal went to the chosen process alone.
        EXPECT_NE(stateOf(bystander), 'T');
        manager_->ButtonResume()->userClick();
        EXPECT_TRUE(waitFor([&] { return stateOf(hostile) != 'T'; }));
        manager_->ButtonQuit()->userClick();
        EXPECT_TRUE(waitFor([&] { return !fw::ProcessIsRunning(hostile); }));
        EXPECT_TRUE(fw::ProcessIsRunning(bystander));
        // Closed at the end of each round, so the next one asks for the window again with its own
        // client running.
        manager_->Close();
    }

    // Relaunch opens a bundle whose name is the payload; the client, started
    // without a class, goes by its executable's name.
    const std::string name = "r$(" + touch + "open)'`" + touch + "open2`;" + touch + "open3;'\"";
    const std::string macos = dir_ + "/" + name + ".app/Contents/MacOS";
    std::filesystem::create_directories(macos);
    // The payload names both the bundle and the executable, so it passes through every path
    // Relaunch builds from them.
    const std::string exe = macos + "/" + name;
    std::filesystem::copy_file(VELLORAN_TEST_CLIENT, exe);
    const pid_t first = start({exe});
    manager_ = WindowProcessManager::Instance();
    select(first);
    EXPECT_EQ(manager_->ListBoxproc()->Cell(rowOf(first), 1), name);
    ui_->answerButton("OK");
    manager_->PushButtonRelaunch()->userClick();
    EXPECT_FALSE(fw::ProcessIsRunning(first));
    pid_t second = 0;
    ASSERT_TRUE(waitFor([&] {
        for (const auto& p : desktop_->applications())
            if (p.name == name && p.pid != first) second = p.pid;
        return second > 0;
    }));
    detached_.push_back(second);
    // The same path as before shows that the name led back to this very bundle, character for
    // character.
    EXPECT_EQ(procfs::exePath(second), exe);
    EXPECT_TRUE(fw::ProcessIsRunning(bystander));
    ::unsetenv("VELLORAN_MARKER");
    // Collects the file names instead of a count, so a failure prints which payload ran.
    std::vector<std::string> left;
    for (const auto& e : std::filesystem::directory_iterator(markers)) left.push_back(e.path().filename());
    EXPECT_EQ(left, std::vector<std::string>{});
}
