// The engine stop and the end of old sweeps, as root on Linux: the product's
// command lines, run in a PID namespace of the test's own (with its own
// /proc), where another (created) account's processes of those names run
// beside root's own. Nothing outside the namespace is reached, so the
// engines of other programs of this machine's root stay as they are.
#include <gtest/gtest.h>

#include <pwd.h>
#include <signal.h>
#include <sys/wait.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/ProcessCommands.h"
#include "app/RunningProcesses.h"
#include "platform/Services.h"
#include "platform/linux/LinuxDesktop.h"
#include "tests/helpers/accounts.h"
#include "tests/helpers/skip_or_fail.h"

namespace {

// Runs the script with /bin/sh as pid 1 of a new PID namespace; its output.
std::string runIsolated(const std::string& scriptPath) {
    std::string out;
    FILE* p = ::popen(("/usr/bin/unshare --pid --fork --mount-proc /bin/sh " + scriptPath + " 2>&1").c_str(), "r");
    if (!p) return out;
    char buf[256];
    while (size_t n = std::fread(buf, 1, sizeof buf, p)) out.append(buf, n);
    ::pclose(p);
    return out;
}

} // namespace

TEST(OwnProcessesLinux, AsRootTheEngineStopAndTheSweepsEndLeaveAnotherAccountsProcessesRunning) {
    if (::geteuid() != 0) GTEST_SKIP() << "making an account and a PID namespace needs root (as CI runs)";
    if (::system("/usr/bin/unshare --pid --fork --mount-proc /bin/true") != 0)
        GTEST_SKIP() << "no PID namespace here: the stop would reach this machine's other engines";
    testhelp::Accounts accounts;
    ASSERT_TRUE(accounts.make());
    const passwd* pw = ::getpwnam(accounts.standard.c_str());
    ASSERT_NE(pw, nullptr);

    fw::Services s;
    s.desktop = std::make_shared<fw::linux_backend::LinuxDesktop>("");
    const fw::Services previous = fw::installServices(s);
    const auto stopEngine = ProcessCommands::EndOwnProcessesCommand(
        "VelloranEngine", ProcessCommands::OwnProcessesNamed("VelloranEngine", false));
    const auto endSweeps = ProcessCommands::EndOwnProcessesCommand(
        "ramsweep", ProcessCommands::OwnProcessesNamed("ramsweep", false));
    fw::installServices(previous);
    ASSERT_TRUE(stopEngine && endSweeps);
    EXPECT_EQ(*stopEngine, "/usr/bin/killall -u root VelloranEngine");
    EXPECT_EQ(*endSweeps, "/usr/bin/killall -u root ramsweep");

    // Programs of those names: copies of sleep, readable by the account.
    char templ[] = "/tmp/velloran-own-XXXXXX";
    ASSERT_NE(::mkdtemp(templ), nullptr);
    const std::string dir = templ;
    ::chmod(dir.c_str(), 0755);
    for (const char* name : {"VelloranEngine", "ramsweep"})
        std::filesystem::copy_file("/bin/sleep", dir + "/" + name);
    const std::string as = "/usr/bin/setpriv --reuid=" + std::to_string(pw->pw_uid) +
                           " --regid=" + std::to_string(pw->pw_gid) + " --clear-groups ";
    std::ofstream(dir + "/run.sh")
        << "state() { sed -n 's/^State:\\s*\\(.\\).*/\\1/p' /proc/$1/status; }\n"
        << as << dir << "/VelloranEngine 60 & otherEngine=$!\n"
        << as << dir << "/ramsweep 60 & otherSweep=$!\n"
        << dir << "/VelloranEngine 60 & ownEngine=$!\n"
        << dir << "/ramsweep 60 & ownSweep=$!\n"
        // Until each has become the program it names.
        << "for i in $(seq 100); do [ $(pgrep -cx VelloranEngine) = 2 ] && [ $(pgrep -cx ramsweep) = 2 ] && break; "
           "sleep 0.05; done\n"
        << *stopEngine << "\n"
        << *endSweeps << "\n"
        << "wait $ownEngine; echo own-engine $?\n"
        << "wait $ownSweep; echo own-sweep $?\n"
        << "echo other-engine $(state $otherEngine)\n"
        << "echo other-sweep $(state $otherSweep)\n";
    const std::string out = runIsolated(dir + "/run.sh");
    std::filesystem::remove_all(dir);
    // Root's own ended by SIGTERM (128 + 15); the other account's still run.
    EXPECT_NE(out.find("own-engine 143"), std::string::npos) << out;
    EXPECT_NE(out.find("own-sweep 143"), std::string::npos) << out;
    EXPECT_NE(out.find("other-engine S"), std::string::npos) << out;
    EXPECT_NE(out.find("other-sweep S"), std::string::npos) << out;
}

