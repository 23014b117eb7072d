// The credentials in the keychain: read at start-up, asked for and stored
// when missing or stale, and a keychain that fails never stops the start.
#include "tests/unit/AuthorizeFixture.h"

#include "app/CredentialEnvelope.h"
#include "platform/BlowfishMBS.h"

namespace {
const std::string kService = "Velloran";
const std::string kCommand = "/usr/bin/renice";
} // namespace

// Fixture for the keychain tests: a simulated keychain is filled with pairs, the login code is run
// as a start would run it, and the items left behind are compared. Items are sealed and opened
// with the program's own envelope functions, so tests compare plain names and passwords. Window
// answers must be queued before the call that opens the window.
class AuthorizeKeychainTest : public AuthorizeTest {
protected:
    // Bound while the fixture is built, so it goes on naming that same keychain object even if a
    // test were to replace the pointer in world.
    fw::sim::SimKeychain& kc = *world.keychain;

    void SetUp() override { scriptAccounts(); }

    // An item as a save would have written it.
    void storeItem(const std::string& user, const std::string& password, const std::string& keychain = "login",
                   const std::string& service = kService) {
        // The pair is not checked against the accounts, which is how tests plant stale or unusable
        // credentials. Order matters: the first item put for a service is the one a start reads.
        auto a = authorize();
        kc.put(keychain, service, a->zDoEncryptCredentials(user), a->zDoEncryptCredentials(password));
    }
    // What the item of the service holds, opened.
    std::vector<std::pair<std::string, std::string>> stored(const std::string& service = kService) {
        // Keeps the keychain's own order, so comparing with a Pairs list checks order as well as
        // content. An envelope that does not open shows up as an empty string.
        std::vector<std::pair<std::string, std::string>> out;
        auto a = authorize();
        for (const auto& i : kc.itemsOf(service))
            out.emplace_back(a->zDoDecryptCredentials(i.account), a->zDoDecryptCredentials(i.password));
        return out;
    }
    using Pairs = std::vector<std::pair<std::string, std::string>>;
};

TEST_F(AuthorizeKeychainTest, TheFirstStartAsksAndStoresTheNextOneAsksNothing) {
    answerLogin("Ada Admin", "right");
    EXPECT_EQ(authorize()->SetKeychainSudo(kCommand, kService), 1);
    // The full name was typed, but the item holds the account's short name.
    EXPECT_EQ(stored(), (Pairs{{"admin", "right"}}));
    ASSERT_EQ(kc.items.size(), 1u);
    EXPECT_NE(kc.items[0].account, "admin") << "the name is kept as an envelope";
    // Looks for at least one character outside the set r, i, g, h, t. The plain password "right"
    // has none and would give npos, so storing it unsealed fails here.
    EXPECT_NE(kc.items[0].password.find_first_not_of("right"), std::string::npos);
    EXPECT_EQ(authorize()->zDoEncryptCredentials("admin"), kc.items[0].account) << "the same name, the same envelope";

    // The next start (no answers queued: a window would fail the test).
    authorize()->Ready = false;
    EXPECT_EQ(authorize()->SetKeychainSudo(kCommand, kService), 1);
    EXPECT_TRUE(authorize()->Ready);
    EXPECT_EQ(kc.items.size(), 1u);
    EXPECT_EQ(authorize()->SetKeychainSudoQuietly(kCommand, kService), 1);
}

TEST_F(AuthorizeKeychainTest, StaleCredentialsAreRemovedAskedForAndStoredAnew) {
    // The accounts accept "right" for admin, so this pair is refused by su and the queued login is
    // used instead.
    storeItem("admin", "old password");
    answerLogin("admin", "right");
    EXPECT_EQ(authorize()->SetKeychainSudo(kCommand, kService), 1);
    EXPECT_EQ(stored(), (Pairs{{"admin", "right"}}));
    // A standard user's pair is rejected the same way.
    storeItem("ann", "annpw");
    // Two items are present at this point, admin and then ann. Dropping admin is needed because
    // only the first item of the service is read.
    kc.items.erase(kc.items.begin()); // the ann item first
    authorize()->Ready = false;
    // The quiet variant opens no window, so a rejected pair ends in 0 with the item already
    // removed.
    EXPECT_EQ(authorize()->SetKeychainSudoQuietly(kCommand, kService), 0);
    EXPECT_TRUE(kc.items.empty());
}

