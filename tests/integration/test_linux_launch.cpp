// Starting programs on Linux, and finding the user's processes by name.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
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
    system_.launch(program, true);
    ASSERT_TRUE(waitFor([&] { return std::ifstream(report).good(); }));
    pid_t pid = 0;
    int args = -1;
    std::string cwd;
    std::ifstream(report) >> pid >> args >> cwd;
    ASSERT_GT(pid, 0);
    started_.push_back(pid);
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
    size_t fds = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd")) ++fds;
    EXPECT_EQ(fds, 3u);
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
    // A name of our own, longer than the kernel's 15-byte short name.
    const std::string name = "velloran-probe-" + std::to_string(::getpid());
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
