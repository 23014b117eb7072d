// The application object's operations on the Linux backend for real: the
// test's own Xvfb with openbox, its own test clients, real renice, stop and
// continue signals read back from /proc, the top stand-in and the engine of
// the build's bundle.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "app/App.h"
#include "app/AppNameList.h"
#include "app/ThreadedShell.h"
#include "platform/ProcessMBS.h"
#include "platform/Services.h"
#include "platform/linux/LinuxDesktop.h"
#include "platform/linux/LinuxShell.h"
#include "platform/linux/LinuxSystem.h"
#include "platform/linux/PollEventLoop.h"
#include "platform/linux/ProcFs.h"
#include "platform/sim/SimUi.h"
#include "prefs/PrefKeys.h"
#include "prefs/PreferencesItem.h"
#include "tests/helpers/priority.h"
#include "tests/helpers/skip_or_fail.h"
#include "tests/helpers/desktop_session.h" // Xlib: last

namespace {

using namespace std::chrono_literals;
using testhelp::waitFor;
namespace procfs = fw::linux_backend::procfs;

char stateOf(pid_t pid) {
    auto s = procfs::readStat(pid);
    return s ? s->state : '?';
}

class AppLinux : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(session_.display().empty()) << "no private X display with a window manager";
        char templ[] = "/tmp/velloran-app-XXXXXX";
        ASSERT_NE(::mkdtemp(templ), nullptr);
        config_ = templ;
        // The shell's commands (osascript among them) reach the private display.
        ::setenv("DISPLAY", session_.display().c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", config_.c_str(), 1);
        desktop_ = std::make_shared<fw::linux_backend::LinuxDesktop>(session_.display());
        fw::Services s;
        s.loop = std::make_shared<fw::linux_backend::PollEventLoop>();
        s.system = std::make_shared<fw::linux_backend::LinuxSystem>();
        s.shell = std::make_shared<fw::linux_backend::LinuxShell>(VELLORAN_PARTS_DIR);
        s.desktop = desktop_;
        s.ui = ui_;
        previous_ = fw::installServices(s);
        app_ = std::make_unique<App>();
        app_->pref = std::make_shared<PreferencesItem>();
        app_->pref->initApplicationSupportPrefFile("Velloran");
        app_->deniceValue = "16";
        // The test program itself is one of the applications: leave it alone.
        fw::ProcessMBS self;
        self.GetCurrentProcess();
        app_->excludedApps = AppNameList::Append("", self.Name());
    }

    void TearDown() override {
        app_.reset();
        ui_->discardWindows();
        fw::installServices(previous_);
        std::filesystem::remove_all(config_);
        EXPECT_TRUE(ui_->messages.empty()) << ui_->messages.front();
    }

    pid_t client(const std::string& cls, const std::vector<std::string>& extra = {}) {
        const pid_t pid = session_.client(cls, extra);
        EXPECT_GT(pid, 0) << cls;
        // Listed once the window manager has taken the window in.
        EXPECT_TRUE(waitFor([&] { return desktop_->application(pid).has_value() && desktop_->isVisible(pid); }));
        return pid;
    }

    // Before the session: its clients start at nice 0 too.
    testhelp::NormalPriority priority_;
    testhelp::DesktopSession session_;
    std::string config_;
    std::shared_ptr<fw::linux_backend::LinuxDesktop> desktop_;
    std::shared_ptr<fw::sim::SimUi> ui_ = std::make_shared<fw::sim::SimUi>();
    fw::Services previous_;
    std::unique_ptr<App> app_;
};

} // namespace

TEST_F(AppLinux, DeniceLowersEveryThreadOfEachClientButTheExcluded) {
    if (!priority_.ok()) VELLORAN_SKIP_OR_FAIL("runs above nice 0 without the right to lower it");
    const pid_t busy = client("Busy", {"--burn", "2"});
    const pid_t left = client("LeftAlone");
    ASSERT_TRUE(waitFor([&] { return procfs::listTasks(busy).size() >= 3; }));
    app_->excludedApps += "leftalone<|>";
    app_->appStoreMode = App::FullMode;
    app_->doDeniceApps();
    for (pid_t tid : procfs::listTasks(busy)) EXPECT_EQ(procfs::readTaskStat(busy, tid)->nice, 16) << "thread " << tid;
    EXPECT_EQ(procfs::readStat(left)->nice, 0);
    EXPECT_EQ(procfs::readStat(::getpid())->nice, 0);
}

