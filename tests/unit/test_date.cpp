/*
 * Checks how a moment becomes a time text, a date text and a count of seconds. Each test sets the
 * simulated clock first and then builds a Date, which keeps the moment of its construction while
 * the clock moves on. The clock counts seconds from 1970 in UTC and TotalSeconds counts from 1904,
 * so the two differ by 2082844800.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "platform/Date.h"
#include "platform/sim/SimWorld.h"

namespace {
constexpr double kJan5th2024At1507 = 1704467220.0; // 2024-01-05 15:07:00 UTC
}

TEST(Date, ShowsTheSimulatedWallClockInUsFormats) {
    fw::sim::SimWorld world;
    struct Case {
        double wall;
        int offset;
        const char* time;
        const char* date;
    } cases[] = {
        {kJan5th2024At1507, 0, "3:07 PM", "Jan 5, 2024"},
        {kJan5th2024At1507 + 59.9, 0, "3:07 PM", "Jan 5, 2024"}, // seconds never round up
        {1704412800.0, 0, "12:00 AM", "Jan 5, 2024"},           // midnight
        {1704456000.0, 0, "12:00 PM", "Jan 5, 2024"},           // noon
        {1704412799.0, 0, "11:59 PM", "Jan 4, 2024"},
        {kJan5th2024At1507, -6 * 3600, "9:07 AM", "Jan 5, 2024"}, // the local zone
        {kJan5th2024At1507, 9 * 3600, "12:07 AM", "Jan 6, 2024"},
        {-2082844800.0, 0, "12:00 AM", "Jan 1, 1904"},
        {-0.5, 0, "11:59 PM", "Dec 31, 1969"}, // before 1970, a fraction counts down
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.wall);
        // The offset is in seconds east of UTC: 9 * 3600 turns 15:07 on Jan 5 into 0:07 on Jan 6,
        // so the date must follow the zone too.
        world.system->utcOffsetSeconds = c.offset;
        world.system->setWallClock(c.wall);
        fw::Date d;
        EXPECT_EQ(d.ShortTime(), c.time);
        EXPECT_EQ(d.AbbreviatedDate(), c.date);
    }
}

TEST(Date, TotalSecondsCountFrom1904AndTheClockMovesWithSimulatedTime) {
    fw::sim::SimWorld world;
    world.system->setWallClock(kJan5th2024At1507);
    fw::Date start;
    EXPECT_DOUBLE_EQ(start.TotalSeconds(), kJan5th2024At1507 + 2082844800.0);
    // 61 seconds take 15:07:00 to 15:08:01, which shows as 3:08 PM.
    world.loop->advanceMillis(61'000);
    fw::Date later;
    EXPECT_DOUBLE_EQ(later.TotalSeconds() - start.TotalSeconds(), 61.0);
    EXPECT_EQ(later.ShortTime(), "3:08 PM");

    fw::Date d;
    // 3061152000 - 2082844800 = 978307200, the same moment counted from 1970.
    d.setTotalSeconds(3061152000.0); // the Core Foundation epoch, 2001-01-01 UTC
    EXPECT_EQ(d.AbbreviatedDate(), "Jan 1, 2001");
    EXPECT_DOUBLE_EQ(d.TotalSeconds(), 3061152000.0);
    // A moment no calendar shows gives empty texts, never undefined arithmetic.
    for (double odd : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(), 1e300}) {
        // 1e300 is finite, so a test for NaN and infinity alone would let it through to the
        // calendar arithmetic.
        d.setTotalSeconds(odd);
        EXPECT_EQ(d.ShortTime(), "");
        EXPECT_EQ(d.AbbreviatedDate(), "");
    }
}