// One engine per user and display: the stop of this display's (":4991", its
// engine started with ":4991.0") ends that one only, while the same user's
// engine of another display runs on; once it is alone, the stop is the plain
// killall again. Run in a PID namespace of its own, where killall reaches
// nothing but what the test started.
TEST(OwnProcessesLinux, TheEngineStopLeavesTheSameUsersEngineOfAnotherDisplayRunning) {
    const char* isolated = std::getenv("VELLORAN_PID_NAMESPACE");
    if (!isolated || std::string(isolated) != "1")
        VELLORAN_SKIP_OR_FAIL("runs only in a PID namespace of its own (tests/helpers/pid_namespace)");
    char templ[] = "/tmp/velloran-display-XXXXXX";
    ASSERT_NE(::mkdtemp(templ), nullptr);
    const std::string dir = templ;
    const std::string engine = dir + "/VelloranEngine";
    std::filesystem::copy_file("/bin/sleep", engine);
    ::chmod(engine.c_str(), 0755);
    const auto start = [&](const char* display) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            std::string var = std::string("DISPLAY=") + display;
            char* env[] = {var.data(), nullptr};
            char* argv[] = {const_cast<char*>(engine.c_str()), const_cast<char*>("60"), nullptr};
            ::execve(engine.c_str(), argv, env);
            _exit(127);
        }
        return pid;
    };
    const auto endedBy = [](pid_t pid) {
        int status = 0;
        return ::waitpid(pid, &status, 0) == pid && WIFSIGNALED(status) ? WTERMSIG(status) : -1;
    };
    const pid_t own = start(":4991.0");
    const pid_t other = start(":4992");
    fw::linux_backend::LinuxDesktop desktop(":4991"); // no X server needed
    const auto waitNamed = [&](size_t n) {
        for (int i = 0; i < 200 && desktop.userProcessesNamed("VelloranEngine").size() != n; ++i) ::usleep(25000);
        return desktop.userProcessesNamed("VelloranEngine").size() == n;
    };
    // A name comes with the exec a moment before the environment does.
    const auto displayOf = [&](pid_t pid, const std::string& display) {
        for (int i = 0; i < 200 && desktop.processDisplay(pid) != display; ++i) ::usleep(5000);
        return desktop.processDisplay(pid);
    };
    ASSERT_TRUE(waitNamed(2));
    EXPECT_EQ(displayOf(own, ":4991.0"), ":4991.0");
    EXPECT_EQ(displayOf(other, ":4992"), ":4992");
    EXPECT_EQ(desktop.processDisplay(9999999), std::nullopt);
    EXPECT_EQ(desktop.processDisplay(::getpid()), std::string(std::getenv("DISPLAY") ? std::getenv("DISPLAY") : ""));

    fw::Services s;
    s.desktop = std::shared_ptr<fw::DesktopBackend>(&desktop, [](fw::DesktopBackend*) {});
    const fw::Services previous = fw::installServices(s);
    const auto first = ProcessCommands::EndDisplayProcessesCommand(
        "VelloranEngine", ProcessCommands::OwnProcessesNamed("VelloranEngine", true));
    ASSERT_TRUE(first.command);
    EXPECT_EQ(*first.command, "/bin/kill " + std::to_string(own));
    EXPECT_EQ(first.pids, std::vector<int32_t>{own});
    EXPECT_EQ(std::system(first.command->c_str()), 0);
    EXPECT_EQ(endedBy(own), SIGTERM);
    ASSERT_TRUE(waitNamed(1));
    EXPECT_EQ(desktop.userProcessesNamed("VelloranEngine"), std::vector<int32_t>{other});

    // Nothing of this display left: no command at all.
    EXPECT_EQ(ProcessCommands::EndDisplayProcessesCommand(
        "VelloranEngine", ProcessCommands::OwnProcessesNamed("VelloranEngine", true)).command, std::nullopt);

    // A left-over engine of this display, alone: the plain killall.
    const pid_t leftOver = start(":4991");
    ::kill(other, SIGKILL);
    EXPECT_EQ(endedBy(other), SIGKILL);
    ASSERT_TRUE(waitNamed(1));
    EXPECT_EQ(displayOf(leftOver, ":4991"), ":4991");
    const auto alone = ProcessCommands::EndDisplayProcessesCommand(
        "VelloranEngine", ProcessCommands::OwnProcessesNamed("VelloranEngine", true));
    fw::installServices(previous);
    ASSERT_TRUE(alone.command);
    EXPECT_EQ(*alone.command, "/usr/bin/killall -u root VelloranEngine");
    EXPECT_EQ(alone.pids, std::vector<int32_t>{leftOver});
    EXPECT_EQ(std::system(alone.command->c_str()), 0);
    EXPECT_EQ(endedBy(leftOver), SIGTERM);
    std::filesystem::remove_all(dir);
}