TEST_F(AuthorizeKeychainTest, TheEngineKeepsAStoredLoginTheCheckRejects) {
    // Must stay alive through the loop. It is what makes the difference: the same retrieval
    // without an engine removes a rejected pair, as the next test shows with its second name.
    App engine(ProgramConfig::Engine());
    // A wrong password, and a user who is no administrator.
    for (const auto& [user, password] : Pairs{{"admin", "old password"}, {"ann", "annpw"}}) {
        kc.items.clear();
        storeItem(user, password);
        EXPECT_FALSE(authorize()->KeyChainRetrieveCredentials(kService, fw::KeychainManagerMBS::Default())) << user;
        EXPECT_FALSE(authorize()->Ready);
        EXPECT_EQ(stored(), (Pairs{{user, password}}));
    }
}

TEST_F(AuthorizeKeychainTest, OnlyARejectedPairLosesItsItem) {
    // su times out (code 2): the item stays.
    exact(suLine("mute", "exit")).forever();
    storeItem("mute", "pw");
    // No answer from su proves nothing about the password, so the result is false but the pair is
    // left for a later start.
    EXPECT_FALSE(authorize()->KeyChainRetrieveCredentials(kService, fw::KeychainManagerMBS::Default()));
    EXPECT_EQ(stored(), (Pairs{{"mute", "pw"}}));
    // A name that could not be tried (code 3) is rejected: it goes.
    kc.items.clear();
    storeItem("x;reboot", "pw");
    EXPECT_FALSE(authorize()->KeyChainRetrieveCredentials(kService, fw::KeychainManagerMBS::Default()));
    EXPECT_TRUE(kc.items.empty());
}

// A refusal of su's own that is not about the password (the account's shell,
// an expired account) keeps the pair, and the user is told su's reason.
TEST_F(AuthorizeKeychainTest, ARefusalThatIsNotAboutThePasswordKeepsTheStoredPairAndTellsWhy) {
    // One flag covers three expectations: when the pair is kept, the user sees su's reason and the
    // console records it; when it is removed, neither happens. The last two rows are refusals
    // about the password itself.
    const struct {
        const char* user;
        const char* says;
        bool kept;
    } cases[] = {
        {"odd", "su: using restricted shell /opt/odd/sh", true},
        {"old", "su: Authentication token is no longer valid; new one required", true},
        {"admin", "su: Authentication failure", false},
        {"bsd", "su: incorrect password", false},
    };
    for (const auto& c : cases) {
        const std::string says = c.says;
        // The admin account is already scripted, so that row gets its refusal from a wrong
        // password. The other names need a su session that takes "pw" and then prints the row's
        // message.
        if (std::string(c.user) != "admin")
            suPrompt(exact(suLine(c.user, "exit")), "pw").output("\r\n" + says + "\r\n").exit(0);
        kc.items.clear();
        world.ui->messages.clear();
        world.system->consoleLines.clear();
        storeItem(c.user, std::string(c.user) == "admin" ? "wrong" : "pw");
        authorize()->Ready = false;
        // The failed pair makes the window open. Cancelling it stores nothing, so the item count
        // below reflects only what the retrieval did.
        world.ui->answerButton("Cancel");
        EXPECT_EQ(authorize()->SetKeychainSudo(kCommand, kService), 0) << c.user;
        EXPECT_EQ(kc.items.size(), c.kept ? 1u : 0u) << c.user;
        const std::string notice = "Login refused:  " + says;
        const auto& shown = world.ui->messages;
        // The notice must match a whole message, for example "Login refused:  su: using restricted
        // shell /opt/odd/sh". The console line is searched for a part only, since other text may
        // surround it.
        const bool told = std::find(shown.begin(), shown.end(), notice) != shown.end();
        EXPECT_EQ(told, c.kept) << c.user;
        const auto& console = world.system->consoleLines;
        const bool written = std::any_of(console.begin(), console.end(), [&](const std::string& l) {
            return l.find("Authentication Failed (6):  " + says) != std::string::npos;
        });
        EXPECT_EQ(written, c.kept) << c.user;
    }
}

TEST_F(AuthorizeKeychainTest, WithoutADefaultKeychainTheWindowAsksAtEveryStartAndNothingIsStored) {
    kc.hasDefault = false;
    // Two rounds are needed: had the first one stored anything, the second would leave its login
    // answer unused.
    for (int start = 0; start < 2; ++start) {
        authorize()->Ready = false;
        answerLogin("admin", "right");
        EXPECT_EQ(authorize()->SetKeychainSudo(kCommand, kService), 1);
        EXPECT_TRUE(kc.items.empty());
    }
    authorize()->Ready = false;
    world.ui->answerButton("Cancel");
    EXPECT_EQ(authorize()->SetKeychainSudo(kCommand, kService), 0);
    EXPECT_EQ(authorize()->SetKeychainSudoQuietly(kCommand, kService), 0);
}

