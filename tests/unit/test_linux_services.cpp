// The process-wide settings the programs make at start.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/linux/LinuxServices.h"

// In a child of its own: the test process keeps its limits.
TEST(LinuxServices, TheOpenFileLimitIsRaisedToItsHardLimit) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        rlimit lim{};
        if (::getrlimit(RLIMIT_NOFILE, &lim) != 0 || lim.rlim_max < 64) ::_exit(2);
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
