// One Velloran per user and display, end to end: the built program from its
// bundle on the test's own display with openbox. A second start brings back
// the running one's window and ends; a kill -9 leaves nothing that stops the
// next start; two accounts on two displays never meet. Processes are counted
// by this build's executables and this session's display only.
#include <gtest/gtest.h>

#include <X11/keysym.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/linux/InstanceSocket.h"
#include "platform/linux/ProcFs.h"
#include "platform/sim/SimWorld.h"
#include "prefs/PrefKeys.h"

#include "tests/helpers/accounts.h"
#include "tests/helpers/velloran_app.h"
#include "tests/helpers/desktop_session.h"
#include "tests/helpers/skip_or_fail.h"

namespace {

namespace procfs = fw::linux_backend::procfs;
using namespace std::chrono_literals;

// This build's processes of that name running on that display.
std::vector<pid_t> onDisplay(const std::string& name, const std::string& display) {
    std::vector<pid_t> out;
    for (pid_t pid : procfs::listPids()) {
        // By its short name too: Velloran's guardian runs its executable
        // under a name of its own.
        const auto stat = procfs::readStat(pid);
        if (procfs::exeName(pid) != name || !stat || stat->comm != name || !procfs::isAlive(pid) ||
            procfs::exePath(pid).rfind(VELLORAN_BINARY_DIR "/", 0) != 0)
            continue;
        std::ifstream in("/proc/" + std::to_string(pid) + "/environ");
        for (std::string var; std::getline(in, var, '\0');)
            if (var == "DISPLAY=" + display) out.push_back(pid);
    }
    return out;
}

// The main window of that process, when it is shown.
unsigned long mainWindow(testhelp::XView& x, pid_t pid) {
    for (auto& c : x.clientsOf(pid))
        if (c.mapped && !c.dialog && c.title == "Velloran") return c.window;
    return 0;
}

// The claim's folder of the test's own for the programs it starts: no
// runtime folder, and a TMPDIR (open to all, as /tmp is) holding the fallback.
class OwnClaimFolder {
public:
    OwnClaimFolder() {
        char templ[] = "/tmp/velloran-claims-XXXXXX";
        if (::mkdtemp(templ)) tmp_ = templ;
        ::chmod(tmp_.c_str(), 01777);
        for (const char* var : {"TMPDIR", "XDG_RUNTIME_DIR"})
            if (const char* v = ::getenv(var)) saved_.emplace_back(var, v);
        ::setenv("TMPDIR", tmp_.c_str(), 1);
        ::unsetenv("XDG_RUNTIME_DIR");
    }
    ~OwnClaimFolder() {
        ::unsetenv("TMPDIR");
        for (auto& [var, value] : saved_) ::setenv(var.c_str(), value.c_str(), 1);
        if (!tmp_.empty()) std::filesystem::remove_all(tmp_);
    }
    OwnClaimFolder(const OwnClaimFolder&) = delete;
    OwnClaimFolder& operator=(const OwnClaimFolder&) = delete;
    const std::string& tmp() const { return tmp_; }
    std::string fallback() const { return tmp_ + "/velloran-" + std::to_string(::geteuid()); }

private:
    std::string tmp_;
    std::vector<std::pair<std::string, std::string>> saved_;
};

std::string contentsOf(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class SingleInstance : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_FALSE(session.display().empty()) << "no private display with a window manager"; }
    void TearDown() override {
        for (pid_t pid : onDisplay("VelloranEngine", session.display())) ::kill(pid, SIGKILL);
    }
    // One Velloran and one engine on the display, for a moment on end.
    // Other test runs of this machine's root may still end every engine with
    // a plain killall: with engineMayGo, no engine at all passes (and is told),
    // while a second one never does.
    bool oneOfEach(const std::string& display, bool engineMayGo = false) {
        int steady = 0;
        size_t engines = 0, velloran = 0;
        const bool settled = testhelp::waitUntil(
            [&] {
                engines = onDisplay("VelloranEngine", display).size();
                velloran = onDisplay("Velloran", display).size();
                const bool one = velloran == 1 && (engines == 1 || (engineMayGo && engines == 0));
                steady = one ? steady + 1 : 0;
                return steady >= 10 && (engines == 1 || steady >= 40);
            },
            20s); // the engine starts within a second or two, even on a loaded machine
        if (!settled)
            ADD_FAILURE() << "after 20 s on " << display << ": " << velloran << " Velloran, " << engines << " engines";
        if (settled && engines == 0) std::printf("no engine on %s: another program's killall?\n", display.c_str());
        return settled;
    }

