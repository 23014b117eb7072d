#include <dirent.h>
#include <grp.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <sys/stat.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/Services.h"
#include "platform/Shell.h"
#include "platform/linux/HostToolPaths.h"
#include "platform/linux/LinuxShell.h"
#include "platform/linux/PollEventLoop.h"
#include "platform/linux/ProcFs.h"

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
    sh.Execute("sleep 2; echo late; exit 4");
    // Returns at once: well before the command could have ended, loaded machine or not.
    EXPECT_LT(steady_clock::now() - t0, milliseconds(1500));
    EXPECT_TRUE(sh.IsRunning());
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
    sh.WriteLine("/usr/bin/top -l 1; exit");
    ASSERT_TRUE(waitFor(sh, out, [&] { return !sh.IsRunning(); })) << out;
    out += sh.ReadAll();
    // bash tried the stand-in's path (there is none in /opt/parts).
    EXPECT_NE(out.find("/opt/parts/top: No such file or directory"), std::string::npos)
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

namespace {
bool alive(int pid) {
    std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
    std::string stat;
    if (!std::getline(f, stat)) return false;
    const auto close = stat.rfind(')');
    return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] != 'Z';
}

std::vector<int> numbersIn(const std::string& text) {
    std::vector<int> out;
    std::istringstream in(text);
    for (int n; in >> n;) out.push_back(n);
    return out;
}
} // namespace

TEST_F(LinuxShellTest, CloseEndsTheCommandAndItsChildrenAtOnceInEveryMode) {
    // A shell that ends in 3 seconds, with children that would outlive it.
    const std::string command = "sleep 30 & echo $!; sleep 30 & echo $!; sleep 3";
    for (const int mode : {int(Shell::ModeAsynchronous), int(Shell::ModeInteractive)}) {
        SCOPED_TRACE(mode);
        Shell sh;
        sh.setMode(mode);
        sh.Execute(command);
        std::string out;
        ASSERT_TRUE(waitFor(sh, out, [&] { return numbersIn(out).size() >= 2; })) << out;
        const auto t0 = steady_clock::now();
        sh.Close();
        EXPECT_LT(steady_clock::now() - t0, milliseconds(1000));
        for (int child : numbersIn(out)) {
            for (int i = 0; i < 100 && alive(child); ++i) std::this_thread::sleep_for(milliseconds(10));
            EXPECT_FALSE(alive(child)) << "child " << child << " outlived Close";
            if (alive(child)) ::kill(child, SIGKILL);
        }
    }
    // Synchronous: the run ends with the shell however long its children
    // last, and Close then has nothing to wait for.
    Shell sh;
    const auto t0 = steady_clock::now();
    sh.Execute("sleep 30 & echo $!; sleep 30 & echo $!");
    sh.Close();
    EXPECT_LT(steady_clock::now() - t0, milliseconds(1000));
    const auto children = numbersIn(sh.Result());
    EXPECT_EQ(children.size(), 2u) << sh.Result();
    for (int child : children) ::kill(child, SIGKILL);
}