TEST_F(AppLinux, ReniceInSuspendOnlyModeResumesStoppedClients) {
    const pid_t a = client("Alpha");
    const pid_t b = client("Beta");
    for (pid_t pid : {a, b}) {
        ::kill(pid, SIGSTOP);
        ASSERT_TRUE(waitFor([&] { return stateOf(pid) == 'T'; }));
    }
    app_->appStoreMode = App::SuspendOnlyMode;
    app_->currentSuspendedApps = "Alpha<|>";
    app_->doReniceApps();
    for (pid_t pid : {a, b}) EXPECT_TRUE(waitFor([&] { return stateOf(pid) != 'T'; })) << pid;
    EXPECT_EQ(app_->currentSuspendedApps, "");
}

TEST_F(AppLinux, UnHideShowsAnIconifiedClientWithoutChangingTheFrontWindow) {
    const pid_t gamma = client("Gamma");
    const pid_t other = client("Other");
    desktop_->hideProcess(gamma);
    ASSERT_TRUE(waitFor([&] { return !desktop_->isVisible(gamma); }));
    desktop_->showProcess(other, true);
    ASSERT_TRUE(waitFor([&] { return desktop_->activeWindowProcess() == other; }));
    ::kill(gamma, SIGSTOP);
    app_->pref->SetPrefBoolean(PrefKeys::hideSuspendedApps, true);
    app_->currentSuspendedApps = "Gamma<|>";
    app_->UnHideSuspendedApps();
    EXPECT_TRUE(waitFor([&] { return desktop_->isVisible(gamma); }));
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(desktop_->activeWindowProcess(), other);
    // Shown, and suspended still.
    EXPECT_TRUE(waitFor([&] { return stateOf(gamma) == 'T'; }));
    ::kill(gamma, SIGCONT);
}

TEST_F(AppLinux, TopListsTheBurningClientFirst) {
    // Four burning threads: busier than any single- or two-threaded process beside the test.
    const pid_t burner = client("Burner", {"--burn", "4"});
    const std::string text = app_->doTop();
    // Ten rows of the second sample, busiest first; a terminal's line ends.
    std::istringstream rows(text);
    std::string first;
    std::getline(rows, first);
    int rowCount = 1;
    for (std::string line; std::getline(rows, line);) ++rowCount;
    EXPECT_EQ(rowCount, 10) << text;
    int pid = 0;
    std::istringstream(first) >> pid;
    EXPECT_EQ(pid, burner) << text;
    EXPECT_EQ(text.find('-'), std::string::npos);
}

TEST_F(AppLinux, EngineStartsFromTheBundlesPartsAndStopLeavesNoneBehind) {
    app_->VelloranEngineIsNeeded = 1;
    app_->currentSuspendedApps = "Alpha<|>";
    app_->doLaunchVelloranEngine();
    const auto engines = desktop_->userProcessesNamed("VelloranEngine");
    ASSERT_EQ(engines.size(), 1u) << "the launch returns once the engine runs";
    EXPECT_EQ(procfs::exePath(engines[0]),
              std::string(VELLORAN_PARTS_DIR) + "/VelloranEngine.app/Contents/MacOS/VelloranEngine");
    app_->doKillVelloranEngine();
    // The stop has waited for it: none is left the moment it returns.
    EXPECT_TRUE(desktop_->userProcessesNamed("VelloranEngine").empty());
    EXPECT_TRUE(ui_->messages.empty());
}

TEST(ThreadedShellLinux, RunsOnATerminalToTheEndAndNoticesTheEndThoughAChildKeepsTheTerminal) {
    fw::Services s;
    s.loop = std::make_shared<fw::linux_backend::PollEventLoop>();
    s.system = std::make_shared<fw::linux_backend::LinuxSystem>();
    s.shell = std::make_shared<fw::linux_backend::LinuxShell>(VELLORAN_PARTS_DIR);
    s.desktop = std::make_shared<fw::linux_backend::LinuxDesktop>(":4999");
    fw::Services previous = fw::installServices(s);
    {
        App app;
        ThreadedShell shell;
        shell.execute("printf one; sleep 0.2; printf two");
        EXPECT_EQ(shell.result, "onetwo");
        // The shell ends while the child it left behind still holds the
        // terminal: the end is noticed all the same, and the child goes with it.
        const auto t0 = std::chrono::steady_clock::now();
        shell.execute("sleep 30 & echo \"started $!\"");
        EXPECT_LT(std::chrono::steady_clock::now() - t0, 2s);
        std::istringstream words(shell.result);
        std::string word;
        pid_t child = 0;
        words >> word >> child;
        EXPECT_EQ(word, "started") << shell.result;
        ASSERT_GT(child, 0);
        EXPECT_TRUE(waitFor([&] { return !procfs::isAlive(child); }));
    }
    fw::installServices(previous);
}