    // Its main window up with no question over it, then one of each.
    bool comesUpWithItsEngine(testhelp::XView& x, testhelp::VelloranProcess& p) {
        if (!p.answerStartUpQuestions(x)) {
            ADD_FAILURE() << "the main window did not come up";
            return false;
        }
        return oneOfEach(session.display());
    }

    testhelp::DesktopSession session;
    testhelp::TempHome home;
};

} // namespace

TEST_F(SingleInstance, ASecondStartBringsBackTheClosedMainWindowAndEnds) {
    home.writePreferences({{PrefKeys::version, "1111"}, {PrefKeys::WindowMainActive, "1"}});
    testhelp::XView x(session.display());
    ASSERT_TRUE(x.ok());
    testhelp::VelloranProcess first(session.display());
    ASSERT_TRUE(comesUpWithItsEngine(x, first));

    // Closed as the user closes it: no window of Velloran is left.
    x.close(mainWindow(x, first.pid()));
    ASSERT_TRUE(testhelp::waitUntil([&] { return mainWindow(x, first.pid()) == 0; }, 10s));
    ASSERT_TRUE(testhelp::waitUntil([&] { return home.preference(PrefKeys::WindowMainActive) == "0"; }, 5s));

    const auto started = std::chrono::steady_clock::now();
    testhelp::VelloranProcess second(session.display());
    int status = -1;
    ASSERT_TRUE(testhelp::waitUntil([&] { return second.exited(&status); }, 20s)) << "the second start runs on";
    const auto took = std::chrono::steady_clock::now() - started;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(took).count();
    std::printf("the second start ended after %lld ms\n", static_cast<long long>(ms));
    EXPECT_LT(took, 2s) << ms << " ms";

    // The first shows its main window, in front, and keeps it shown next time.
    EXPECT_TRUE(testhelp::waitUntil([&] { return mainWindow(x, first.pid()) != 0; }, 10s));
    EXPECT_TRUE(testhelp::waitUntil([&] { return x.activePid() == first.pid(); }, 10s));
    EXPECT_TRUE(testhelp::waitUntil([&] { return home.preference(PrefKeys::WindowMainActive) == "1"; }, 5s));
    EXPECT_FALSE(first.exited());
    EXPECT_TRUE(oneOfEach(session.display(), true));
}

