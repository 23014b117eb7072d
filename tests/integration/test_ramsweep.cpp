// The free-memory tool run for real, as a child of the test.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "ramsweep/SweepSize.h"
#include "tests/helpers/skip_or_fail.h"

namespace {

const std::string kTool = std::string(VELLORAN_PARTS_DIR) + "/ramsweep";
const std::string kBanner =
    "ramsweep - frees inactive memory by touching a large block\n"
    "Copyright (C) 2026 Velloran developers.\n"
    "All rights reserved\n";

struct ToolRun {
    int status = -1;          // exit status, or -1 when the child did not exit normally
    long peakKiB = 0;         // the kernel's peak resident set of the finished child
    long anonymousKiB = -1;   // its anonymous memory as it exits, counted page by page
    std::string out, err;
};

// The Anonymous line of /proc/PID/smaps_rollup: the page tables walked, not
// the kernel's running counters (those lag by up to a batch of pages per CPU).
long anonymousKiB(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/smaps_rollup");
    for (std::string line; std::getline(in, line);)
        if (line.rfind("Anonymous:", 0) == 0) return std::atol(line.c_str() + 10);
    return -1;
}

// The child's exit status when it could not put a /proc/meminfo of the
// test's own in place: that needs a mount namespace, so root.
constexpr int kNoMountNamespace = 120;

// A /proc/meminfo saying this much memory is available.
std::string meminfoWithAvailable(std::uint64_t kib) {
    return "MemTotal:       " + std::to_string(kib * 2) + " kB\nMemFree:        " + std::to_string(kib) +
           " kB\nMemAvailable:   " + std::to_string(kib) + " kB\n";
}

std::string drain(int fd) {
    std::string text;
    char buf[4096];
    ssize_t n;
    while ((n = read(fd, buf, sizeof buf)) > 0) text.append(buf, static_cast<std::size_t>(n));
    close(fd);
    return text;
}

ToolRun runTool(std::vector<std::string> args, std::optional<rlim_t> addressSpaceLimit = std::nullopt,
                const std::optional<std::string>& meminfo = std::nullopt) {
    int out[2], err[2];
    if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    std::vector<char*> argv;
    args.insert(args.begin(), kTool);
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::string meminfoPath;
    if (meminfo) {
        char path[] = "/tmp/velloran-meminfo-XXXXXX";
        const int fd = mkstemp(path);
        if (fd < 0 || write(fd, meminfo->data(), meminfo->size()) != ssize_t(meminfo->size()))
            throw std::runtime_error("meminfo");
        close(fd);
        meminfoPath = path;
    }

    pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], STDOUT_FILENO);
        dup2(err[1], STDERR_FILENO);
        int devnull = open("/dev/null", O_RDONLY);
        dup2(devnull, STDIN_FILENO);
        if (addressSpaceLimit) {
            rlimit lim{*addressSpaceLimit, *addressSpaceLimit};
            setrlimit(RLIMIT_AS, &lim);
        }
        // The tool reads the memory available from /proc/meminfo: in a mount
        // namespace of its own it reads the test's.
        if (meminfo && (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
                        mount(meminfoPath.c_str(), "/proc/meminfo", nullptr, MS_BIND, nullptr) != 0))
            _exit(kNoMountNamespace);
        // Traced, so that the test can look at its memory as it exits.
        ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
        execv(kTool.c_str(), argv.data());
        _exit(127);
    }
    close(out[1]);
    close(err[1]);
    ToolRun run;
    int wstatus = 0;
    rusage usage{};
    wait4(pid, &wstatus, 0, &usage);
    if (WIFSTOPPED(wstatus)) { // at its exec
        ptrace(PTRACE_SETOPTIONS, pid, nullptr, PTRACE_O_TRACEEXIT | PTRACE_O_EXITKILL);
        ptrace(PTRACE_CONT, pid, nullptr, nullptr);
        for (;;) {
            wait4(pid, &wstatus, 0, &usage);
            if (!WIFSTOPPED(wstatus)) break;
            int signal = WSTOPSIG(wstatus);
            if (wstatus >> 8 == (SIGTRAP | (PTRACE_EVENT_EXIT << 8))) {
                run.anonymousKiB = anonymousKiB(pid);
                signal = 0;
            }
            ptrace(PTRACE_CONT, pid, nullptr, signal);
        }
    }
    // The tool prints far less than a pipe holds: it never waited for us.
    run.out = drain(out[0]);
    run.err = drain(err[0]);
    if (WIFEXITED(wstatus)) run.status = WEXITSTATUS(wstatus);
    run.peakKiB = usage.ru_maxrss;
    if (!meminfoPath.empty()) unlink(meminfoPath.c_str());
    return run;
}

}  // namespace