TEST(HostToolPaths, MapsOnlyTheCommandWordOfASimpleCommand) {
    const std::vector<fw::linux_backend::HostToolPath> table = {{"/usr/bin/top", "top"}, {"/usr/bin/id", "id"}};
    struct Case {
        const char* line;
        const char* parts;
        const char* mapped;
    } cases[] = {
        {"/usr/bin/top -l 1", "/p q", "'/p q/top' -l 1"},
        {"/usr/bin/top -l 1\n", "/p", "'/p/top' -l 1\n"}, // a line typed into a shell
        {"/usr/bin/topx; x/usr/bin/top", "/p", "/usr/bin/topx; x/usr/bin/top"},
        {"a;/usr/bin/id ann|/usr/bin/top", "/p", "a;'/p/id' ann|'/p/top'"},
        {"a && /usr/bin/id || /usr/bin/top & /usr/bin/id", "/p", "a && '/p/id' || '/p/top' & '/p/id'"},
        {"(/usr/bin/id) $(/usr/bin/top)", "/p", "('/p/id') $('/p/top')"},
        {"echo a\n  /usr/bin/id", "/p", "echo a\n  '/p/id'"},
        {"LC_ALL=C /usr/bin/id", "/p", "LC_ALL=C '/p/id'"},
        // Data: arguments, quoted words, comments, redirections.
        {"echo /usr/bin/top", "/p", "echo /usr/bin/top"},
        {"'/usr/bin/top' -l 1; \"/usr/bin/id\"", "/p", "'/usr/bin/top' -l 1; \"/usr/bin/id\""},
        {"echo '; /usr/bin/top'", "/p", "echo '; /usr/bin/top'"},
        {"# /usr/bin/top", "/p", "# /usr/bin/top"},
        {"cat < /usr/bin/id", "/p", "cat < /usr/bin/id"},
        // A window class handed to the osascript stand-in arrives as it is.
        {"/usr/bin/osascript -e 'tell application \"System Events\" to set visible of application process "
         "\"/usr/bin/top\" to false'",
         "/p",
         "/usr/bin/osascript -e 'tell application \"System Events\" to set visible of application process "
         "\"/usr/bin/top\" to false'"},
        // The text of sh -c is a command line of its own, in whatever quotes.
        {"/bin/sh -c \"/usr/bin/top -l 1\" ; exit", "/p", "/bin/sh -c \"'/p/top' -l 1\" ; exit"},
        {"sh -c \"/usr/bin/id\"", "/p", "sh -c \"'/p/id'\""},
        {"sh -c \"/usr/bin/id\"", "/a\"$b", "sh -c \"'/a\\\"\\$b/id'\""},
        {"sh -c '/usr/bin/id; echo /usr/bin/top'", "/p", "sh -c ''\\''/p/id'\\''; echo /usr/bin/top'"},
        {"sh -c \"echo '/usr/bin/top'\"", "/p", "sh -c \"echo '/usr/bin/top'\""},
        {"sh -c /usr/bin/id", "/p q", "sh -c \\'/p\\ q/id\\'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(fw::linux_backend::mapHostToolPaths(c.line, c.parts, table), c.mapped);
    }
    EXPECT_EQ(fw::linux_backend::mapHostToolPaths("/usr/bin/top", "/p", {}), "/usr/bin/top");
}

TEST(HostToolPaths, AMappedCommandRunsTheStandInWhateverQuotesItStandsIn) {
    // A stand-in folder whose name needs quoting in every form.
    char dir[] = "/tmp/velloran-parts-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string parts = std::string(dir) + "/it's \"$HOME\" `x`";
    ASSERT_EQ(mkdir(parts.c_str(), 0700), 0);
    {
        std::ofstream tool(parts + "/id");
        tool << "#!/bin/sh\necho stand-in \"$@\"\n";
    }
    chmod((parts + "/id").c_str(), 0755);
    const std::vector<fw::linux_backend::HostToolPath> table = {{"/usr/bin/id", "id"}};
    for (const std::string line : {"/usr/bin/id a", "sh -c \"/usr/bin/id a\"", "sh -c '/usr/bin/id a'",
                                   "sh -c /usr/bin/id", "sh -c \"sh -c '/usr/bin/id a'\""}) {
        SCOPED_TRACE(line);
        const std::string mapped = fw::linux_backend::mapHostToolPaths(line, parts, table);
        FILE* f = popen(mapped.c_str(), "r");
        ASSERT_NE(f, nullptr);
        char buf[256] = {};
        const size_t n = fread(buf, 1, sizeof buf - 1, f);
        pclose(f);
        EXPECT_EQ(std::string(buf, n).rfind("stand-in", 0), 0u) << mapped << " printed " << buf;
    }
    std::filesystem::remove_all(dir);
}

TEST(HostToolPaths, NoStandInRunsWithAnotherUsersRights) {
    using fw::linux_backend::mapHostToolPaths;
    // Lines that run su or sudo keep the system's tools.
    for (const std::string line : {"/usr/bin/sudo /bin/sh -c \"/usr/bin/top -l 1\" ; exit ; exit",
                                   "/usr/bin/su -f ann -c '/usr/bin/id ann'", "/usr/bin/su -f ann -c '/usr/bin/sudo -k' ; exit",
                                   "x;/usr/bin/sudo /usr/bin/renice 0 -p 42", "/usr/bin/sudo /usr/bin/renice 0"})
        EXPECT_EQ(mapHostToolPaths(line, "/p"), line);
    // The privileged renice reaches every thread through the system's renice.
    const std::string loop =
        "/usr/bin/renice 0 -p 4242 && { ( cd /proc/4242/task && /usr/bin/renice 0 -p * ) >/dev/null 2>&1 || :; }";
    EXPECT_EQ(mapHostToolPaths("/usr/bin/sudo /bin/sh -c \"/usr/bin/renice 0 4242 && echo M\" ; exit ; exit", "/p"),
              "/usr/bin/sudo /bin/sh -c \"" + loop + " && echo M\" ; exit ; exit");
    EXPECT_EQ(mapHostToolPaths("/usr/bin/sudo /usr/bin/renice +5 1234567", "/p"),
              "/usr/bin/sudo /usr/bin/renice +5 -p 1234567 && { ( cd /proc/1234567/task && /usr/bin/renice +5 -p * ) "
              ">/dev/null 2>&1 || :; }");
    // The runner's su line: sudo's command inside su's, each quoted for its shell.
    EXPECT_EQ(mapHostToolPaths("/usr/bin/su -f -s /bin/sh -c '/usr/bin/sudo -S -k /bin/sh -c '\\''/usr/bin/renice 0 "
                               "4242 && echo M'\\''' admin",
                               "/p"),
              "/usr/bin/su -f -s /bin/sh -c '/usr/bin/sudo -S -k /bin/sh -c '\\''" + loop + " && echo M'\\''' admin");
    // sudo's option values are no command word: the renice after them is.
    EXPECT_EQ(mapHostToolPaths("/usr/bin/sudo -u root /usr/bin/renice +5 1234567", "/p"),
              "/usr/bin/sudo -u root /usr/bin/renice +5 -p 1234567 && { ( cd /proc/1234567/task && /usr/bin/renice +5 -p * ) "
              ">/dev/null 2>&1 || :; }");
    // A quoted command word still runs su or sudo.
    EXPECT_EQ(mapHostToolPaths("'/usr/bin/sudo' /usr/bin/top", "/p"), "'/usr/bin/sudo' /usr/bin/top");
    // Without su or sudo the stand-in serves as before.
    EXPECT_EQ(mapHostToolPaths("/usr/bin/renice 16 4242", "/p"), "'/p/renice' 16 4242");
}

TEST(HostToolPaths, QuotedDataNamingSuOrSudoChangesNothing) {
    using fw::linux_backend::mapHostToolPaths;
    struct Case {
        std::string line, mapped;
    };
    const std::vector<Case> cases = {
        // A hidden application whose name holds the path.
        {"/usr/bin/osascript -e 'tell application \"System Events\" to set visible of process \"x /usr/bin/sudo\" to false'",
         "'/p/osascript' -e 'tell application \"System Events\" to set visible of process \"x /usr/bin/sudo\" to false'"},
        // A relaunched bundle's path, and su as a plain argument.
        {"/usr/bin/open '/home/u/a /usr/bin/sudo b.app'", "'/p/open' '/home/u/a /usr/bin/sudo b.app'"},
        {"/usr/bin/open \"/home/u/\\\"/usr/bin/su\\\"/B.app\"", "'/p/open' \"/home/u/\\\"/usr/bin/su\\\"/B.app\""},
        {"/usr/bin/top -l 1 /usr/bin/su", "'/p/top' -l 1 /usr/bin/su"},
        {"echo /usr/bin/sudo ; /usr/bin/id", "echo /usr/bin/sudo ; '/p/id'"},
        {"echo $(/usr/bin/id) /usr/bin/sudo /usr/bin/top", "echo $('/p/id') /usr/bin/sudo /usr/bin/top"},
    };
    for (const auto& c : cases) EXPECT_EQ(mapHostToolPaths(c.line, "/p"), c.mapped) << c.line;
}

// Many processes in one privileged renice: every thread of each, through the
// system's renice, the loop variable reaching the inner shell; a process
// that has gone is named as failed and is no failure of the others.
TEST(HostToolPaths, OnePrivilegedReniceReachesEveryThreadOfManyProcesses) {
    using fw::linux_backend::mapHostToolPaths;
    if (::geteuid() != 0) GTEST_SKIP() << "sudo without a password needs root (as CI runs)";
    std::vector<pid_t> sleepers;
    for (int i = 0; i < 3; ++i) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::setpriority(PRIO_PROCESS, 0, 10);
            ::execl("/bin/sleep", "sleep", "30", nullptr);
            ::_exit(127);
        }
        sleepers.push_back(pid);
    }
    for (pid_t p : sleepers) {
        for (int i = 0; i < 200 && fw::linux_backend::procfs::readStat(p)->nice != 10; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_EQ(fw::linux_backend::procfs::readStat(p)->nice, 10) << p;
    }
    std::string pids;
    for (pid_t p : sleepers) pids += " " + std::to_string(p);
    // 4194304 names no process here (above the kernel's largest pid).
    const std::string mapped = mapHostToolPaths(
        "/usr/bin/sudo /bin/sh -c \"/usr/bin/renice 0" + pids + " 4194304 && echo DONE\" ; exit", "/p");
    EXPECT_EQ(mapped.find("'/p/"), std::string::npos) << mapped;
    FILE* f = ::popen(("/bin/sh -c '" + mapped + "' 2>&1").c_str(), "r");
    ASSERT_NE(f, nullptr);
    char buf[512] = {};
    const size_t n = fread(buf, 1, sizeof buf - 1, f);
    ::pclose(f);
    // The one that names no process is named as failed, the others not.
    EXPECT_EQ(std::string(buf, n), "renice: 4194304: failed\nDONE\n") << mapped;
    for (pid_t p : sleepers) {
        EXPECT_EQ(fw::linux_backend::procfs::readStat(p)->nice, 0) << p;
        ::kill(p, SIGKILL);
        ::waitpid(p, nullptr, 0);
    }
    // None took the value: each is named, and the run fails.
    const std::string none = mapHostToolPaths(
        "/usr/bin/sudo /bin/sh -c \"/usr/bin/renice 0 4194304 4194305 && echo DONE\" ; exit", "/p");
    f = ::popen(("/bin/sh -c '" + none + "' 2>&1").c_str(), "r");
    ASSERT_NE(f, nullptr);
    const size_t m = fread(buf, 1, sizeof buf - 1, f);
    ::pclose(f);
    EXPECT_EQ(std::string(buf, m), "renice: 4194304: failed\nrenice: 4194305: failed\n") << none;
}