// Started again while the running one quits slowly (its engine stopped, so
// the quit waits for it to end): the start is not lost, and one Velloran
// and one engine run afterwards.
TEST_F(SingleInstance, AStartDuringALongQuitRunsInItsPlace) {
    home.writePreferences({{PrefKeys::version, "1111"}, {PrefKeys::WindowMainActive, "1"}});
    testhelp::XView x(session.display());
    ASSERT_TRUE(x.ok());
    testhelp::VelloranProcess first(session.display());
    ASSERT_TRUE(comesUpWithItsEngine(x, first));
    const auto engines = onDisplay("VelloranEngine", session.display());
    ASSERT_EQ(engines.size(), 1u);
    const pid_t engine = engines[0];
    ASSERT_EQ(::kill(engine, SIGSTOP), 0);

    // Control-Q in its main window; the windows close, the quit waits.
    ASSERT_TRUE(testhelp::waitUntil(
        [&] {
            if (x.activePid() == first.pid()) return true;
            if (auto w = mainWindow(x, first.pid())) x.activate(w);
            return false;
        },
        20s));
    x.typeKey(XK_q, XK_Control_L);
    ASSERT_TRUE(testhelp::waitUntil([&] { return mainWindow(x, first.pid()) == 0; }, 10s));
    ASSERT_FALSE(first.exited()) << "the quit ended before the start could come";

    testhelp::VelloranProcess second(session.display());
    const bool quit = testhelp::waitUntil([&] { return first.exited(); }, 20s);
    ::kill(engine, SIGCONT); // its pending end comes now
    EXPECT_TRUE(quit) << "the first did not quit";
    ASSERT_TRUE(second.answerStartUpQuestions(x)) << "the start during the quit was lost";
    EXPECT_FALSE(second.exited());
    EXPECT_TRUE(oneOfEach(session.display(), true));
    EXPECT_EQ(onDisplay("Velloran", session.display()), std::vector<pid_t>{second.pid()});
}

TEST_F(SingleInstance, AfterAKillNineTheNextStartRunsNormally) {
    home.writePreferences({{PrefKeys::version, "1111"}, {PrefKeys::WindowMainActive, "1"}});
    testhelp::XView x(session.display());
    ASSERT_TRUE(x.ok());
    {
        testhelp::VelloranProcess first(session.display());
        ASSERT_TRUE(first.answerStartUpQuestions(x));
        ASSERT_EQ(::kill(first.pid(), SIGKILL), 0);
        ASSERT_TRUE(testhelp::waitUntil([&] { return first.exited(); }, 5s));
    }
    testhelp::VelloranProcess next(session.display());
    ASSERT_TRUE(next.answerStartUpQuestions(x)) << "the next start did not come up";
    EXPECT_FALSE(next.exited());
    EXPECT_TRUE(oneOfEach(session.display(), true));
}

