// The administrator check, the de-authorisation and the credentials' state.
#include "tests/unit/AuthorizeFixture.h"

#include "platform/Exceptions.h"

// Code 3 means su refused the pair. Code 4 means su accepted it but the account is no
// administrator, as with ann, whose own password is right. Both end in the same sudo result text,
// so only the message and the number at the end of the console line tell them apart.
TEST_F(AuthorizeTest, TheCheckAnswersEachCodeWithItsMessage) {
    scriptAccounts();
    struct Case {
        const char* user;
        const char* password;
        int32_t code;
        const char* message; // "" for none
    };
    const std::vector<Case> cases = {
        {"admin", "right", 0, ""},
        {"ann", "annpw", 4, "Authentication incorrect."},
        {"admin", "wrong", 3, "Login incorrect."},
        {"nobody", "x", 3, "Login incorrect."},
    };
    auto a = authorize();
    for (const auto& c : cases) {
        world.ui->messages.clear();
        EXPECT_EQ(A::Check(*a, c.user, c.password), c.code) << c.user << "/" << c.password;
        // Check runs a second time here and its code goes straight to BadPass, so each pair has to
        // give the same answer twice on one window object.
        A::BadPass(*a, A::Check(*a, c.user, c.password));
        // An empty message in the table stands for an empty message list, not for a list holding
        // one empty string.
        EXPECT_EQ(world.ui->messages, c.message[0] ? std::vector<std::string>{c.message} : std::vector<std::string>{})
            << c.user;
        EXPECT_EQ(A::SudoResult(*a), "Error:  Authentication Failed.");
        ASSERT_FALSE(world.system->consoleLines.empty());
        const std::string& line = world.system->consoleLines.back();
        const std::string tail = ":  Authentication Failed (" + std::to_string(c.code) + ")";
        // The min keeps the start position from wrapping below zero when the console line is
        // shorter than the expected tail; the comparison then fails normally instead of substr
        // throwing.
        EXPECT_EQ(line.substr(line.size() - std::min(line.size(), tail.size())), tail);
    }
    // The password went only as a secret, once per prompt, never on a command line.
    for (const auto& cmd : sh.commands) EXPECT_EQ(cmd.find("right"), std::string::npos) << cmd;
    EXPECT_EQ(sh.secrets.size(), sh.written.size());
    EXPECT_EQ(sh.openProcesses(), 0);
}

// The account name becomes part of the su command line, so a leading dash, a space, shell
// characters, a line break or a non-ASCII letter has to stop it first. Length counts too: 33
// characters are refused, 32 are accepted. "*" is refused because it is the value held when there
// are no credentials.
TEST_F(AuthorizeTest, NamesAndPasswordsThatCannotBeTriedSafelyAreRefusedBeforeAnyCommand) {
    scriptAccounts();
    auto a = authorize();
    for (const std::string& name : std::vector<std::string>{"", "-admin", "ad min", "admin;reboot", "a$(id)", "ädmin", std::string(33, 'a'),
                                   "admin\n", "*"})
        EXPECT_EQ(A::Check(*a, name, "right"), 3) << name;
    // A prompt takes one line as its answer. With "right\nid" the line would end after "right" and
    // "id" would be left over as further input, so a line break or carriage return anywhere
    // refuses the password with the same code as a wrong one.
    for (const std::string pw : {"right\nid", "right\r", "\n"}) EXPECT_EQ(A::Check(*a, "admin", pw), 3);
    // The streamed front() is evaluated only when the expectation fails, that is, when the list
    // has an element, so it does not touch an empty vector.
    EXPECT_TRUE(sh.commands.empty()) << sh.commands.front();
    for (const std::string& name : std::vector<std::string>{"a", "admin", "_x.y-z", std::string(32, 'b'), "Z9"})
        EXPECT_TRUE(Authorize::IsPlainAccountName(name)) << name;
}

// Both accounts are scripted as members of admin, so a refusal can come only from the su step. For
// root, su ends with 0 but never prompted, so no password was tested and id is not even asked. For
// odd, the prompt was answered but the exit code is 1, which counts as refusal even without an
// error text.
TEST_F(AuthorizeTest, SuAskingNoPasswordOrFailingSilentlyProvesNothing) {
    scriptAccounts();
    // Running as root, su asks none; an account without a password likewise.
    exact(suLine("root", "exit")).exit(0);
    exact("/usr/bin/id root").output("uid=0(root) gid=0(root) groups=0(root),80(admin)\n");
    // su that ends in failure without saying "su:".
    exact(suLine("odd", "exit")).echo(false).output("Password:").waitLine().echo(true).output("\r\n").exit(1);
    exact("/usr/bin/id odd").output("uid=9(odd) groups=80(admin)\n");
    auto a = authorize();
    EXPECT_EQ(A::Check(*a, "root", ""), 3);
    EXPECT_EQ(A::Check(*a, "odd", "x"), 3);
    EXPECT_FALSE(ran("/usr/bin/id root"));
}

