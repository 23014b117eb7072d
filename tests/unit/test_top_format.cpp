// The rows of the top stand-in, in each form the product asks for.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hosttools/TopFormat.h"
#include "hosttools/TopOptions.h"

namespace {

using topformat::Proc;

const std::vector<std::string> kStats = {"pid", "command", "cpu"};
// The -p form of the oldest command line.
const std::string kLineFormat = "^aaaaa ^bbbbbbbbb       ^cccc% ";

Proc proc(pid_t pid, const std::string& command = "Safari", double cpu = 12.3) {
    Proc p;
    p.pid = pid;
    p.command = command;
    p.cpu = cpu;
    p.ticks = 12345;
    p.threads = 4;
    return p;
}

} // namespace

TEST(TopFormat, EachFieldOfTheLineFormatIsAsWideAsItsRun) {
    // a: never narrower than 7, b: 10, c: 5, the text between as it stands.
    EXPECT_EQ(topformat::formatLine(kLineFormat, proc(42)), "     42 Safari            12.3% ");
    EXPECT_EQ(topformat::formatLine(kLineFormat, proc(42, "AVeryLongCommand", 5)), "     42 AVeryLongC         5.0% ");
    EXPECT_EQ(topformat::formatLine("^aaaaaaaaa|^bb|^c|^zz|^", proc(7, "xyz", 1.25)), "         7|xyz|1.2|   |^");
}

TEST(TopFormat, ASevenDigitPidKeepsItsColumnInEveryForm) {
    // pid_max on 64-bit Linux is 4194304.
    const Proc small = proc(42), large = proc(4194303);
    struct Form {
        const char* name;
        std::string header;
        std::string (*row)(const Proc&);
    } forms[] = {
        {"stats", topformat::statsHeader(kStats), [](const Proc& p) { return topformat::statsRow(kStats, p); }},
        {"plain", topformat::plainHeader(), [](const Proc& p) { return topformat::plainRow(p, 100); }},
        {"line format", "", [](const Proc& p) { return topformat::formatLine(kLineFormat, p); }},
    };
    for (const auto& f : forms) {
        SCOPED_TRACE(f.name);
        const std::string a = f.row(small), b = f.row(large);
        EXPECT_NE(b.find("4194303 "), std::string::npos) << b;
        // The command starts in the same column for both, after a blank.
        const size_t column = a.find("Safari");
        ASSERT_NE(column, std::string::npos) << a;
        EXPECT_EQ(b.find("Safari"), column) << a << "\n" << b;
        EXPECT_EQ(b[column - 1], ' ') << b;
        if (!f.header.empty()) {
            EXPECT_EQ(f.header.find("COMMAND"), column) << f.header;
        }
        EXPECT_EQ(a.size(), b.size());
    }
    // The product cuts the plain form after 24 columns: the CPU share and its
    // percent sign are the last ones kept, and the header's %CPU stands above.
    const std::string cut = topformat::plainRow(large, 100).substr(0, 24);
    EXPECT_EQ(cut, "4194303 Safari     12.3%");
    EXPECT_EQ(topformat::plainHeader().substr(0, 24), "    PID COMMAND    %CPU ");
    EXPECT_EQ(topformat::plainHeader().find("%CPU"), cut.find("12.3"));
    EXPECT_EQ(topformat::statsHeader(kStats), "PID     COMMAND          %CPU");
}

TEST(TopFormat, ANameWithControlCharactersStaysInItsOwnRow) {
    // A process can name itself "x\n4194303 fake"; procps shows such bytes as '?'.
    const Proc p = proc(42, std::string("x\n41943 f\r\t\x1b\x7f", 14));
    for (const std::string& row : {topformat::statsRow(kStats, p), topformat::plainRow(p, 100),
                                   topformat::formatLine("^aaaaa ^bbbbbbbbbbbbbb ^cccc", p)}) {
        EXPECT_EQ(row.find_first_of("\n\r\t\x1b\x7f"), std::string::npos) << row;
        EXPECT_NE(row.find("x?41943 f?"), std::string::npos) << row;
    }
}

TEST(TopOptions, NumbersOfUpToNineDigitsAndAValueAfterEachOption) {
    using topoptions::Outcome;
    struct Case {
        std::vector<std::string> args;
        Outcome outcome;
        int samples, count;
    };
    const Case cases[] = {
        {{"-l", "0", "-n", "999999999"}, Outcome::Ok, 0, 999999999},
        {{"-l", "1000000000"}, Outcome::Usage, 0, -1},
        {{"-n", "-1"}, Outcome::Usage, 0, -1},
        {{"-n", "9a"}, Outcome::Usage, 0, -1},
        {{"-l", "2", "-n"}, Outcome::Usage, 2, -1}, // the value missing at the end
        {{"-stats", "pid,command,cpu", "-P"}, Outcome::Usage, 0, -1},
        {{"-stats", "pid,"}, Outcome::Usage, 0, -1}, // an empty last key
        {{"-o", "cpu", "-l", "1"}, Outcome::Ok, 1, -1},
    };
    for (const auto& c : cases) {
        topoptions::Options o;
        std::string badUser;
        std::string line;
        for (const auto& a : c.args) line += a + " ";
        EXPECT_EQ(topoptions::parse(c.args, o, badUser), c.outcome) << line;
        EXPECT_EQ(o.samples, c.samples) << line;
        EXPECT_EQ(o.count, c.count) << line;
    }
    topoptions::Options o;
    std::string badUser;
    EXPECT_EQ(topoptions::parse({"-user", "no such user'"}, o, badUser), Outcome::InvalidUser);
    EXPECT_EQ(badUser, "no such user'");
    EXPECT_EQ(topoptions::parse({"-user", "root"}, o, badUser), Outcome::Ok);
    EXPECT_EQ(o.user, uid_t(0));
}
