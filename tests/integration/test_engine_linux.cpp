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
#include <random>
#include <sstream>

#include "platform/Services.h"
#include "platform/linux/LinuxDesktop.h"
#include "platform/linux/LinuxSystem.h"
#include "platform/linux/PollEventLoop.h"
#include "platform/linux/ProcFs.h"
#include "prefs/PrefKeys.h"
#include "prefs/PreferencesItem.h"
#include "tests/helpers/desktop_session.h" // Xlib: last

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
        GTEST_SKIP() << "another VelloranEngine of this user runs: killall would reach it";
    startApplication();
    ASSERT_GT(engine_, 0);
    ASSERT_EQ(std::system("/usr/bin/killall VelloranEngine"), 0);
    const int status = waitExit(engine_, 2000ms);
    ASSERT_NE(status, -1);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
    engine_ = 0;
}

// kill -9 of the application at a random moment of a busy run: the front
// moves between three clients every 100 ms, one of them configured to be
// suspended, so the engine keeps stopping and resuming it. Within two
// seconds of each kill the engine is gone and no client is left stopped.
TEST_F(EngineLinux, AfterTheApplicationIsKilledAtAnyMomentOfABusyRunNoClientStaysStopped) {
    // The program killed: the application's stand-in, or the application itself
    // (VELLORAN_BINARY_DIR "/Velloran.app/Contents/MacOS/Velloran").
    const std::string application = VELLORAN_APPLICATION_SIDE;
    writeSettings("Sleeper<|>");
    const std::vector<pid_t> clients{client("Sleeper"), client("Other"), client("Third")};
    const unsigned seed = std::random_device{}();
    std::printf("seed %u\n", seed);
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> runMillis(0, 2500);
    size_t next = 0;
    const auto switchFront = [&] {
        desktop_->showProcess(clients[next++ % clients.size()], true);
        std::this_thread::sleep_for(100ms);
    };
    int stoppedAtKill = 0, rounds = 0, endedByOthers = 0;
    for (int round = 0; rounds < 20 && round < 30; ++round) {
        const pid_t app = startApplication(application);
        ASSERT_GT(engine_, 0) << "round " << round << " (seed " << seed << ")";
        const int runFor = runMillis(rng);
        const auto killAt = std::chrono::steady_clock::now() + std::chrono::milliseconds(runFor);
        while (std::chrono::steady_clock::now() < killAt) switchFront();
        const bool stopped = stateOf(clients[0]) == 'T';
        ::kill(app, SIGKILL);
        ::waitpid(app, nullptr, 0);
        // The switching goes on while the engine notices.
        const auto deadline = std::chrono::steady_clock::now() + 2000ms;
        int status = -1;
        while (status == -1 && std::chrono::steady_clock::now() < deadline) {
            switchFront();
            if (::waitpid(engine_, &status, WNOHANG) != engine_) status = -1;
        }
        if (status == -1) status = waitExit(engine_, std::chrono::duration_cast<std::chrono::milliseconds>(
                                                         deadline - std::chrono::steady_clock::now()));
        ASSERT_NE(status, -1) << "round " << round << " (seed " << seed << "), killed after " << runFor
                              << " ms: the engine outlived the application";
        engine_ = 0;
        // "killall VelloranEngine" of another test of this user (tests of
        // other builds on the same machine) ends it where it stands: that
        // round proves nothing, and its clients are ours to resume.
        if (WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) {
            ++endedByOthers;
            for (pid_t c : clients) ::kill(c, SIGCONT);
            continue;
        }
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "round " << round << ": " << status;
        for (pid_t c : clients)
            ASSERT_NE(stateOf(c), 'T') << "round " << round << " (seed " << seed << "): client " << c << " left stopped";
        stoppedAtKill += stopped;
        ++rounds;
    }
    EXPECT_EQ(rounds, 20) << endedByOthers << " rounds ended by another program's killall";
    std::printf("the configured client was stopped at %d of %d kills; %d rounds ended by another killall\n",
                stoppedAtKill, rounds, endedByOthers);
}