// Text written while the echo is on would appear in the output, so seeing "Password:" is not
// enough to answer. The prompt comes at once and the echo goes off 500 ms later, hence the lower
// bound on the elapsed time. The second prompt must get the password again, which gives two
// secrets for one check.
TEST_F(AuthorizeTest, APromptIsAnsweredOnlyOnceTheEchoIsOffAndEveryPromptGetsAnAnswer) {
    scriptAccounts();
    // su prints its prompt before it turns the echo off, then asks twice.
    exact(suLine("slow", "exit"))
        .output("Password:")
        .after(500)
        .echo(false)
        .waitLine()
        .echo(true)
        .output("\r\nPassword:")
        .echo(false)
        .waitLine()
        .echo(true)
        .output("\r\n")
        .exit(0);
    exact("/usr/bin/id slow").output("groups=80(admin)\n");
    const int64_t t0 = world.loop->nowMillis();
    EXPECT_EQ(A::Check(*authorize(), "slow", "pw"), 0);
    EXPECT_GE(world.loop->nowMillis() - t0, 500);
    EXPECT_EQ(sh.secrets, (std::vector<std::string>{"pw", "pw"}));
}

TEST_F(AuthorizeTest, ASilentSuIsTriedTwiceForThirtySecondsEachThenTimesOut) {
    scriptAccounts();
    exact(suLine("mute", "exit")).forever();
    const int64_t t0 = world.loop->nowMillis();
    auto a = authorize();
    EXPECT_EQ(A::Check(*a, "mute", "pw"), 2);
    const int64_t waited = world.loop->nowMillis() - t0;
    // Two attempts of 30 s make 60000 ms; the 2000 ms either way leaves room for the polling
    // steps.
    EXPECT_GE(waited, 58000);
    EXPECT_LE(waited, 62000);
    int attempts = 0;
    for (const auto& c : sh.commands) attempts += c == suLine("mute", "exit");
    EXPECT_EQ(attempts, 2);
    EXPECT_EQ(sh.openProcesses(), 0);
    // A talking su is not cut off: the second attempt is not needed.
    exact(suLine("chatty", "exit"))
        .after(20000).output(".").after(20000).output(".").after(20000)
        .echo(false).output("Password:").waitLine().echo(true).output("\r\n").exit(0);
    exact("/usr/bin/id chatty").output("groups=80(admin)\n");
    EXPECT_EQ(A::Check(*a, "chatty", "pw"), 0);
    world.ui->messages.clear();
    A::BadPass(*a, 2);
    EXPECT_EQ(world.ui->messages, std::vector<std::string>{"Authentication Failed:  Login timed out."});
}

// Both commands are looked up before either is used: su is found, id is not, and the check ends
// with 5 without starting su.
TEST_F(AuthorizeTest, MissingCommandsAnswerFiveAndForgetTheCredentials) {
    exact("ls /usr/bin/su").output("/usr/bin/su\n");
    exact("ls /usr/bin/id").output("ls: /usr/bin/id: No such file or directory\n");
    auto a = authorize();
    EXPECT_EQ(A::Check(*a, "admin", "right"), 5);
    EXPECT_FALSE(ran("/usr/bin/su"));
    // Shown first so that the hiding done by BadPass for code 5 can be seen.
    a->Show();
    A::BadPass(*a, 5);
    EXPECT_EQ(world.ui->messages,
              std::vector<std::string>{"Some Unix commands could not be found.  The BSD subsystem is not properly installed."});
    EXPECT_FALSE(a->Visible());
    EXPECT_EQ(a->GetUser(), "*");
    // Code 0 is written to the console but shows nothing.
    world.ui->messages.clear();
    A::BadPass(*a, 0);
    EXPECT_TRUE(world.ui->messages.empty());
}

