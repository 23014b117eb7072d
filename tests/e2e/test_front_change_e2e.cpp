// The front rules keep up with the user, with administrator rights, as an
// unprivileged user runs Velloran: the real su and sudo, the built program
// and its engine, on the test's own display with openbox. The front window
// is switched faster than a privileged renice completes, then slowly; after
// each slow switch the configured client is stopped within a second of being
// left and stays stopped until it is in front again, quiet and beside CPU
// burners at nice 0 (a build started from a terminal: only the terminal is
// lowered); the client in front runs at priority 0 within two seconds, quiet
// and beside burners at nice 16.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "prefs/PrefKeys.h"

#include "tests/helpers/full_mode.h"
#include "tests/helpers/skip_or_fail.h"

namespace {

using namespace std::chrono_literals;
using clock_type = std::chrono::steady_clock;

// The priority Velloran gives itself (and so the su and sudo it starts) in
// full mode: the default nice value.
constexpr int kVelloranNice = 16;
// How long the engine's breath may let a configured application run on a
// loaded machine before it is stopped again.
constexpr double kLongestBreath = 1.5;
// The least share of a core at Velloran's priority under which its speed is
// judged (alone about 1, beside the test's own burners at its nice about 0.5;
// beside other programs at nice 0 a few hundredths).
constexpr double kFairShare = 0.3;

double secondsSince(clock_type::time_point t) { return std::chrono::duration<double>(clock_type::now() - t).count(); }

} // namespace

