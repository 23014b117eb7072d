/*
 * Checks how ramsweep settles the number of bytes to sweep: a count of KiB is parsed, taken from
 * the command line or defaulted, and cut down to the memory available. A parse gives both a byte
 * count and an error, and the refused cases check the error alone. The meminfo text is passed in
 * as a string, so the results do not depend on the machine running the tests.
 */
#include <gtest/gtest.h>

#include <string>

#include "ramsweep/SweepSize.h"

using ramsweep::SizeError;

TEST(RamsweepSize, WholeNumbersOfKiBBecomeBytes) {
    struct Case { const char* arg; std::size_t bytes; };
    const Case cases[] = {
        {"0", 0},
        {"1", 1024},
        {"1024", 1048576},
        {"2097151", 2147482624ULL},   // 2^21 - 1: the largest size a 32-bit product could give
        {"2097152", 2147483648ULL},   // 2^21 and up no longer wrap
        {"4194305", 4294968320ULL},
        {"007", 7 * 1024},
    };
    // Leading zeros do not make a number octal: "007" is 7 KiB, 7168 bytes.
    for (const Case& c : cases) {
        auto r = ramsweep::parseKiB(c.arg);
        EXPECT_EQ(r.error, SizeError::None) << c.arg;
        EXPECT_EQ(r.bytes, c.bytes) << c.arg;
    }
    // The division rounds down, so this is the largest count whose product with 1024 stays within
    // kMaxBytes. The next test adds 1 to the same quotient to check the other side of the limit.
    const auto largest = std::to_string(ramsweep::kMaxBytes / 1024);
    EXPECT_EQ(ramsweep::parseKiB(largest).error, SizeError::None);
}

TEST(RamsweepSize, RefusesWhatIsNotAWholeNumberOrDoesNotFit) {
    struct Case { const char* arg; SizeError error; };
    // TooLarge is for text made of digits alone; a sign, space, point or letter anywhere gives
    // NotWholeNumber.
    const Case cases[] = {
        {"", SizeError::NotWholeNumber},
        {"abc", SizeError::NotWholeNumber},
        {"-1", SizeError::NotWholeNumber},
        {"+5", SizeError::NotWholeNumber},
        {" 5", SizeError::NotWholeNumber},
        {"5 ", SizeError::NotWholeNumber},
        {"12abc", SizeError::NotWholeNumber},
        {"1.5", SizeError::NotWholeNumber},
        {"0x10", SizeError::NotWholeNumber},
        {"18446744073709551616", SizeError::TooLarge},   // 2^64: overflows the parse
        {"18446744073709551615", SizeError::TooLarge},   // fits 64 bits, not once times 1024
        {"99999999999999999999999", SizeError::TooLarge},
    };
    for (const Case& c : cases) EXPECT_EQ(ramsweep::parseKiB(c.arg).error, c.error) << c.arg;
    const auto justTooLarge = std::to_string(ramsweep::kMaxBytes / 1024 + 1);
    EXPECT_EQ(ramsweep::parseKiB(justTooLarge).error, SizeError::TooLarge);
}

TEST(RamsweepSize, DefaultIsOneGiBAndOnlyTheFirstArgumentCounts) {
    const char* none[] = {"ramsweep", nullptr};
    EXPECT_EQ(ramsweep::requestedBytes(1, none).bytes, std::size_t{1} << 30);
    const char* two[] = {"ramsweep", "8", "junk", nullptr};
    auto r = ramsweep::requestedBytes(3, two);
    EXPECT_EQ(r.error, SizeError::None);
    EXPECT_EQ(r.bytes, 8192u);
    // A bad first argument is an error. It is neither skipped for the valid "8" nor replaced by
    // the default.
    const char* badFirst[] = {"ramsweep", "junk", "8", nullptr};
    EXPECT_EQ(ramsweep::requestedBytes(3, badFirst).error, SizeError::NotWholeNumber);
}

TEST(RamsweepSize, ReadsMemAvailableFromMeminfo) {
    const std::string meminfo =
        "MemTotal:       24682116 kB\n"
        "MemFree:         1000000 kB\n"
        "MemAvailable:   24293392 kB\n"
        "Buffers:           12345 kB\n";
    EXPECT_EQ(ramsweep::memAvailableBytes(meminfo), 24293392ULL * 1024);
    EXPECT_EQ(ramsweep::memAvailableBytes("MemAvailable: 5 kB"), 5120u);  // last line, no newline
    // MemFree does not stand in for a missing MemAvailable.
    EXPECT_EQ(ramsweep::memAvailableBytes("MemTotal: 5 kB\nMemFree: 4 kB\n"), std::nullopt);
    EXPECT_EQ(ramsweep::memAvailableBytes("MemAvailable: lots kB\n"), std::nullopt);
    EXPECT_EQ(ramsweep::memAvailableBytes("MemAvailable: 5 MB\n"), std::nullopt);
}

TEST(RamsweepSize, RequestIsCutDownToAvailableMemory) {
    EXPECT_EQ(ramsweep::clampToAvailable(1 << 30, 1 << 20), std::size_t{1} << 20);
    EXPECT_EQ(ramsweep::clampToAvailable(1 << 20, 1 << 30), std::size_t{1} << 20);
    // An unknown amount leaves the request as it is, while a reading of 0 cuts it to nothing.
    EXPECT_EQ(ramsweep::clampToAvailable(1 << 20, std::nullopt), std::size_t{1} << 20);
    EXPECT_EQ(ramsweep::clampToAvailable(1 << 20, 0), 0u);
}
