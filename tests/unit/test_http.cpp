/*
 * Checks which addresses HTTPSocket accepts and what a Get gives back for good, slow and failing
 * servers. Apart from the address table, the tests script replies on world.http, call Get with a
 * 10 second limit and compare the body and failure(). Where timing matters, the simulated clock
 * shows which step ended the call.
 */
#include <gtest/gtest.h>

#include "platform/HTTPSocket.h"
#include "platform/Timer.h"
#include "platform/sim/SimWorld.h"

using fw::HttpFailure;
using fw::HTTPSocket;

TEST(HttpAddress, OnlyHttpsIsSpokenAndAnAddressWithoutSchemeIsTakenAsHttps) {
    struct Case {
        const char* given;
        const char* requested; // empty: refused
    } cases[] = {
        {"www.velloran.example/versioning/v.txt", "https://www.velloran.example/versioning/v.txt"},
        {"https://h.example/v.txt", "https://h.example/v.txt"},
        {"HTTPS://h.example/v.txt", "HTTPS://h.example/v.txt"},
        {"//h.example/v.txt", "https://h.example/v.txt"},
        {"h.example/v.txt?from=http://x", "https://h.example/v.txt?from=http://x"},
        {"http://h.example/v.txt", ""},
        {"ftp://h.example/v.txt", ""},
        {"file:///etc/passwd", ""},
        {"gopher+x://h.example/", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(HTTPSocket::httpsAddress(c.given), c.requested) << c.given;
}

TEST(HttpSocket, RefusedSchemeSendsNothing) {
    fw::sim::SimWorld world;
    // A reply stands ready for plain http, so the empty body below comes from the refusal and not
    // from an address that nobody answers.
    world.http->on("http://").body("plain");
    HTTPSocket s;
    EXPECT_EQ(s.Get("http://h.example/v.txt", 10), "");
    EXPECT_EQ(s.failure(), HttpFailure::Scheme);
    EXPECT_NE(s.ErrorCode(), 0);
    EXPECT_TRUE(world.http->requests.empty());
}

TEST(HttpSocket, ReplyArrivesOnTheSimulatedClockAndEventsRunWhileItWaits) {
    // Both modes must give the same body, status and duration; only the timer's ticks may differ.
    for (bool yield : {true, false}) {
        fw::sim::SimWorld world;
        world.http->on("https://h.example/v.txt").after(1500).status(200).body("velloranVersion#").after(300).body("1.2#1112\n");
        fw::Timer tick;
        int ticks = 0;
        tick.onAction = [&] { ++ticks; };
        tick.setPeriod(500);
        tick.setMode(fw::Timer::ModeMultiple);
        HTTPSocket s;
        s.setYield(yield);
        EXPECT_EQ(s.Get("h.example/v.txt", 10), "velloranVersion#1.2#1112\n");
        EXPECT_EQ(s.HTTPStatusCode(), 200);
        EXPECT_EQ(s.failure(), HttpFailure::None);
        // The two parts arrive at 1500 and 1500 + 300 = 1800 ms. Ending before 1900 keeps the
        // timer at three ticks (500, 1000, 1500), as a fourth would be due at 2000.
        EXPECT_GE(world.loop->nowMillis(), 1800);
        EXPECT_LT(world.loop->nowMillis(), 1900);
        // With Yield the timer keeps its pace; without, no event runs.
        EXPECT_EQ(ticks, yield ? 3 : 0) << "yield " << yield;
        EXPECT_EQ(world.http->requests, std::vector<std::string>{"https://h.example/v.txt"});
        EXPECT_EQ(world.http->openTransfers(), 0);
    }
}

TEST(HttpSocket, TimeOutCountsFromTheLastProgress) {
    fw::sim::SimWorld world;
    // Parts 6 s apart: each resets the 10 s count.
    world.http->on("https://slow.example/").once().after(6000).body("a").after(6000).body("b").after(6000).body("c");
    HTTPSocket s;
    s.setYield(true);
    EXPECT_EQ(s.Get("https://slow.example/", 10), "abc");
    EXPECT_EQ(s.failure(), HttpFailure::None);
    // Three waits of 6 s make 18 s, well over the limit of 10, so a limit on the whole transfer
    // would have failed here.
    EXPECT_GE(world.loop->nowMillis(), 18000);

    // A server that stops after a part: what came is returned at 10 s past it.
    world.http->on("https://slow.example/").after(2000).body("velloranVersion#1.").hang();
    const int64_t start = world.loop->nowMillis();
    EXPECT_EQ(s.Get("https://slow.example/", 10), "velloranVersion#1.");
    EXPECT_EQ(s.failure(), HttpFailure::TimedOut);
    // The part comes at 2000 ms and the limit runs out 10000 ms later, which makes 12000. The
    // difference from start is needed because the first Get has already moved the clock.
    EXPECT_NEAR(double(world.loop->nowMillis() - start), 12000, 5);
    EXPECT_EQ(world.http->openTransfers(), 0);
}

// A 404 is an answer and not a failure: its page is returned, failure() stays None and the status
// tells the error. Where no answer came, the status is 0. The address nowhere.example has no
// script and so fails to resolve.
TEST(HttpSocket, NoAnswerFailuresAndErrorPages) {
    fw::sim::SimWorld world;
    world.http->on("https://silent.example/").hang();
    world.http->on("https://down.example/").after(20).fail(HttpFailure::Connect);
    world.http->on("https://bad.example/").fail(HttpFailure::Certificate);
    world.http->on("https://www.example/missing").after(50).status(404).body("<h1>Not Found</h1>");
    struct Case {
        const char* url;
        const char* body;
        HttpFailure failure;
        int status;
        int64_t millis; // how long the call took on the simulated clock
    } cases[] = {
        {"https://silent.example/", "", HttpFailure::TimedOut, 0, 10000},
        {"https://down.example/", "", HttpFailure::Connect, 0, 20},
        {"https://bad.example/", "", HttpFailure::Certificate, 0, 0},
        {"https://nowhere.example/", "", HttpFailure::Resolve, 0, 0},
        {"https://www.example/missing", "<h1>Not Found</h1>", HttpFailure::None, 404, 50},
    };
    for (const auto& c : cases) {
        // A new socket for each case keeps the failure and status of the one before out of the
        // result.
        HTTPSocket s;
        s.setYield(true);
        const int64_t start = world.loop->nowMillis();
        EXPECT_EQ(s.Get(c.url, 10), c.body) << c.url;
        EXPECT_EQ(s.failure(), c.failure) << c.url;
        EXPECT_EQ(s.HTTPStatusCode(), c.status) << c.url;
        EXPECT_NEAR(double(world.loop->nowMillis() - start), double(c.millis), 1) << c.url;
    }
}