// The held pair changes only through DoLogin, while CanLogin just tests one. The last argument of
// DoLogin decides whether a rejection opens the window for another try.
TEST_F(AuthorizeTest, DoLoginHoldsAnAcceptedPairAndForgetsARejectedOne) {
    scriptAccounts();
    auto a = authorize();
    EXPECT_TRUE(a->DoLogin("admin", "right", false));
    EXPECT_TRUE(a->IsReady());
    EXPECT_EQ(a->GetUser(), "admin");
    EXPECT_EQ(a->GetPassword(), "right");
    EXPECT_EQ(A::DetailsCommand(*a), "/bin/sh");
    EXPECT_TRUE(a->CanLogin("admin", "right"));
    EXPECT_FALSE(a->CanLogin("ann", "annpw"));
    EXPECT_TRUE(a->IsReady()) << "CanLogin changes nothing held";

    // The next login first asks sudo to forget, as the administrator held.
    exact(suLine("admin", "/usr/bin/sudo -k")).echo(false).output("Password:").waitLine().echo(true).exit(0);
    // Cleared so that front() below is the first secret of the next login. It must be the old
    // password "right", which shows that sudo is told to forget with the old pair before the new
    // one replaces it.
    sh.secrets.clear();
    EXPECT_FALSE(a->DoLogin("admin", "wrong", false));
    EXPECT_TRUE(ran(suLine("admin", "/usr/bin/sudo -k")));
    ASSERT_FALSE(sh.secrets.empty());
    EXPECT_EQ(sh.secrets.front(), "right");
    EXPECT_FALSE(a->IsReady());
    EXPECT_EQ(a->GetUser(), "*");
    EXPECT_EQ(a->GetPassword(), "*");
    EXPECT_TRUE(world.ui->messages.empty()) << "DoLogin shows no message";

    // Rejected with the window asked for: the user enters an accepted pair.
    answerLogin("admin", "right");
    EXPECT_TRUE(a->DoLogin("ann", "annpw", true));
    EXPECT_EQ(a->GetUser(), "admin");
    EXPECT_FALSE(a->Visible());
}

TEST_F(AuthorizeTest, DeAuthorizationRunsSuOnlyForHeldCredentialsAndReturnsOnceItHasAnswered) {
    scriptAccounts();
    auto a = authorize();
    // Nothing held: no su at all (no empty name, no "*").
    a->DeAuthorize();
    a->DeAuthorize();
    EXPECT_FALSE(ran("/usr/bin/su"));
    EXPECT_EQ(a->GetUser(), "*");

    // su takes the password, then takes long to end: it is not waited for.
    logIn();
    suPrompt(exact(suLine("admin", "/usr/bin/sudo -k")).once(), "right").after(20000).exit(0);
    // The name and the opened triangle give the clean-up something to undo; the checks below
    // expect empty fields and the window back at its closed height.
    a->Namefield()->setText("admin");
    a->DisclosureTriangle1()->setValue(true);
    const int64_t t0 = world.loop->nowMillis();
    a->DeAuthorize();
    EXPECT_LE(world.loop->nowMillis() - t0, 100);
    ASSERT_FALSE(sh.secrets.empty());
    EXPECT_EQ(sh.secrets.back(), "right");
    EXPECT_EQ(a->GetUser(), "*");
    EXPECT_EQ(a->GetPassword(), "*");
    // "*" is written into the old buffer: what lay beyond it is wiped first.
    const std::string& kept = A::Password(*a);
    // The view spans the whole capacity, not just the current length. Writing "*" and its
    // terminator over "right" replaces only the first two bytes, so "ght" would remain behind them
    // without the wipe.
    EXPECT_EQ(std::string_view(kept.data(), kept.capacity()).find("ght"), std::string_view::npos);
    EXPECT_FALSE(a->IsReady());
    EXPECT_EQ(a->Namefield()->Text(), "");
    EXPECT_EQ(a->PasswordField()->Text(), "");
    EXPECT_FALSE(a->DisclosureTriangle1()->Value());
    EXPECT_EQ(a->Height(), 176);
    // Its end is collected later; one that never ends is ended after ten seconds.
    EXPECT_EQ(sh.openProcesses(), 1);
    world.loop->advanceMillis(20200);
    EXPECT_EQ(sh.openProcesses(), 0);
    // The first call dropped the pair, and without a held pair no su would run, so the case of a
    // su that never ends needs a new login.
    logIn();
    exact(suLine("admin", "/usr/bin/sudo -k")).forever();
    a->DeAuthorize();
    // t0 still dates from the first call: 20200 ms have been advanced since, which leaves about
    // ten seconds for this call, whose su never prompts.
    EXPECT_LE(world.loop->nowMillis() - t0, 20200 + 10100);
    world.loop->advanceMillis(10200);
    EXPECT_EQ(sh.openProcesses(), 0);
}

