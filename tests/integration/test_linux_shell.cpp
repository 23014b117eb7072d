#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

#include "platform/Services.h"
#include "platform/Shell.h"
#include "platform/linux/HostToolPaths.h"
#include "platform/linux/LinuxShell.h"
#include "platform/linux/PollEventLoop.h"

using fw::Shell;
using namespace std::chrono;

namespace {

// Installs the real shell and loop for one test.
class LinuxShellTest : public ::testing::Test {
protected:
    void SetUp() override {
        fw::Services s;
        s.loop = loop;
        s.shell = std::make_shared<fw::linux_backend::LinuxShell>("/opt/parts");
        previous_ = fw::installServices(std::move(s));
    }
    void TearDown() override { fw::installServices(std::move(previous_)); }

    // Polls like the product's waiting loops until pred holds or the time runs out.
    template <typename Pred>
    bool waitFor(Shell& sh, std::string& out, Pred pred, milliseconds limit = seconds(10)) {
        const auto end = steady_clock::now() + limit;
        while (steady_clock::now() < end) {
            sh.Poll();
            out += sh.ReadAll();
            if (pred()) return true;
            loop->yieldFor(sh.OutputFd(), 250);
        }
        return false;
    }

    std::shared_ptr<fw::linux_backend::PollEventLoop> loop = std::make_shared<fw::linux_backend::PollEventLoop>();

private:
    fw::Services previous_;
};

int openDescriptors() {
    int n = 0;
    if (DIR* d = opendir("/proc/self/fd")) {
        while (readdir(d)) ++n;
        closedir(d);
    }
    return n;
}

// Processes of the session sid that are still alive (zombies left to an
// ancestor that is not ours do not count).
int liveProcessesInSession(int sid) {
    int n = 0;
    DIR* d = opendir("/proc");
    while (dirent* e = readdir(d)) {
        if (e->d_name[0] < '0' || e->d_name[0] > '9') continue;
        std::ifstream f(std::string("/proc/") + e->d_name + "/stat");
        std::string stat;
        std::getline(f, stat);
        const auto close = stat.rfind(')');
        if (close == std::string::npos) continue;
        std::istringstream rest(stat.substr(close + 2));
        std::string state;
        int ppid, pgrp, session;
        rest >> state >> ppid >> pgrp >> session;
        if (session == sid && state != "Z") ++n;
    }
    closedir(d);
    return n;
}

} // namespace

TEST_F(LinuxShellTest, SynchronousOutputMergesStderrAndGivesTheExitCode) {
    Shell sh;
    sh.Execute("echo out; echo err >&2; exit 3");
    EXPECT_EQ(sh.Result(), "out\nerr\n");
    EXPECT_EQ(sh.ErrorCode(), 3);
    sh.Execute("echo $LC_ALL");
    EXPECT_EQ(sh.Result(), "C\n");
    sh.Execute("kill -TERM $$");
    EXPECT_EQ(sh.ErrorCode(), 128 + SIGTERM);
    // A background child that keeps the output open does not hold the run.
    const auto t0 = steady_clock::now();
    sh.Execute("sleep 2 & echo started");
    EXPECT_EQ(sh.Result(), "started\n");
    EXPECT_LT(steady_clock::now() - t0, milliseconds(1500));
}

TEST_F(LinuxShellTest, AsynchronousCommandPrintingAfterADelay) {
    Shell sh;
    sh.setMode(Shell::ModeAsynchronous);
    const auto t0 = steady_clock::now();
    sh.Execute("sleep 0.3; echo late; exit 4");
    EXPECT_LT(steady_clock::now() - t0, milliseconds(200)); // returns at once
    EXPECT_GT(sh.PID(), 0);
    std::string out;
    ASSERT_TRUE(waitFor(sh, out, [&] { return !sh.IsRunning(); }));
    out += sh.ReadAll();
    EXPECT_EQ(out, "late\n");
    EXPECT_EQ(sh.ErrorCode(), 4);
    EXPECT_GE(steady_clock::now() - t0, milliseconds(300));
    sh.Close();
}

