// One key per X display: the spellings of one server fold together (so one
// claim and one engine stop per display), and those of two servers never do.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/DisplayName.h"

using fw::displayKey;

TEST(DisplayName, SpellingsOfOneServerFoldTogether) {
    const std::vector<std::vector<std::string>> same = {
        {":1", ":1.0", ":1.3", "unix:1", "unix:1.0"},
        {":0", ":0.0", "unix:0", "unix:0.1"},
        {"host:1", "host:1.0", "host:1.2"},
        {"host.example:1", "host.example:1.0", "host.example:1.1"},
        {"192.168.1.5:0", "192.168.1.5:0.0"},
        {"[::1]:0", "[::1]:0.0"},
        {"localhost:10", "localhost:10.0"},
    };
    for (const auto& group : same)
        for (const auto& spelling : group) EXPECT_EQ(displayKey(spelling), displayKey(group[0])) << spelling;
}

TEST(DisplayName, SpellingsOfTwoServersStayApart) {
    const std::vector<std::pair<std::string, std::string>> apart = {
        {":1", ":10"},
        {":1.0", ":10"},
        {":1", "host:1"},
        {":1", "localhost:1"}, // over TCP: maybe another server
        {"host:1", "host.example:1"},
        {"host.example:1", "host.example:2.1"},
        {"192.168.1.5:0", "192.168.1.6:0"},
        {"192.168.1.5:0.0", "192.168.1:5"},
        {"unix:1", "xunix:1"},
        {"[::1]:0", "[::2]:0"},
        {"", ":0"},
    };
    for (const auto& [a, b] : apart) EXPECT_NE(displayKey(a), displayKey(b)) << a << " and " << b;
}

// A name that is no plain display name enters hashed: no separator, no NUL,
// and short.
TEST(DisplayName, AHostileNameEntersAsAShortHash) {
    for (const std::string& odd : {std::string("a/b\0c", 5), std::string(200, 'x'), std::string("../..:1"),
                                  std::string(":1 ; rm -rf ~")}) {
        const std::string key = displayKey(odd);
        EXPECT_EQ(key.find_first_of(std::string("/\0 ;", 4)), std::string::npos) << key;
        EXPECT_LE(key.size(), 48u) << key;
    }
}
