/*
 * Checks the version number that LibraryModule builds from the system's gestalt selectors, its
 * answer when a selector cannot be read, and the line end strings.
 */
#include <gtest/gtest.h>

#include "app/LibraryModule.h"
#include "platform/sim/SimWorld.h"

// From 10.3.9 on the result is major * 1000 + minor * 100 + bugfix, so 10.11.6 gives 10000 + 1100
// + 6 = 11106. The sysv value only chooses the path: its single digits stop at 9, which is why
// 10.4.11 reads 0x1049 there.
TEST(LibraryModule, SystemVersionNumber) {
    struct Case {
        int32_t sysv, major, minor, bugfix, expected;
    } cases[] = {
        {0x1038, 10, 3, 8, 1038},   // before 10.3.9: the four digits themselves
        {0x1039, 10, 3, 9, 10309},  // from 10.3.9: the three selectors
        {0x1049, 10, 4, 11, 10411},
        {0x1050, 10, 5, 0, 10500},
        {0x1070, 10, 7, 0, 10700},
        {0x1090, 10, 9, 0, 10900},
        {0x1095, 10, 10, 0, 11000},
        {0x1096, 10, 11, 6, 11106},
    };
    fw::sim::SimWorld world;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        world.system->setGestalt("sysv", c.sysv);
        world.system->setGestalt("sys1", c.major);
        world.system->setGestalt("sys2", c.minor);
        world.system->setGestalt("sys3", c.bugfix);
        EXPECT_EQ(LibraryModule::GetSystemVersion(), c.expected);
    }
}

TEST(LibraryModule, AnyFailingQueryGivesMinusOne) {
    fw::sim::SimWorld world;
    EXPECT_EQ(LibraryModule::GetSystemVersion(), 10905);
    for (const char* sel : {"sysv", "sys1", "sys2", "sys3"}) {
        // Assigning replaces the whole set, so one selector fails at a time and each is shown to
        // be enough for -1.
        world.system->gestaltRaises = {sel};
        EXPECT_EQ(LibraryModule::GetSystemVersion(), -1) << sel;
    }
    world.system->gestaltRaises = {"sys2"};
    world.system->setGestalt("sysv", 0x1038); // the old path never asks sys2
    EXPECT_EQ(LibraryModule::GetSystemVersion(), 1038);
}

TEST(LibraryModule, LineEnds) {
    EXPECT_EQ(LibraryModule::CR(), "\r");
    EXPECT_EQ(LibraryModule::LF(), "\n");
}