TEST(HostToolPaths, ThePrivilegedReniceTakesPidsOfUpToNineDigits) {
    using fw::linux_backend::mapHostToolPaths;
    auto loop = [](const std::string& value, const std::string& pid) {
        return "/usr/bin/sudo /usr/bin/renice " + value + " -p " + pid + " && { ( cd /proc/" + pid +
               "/task && /usr/bin/renice " + value + " -p * ) >/dev/null 2>&1 || :; }";
    };
    EXPECT_EQ(mapHostToolPaths("/usr/bin/sudo /usr/bin/renice 20 999999999", "/p"), loop("20", "999999999"));
    EXPECT_EQ(mapHostToolPaths("/usr/bin/sudo /usr/bin/renice -20 1", "/p"), loop("-20", "1"));
    // Ten digits, or a word that only starts with digits: left as it is.
    for (const std::string line : {"/usr/bin/sudo /usr/bin/renice 0 1234567890", "/usr/bin/sudo /usr/bin/renice 0 12x",
                                   "/usr/bin/sudo /usr/bin/renice 0 ", "/usr/bin/sudo /usr/bin/renice 0"})
        EXPECT_EQ(mapHostToolPaths(line, "/p"), line);
}

namespace {

template <typename Pred>
bool testWait(Pred pred) {
    for (int i = 0; i < 200; ++i) {
        if (pred()) return true;
        std::this_thread::sleep_for(milliseconds(10));
    }
    return pred();
}

char stateLetter(pid_t pid) {
    std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
    std::string stat;
    std::getline(f, stat);
    const auto close = stat.rfind(')');
    return close == std::string::npos || close + 2 >= stat.size() ? '?' : stat[close + 2];
}

// A child of the test in a session of its own, as another user's program
// would be: the session rule does not let an unprivileged user continue it.
pid_t sleeperInOwnSession() {
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::setsid();
        for (;;) ::pause();
    }
    return pid;
}

