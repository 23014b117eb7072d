// Starting programs on Linux, and finding the user's processes by name.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include "platform/Exceptions.h"
#include "platform/FolderItem.h"
#include "platform/linux/LinuxDesktop.h"
#include "platform/linux/LinuxSystem.h"
#include "platform/linux/ProcFs.h"
#include "platform/linux/Spawn.h"
#include "platform/linux/LinuxShell.h"
#include "platform/linux/PollEventLoop.h"
#include "platform/Services.h"
#include "platform/Shell.h"
#include "tests/helpers/skip_or_fail.h"

namespace {

using namespace std::chrono_literals;
namespace procfs = fw::linux_backend::procfs;

bool waitFor(const std::function<bool()>& pred, std::chrono::milliseconds limit = 5000ms) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (pred()) return true;
        std::this_thread::sleep_for(20ms);
    }
    return pred();
}

class LinuxLaunch : public ::testing::Test {
protected:
    void SetUp() override {
        char templ[] = "/tmp/velloran-launch-XXXXXX";
        ASSERT_NE(::mkdtemp(templ), nullptr);
        dir_ = templ;
    }
    void TearDown() override {
        for (pid_t pid : started_) ::kill(pid, SIGKILL);
        std::filesystem::remove_all(dir_);
    }
    std::string write(const std::string& name, const std::string& text, unsigned mode) {
        const std::string path = dir_ + "/" + name;
        std::ofstream(path) << text;
        ::chmod(path.c_str(), mode);
        return path;
    }
    std::string dir_;
    std::vector<pid_t> started_;
    fw::linux_backend::LinuxSystem system_;
};

} // namespace

TEST_F(LinuxLaunch, BundleResourcesOfATestAreTheBuildsBundle) {
    EXPECT_EQ(system_.bundleResourcesPath(), std::string(VELLORAN_BINARY_DIR) + "/Velloran.app/Contents/Resources");
}

TEST_F(LinuxLaunch, AProgramRunsDetachedWithoutArgumentsOnceLaunchReturns) {
    const std::string report = dir_ + "/report";
    const std::string program =
        write("it's a tool", "#!/bin/sh\necho \"$$ $# $(pwd)\" > '" + report + ".tmp'\nmv '" + report + ".tmp' '" +
                                 report + "'\nexec sleep 30\n",
              0755);
    const int32_t launched = system_.launch(program, true);
    ASSERT_TRUE(waitFor([&] { return std::ifstream(report).good(); }));
    pid_t pid = 0;
    int args = -1;
    std::string cwd;
    std::ifstream(report) >> pid >> args >> cwd;
    ASSERT_GT(pid, 0);
    started_.push_back(pid);
    EXPECT_EQ(launched, pid);
    EXPECT_EQ(args, 0);
    EXPECT_EQ(cwd, "/");
    // Not our child, and not in our session: it outlives us and leaves nothing to reap.
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    std::istringstream fields(line.substr(line.rfind(')') + 2));
    char state;
    pid_t ppid = 0, pgrp = 0, session = 0;
    fields >> state >> ppid >> pgrp >> session;
    EXPECT_NE(ppid, ::getpid());
    EXPECT_NE(session, ::getsid(0));
    // Its standard input is no descriptor of ours.
    char target[256] = {};
    ASSERT_GT(::readlink(("/proc/" + std::to_string(pid) + "/fd/0").c_str(), target, sizeof target - 1), 0);
    EXPECT_STREQ(target, "/dev/null");
    // No descriptor of ours but the three standard streams reaches it.
    EXPECT_TRUE(waitFor([&] { return procfs::exePath(pid) == "/usr/bin/sleep" || procfs::exePath(pid) == "/bin/sleep"; }));
    // The new program shows in /proc before the exec has closed the old descriptors.
    size_t fds = 0;
    EXPECT_TRUE(waitFor([&] {
        fds = 0;
        for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd")) ++fds;
        return fds == 3;
    })) << fds << " descriptors";

    // Watched through its pidfd: running until it ends, then forgotten.
    EXPECT_TRUE(system_.launchedRunning(pid));
    ::kill(pid, SIGKILL);
    EXPECT_TRUE(waitFor([&] { return !system_.launchedRunning(pid); }));
    EXPECT_FALSE(system_.launchedRunning(pid));
    EXPECT_FALSE(system_.launchedRunning(::getpid())); // never launched
}

