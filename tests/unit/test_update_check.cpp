// The update check headless: the simulated web answers the version file, the
// simulated UI records what the user is told.
#include <gtest/gtest.h>

#include "app/UpdateCheck.h"
#include "platform/Timer.h"
#include "tests/unit/AppFixture.h"
#include "windows/OptionDialog.h"

namespace {

using Strings = std::vector<std::string>;
const std::string kAddress = std::string(VELLORAN_UPDATE_HOST) + "/versioning/velloranVersion.txt";
const std::string kError = "An error occurred.  Try again later.";

class UpdateCheckTest : public AppFixture {
protected:
    void SetUp() override {
        // The replies below are built around this number: 1111 counts as current and 1112 as
        // newer, so they have to move along when App::kVersion changes.
        app->version = App::kVersion;
        world.ui->onModal = [this](fw::Window& w) {
            if (auto* d = dynamic_cast<OptionDialog*>(&w)) asked.push_back(d->MessageText()->Text());
        };
    }
    Strings asked;
};

} // namespace

TEST_F(UpdateCheckTest, TheReplyDecidesWhatTheUserIsTold) {
    // Each row sets either question or message and leaves the other null. The loop reads null as
    // an empty list, so a row also fails when something is shown through the wrong channel.
    struct Case {
        const char* reply;
        const char* question; // the update offered with this message, or
        const char* message;   // this message box shown
    } cases[] = {
        {"velloranVersion#1.1.12#1112", "An update for Velloran is available (1.1.12)", nullptr},
        {"VELLORANversion#1.2#1112\n", "An update for Velloran is available (1.2)", nullptr},
        {"velloranVersion#1.1.11#1111", nullptr, "You are using the current version of Velloran (1.1.11)."},
        {"velloranVersion#1.1.0#1100\r\n", nullptr, "You are using the current version of Velloran (1.1.0)."},
        // A number without digits reads as 0.
        {"velloranVersion#2.0#new", nullptr, "You are using the current version of Velloran (2.0)."},
        // Beyond 32 bits the number saturates: 2^32 + 5 is newer, not 5.
        {"velloranVersion#9.0#4294967301", "An update for Velloran is available (9.0)", nullptr},
        {"velloranVersion#0.1#-4294967296000", nullptr, "You are using the current version of Velloran (0.1)."},
        // The server's text is shown only as a plain version.
        {"velloranVersion#<b>Click here</b>#1112", "An update for Velloran is available", nullptr},
        {"velloranVersion#1..2#1111", nullptr, "You are using the current version of Velloran."},
        {"velloranVersion##1111", nullptr, "You are using the current version of Velloran."},
        {"velloranVersion#1.2.#1111", nullptr, "You are using the current version of Velloran."},
        // Not the version file.
        {"velloranVersion#1.1.12#1112#", nullptr, kError.c_str()},
        {"velloranVersion#1.1.12", nullptr, kError.c_str()},
        {"otherVersion#1.1.12#1112", nullptr, kError.c_str()},
        {"<html><body>Not Found</body></html>", nullptr, kError.c_str()},
        {"", nullptr, kError.c_str()},
    };
    for (const auto& c : cases) {
        // once() lets this reply serve a single request, so that it does not answer for the next
        // row.
        world.http->on(kAddress).once().body(c.reply);
        asked.clear();
        world.ui->messages.clear();
        // An answer is queued only where an offer is expected. A modal run with no answer waiting
        // raises fw::HarnessFailure, so an unexpected dialog does not pass unnoticed.
        if (c.question) world.ui->answerButton("Cancel");
        EXPECT_FALSE(app->_HelpCheckforUpdate_Action()) << c.reply;
        EXPECT_EQ(asked, c.question ? Strings{c.question} : Strings{}) << c.reply;
        EXPECT_EQ(world.ui->messages, c.message ? Strings{c.message} : Strings{}) << c.reply;
    }
    EXPECT_TRUE(world.ui->urls.empty());
    // One request for each row: a check neither asks twice nor reuses an earlier reply.
    EXPECT_EQ(world.http->requests.size(), std::size(cases));
    EXPECT_EQ(world.http->requests.front(), kAddress);
    EXPECT_EQ(kAddress.rfind("https://", 0), 0u);
}

TEST_F(UpdateCheckTest, GetUpdateOpensTheProductPageAndOnlyThat) {
    world.http->on(kAddress).body("velloranVersion#1.1.12#1112");
    // Return presses the default button, Get Update; Escape is Cancel.
    world.ui->answerKey(fw::Key::Return);
    app->_HelpCheckforUpdate_Action();
    EXPECT_EQ(world.ui->urls, Strings{VELLORAN_PRODUCT_PAGE});
    world.ui->answerKey(fw::Key::Escape);
    app->_HelpCheckforUpdate_Action();
    EXPECT_EQ(world.ui->urls.size(), 1u);
    // A running version above the server's: nothing offered.
    app->version = 1200;
    // No answer is queued here, since 1112 is below 1200 and leads to a message box. The version
    // in the text is the server's, not the running one.
    app->_HelpCheckforUpdate_Action();
    EXPECT_EQ(world.ui->messages, Strings{"You are using the current version of Velloran (1.1.12)."});
}

TEST_F(UpdateCheckTest, EventsRunWhileItWaitsAndNoAnswerEndsTenSecondsAfterTheLastProgress) {
    fw::Timer tick;
    int ticks = 0;
    // The timer can fire only if the wait inside the check keeps running the event loop.
    tick.onAction = [&] { ++ticks; };
    tick.setPeriod(500);
    tick.setMode(fw::Timer::ModeMultiple);
    // Part of the file, then silence.
    world.http->on(kAddress).once().after(3000).body("velloranVersion#1.1").hang();
    // The limit counts from the last bytes received, not from the request: data at 3000 ms plus
    // 10000 ms of silence gives the 13000 expected below.
    app->_HelpCheckforUpdate_Action();
    EXPECT_EQ(world.ui->messages, Strings{kError});
    EXPECT_NEAR(double(world.loop->nowMillis()), 13000, 5);
    // 13000 ms at one tick per 500 ms is 26, and 25 leaves room for one on the edge.
    EXPECT_GE(ticks, 25);
    // A server that is never reached.
    world.ui->messages.clear();
    world.http->on(kAddress).fail(fw::HttpFailure::Connect);
    app->_HelpCheckforUpdate_Action();
    EXPECT_EQ(world.ui->messages, Strings{kError});
}

TEST(UpdateCheckVersionText, OnlyDigitsSeparatedBySingleDotsArePlain) {
    for (const char* plain : {"1", "1.1.12", "10.9.5", "007"}) EXPECT_TRUE(UpdateCheck::IsPlainVersion(plain)) << plain;
    // The last entry looks like 1.2 but uses full-width digits, which are several bytes each in
    // UTF-8 and must not count as digits.
    for (const char* other : {"", ".", "1.", ".1", "1..2", "1.2a", "1,2", " 1.2", "1.2\n", "v1.2", "１.２"})
        EXPECT_FALSE(UpdateCheck::IsPlainVersion(other)) << other;
}