TEST_F(AuthorizeKeychainTest, TheFirstItemOfTheServiceIsReadAndASaveReplacesOnlyTheSameName) {
    storeItem("admin", "right");
    storeItem("ann", "annpw");
    EXPECT_EQ(authorize()->SetKeychainSudo(kCommand, kService), 1);
    EXPECT_EQ(authorize()->GetUser(), "admin");
    authorize()->KeyChainSaveCredentials(kService, fw::KeychainManagerMBS::Default());
    // A save takes out the item of the same name and adds the new one at the end, so admin, ann
    // becomes ann, admin.
    EXPECT_EQ(stored(), (Pairs{{"ann", "annpw"}, {"admin", "right"}}));
}

TEST_F(AuthorizeKeychainTest, AnItemInAnotherKeychainOrOfAnotherCaseIsFoundButNotRead) {
    storeItem("admin", "right", "elsewhere");
    storeItem("admin", "right", "login", "velloran");
    auto a = authorize();
    EXPECT_TRUE(a->KeyChainItemGet(kService, nullptr));
    // Both items hold a pair su would accept, so false here means they were passed over, not
    // refused.
    EXPECT_FALSE(a->KeyChainRetrieveCredentials(kService, fw::KeychainManagerMBS::Default()));
    EXPECT_EQ(kc.items.size(), 2u) << "the read removes neither";
    // Asked, the accepted pair replaces the item of the same name wherever it lies.
    answerLogin("admin", "right");
    EXPECT_EQ(a->SetKeychainSudo(kCommand, kService), 1);
    ASSERT_EQ(kc.itemsOf(kService).size(), 1u);
    // The item from "elsewhere" has been replaced by one in the default keychain, while the
    // lower-case service counts as a different one and keeps its item.
    EXPECT_EQ(kc.itemsOf(kService)[0].keychain, "login");
    EXPECT_EQ(kc.itemsOf("velloran").size(), 1u);
}

TEST_F(AuthorizeKeychainTest, AFailingOrLockedKeychainNeverStopsTheStart) {
    struct Case {
        const char* what;
        std::function<void()> set;
        // A count of 1 rules out a second item beside the stale one, but does not tell which pair
        // it holds.
        size_t itemsAfter;
        bool consoleLine; // the failed save is written to the console
    };
    const std::vector<Case> cases = {
        // Items listed, no password readable, nothing written.
        {"locked", [&] { kc.locked = true; }, 1, true},
        // No item found; the save replaces the old one.
        {"failing search", [&] { kc.failSearch = true; }, 1, false},
        {"failing save", [&] { kc.failSave = true; }, 1, true},
    };
    for (const auto& c : cases) {
        kc.items.clear();
        // The failures are switched off first so that the stale item is stored by a working
        // keychain; the case then sets its own.
        kc.locked = kc.failSearch = kc.failSave = false;
        storeItem("admin", "stale");
        c.set();
        authorize()->Ready = false;
        world.system->consoleLines.clear();
        answerLogin("admin", "right");
        EXPECT_EQ(authorize()->SetKeychainSudo(kCommand, kService), 1) << c.what;
        // A used-up answer proves the login came from the window and not from the keychain.
        EXPECT_EQ(world.ui->pendingAnswers(), 0u) << c.what << ": the window asked";
        EXPECT_EQ(kc.items.size(), c.itemsAfter) << c.what;
        bool line = false;
        for (const auto& l : world.system->consoleLines) line = line || l.find("keychain") != std::string::npos;
        EXPECT_EQ(line, c.consoleLine) << c.what;
    }
}

TEST_F(AuthorizeKeychainTest, BothEnvelopesCarryTheNamesSuffixUnderTheNamesKeyAndBadOnesOpenEmpty) {
    auto a = authorize();
    // The empty text matters too: its envelope still contains the eight-character suffix, so it is
    // not an empty string.
    for (const std::string text : {"admin", "pass word/usr/bin/top", ""}) {
        const std::string envelope = a->zDoEncryptCredentials(text);
        EXPECT_EQ(envelope.find_first_of("\r\n"), std::string::npos) << "one line";
        EXPECT_EQ(fw::BlowfishMBS::Decrypt(CredentialEnvelope::UserKey(), fw::DecodeBase64MBS(envelope)),
                  text + "pwkmzqla");
        EXPECT_EQ(a->zDoDecryptCredentials(envelope), text);
    }
    EXPECT_EQ(a->zDoDecryptCredentials("not Base64 at all!"), "");
    // Valid Base64, but only seven bytes, which is less than one eight-byte Blowfish block.
    EXPECT_EQ(a->zDoDecryptCredentials(fw::EncodeBase64MBS("seven..")), "");
    EXPECT_EQ(a->zDoDecryptCredentials(""), "");
}
