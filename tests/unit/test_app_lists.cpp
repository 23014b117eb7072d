// The application lists and the process commands that the application and
// the engine share.
#include <gtest/gtest.h>

#include "app/AppNameList.h"
#include "app/ProcessCommands.h"
#include "app/RunningProcesses.h"
#include "platform/sim/SimWorld.h"

TEST(AppNameList, ANameIsListedOnlyAsAWholeEntry) {
    struct Case {
        const char* list;
        const char* name;
        bool listed;
    };
    const Case cases[] = {
        {"Safari<|>Mail<|>", "Mail", true},
        {"Safari<|>Mail<|>", "mail", true},      // letter case ignored
        {"Safari<|>Mail<|>", "Mai", false},      // part of an entry
        {"Mailplane<|>", "Mail", false},         // part of a longer name
        {"MailBox<|>", "Mail", false},
        {"Safari<|>Mail<|>", "MailTool", false}, // longer than an entry
        {"Notes", "Notes", true},                // a last entry without its separator
        {"A<|>Notes", "notes", true},
        {"<|><|>", "", false},                   // an empty name is in no list
        {"Mail<|>", "Mail<|>", false},           // nor is one holding the separator
        {"Safari<|>Mail<|>", "Safari<|>Mail", false},
        {"", "Mail", false},
        {"Activity Monitor<|>", "Activity Monitor", true},
    };
    for (const auto& c : cases) EXPECT_EQ(AppNameList::Contains(c.list, c.name), c.listed) << c.list << " / " << c.name;
}

TEST(AppNameList, RemovalDropsWholeEntriesAndKeepsTheRest) {
    struct Case {
        const char* list;
        const char* name;
        const char* result;
    };
    const Case cases[] = {
        {"XMail<|>Mail<|>mail<|>Safari<|>", "Mail", "XMail<|>Safari<|>"},
        {"Safari<|>Mail<|>", "Mai", "Safari<|>Mail<|>"},
        {"Notes", "NOTES", ""},
        {"A<|>B", "B", "A<|>"},
        {"A<|><|>B<|>", "A", "<|>B<|>"},
        {"A<|>B<|>", "", "A<|>B<|>"},
        {"", "A", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(AppNameList::Remove(c.list, c.name), c.result) << c.list << " - " << c.name;
    EXPECT_EQ(AppNameList::Append("Safari<|>", "Mail"), "Safari<|>Mail<|>");
    EXPECT_EQ(AppNameList::Append("", "Mail"), "Mail<|>");
    // A last entry stored without its separator keeps its own name.
    EXPECT_EQ(AppNameList::Append("Notes", "Mail"), "Notes<|>Mail<|>");
    EXPECT_EQ(AppNameList::Append("A<|>Notes<|", "Mail"), "A<|>Notes<|<|>Mail<|>");
}

TEST(AppNameList, EntriesAreEveryNameTheListHolds) {
    using V = std::vector<std::string>;
    EXPECT_EQ(AppNameList::Entries("Safari<|>Mail<|>"), (V{"Safari", "Mail"}));
    EXPECT_EQ(AppNameList::Entries("A<|>B"), (V{"A", "B"}));
    EXPECT_EQ(AppNameList::Entries("<|>A<|><|>"), V{"A"});
    EXPECT_EQ(AppNameList::Entries(""), V{});
}

TEST(ProcessCommands, CommandLinesAsTheToolsTakeThem) {
    using namespace ProcessCommands;
    EXPECT_EQ(SuspendCommand(4242).commandLine(), "/bin/kill -STOP 4242");
    EXPECT_EQ(ResumeCommand(4194304).commandLine(), "/bin/kill -CONT 4194304");
    EXPECT_EQ(ReniceCommand(312), "/usr/bin/renice 0 312");
    // The nice value: digits alone giving 0 to 20, written in decimal.
    const std::pair<const char*, const char*> denice[] = {
        {"16", "/usr/bin/renice 16 312"}, {"020", "/usr/bin/renice 20 312"}, {"0", "/usr/bin/renice 0 312"},
        {"000000000000000000016", "/usr/bin/renice 16 312"}, {"9", "/usr/bin/renice 9 312"},
        {"19", "/usr/bin/renice 19 312"}, {"1/", nullptr}, {"1:", nullptr},
        {"21", nullptr}, {"", nullptr}, {" 16", nullptr}, {"1 6", nullptr}, {"+16", nullptr}, {"-1", nullptr},
        {"16a", nullptr}, {"99999999999999999999", nullptr}};
    for (const auto& [value, command] : denice) {
        auto got = DeniceCommand(value, 312);
        if (command) EXPECT_EQ(got.value_or("<none>"), command) << value;
        else EXPECT_FALSE(got.has_value()) << value;
    }
}

TEST(ProcessCommands, ShowAndHideQuoteTheNameForAppleScriptAndTheShell) {
    using ProcessCommands::SetVisibleCommand;
    EXPECT_EQ(SetVisibleCommand("Mail", false),
              "/usr/bin/osascript -e 'tell application \"System Events\" to set visible of application process "
              "\"Mail\" to false'");
    // Quote, backslash and single quote: nothing of the name ends a literal.
    EXPECT_EQ(SetVisibleCommand("It's \"x\" \\ $(y)", true),
              "/usr/bin/osascript -e 'tell application \"System Events\" to set visible of application process "
              "\"It'\\''s \\\"x\\\" \\\\ $(y)\" to true'");
}

TEST(ProcessCommands, NeverStopsItselfItsEngineOrTheFrontProcess) {
    fw::sim::SimWorld world;
    using ProcessCommands::MaySuspend;
    const int32_t own = world.desktop->ownProcess();
    EXPECT_FALSE(MaySuspend(own, "Renamed", 0));
    EXPECT_FALSE(MaySuspend(700, "Velloran", 0));
    EXPECT_FALSE(MaySuspend(701, "VelloranEngine", 0));
    EXPECT_FALSE(MaySuspend(702, "Mail", 702)); // the front process, by pid
    EXPECT_FALSE(MaySuspend(0, "Mail", 0));
    EXPECT_TRUE(MaySuspend(702, "Mail", 703));
    EXPECT_TRUE(MaySuspend(702, "Mail", 0));
    EXPECT_TRUE(MaySuspend(704, "velloran", 0)); // "exactly": another application
}
