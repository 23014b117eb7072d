// The machine's CPU ticks as /proc/stat gives them.
#include <gtest/gtest.h>

#include "platform/linux/ProcFs.h"

namespace procfs = fw::linux_backend::procfs;

TEST(ProcFs, CpuTicksFoldInterruptsIntoSystemAndIoWaitIntoIdle) {
    struct Case {
        const char* text;
        uint64_t user, nice, system, idle;
    };
    // Fields: user nice system idle iowait irq softirq steal guest guest_nice.
    const Case cases[] = {
        {"cpu  100 20 300 4000 50 6 7 8 90 10\ncpu0 1 2 3 4 5 6 7 8 9 10\n", 100, 20, 300 + 6 + 7 + 8, 4000 + 50},
        {"cpu  1 0 2 3 0 0 0 9\n", 1, 0, 2 + 9, 3},
        {"cpu  1 0 2 3 7\n", 1, 0, 2, 3 + 7},
        {"cpu  18446744073709551615 0 0 0\n", 18446744073709551615ull, 0, 0, 0},
        // An old kernel's four fields, the next line's numbers not taken for more.
        {"cpu  5 6 7 8\ncpu0 5 6 7 8\n", 5, 6, 7, 8},
    };
    for (const auto& c : cases) {
        auto t = procfs::parseCpuTicks(c.text);
        ASSERT_TRUE(t) << c.text;
        EXPECT_EQ(t->user, c.user) << c.text;
        EXPECT_EQ(t->nice, c.nice) << c.text;
        EXPECT_EQ(t->system, c.system) << c.text;
        EXPECT_EQ(t->idle, c.idle) << c.text;
    }
    for (const char* bad : {"", "cpu0 1 2 3 4\n", "cpu  1 2 3\n", "intr 1 2 3 4\n", "cpu  a b c d\n"})
        EXPECT_FALSE(procfs::parseCpuTicks(bad)) << bad;
    // The real file reads the same way.
    EXPECT_TRUE(procfs::readCpuTicks());
}