// Two accounts, each on a display of its own: each runs its own Velloran and
// engine, a second start finds only its own account's, and a quit ends only
// its own engine.
TEST_F(SingleInstance, TwoAccountsOnTwoDisplaysNeverFindOrEndEachOthers) {
    if (::geteuid() != 0) GTEST_SKIP() << "making the test's accounts needs root (as CI runs)";
    testhelp::DesktopSession other;
    ASSERT_FALSE(other.display().empty());
    testhelp::Accounts accounts;
    ASSERT_TRUE(accounts.make());
    struct Seat {
        testhelp::DesktopSession* session;
        std::string user;
        testhelp::RunAs as;
        pid_t app = -1;
    };
    std::vector<Seat> seats;
    for (auto [s, user] : {std::pair{&session, accounts.app}, std::pair{&other, accounts.standard}}) {
        const passwd* pw = ::getpwnam(user.c_str());
        ASSERT_NE(pw, nullptr);
        const std::string h = pw->pw_dir;
        testhelp::TempHome::writePreferencesIn(h + "/.config",
                                               {{PrefKeys::version, "1111"}, {PrefKeys::WindowMainActive, "1"}});
        ASSERT_EQ(testhelp::run("chown -R " + user + ": " + h + "/.config"), 0);
        seats.push_back({s, user,
                         testhelp::RunAs{pw->pw_uid, pw->pw_gid, h,
                                         {"HOME=" + h, "USER=" + user, "LOGNAME=" + user, "PATH=/usr/bin:/bin",
                                          "XDG_CONFIG_HOME=" + h + "/.config", "XDG_DATA_HOME=" + h + "/.local/share"}}});
    }
    for (auto& seat : seats) {
        testhelp::XView x(seat.session->display());
        seat.app = seat.session->spawn({testhelp::velloranExecutable()}, nullptr, &seat.as);
        ASSERT_GT(seat.app, 0);
        // The authorisation window and the notice after it, cancelled.
        ASSERT_TRUE(testhelp::waitUntil(
            [&] {
                for (auto& c : x.clientsOf(seat.app))
                    if (c.mapped && c.dialog) {
                        if (x.activePid() != seat.app) x.activate(c.window);
                        x.typeKey(XK_Escape);
                        return false;
                    }
                return mainWindow(x, seat.app) != 0;
            },
            30s))
            << seat.user << ": no main window";
    }
    for (auto& seat : seats)
        EXPECT_TRUE(oneOfEach(seat.session->display()))
            << seat.user << ": " << onDisplay("Velloran", seat.session->display()).size() << " Velloran, "
            << onDisplay("VelloranEngine", seat.session->display()).size() << " engines";
    const pid_t otherEngine = onDisplay("VelloranEngine", other.display()).at(0);

    // The first account starts again on its display: its own Velloran answers.
    testhelp::XView x(session.display());
    x.close(mainWindow(x, seats[0].app));
    ASSERT_TRUE(testhelp::waitUntil([&] { return mainWindow(x, seats[0].app) == 0; }, 10s));
    const pid_t again = testhelp::spawnOnDisplayAs({testhelp::velloranExecutable()}, session.display(), seats[0].as);
    int status = -1;
    ASSERT_TRUE(testhelp::waitUntil([&] { return ::waitpid(again, &status, WNOHANG) == again; }, 20s));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_TRUE(testhelp::waitUntil([&] { return mainWindow(x, seats[0].app) != 0; }, 10s));

    // The first account quits (Control-Q in its main window): its engine
    // stop leaves the other account's engine running.
    ASSERT_TRUE(testhelp::waitUntil(
        [&] {
            if (x.activePid() != seats[0].app) x.activate(mainWindow(x, seats[0].app));
            return x.activePid() == seats[0].app;
        },
        10s));
    x.typeKey(XK_q, XK_Control_L);
    EXPECT_TRUE(testhelp::waitUntil([&] { return !procfs::isAlive(seats[0].app); }, 20s)) << "it did not quit";
    EXPECT_TRUE(testhelp::waitUntil([&] { return onDisplay("VelloranEngine", session.display()).empty(); }, 10s));
    EXPECT_TRUE(procfs::isAlive(otherEngine));
    EXPECT_TRUE(procfs::isAlive(seats[1].app));
    EXPECT_TRUE(oneOfEach(other.display(), true));
    // Gone before its account goes.
    ::kill(seats[1].app, SIGKILL);
    for (pid_t pid : onDisplay("VelloranEngine", other.display())) ::kill(pid, SIGKILL);
}

// Another account made the folder the claim would use: Velloran says so in
// one console line and runs unclaimed, its window up as always, and its
// engine runs on, never restarted.
TEST_F(SingleInstance, AFolderAnotherAccountMadeFirstLeavesVelloranRunningUnclaimed) {
    if (::geteuid() != 0) VELLORAN_SKIP_OR_FAIL("making the test's accounts needs root (as CI runs)");
    testhelp::Accounts accounts;
    ASSERT_TRUE(accounts.make());
    const passwd* pw = ::getpwnam(accounts.standard.c_str());
    ASSERT_NE(pw, nullptr);
    OwnClaimFolder claims;
    ASSERT_EQ(::mkdir(claims.fallback().c_str(), 0700), 0);
    ASSERT_EQ(::chown(claims.fallback().c_str(), pw->pw_uid, pw->pw_gid), 0);
    home.writePreferences({{PrefKeys::version, "1111"}, {PrefKeys::WindowMainActive, "1"}});
    testhelp::XView x(session.display());
    ASSERT_TRUE(x.ok());

    const std::string log = claims.tmp() + "/stderr";
    const auto started = std::chrono::steady_clock::now();
    testhelp::VelloranProcess first(session.display(), "exec 2>" + log);
    ASSERT_TRUE(testhelp::waitUntil(
        [&] {
            for (auto& c : x.clientsOf(first.pid()))
                if (c.mapped) return true;
            return false;
        },
        20s))
        << "no window of Velloran";
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
    std::printf("its first window showed after %lld ms\n", static_cast<long long>(ms.count()));
    ASSERT_TRUE(comesUpWithItsEngine(x, first));
    const std::string said = contentsOf(log);
    EXPECT_NE(said.find("Cannot claim Velloran"), std::string::npos) << said;
    EXPECT_NE(said.find("it runs unclaimed"), std::string::npos) << said;

    const auto engines = onDisplay("VelloranEngine", session.display());
    ASSERT_EQ(engines.size(), 1u);
    std::vector<pid_t> seen;
    EXPECT_FALSE(testhelp::waitUntil(
        [&] {
            seen = onDisplay("VelloranEngine", session.display());
            return seen != engines;
        },
        20s))
        << "the engine " << engines[0] << " gave way to " << (seen.empty() ? 0 : seen[0]);
    EXPECT_FALSE(first.exited());
}