// What the block adds to the tool's memory: its anonymous memory as it exits
// less that of a run that writes nothing. Only pages really written count;
// runs differ by a few pages of heap and stack.
constexpr long kSlackKiB = 64;
long blockKiB(const ToolRun& run) { return run.anonymousKiB - runTool({"0"}).anonymousKiB; }

TEST(Ramsweep, PrintsExactlyTheBannerAndWritesEveryPageOfTheBlock) {
    ToolRun run = runTool({"65536"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, kBanner);
    EXPECT_EQ(run.err, "");
    // Only pages that were really written count as resident.
    EXPECT_GE(blockKiB(run), 65536 - kSlackKiB);
}

TEST(Ramsweep, ZeroWritesNothing) {
    ToolRun run = runTool({"0"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, kBanner);
    EXPECT_EQ(run.err, "");
    EXPECT_LT(run.peakKiB, 16 * 1024);
}

TEST(Ramsweep, OnlyTheFirstArgumentCounts) {
    ToolRun small = runTool({"1024", "65536"});
    EXPECT_EQ(small.status, 0);
    EXPECT_EQ(small.out, kBanner);
    EXPECT_LT(small.peakKiB, 32 * 1024);

    ToolRun large = runTool({"65536", "junk"});
    EXPECT_EQ(large.status, 0);
    EXPECT_GE(blockKiB(large), 65536 - kSlackKiB);
}

TEST(Ramsweep, ABlockTheSystemCannotGrantFailsAndWritesNothing) {
    // 1 GiB under a 64 MiB address space: malloc cannot succeed.
    ToolRun run = runTool({"1048576"}, rlim_t{64} << 20);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, kBanner);
    EXPECT_NE(run.err.find("cannot allocate"), std::string::npos) << run.err;
    EXPECT_LT(run.peakKiB, 16 * 1024);
}

TEST(Ramsweep, RefusesSizesThatAreNotWholeNumbersOfKiB) {
    for (const char* arg : {"abc", "-1", "-2097152", "12abc", "", "1.5", "18446744073709551616"}) {
        ToolRun run = runTool({arg});
        EXPECT_EQ(run.status, 2) << arg;
        EXPECT_EQ(run.out, kBanner) << arg;
        EXPECT_NE(run.err.find("ramsweep: "), std::string::npos) << arg;
        EXPECT_LT(run.peakKiB, 16 * 1024) << arg;
    }
}

TEST(Ramsweep, TheBlockIsCutToTheMemoryAvailable) {
    // Asking for more than is available would wake the out-of-memory killer.
    ToolRun run = runTool({"65536"}, std::nullopt, meminfoWithAvailable(32768));
    if (run.status == kNoMountNamespace) VELLORAN_SKIP_OR_FAIL("no mount namespace here: the test needs root");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, kBanner);
    EXPECT_NEAR(blockKiB(run), 32768, kSlackKiB);
}

TEST(Ramsweep, WithoutAnArgumentTheBlockIsOneGiB) {
    // Plenty available, too little address space to take it: the tool names
    // the size it asked for, and no gigabyte is needed to learn it.
    ToolRun run = runTool({}, rlim_t{256} << 20, meminfoWithAvailable(std::uint64_t{8} << 20));
    if (run.status == kNoMountNamespace) VELLORAN_SKIP_OR_FAIL("no mount namespace here: the test needs root");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, kBanner);
    EXPECT_NE(run.err.find("cannot allocate 1073741824 bytes"), std::string::npos) << run.err;
}