TEST_F(LinuxShellTest, YieldWaitsWhileACommandRunsWithItsOutputClosed) {
    Shell sh;
    sh.setMode(Shell::ModeAsynchronous);
    sh.Execute("exec >/dev/null 2>&1; sleep 2");
    std::string out;
    // Its output has ended: a waiting loop's yield must still wait, not spin.
    ASSERT_FALSE(waitFor(sh, out, [&] { return !sh.IsRunning(); }, milliseconds(300)));
    int passes = 0;
    for (const auto end = steady_clock::now() + milliseconds(100); steady_clock::now() < end; ++passes) {
        sh.Poll();
        loop->yieldFor(sh.OutputFd(), 250);
    }
    EXPECT_LT(passes, 1000) << "the yield returned at once";
    EXPECT_TRUE(sh.IsRunning());
    sh.Close();
}

TEST_F(LinuxShellTest, InteractiveDialogueThroughThePseudoTerminal) {
    const int fdsBefore = openDescriptors();
    {
        Shell sh;
        sh.setMode(Shell::ModeInteractive);
        sh.Execute("stty -echo; printf 'Password:'; read pw; stty echo; echo; echo \"got [$pw] $SUDO_PROMPT $LC_ALL $(stty size)\"; "
                   "read line; echo \"then [$line]\"");
        std::string out;
        ASSERT_TRUE(waitFor(sh, out, [&] { return out.find("Password:") != std::string::npos && sh.EchoOff(); }))
            << out;
        sh.WriteSecretLine("s3cret");
        ASSERT_TRUE(waitFor(sh, out, [&] { return out.find("got [") != std::string::npos && !sh.EchoOff(); })) << out;
        sh.WriteLine("/usr/bin/top -l 1");
        ASSERT_TRUE(waitFor(sh, out, [&] { return !sh.IsRunning(); })) << out;
        out += sh.ReadAll();
        EXPECT_NE(out.find("got [s3cret] Password: C 50 1000"), std::string::npos) << out;
        EXPECT_EQ(out.find("s3cret\r\n"), std::string::npos) << "the secret was echoed: " << out;
        // A typed command line goes through the path table: top is the stand-in's.
        EXPECT_NE(out.find("'/opt/parts/top' -l 1\r\n"), std::string::npos) << "a command line is echoed: " << out;
        EXPECT_NE(out.find("then ['/opt/parts/top' -l 1]"), std::string::npos) << out;
        EXPECT_EQ(sh.ErrorCode(), 0);
        sh.Close();
    }
    EXPECT_EQ(openDescriptors(), fdsBefore);
}

TEST_F(LinuxShellTest, ALineTypedAtALineEditingShellIsACommandWhateverTheEcho) {
    // bash edits its line itself: at its prompt the terminal's echo is off,
    // yet what is typed there is a command, and its tool paths are mapped.
    Shell sh;
    sh.setMode(Shell::ModeInteractive);
    sh.Execute("PS1='ready> ' exec bash --norc --noprofile -i");
    std::string out;
    ASSERT_TRUE(waitFor(sh, out, [&] { return out.find("ready> ") != std::string::npos; })) << out;
    EXPECT_TRUE(sh.EchoOff());
    sh.WriteLine("echo /usr/bin/top; exit");
    ASSERT_TRUE(waitFor(sh, out, [&] { return !sh.IsRunning(); })) << out;
    out += sh.ReadAll();
    EXPECT_NE(out.find("/opt/parts/top\r\n"), std::string::npos)
        << "the command went unmapped: " << ::testing::PrintToString(out);
}

TEST_F(LinuxShellTest, ASecretReachesAKeyByKeyPromptExactlyAsGiven) {
    // sudo's pwfeedback reads the password key by key (no line input): the
    // secret still goes as it is, a tool path in it included.
    Shell sh;
    sh.setMode(Shell::ModeInteractive);
    sh.Execute("stty -echo -icanon; printf 'Password:'; read -r pw; stty echo icanon; echo; echo \"got [$pw]\"");
    std::string out;
    ASSERT_TRUE(waitFor(sh, out, [&] { return out.find("Password:") != std::string::npos && sh.EchoOff(); })) << out;
    sh.WriteSecretLine("a /usr/bin/top b");
    ASSERT_TRUE(waitFor(sh, out, [&] { return !sh.IsRunning(); })) << out;
    out += sh.ReadAll();
    EXPECT_NE(out.find("got [a /usr/bin/top b]"), std::string::npos) << ::testing::PrintToString(out);
    EXPECT_EQ(out.find("a /usr/bin/top b\r\n"), std::string::npos) << "the secret was echoed: " << out;
}