// SetTimeOut takes seconds and the timer runs in milliseconds, so 300 becomes 300000. Zero turns
// the forgetting off: an hour passes, twelve times the default, and the pair is still held.
TEST_F(AuthorizeTest, TheResetTimerForgetsAfterTheTimeOutAndOnlyWhenOne) {
    scriptAccounts();
    auto a = authorize();
    EXPECT_EQ(A::PasswordTimeout(*a), 300000) << "the window's own default";
    a->SetTimeOut(0);
    logIn();
    world.loop->advanceMillis(3600 * 1000);
    EXPECT_TRUE(a->IsReady());

    // The time counts from this call, not from the login an hour earlier: the pair survives 299000
    // ms and is gone 1000 ms later.
    a->SetTimeOut(300);
    EXPECT_EQ(a->ResetTimer()->Mode(), fw::Timer::ModeSingle);
    EXPECT_EQ(a->ResetTimer()->Period(), 300000);
    exact(suLine("admin", "/usr/bin/sudo -k")).exit(0);
    world.loop->advanceMillis(299000);
    EXPECT_TRUE(a->IsReady());
    world.loop->advanceMillis(1000);
    EXPECT_FALSE(a->IsReady());
    EXPECT_FALSE(a->Visible());
    EXPECT_TRUE(ran(suLine("admin", "/usr/bin/sudo -k")));
    // Armed even with nothing held; firing then runs no su.
    a->SetTimeOut(2);
    // Without this the sudo -k of the earlier expiry would still be in the list and make the check
    // below fail.
    sh.commands.clear();
    world.loop->advanceMillis(2000);
    EXPECT_FALSE(ran("/usr/bin/su"));
    // INT32_MAX seconds times 1000 does not fit in 32 bits and would wrap to -1000, so a positive
    // result shows the value was widened or capped.
    a->SetTimeOut(INT32_MAX);
    EXPECT_GT(A::PasswordTimeout(*a), 0) << "no overflow";
}

TEST_F(AuthorizeTest, GetSudoResultTakesTheFieldBeforeTheLastExit) {
    auto a = authorize();
    struct Case {
        std::string result, expected;
    };
    // The word splits the text in either letter case, and the last field but one is the result.
    // "aexitbexit" gives "a", "b" and an empty field, so "b". When that field is just a line break
    // the answer is "Done", and text without the word comes back whole.
    for (const auto& c : std::vector<Case>{{"no word", "no word"},
                                           {"a" "exit" "\n" "exit", "Done"},
                                           {"a" "exit" "\r" "exit", "Done"},
                                           {"a" "exit" "b" "exit", "b"},
                                           {"a" "EXIT" "b", "a"}}) {
        A::SudoResult(*a) = c.result;
        EXPECT_EQ(a->GetSudoResult(), c.expected) << c.result;
    }
}

TEST_F(AuthorizeTest, TheConsoleLineIsDatedAndCutAtACharacterBoundary) {
    auto a = authorize();
    A::Console(*a, "sudo /usr/bin/renice 0 42");
    ASSERT_FALSE(world.system->consoleLines.empty());
    const std::string first = world.system->consoleLines.back();
    // The simulated wall clock reads Jan 5, 2024, 15:07 in the user's formats.
    EXPECT_EQ(first, "Jan 5, 2024 3:07 PM:  sudo /usr/bin/renice 0 42");
    // The date prefix takes 22 bytes and each "é" two. Without padding, 233 bytes remain below the
    // limit of 255, so 116 letters fit and the line has 254 bytes. With one "x" it has exactly
    // 255. Shifting the start this way puts the limit both between two letters and inside one.
    for (int pad = 0; pad < 3; ++pad) {
        A::Console(*a, std::string(pad, 'x') + [] {
            std::string s;
            for (int i = 0; i < 150; ++i) s += "é";
            return s;
        }());
        ASSERT_FALSE(world.system->consoleLines.empty());
        const std::string line = world.system->consoleLines.back();
        EXPECT_LE(line.size(), 255u);
        EXPECT_GE(line.size(), 254u);
        // 0xC3 is the first byte of "é" in UTF-8; a line ending in it would have lost the second.
        EXPECT_NE(static_cast<unsigned char>(line.back()), 0xC3) << "a character was cut in two";
    }
    EXPECT_EQ(A::AppPID(*a), world.desktop->ownProcess());
    world.desktop->setOwnName("Velloran");
    EXPECT_EQ(A::AppName(*a), "Velloran");
}