TEST(FrontChangeEndToEnd, TheConfiguredClientStaysStoppedBehindAndTheFrontOneRunsAtPriorityZero) {
    // Copies of the suite take turns (another checkout's run beside this
    // one): each makes its own loads, and the other's would change them in
    // the middle of a phase.
    const int turn = ::open("/tmp/velloran-test-front-change.lock", O_RDONLY | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(turn, 0);
    ASSERT_EQ(::flock(turn, LOCK_EX), 0);
    struct Unlock {
        int fd;
        ~Unlock() { ::close(fd); }
    } unlock{turn};
    // The bare su + sudo dialogue the limits are measured against runs on
    // the real shell.
    testhelp::RealShell shell;
    testhelp::DesktopSession session;
    ASSERT_FALSE(session.display().empty()) << "no private display with a window manager";
    testhelp::FullModeVelloran v(session);
    const std::string failed = v.start({{PrefKeys::version, "1111"},
                                        {PrefKeys::suspendedApps, "Beta<|>"},
                                        {PrefKeys::WindowMainActive, "0"}},
                                       {"Alpha", "Beta", "Gamma"});
    if (failed == "making the accounts needs root") VELLORAN_SKIP_OR_FAIL("making the test's accounts needs root (as CI runs)");
    ASSERT_EQ(failed, "");
    const pid_t alpha = v.clients["Alpha"], beta = v.clients["Beta"], gamma = v.clients["Gamma"];

    // Faster than a privileged renice: every 0.3 s.
    const pid_t fast[] = {beta, alpha, gamma, beta, gamma, alpha, beta, gamma, beta, alpha, beta, gamma, alpha, beta, alpha};
    for (pid_t pid : fast) {
        v.bringToFront(pid, 300ms);
        std::this_thread::sleep_for(300ms);
    }

    // Slowly: every 2.5 s. Beta is left twice a round and each time stays
    // behind for two dwells.
    const auto slowly = [&](const std::string& load, bool stopsBehind, bool frontAtZero) {
        SCOPED_TRACE(load);
        // 2 s, unless the machine is busier than this test makes it (other
        // programs beside the suite): then what a su + sudo renice alone
        // takes at Velloran's own priority, after a tick (0.5 s) and with the
        // goal's 30 % over it. Each switch is watched for at least as long.
        // The priority's bound is judged only while Velloran's priority is
        // left a fair part of a core (alone, or beside this test's burners at
        // its own nice): below that, other programs' load is what it would
        // measure. What stays stopped is judged under any load.
        double share = testhelp::cpuShareAt(kVelloranNice);
        double bare = -1, limit = 2.0;
        if (frontAtZero) {
            // Alpha's priority put back after, so the renices give it nothing.
            const long before = testhelp::niceOfProcess(alpha);
            std::vector<double> times;
            for (int i = 0; i < 3; ++i)
                if (const double b = v.bareSudoRenice(alpha, kVelloranNice); b > 0) times.push_back(b);
            ::setpriority(PRIO_PROCESS, alpha, int(before));
            std::sort(times.begin(), times.end());
            if (!times.empty()) bare = times[times.size() / 2];
            if (bare > 0) limit = std::max(limit, 0.5 + 1.3 * bare);
        }
        const auto dwell = std::max<clock_type::duration>(
            2500ms, std::chrono::duration_cast<clock_type::duration>(std::chrono::duration<double>(limit + 0.5)));
        const pid_t order[] = {beta, alpha, gamma, beta, alpha, gamma};
        // While Beta is behind: when it was left, when it was first seen
        // stopped and when it had run again for longer than a breath after
        // that. The engine's breath resumes every application and stops the
        // configured ones again at once: a moment's run is that; running on
        // for longer is being left running behind.
        std::optional<clock_type::time_point> betaLeft;
        double firstStop = -1, ranAgain = -1, runningFrom = -1, slowestStop = 0, slowestNice = 0;
        int breaths = 0;
        std::string notAtZero; // the clients in front that did not reach it
        const auto judgeLeave = [&] {
            if (!betaLeft || !stopsBehind) return;
            EXPECT_GE(firstStop, 0) << load << ": Beta was never stopped behind";
            EXPECT_LE(firstStop, 1.0) << load << ": Beta was stopped late";
            EXPECT_LT(ranAgain, 0) << load << ": Beta ran again " << ranAgain << " s after it was left";
            slowestStop = std::max(slowestStop, firstStop);
            betaLeft.reset();
        };
        for (size_t i = 0; i < std::size(order); ++i) {
            const pid_t pid = order[i];
            const auto at = v.bringToFront(pid, 3s);
            ASSERT_TRUE(at) << pid << " did not come to the front";
            if (pid == beta) judgeLeave();
            else if (i > 0 && order[i - 1] == beta) {
                betaLeft = *at;
                firstStop = ranAgain = runningFrom = -1;
            }
            bool atZero = false, running = false;
            while (clock_type::now() < *at + dwell) {
                const char state = testhelp::stateOfProcess(beta);
                if (betaLeft && state == 'T' && firstStop < 0) firstStop = secondsSince(*betaLeft);
                if (betaLeft && firstStop >= 0) {
                    const double now = secondsSince(*betaLeft);
                    if (state != 'T' && runningFrom < 0) runningFrom = now;
                    if (state == 'T' && runningFrom >= 0) {
                        runningFrom = -1;
                        ++breaths;
                    }
                    if (runningFrom >= 0 && now - runningFrom > kLongestBreath && ranAgain < 0) ranAgain = now;
                }
                if (pid == beta && state != 'T') running = true;
                if (!atZero && testhelp::niceOfProcess(pid) == 0) {
                    atZero = true;
                    slowestNice = std::max(slowestNice, secondsSince(*at));
                }
                std::this_thread::sleep_for(20ms);
            }
            if (pid == beta) {
                EXPECT_TRUE(running) << load << ": Beta in front stayed stopped";
            }
            if (!atZero) notAtZero += " " + std::to_string(pid);
        }
        judgeLeave();
        // The load may have changed in the phase: the lesser share of both ends.
        share = std::min(share, testhelp::cpuShareAt(kVelloranNice));
        const bool timed = share >= kFairShare;
        if (frontAtZero) {
            if (timed) {
                EXPECT_EQ(notAtZero, "") << load << ": in front and never at priority 0";
                EXPECT_LE(slowestNice, limit) << load << ": the front client reached priority 0 late";
            }
            std::printf("%s: a core's share at nice %d: %.2f; a bare su + sudo renice there: %.2f s; limit %.2f s%s\n",
                        load.c_str(), kVelloranNice, share, bare, limit,
                        timed ? "" : " (not judged: the machine is busier than this test makes it)");
        }
        std::printf("%s: Beta stopped at most %.2f s after it was left (%d breaths seen); the front client at priority "
                    "0 after at most %.2f s\n",
                    load.c_str(), slowestStop, breaths, slowestNice);
    };
    slowly("quiet", true, true);
    {
        testhelp::Burners burners(0);
        slowly("burners at nice 0", true, false);
    }
    {
        testhelp::Burners burners(16);
        slowly("burners at nice 16", false, true);
    }
}