// A program ended on purpose is never asked about again (its pid was
// dropped): the next launch closes its pidfd all the same.
TEST_F(LinuxLaunch, ProgramsThatEndedHoldNoDescriptorOnceTheNextIsLaunched) {
    const auto openDescriptors = [] {
        size_t n = 0;
        for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) ++n;
        return n;
    };
    const std::string program = write("engine", "#!/bin/sh\nexec sleep 30\n", 0755);
    const size_t before = openDescriptors();
    for (int i = 0; i < 8; ++i) {
        const int32_t pid = system_.launch(program, false);
        started_.push_back(pid);
        ::kill(pid, SIGKILL);
        ASSERT_TRUE(waitFor([&] { return !procfs::isAlive(pid); }));
    }
    // The last one's is kept until a launch or a question finds it ended.
    EXPECT_LE(openDescriptors(), before + 1);
    // One that still runs keeps its own.
    const int32_t running = system_.launch(program, false);
    started_.push_back(running);
    const int32_t next = system_.launch(program, false);
    started_.push_back(next);
    EXPECT_TRUE(system_.launchedRunning(running));
    EXPECT_TRUE(system_.launchedRunning(next));
    EXPECT_EQ(openDescriptors(), before + 2);
}

TEST_F(LinuxLaunch, AProgramStartsAtThePriorityItsLauncherStartedWithNotALoweredOne) {
    const int ours = ::getpriority(PRIO_PROCESS, 0);
    if (ours >= 10) VELLORAN_SKIP_OR_FAIL("this test already runs at nice " << ours);
    const std::string report = dir_ + "/nice";
    const std::string program = write("niced", "#!/bin/sh\nsleep 30 &\necho $! > '" + report + ".tmp'\nmv '" + report +
                                                     ".tmp' '" + report + "'\nwait\n",
                                      0755);
    // A launcher that lowered itself, as the application lowers every
    // application but the front one, itself included.
    const pid_t launcher = ::fork();
    ASSERT_GE(launcher, 0);
    if (launcher == 0) {
        ::setpriority(PRIO_PROCESS, 0, 15);
        try {
            system_.launch(program, true);
        } catch (...) {
            ::_exit(1);
        }
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(launcher, &status, 0), launcher);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ASSERT_TRUE(waitFor([&] { return std::ifstream(report).good(); }));
    pid_t pid = 0;
    std::ifstream(report) >> pid;
    ASSERT_GT(pid, 0);
    started_.push_back(pid);
    errno = 0;
    const int nice = ::getpriority(PRIO_PROCESS, id_t(pid));
    ASSERT_EQ(errno, 0);
    if (::geteuid() == 0) EXPECT_EQ(nice, ours);
    else EXPECT_EQ(nice, 15) << "without the right to raise it, the program keeps the launcher's";
}

TEST_F(LinuxLaunch, AProgramThatCannotStartRaisesWithTheReason) {
    struct Case {
        std::string path;
        int err;
    };
    const Case cases[] = {
        {write("garbage", "not a program at all\n", 0755), ENOEXEC},
        {dir_ + "/missing", ENOENT},
        {write("locked", "#!/bin/sh\n", 0644), EACCES},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        try {
            system_.launch(c.path, true);
            ADD_FAILURE() << "no exception";
        } catch (const fw::IOException& e) {
            // Root too: a file with no execute bit at all runs for nobody.
            EXPECT_EQ(e.ErrorNumber, c.err) << e.what();
        }
    }
}

TEST_F(LinuxLaunch, ProcessesAreFoundByTheirExactNameAndNoLonger) {
    // A name of our own, one byte longer than the kernel's 15-byte short
    // name: the short name is the name cut short, and finds nothing.
    char tag[8];
    std::snprintf(tag, sizeof tag, "%06d", int(::getpid() % 1000000));
    const std::string name = std::string("vlr-probe-") + tag;
    ASSERT_EQ(name.size(), 16u);
    const std::string program = dir_ + "/" + name;
    std::filesystem::copy_file("/bin/sleep", program);
    ::chmod(program.c_str(), 0755);
    const std::string runner = write("runner", "#!/bin/sh\nexec '" + program + "' 30\n", 0755);
    fw::linux_backend::LinuxDesktop desktop(":4999"); // no display needed for this
    EXPECT_TRUE(desktop.userProcessesNamed(name).empty());
    system_.launch(runner, false);
    std::vector<int32_t> found;
    ASSERT_TRUE(waitFor([&] { return !(found = desktop.userProcessesNamed(name)).empty(); }));
    ASSERT_EQ(found.size(), 1u);
    started_.push_back(found[0]);
    EXPECT_TRUE(desktop.userProcessesNamed(name.substr(0, name.size() - 1)).empty());
    EXPECT_TRUE(desktop.userProcessesNamed(name + "x").empty());
    EXPECT_TRUE(desktop.userProcessesNamed("").empty());
    EXPECT_TRUE(procfs::processesNamed(name, ::getuid() + 1).empty()) << "another user's";
    ::kill(found[0], SIGKILL);
    // Gone, or a zombie nobody reaped yet: either way no longer running.
    EXPECT_TRUE(waitFor([&] { return desktop.userProcessesNamed(name).empty(); }));
}