TEST_F(LinuxShellTest, CloseEndsANeverEndingCommandAndAllItStarted) {
    const int fdsBefore = openDescriptors();
    int pid = 0;
    {
        Shell sh;
        sh.setMode(Shell::ModeInteractive);
        // A shell that ignores the hang-up, with children of its own.
        sh.Execute("trap '' HUP TERM; sleep 1000 & sleep 1000 & while :; do sleep 1; done");
        pid = sh.PID();
        ASSERT_GT(pid, 0);
        std::this_thread::sleep_for(milliseconds(200));
        EXPECT_TRUE(sh.IsRunning());
        EXPECT_GE(liveProcessesInSession(pid), 3);
        sh.Close();
        EXPECT_FALSE(sh.IsRunning());
    }
    // Killed processes vanish as the kernel finishes them off.
    for (int i = 0; i < 100 && liveProcessesInSession(pid) > 0; ++i) std::this_thread::sleep_for(milliseconds(10));
    EXPECT_EQ(liveProcessesInSession(pid), 0);
    EXPECT_NE(access(("/proc/" + std::to_string(pid)).c_str(), F_OK), 0) << "the shell was not reaped";
    EXPECT_EQ(openDescriptors(), fdsBefore);
}

TEST(HostToolPaths, MapsOnlyWholeToolPathsAndQuotesTheStandIn) {
    const std::vector<fw::linux_backend::HostToolPath> table = {{"/usr/bin/top", "top"}, {"/usr/bin/id", "id"}};
    using fw::linux_backend::mapHostToolPaths;
    EXPECT_EQ(mapHostToolPaths("/usr/bin/top -l 1", "/p q", table), "'/p q/top' -l 1");
    EXPECT_EQ(mapHostToolPaths("/usr/bin/topx; x/usr/bin/top", "/p", table), "/usr/bin/topx; x/usr/bin/top");
    EXPECT_EQ(mapHostToolPaths("a;/usr/bin/id ann|/usr/bin/top", "/p", table), "a;'/p/id' ann|'/p/top'");
    EXPECT_EQ(mapHostToolPaths("/usr/bin/top", "/p", {}), "/usr/bin/top");
    // A tool path inside double quotes is a word too.
    EXPECT_EQ(mapHostToolPaths("sh -c \"/usr/bin/id\"", "/p", table), "sh -c \"'/p/id'\"");
}

TEST(HostToolPaths, NoStandInRunsWithAnotherUsersRights) {
    using fw::linux_backend::mapHostToolPaths;
    // Lines that run su or sudo keep the system's tools.
    for (const std::string line : {"/usr/bin/sudo /bin/sh -c \"/usr/bin/top -l 1\" ; exit ; exit",
                                   "/usr/bin/su -f ann -c '/usr/bin/id ann'", "/usr/bin/su -f ann -c '/usr/bin/sudo -k' ; exit",
                                   "x;/usr/bin/sudo /usr/bin/renice 0 -p 42", "/usr/bin/sudo /usr/bin/renice 0"})
        EXPECT_EQ(mapHostToolPaths(line, "/p"), line);
    // The privileged renice reaches every thread through the system's renice.
    const std::string loop = "/usr/bin/renice 0 -p 4242 && { /bin/ls /proc/4242/task | /usr/bin/xargs -n 1 "
                             "/usr/bin/renice 0 -p >/dev/null 2>&1 || :; }";
    EXPECT_EQ(mapHostToolPaths("/usr/bin/sudo /bin/sh -c \"/usr/bin/renice 0 4242 && echo M\" ; exit ; exit", "/p"),
              "/usr/bin/sudo /bin/sh -c \"" + loop + " && echo M\" ; exit ; exit");
    EXPECT_EQ(mapHostToolPaths("/usr/bin/sudo /usr/bin/renice +5 1234567", "/p"),
              "/usr/bin/sudo /usr/bin/renice +5 -p 1234567 && { /bin/ls /proc/1234567/task | /usr/bin/xargs -n 1 "
              "/usr/bin/renice +5 -p >/dev/null 2>&1 || :; }");
    // Without su or sudo the stand-in serves as before.
    EXPECT_EQ(mapHostToolPaths("/usr/bin/renice 16 4242", "/p"), "'/p/renice' 16 4242");
}
