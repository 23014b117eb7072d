// The engine as a real second process: the application's side (the
// application object with its marker window) starts it from the build's
// bundle in the test's own Xvfb with openbox; the engine stops a configured
// test client the user leaves, resumes it when it comes back, and ends when
// the application is gone or killall asks. The test is the subreaper of what
// it starts, so the detached engine's exit status reaches it.
#include <gtest/gtest.h>
#include <sys/prctl.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/Services.h"
#include "platform/linux/LinuxDesktop.h"
#include "platform/linux/LinuxSystem.h"
#include "platform/linux/PollEventLoop.h"
#include "platform/linux/ProcFs.h"
#include "prefs/PrefKeys.h"
#include "prefs/PreferencesItem.h"
#include "tests/helpers/desktop_session.h" // Xlib: last
#include "tests/helpers/skip_or_fail.h"

namespace {

using namespace std::chrono_literals;
using testhelp::waitFor;
namespace procfs = fw::linux_backend::procfs;

const std::string kEnginePath = std::string(VELLORAN_PARTS_DIR) + "/VelloranEngine.app/Contents/MacOS/VelloranEngine";

char stateOf(pid_t pid) {
    auto s = procfs::readStat(pid);
    return s ? s->state : '?';
}

std::string environmentOf(pid_t pid, const std::string& key) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/environ", std::ios::binary);
    for (std::string entry; std::getline(in, entry, '\0');)
        if (entry.compare(0, key.size() + 1, key + "=") == 0) return entry.substr(key.size() + 1);
    return {};
}

// Waits up to limit for the child to end; its wait status, or -1.
int waitExit(pid_t pid, std::chrono::milliseconds limit) {
    int status = 0;
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (::waitpid(pid, &status, WNOHANG) == pid) return status;
        std::this_thread::sleep_for(10ms);
    }
    return -1;
}

class EngineLinux : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(session_.display().empty()) << "no private X display with a window manager";
        char templ[] = "/tmp/velloran-engine-XXXXXX";
        ASSERT_NE(::mkdtemp(templ), nullptr);
        config_ = templ;
        ::setenv("XDG_CONFIG_HOME", config_.c_str(), 1);
        ::prctl(PR_SET_CHILD_SUBREAPER, 1);
        desktop_ = std::make_shared<fw::linux_backend::LinuxDesktop>(session_.display());
        fw::Services s;
        s.loop = std::make_shared<fw::linux_backend::PollEventLoop>();
        s.system = std::make_shared<fw::linux_backend::LinuxSystem>();
        s.desktop = desktop_;
        previous_ = fw::installServices(s);
    }

    void TearDown() override {
        if (engine_ > 0 && waitExit(engine_, 0ms) == -1) {
            ::kill(engine_, SIGKILL);
            ::waitpid(engine_, nullptr, 0);
        }
        ::prctl(PR_SET_CHILD_SUBREAPER, 0);
        fw::installServices(previous_);
        std::filesystem::remove_all(config_);
    }

    // The settings the application hands over, as it writes them.
    void writeSettings(const std::string& suspendedApps) {
        PreferencesItem store;
        store.openApplicationSupportPrefFile("Velloran", "Velloran");
        store.SetPrefString(PrefKeys::suspendedApps, suspendedApps);
        store.WritePrefFile();
    }

    pid_t client(const std::string& cls) {
        const pid_t pid = session_.client(cls);
        EXPECT_GT(pid, 0) << cls;
        EXPECT_TRUE(waitFor([&] { return desktop_->application(pid).has_value() && desktop_->isVisible(pid); }));
        return pid;
    }

    // The engine of this test's display: the user's VelloranEngine whose
    // DISPLAY is ours.
    pid_t ourEngine() {
        for (pid_t pid : desktop_->userProcessesNamed("VelloranEngine"))
            if (environmentOf(pid, "DISPLAY") == session_.display()) return pid;
        return 0;
    }

    // Starts the application's side; it starts the engine.
    pid_t startApplication(const std::string& program = VELLORAN_APPLICATION_SIDE) {
        const pid_t app = session_.spawn({program});
        EXPECT_GT(app, 0);
        EXPECT_TRUE(waitFor([&] { return (engine_ = ourEngine()) > 0; })) << "the application started no engine";
        return app;
    }

    void activate(pid_t pid) {
        desktop_->showProcess(pid, true);
        ASSERT_TRUE(waitFor([&] { return desktop_->activeWindowProcess() == pid; }));
    }

    testhelp::DesktopSession session_;
    std::string config_;
    std::shared_ptr<fw::linux_backend::LinuxDesktop> desktop_;
    fw::Services previous_;
    pid_t engine_ = 0;
};

} // namespace

TEST_F(EngineLinux, StopsTheClientLeftAndQuitsResumingItOnceTheApplicationIsKilled) {
    writeSettings("Sleeper<|>");
    const pid_t sleeper = client("Sleeper");
    const pid_t other = client("Other");
    activate(other); // what the engine first sees in front
    const pid_t app = startApplication();
    ASSERT_GT(engine_, 0);
    EXPECT_EQ(procfs::exePath(engine_), kEnginePath);

    // Three ticks and more while the application runs with no window shown.
    std::this_thread::sleep_for(1800ms);
    if (const int early = waitExit(engine_, 0ms); early != -1) {
        engine_ = 0; // reaped: its pid may be reused
        FAIL() << "the engine ended early, wait status " << early
               << (WIFSIGNALED(early) && WTERMSIG(early) == SIGTERM ? " (SIGTERM: another run's killall?)" : "");
    }
    EXPECT_TRUE(procfs::isAlive(app));

    // Stopped beforehand, the client runs again once the engine has seen it
    // in front: no guess at how long a loaded machine takes for that.
    ASSERT_EQ(::kill(sleeper, SIGSTOP), 0);
    ASSERT_TRUE(waitFor([&] { return stateOf(sleeper) == 'T'; }));
    activate(sleeper);
    EXPECT_TRUE(waitFor([&] { return stateOf(sleeper) != 'T'; }, 10s)) << "the engine did not resume the client";
    // Left: stopped. Back in front: running again. Left again: stopped.
    activate(other);
    EXPECT_TRUE(waitFor([&] { return stateOf(sleeper) == 'T'; })) << "the engine did not stop the client left";
    activate(sleeper);
    EXPECT_TRUE(waitFor([&] { return stateOf(sleeper) != 'T'; })) << "the engine did not resume the client";
    activate(other);
    EXPECT_TRUE(waitFor([&] { return stateOf(sleeper) == 'T'; }));
    EXPECT_NE(stateOf(other), 'T');

    // The application dies without a word: the engine notices within two
    // seconds, quits with status 0 and leaves nothing stopped.
    ::kill(app, SIGKILL);
    const int status = waitExit(engine_, 2000ms);
    ASSERT_NE(status, -1) << "the engine outlived the application";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_NE(stateOf(sleeper), 'T');
    engine_ = 0;
}

TEST_F(EngineLinux, KillallEndsIt) {
    writeSettings("");
    if (!desktop_->userProcessesNamed("VelloranEngine").empty())
        VELLORAN_SKIP_OR_FAIL("another VelloranEngine of this user runs: killall would reach it");
    startApplication();
    ASSERT_GT(engine_, 0);
    ASSERT_EQ(std::system("/usr/bin/killall VelloranEngine"), 0);
    const int status = waitExit(engine_, 2000ms);
    ASSERT_NE(status, -1);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
    engine_ = 0;
}