// Eight connections of the user's own that never say anything: a second
// start still finds the running Velloran, which shows its window, and ends
// with 0 within 3 s.
TEST_F(SingleInstance, EightIdleConnectionsDoNotKeepASecondStartFromTheRunningOne) {
    OwnClaimFolder claims;
    home.writePreferences({{PrefKeys::version, "1111"}, {PrefKeys::WindowMainActive, "1"}});
    testhelp::XView x(session.display());
    ASSERT_TRUE(x.ok());
    testhelp::VelloranProcess first(session.display());
    ASSERT_TRUE(comesUpWithItsEngine(x, first));
    x.close(mainWindow(x, first.pid()));
    ASSERT_TRUE(testhelp::waitUntil([&] { return mainWindow(x, first.pid()) == 0; }, 10s));

    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    const std::string path =
        claims.fallback() + "/" + fw::linux_backend::instanceSocketName("Velloran", session.display());
    std::strncpy(a.sun_path, path.c_str(), sizeof a.sun_path - 1);
    std::vector<int> idle;
    for (int i = 0; i < 8; ++i) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        ASSERT_EQ(::connect(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a), 0) << path;
        idle.push_back(fd);
    }

    const auto started = std::chrono::steady_clock::now();
    testhelp::VelloranProcess second(session.display());
    int status = -1;
    const bool ended = testhelp::waitUntil([&] { return second.exited(&status); }, 10s);
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
    for (int fd : idle) ::close(fd);
    ASSERT_TRUE(ended) << "the second start runs on";
    std::printf("the second start ended after %lld ms\n", static_cast<long long>(ms.count()));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_LT(ms, 3s);
    EXPECT_TRUE(testhelp::waitUntil([&] { return mainWindow(x, first.pid()) != 0; }, 10s));
    EXPECT_EQ(onDisplay("Velloran", session.display()), std::vector<pid_t>{first.pid()});
}

// A running Velloran that cannot answer (stopped) ends a second start with a
// failure once its wait has passed: no second copy, and no status 0.
TEST_F(SingleInstance, AStoppedVelloranEndsASecondStartWithAFailure) {
    home.writePreferences({{PrefKeys::version, "1111"}, {PrefKeys::WindowMainActive, "1"}});
    testhelp::XView x(session.display());
    ASSERT_TRUE(x.ok());
    testhelp::VelloranProcess first(session.display());
    ASSERT_TRUE(first.answerStartUpQuestions(x));
    ASSERT_EQ(::kill(first.pid(), SIGSTOP), 0);
    testhelp::VelloranProcess second(session.display());
    int status = -1;
    const bool ended = testhelp::waitUntil([&] { return second.exited(&status); }, 10s);
    ::kill(first.pid(), SIGCONT);
    ASSERT_TRUE(ended) << "the second start runs on beside a stopped one";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
}
