// The process-wide settings the programs make at start.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "platform/linux/LinuxServices.h"
#include "platform/linux/LinuxShell.h"
#include "platform/linux/Spawn.h"

// In a child of its own: the test process keeps its limits.
TEST(LinuxServices, TheOpenFileLimitIsRaisedToItsHardLimit) {
    // The child reports by exit code, since a failed expectation in it would not reach the
    // parent's results. It leaves through _exit, so it runs none of the test program's exit
    // handlers.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        rlimit lim{};
        if (::getrlimit(RLIMIT_NOFILE, &lim) != 0 || lim.rlim_max < 64) ::_exit(2);
        // With a hard limit of at least 64, a soft limit of 32 leaves room to see the raise.
        lim.rlim_cur = 32;
        if (::setrlimit(RLIMIT_NOFILE, &lim) != 0) ::_exit(3);
        fw::linux_backend::raiseOpenFileLimit();
        rlimit after{};
        ::getrlimit(RLIMIT_NOFILE, &after);
        ::_exit(after.rlim_cur == lim.rlim_max ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: not raised; 2, 3: the limit could not be set up";
}

// What the program starts (a shell's command, a launched program) gets the
// soft limit the program was given, not the raised one.
TEST(LinuxServices, ProgramsStartedGetTheOpenFileLimitTheProgramWasGiven) {
    // Named before the fork so that parent and child agree on the file; the process id keeps runs
    // at the same time apart.
    const std::string file = ::testing::TempDir() + "velloran-nofile-" + std::to_string(::getpid());
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        rlimit lim{};
        if (::getrlimit(RLIMIT_NOFILE, &lim) != 0 || lim.rlim_max < 300) ::_exit(2);
        // Must be set before the raise, as 200 is the limit the started programs are expected to
        // get. The hard limit of at least 300 makes sure the raised value differs from it.
        lim.rlim_cur = 200;
        if (::setrlimit(RLIMIT_NOFILE, &lim) != 0) ::_exit(3);
        fw::linux_backend::raiseOpenFileLimit();
        fw::linux_backend::LinuxShell shell("/nonexistent");
        if (shell.run("ulimit -n").output != "200\n") ::_exit(4);
        auto started = shell.start("ulimit -n", false);
        std::string out;
        // Goes on after the command has ended until some output is read, and gives up after 400
        // rounds of 5 ms, about 2 seconds.
        for (int i = 0; i < 400 && (started->running() || out.empty()); ++i) {
            out += started->read();
            ::usleep(5000);
        }
        if (out != "200\n") ::_exit(5);
        // Starts at -1 so that a launch which reports no exit status fails the check as well.
        int status = -1;
        if (fw::linux_backend::launchDetachedWatched({"/bin/sh", "-c", "ulimit -n > " + file}, 5000, &status) != 0 ||
            status != 0)
            ::_exit(6);
        std::ifstream in(file);
        std::string launched;
        std::getline(in, launched);
        ::_exit(launched == "200" ? 0 : 7);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // Removed before the assertions, because a failing ASSERT leaves the test at once and the file
    // would stay behind.
    std::remove(file.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "4: a shell's command, 5: a started command, 6, 7: a launched program had "
                                         "another limit; 2, 3: the limit could not be set up";
}
