// The free-memory tool run for real, as a child of the test.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "ramsweep/SweepSize.h"

namespace {

const std::string kTool = std::string(VELLORAN_PARTS_DIR) + "/ramsweep";
const std::string kBanner =
    "ramsweep - frees inactive memory by touching a large block\n"
    "Copyright (C) 2026 Velloran developers.\n"
    "All rights reserved\n";

struct ToolRun {
    int status = -1;          // exit status, or -1 when the child did not exit normally
    long peakKiB = 0;         // the kernel's peak resident set of the finished child
    std::string out, err;
};

std::string drain(int fd) {
    std::string text;
    char buf[4096];
    ssize_t n;
    while ((n = read(fd, buf, sizeof buf)) > 0) text.append(buf, static_cast<std::size_t>(n));
    close(fd);
    return text;
}

ToolRun runTool(std::vector<std::string> args, std::optional<rlim_t> addressSpaceLimit = std::nullopt) {
    int out[2], err[2];
    if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    std::vector<char*> argv;
    args.insert(args.begin(), kTool);
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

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
        execv(kTool.c_str(), argv.data());
        _exit(127);
    }
    close(out[1]);
    close(err[1]);
    ToolRun run;
    // The tool prints far less than a pipe holds, so reading one pipe to its
    // end before the other cannot block it.
    run.out = drain(out[0]);
    run.err = drain(err[0]);
    int wstatus = 0;
    rusage usage{};
    wait4(pid, &wstatus, 0, &usage);
    if (WIFEXITED(wstatus)) run.status = WEXITSTATUS(wstatus);
    run.peakKiB = usage.ru_maxrss;
    return run;
}

}  // namespace

TEST(Ramsweep, PrintsExactlyTheBannerAndWritesEveryPageOfTheBlock) {
    ToolRun run = runTool({"65536"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, kBanner);
    EXPECT_EQ(run.err, "");
    // Only pages that were really written count as resident.
    EXPECT_GE(run.peakKiB, 65536);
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
    EXPECT_GE(large.peakKiB, 65536);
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

TEST(Ramsweep, DefaultRunTouchesOneGiB) {
    std::ifstream meminfo("/proc/meminfo");
    std::string text{std::istreambuf_iterator<char>(meminfo), std::istreambuf_iterator<char>()};
    auto available = ramsweep::memAvailableBytes(text);
    if (!available || *available < (std::uint64_t{3} << 29))
        GTEST_SKIP() << "less than 1.5 GiB available: the tool would cut its block down";
    ToolRun run = runTool({});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, kBanner);
    EXPECT_EQ(run.err, "");
    EXPECT_GE(run.peakKiB, 1024 * 1024);
}