TEST_F(LinuxLaunch, AWatchedStartTellsAnEarlyEndFromAProgramThatRunsOn) {
    using fw::linux_backend::launchDetachedWatched;
    int status = 99;
    // Ends at once, failing: its status within the watch.
    EXPECT_EQ(launchDetachedWatched({write("fails", "#!/bin/sh\nexit 3\n", 0755)}, 2000, &status), 0);
    EXPECT_EQ(status, 3);
    EXPECT_EQ(launchDetachedWatched({write("ok", "#!/bin/sh\nexit 0\n", 0755)}, 2000, &status), 0);
    EXPECT_EQ(status, 0);
    // Runs on: -1, and the call returns once the watch is over.
    const std::string report = dir_ + "/pid";
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(launchDetachedWatched({write("runs", "#!/bin/sh\necho $$ > '" + report + "'\nexec sleep 30\n", 0755)},
                                    300, &status),
              0);
    const auto took = std::chrono::steady_clock::now() - t0;
    EXPECT_EQ(status, -1);
    EXPECT_GE(took, 300ms);
    EXPECT_LT(took, 3s);
    ASSERT_TRUE(waitFor([&] { return std::ifstream(report).good(); }));
    pid_t pid = 0;
    std::ifstream(report) >> pid;
    if (pid > 0) started_.push_back(pid);
    EXPECT_NE(::getsid(pid), ::getsid(0)) << "detached all the same";
    // A program that cannot start: its errno, the status untouched.
    status = 99;
    EXPECT_EQ(launchDetachedWatched({dir_ + "/missing"}, 300, &status), ENOENT);
    EXPECT_EQ(status, 99);
}

TEST_F(LinuxLaunch, OpenRunByTheShellStartsTheProgramInTheUsersLocaleNotTheShells) {
    fw::Services s;
    s.loop = std::make_shared<fw::linux_backend::PollEventLoop>();
    s.shell = std::make_shared<fw::linux_backend::LinuxShell>(VELLORAN_PARTS_DIR);
    const fw::Services previous = fw::installServices(s);
    const std::string macos = dir_ + "/Env.app/Contents/MacOS";
    std::filesystem::create_directories(macos);
    const std::string report = dir_ + "/env";
    write("Env.app/Contents/MacOS/Env",
          "#!/bin/sh\nenv > '" + report + ".tmp'\nmv '" + report + ".tmp' '" + report + "'\n", 0755);
    const char* const saved = ::getenv("LC_ALL");
    const std::string savedValue = saved ? saved : "";
    for (const char* user : {"C.UTF-8", static_cast<const char*>(nullptr)}) {
        SCOPED_TRACE(user ? user : "no LC_ALL");
        if (user) ::setenv("LC_ALL", user, 1);
        else ::unsetenv("LC_ALL");
        std::filesystem::remove(report);
        fw::Shell shell;
        shell.Execute("/usr/bin/open " + fw::ShellQuote(dir_ + "/Env.app"));
        EXPECT_EQ(shell.ErrorCode(), 0) << shell.Result();
        ASSERT_TRUE(waitFor([&] { return std::filesystem::exists(report); }));
        std::ifstream in(report);
        std::string lcAll = "<unset>";
        for (std::string line; std::getline(in, line);) {
            if (line.rfind("LC_ALL=", 0) == 0) lcAll = line.substr(7);
            EXPECT_NE(line.rfind("VELLORAN_USER_LC_ALL=", 0), 0u) << line;
        }
        EXPECT_EQ(lcAll, user ? user : "<unset>");
    }
    if (saved) ::setenv("LC_ALL", savedValue.c_str(), 1);
    else ::unsetenv("LC_ALL");
    fw::installServices(previous);
}