// A pid that was ours a moment ago and is now unused.
pid_t gonePid() {
    const pid_t pid = ::fork();
    if (pid == 0) _exit(0);
    ::waitpid(pid, nullptr, 0);
    return pid;
}

// What a run gave, as one comparable text.
std::string ran(Shell& sh, const std::string& line) {
    try {
        sh.Execute(line);
        return std::to_string(sh.ErrorCode()) + "|" + sh.Result();
    } catch (const std::exception& e) {
        return std::string("raised|") + e.what();
    }
}

const char* const kSignalForms[] = {"/bin/kill -STOP ", "/bin/kill -CONT ", "kill -STOP ", "kill -CONT "};

} // namespace

// The stop and continue signals go out without a shell or a kill process,
// with the tool's exit status and text; "true; " in front makes a line the
// real shell runs.
TEST_F(LinuxShellTest, StopAndContinueSignalsAreSentInProcessAsTheToolWould) {
    const pid_t target = sleeperInOwnSession();
    ASSERT_GT(target, 0);
    struct Reap {
        pid_t pid;
        ~Reap() {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
    } reap{target};
    Shell sh;
    const std::string t = std::to_string(target);
    EXPECT_EQ(ran(sh, "/bin/kill -STOP " + t), "0|");
    EXPECT_TRUE(testWait([&] { return stateLetter(target) == 'T'; }));
    EXPECT_EQ(ran(sh, "kill -CONT " + t), "0|");
    EXPECT_TRUE(testWait([&] { return stateLetter(target) != 'T'; }));

    // A pid that is gone, and a 7-digit one above any pid the kernel gives.
    for (const std::string& pid : {std::to_string(gonePid()), std::string("9999999")})
        for (const char* form : kSignalForms) {
            SCOPED_TRACE(form + pid);
            const std::string inProcess = ran(sh, form + pid);
            EXPECT_EQ(inProcess, ran(sh, "true; " + std::string(form) + pid));
            EXPECT_EQ(inProcess.substr(0, 2), "1|");
            EXPECT_NE(inProcess.find("No such process"), std::string::npos) << inProcess;
        }

    if (::geteuid() != 0) GTEST_SKIP() << "the unprivileged user's part needs root to become one (as CI runs)";
    // An unprivileged user: another session's process is not theirs to stop
    // or continue, in the same words as the tool's. Then, with no process
    // left to start, the exact forms still work, and any other text (a zero
    // or negative pid, a leading zero, a second pid) reaches the shell, which
    // cannot start, so nothing is signalled.
    int report[2];
    ASSERT_EQ(::pipe(report), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(report[0]);
        std::string failures;
        const auto check = [&](bool ok, const std::string& what) {
            if (!ok) failures += what + "\n";
        };
        if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0) failures += "setuid\n";
        Shell user;
        for (const char* form : kSignalForms) {
            const std::string inProcess = ran(user, form + t);
            check(inProcess == ran(user, "true; " + std::string(form) + t), "differs from the tool: " + inProcess);
            check(inProcess.find("Operation not permitted") != std::string::npos, "allowed: " + inProcess);
        }
        const rlimit none{0, 0};
        ::setrlimit(RLIMIT_NPROC, &none);
        const pid_t probe = ::fork();
        if (probe == 0) _exit(0);
        if (probe > 0) {
            ::waitpid(probe, nullptr, 0);
            failures += "a process could still be started\n";
        } else {
            check(ran(user, "/bin/kill -STOP " + t).rfind("1|/bin/kill: (", 0) == 0, "the exact form started a process");
            for (const std::string& line : std::vector<std::string>{"/bin/kill -STOP 0", "/bin/kill -STOP -1", "kill -CONT -" + t,
                                           "/bin/kill -STOP 0" + t, "/bin/kill -STOP " + t + " " + t,
                                           "/bin/kill -STOP  " + t, "/bin/kill -KILL " + t, "kill -STOP 99999999999",
                                           "/bin/kill -STOP 4294967297"})
                check(ran(user, line).rfind("raised|", 0) == 0, "not left to the shell: " + line);
        }
        (void)!::write(report[1], failures.data(), failures.size());
        _exit(0);
    }
    ::close(report[1]);
    std::string failures;
    char buf[512];
    for (ssize_t n; (n = ::read(report[0], buf, sizeof buf)) > 0;) failures.append(buf, size_t(n));
    ::close(report[0]);
    ::waitpid(child, nullptr, 0);
    EXPECT_EQ(failures, "");
    EXPECT_NE(stateLetter(target), 'T');
}
