// The authorisation window: its form, its buttons and details, the name it
// proposes and the short name it looks up.
#include "tests/unit/AuthorizeFixture.h"

#include "platform/Application.h"

TEST_F(AuthorizeTest, TheWindowIsBuiltHiddenAsItsFormSays) {
    auto a = authorize();
    EXPECT_EQ(a, authorize()) << "one instance";
    EXPECT_FALSE(a->Visible());
    EXPECT_EQ(a->Title(), "Authenticate");
    EXPECT_EQ(a->Width(), 420);
    EXPECT_EQ(a->Height(), 176);
    EXPECT_EQ(a->Frame(), fw::Window::MovableModal);
    EXPECT_FALSE(a->CloseButton());
    EXPECT_FALSE(a->Resizable());
    std::vector<std::string> order;
    for (auto& c : a->controls()) order.push_back(c->Name());
    EXPECT_EQ(order, (std::vector<std::string>{"Namefield", "PasswordField", "StaticText1", "OkayButton", "StaticText2",
                                               "StaticText3", "CancelButton", "ResetTimer", "Canvas1", "StaticText4",
                                               "DisclosureTriangle1", "DetailsField"}));
    EXPECT_TRUE(a->PasswordField()->Password());
    EXPECT_TRUE(a->OkayButton()->Default());
    EXPECT_TRUE(a->CancelButton()->Cancel());
    EXPECT_EQ(a->StaticText1()->Text(), "An Administrator's name and password are required.");
    EXPECT_EQ(a->StaticText3()->Text(), "Password:");
    EXPECT_EQ(a->DetailsField()->Text(), "*");
    EXPECT_EQ(a->DetailsField()->Top(), 178) << "below the closed window";
    EXPECT_EQ(a->ResetTimer()->Mode(), fw::Timer::ModeOff);
    ASSERT_NE(a->Canvas1()->Backdrop(), nullptr) << "the product picture";
    EXPECT_EQ(a->Canvas1()->Backdrop()->Width(), 32);
    EXPECT_EQ(a->focus(), a->Namefield());
    EXPECT_FALSE(a->Ready);
    EXPECT_EQ(a->GetUser(), "");
}

TEST_F(AuthorizeTest, TheEnginesWindowHasTheSameFormWithoutItsPicture) {
    App engine(ProgramConfig::Engine());
    auto a = authorize();
    EXPECT_EQ(a->Canvas1()->Backdrop(), nullptr);
    EXPECT_EQ(std::vector<int>({a->Canvas1()->Left(), a->Canvas1()->Top(), a->Canvas1()->Width(), a->Canvas1()->Height()}),
              std::vector<int>({20, 14, 32, 32}));
    EXPECT_EQ(a->controls().size(), 12u);
    EXPECT_TRUE(a->OkayButton()->Default());
}

TEST_F(AuthorizeTest, TheDetailsNameTheOwnProcessAndTheCommandAndTheLabelSwitchesThem) {
    world.desktop->setOwnName("Velloran");
    auto a = authorize();
    A::DetailsCommand(*a) = "/usr/bin/renice 0 4242";
    a->Show();
    a->DisclosureTriangle1()->userClick();
    EXPECT_EQ(a->Height(), 225);
    EXPECT_EQ(a->DetailsField()->Text(),
              std::to_string(world.desktop->ownProcess()) + "  Velloran\r\r/usr/bin/sudo /usr/bin/renice 0 4242");
    a->StaticText4()->userMouseDown(3, 3);
    EXPECT_FALSE(a->DisclosureTriangle1()->Value());
    EXPECT_EQ(a->Height(), 176);
    EXPECT_NE(a->DetailsField()->Text(), "*") << "the text stays, outside the window";
    a->StaticText4()->userMouseDown(3, 3);
    EXPECT_EQ(a->Height(), 225);
}

TEST_F(AuthorizeTest, OkAcceptsAnAdministratorByLongOrShortNameAndArmsTheTimer) {
    scriptAccounts();
    auto a = authorize();
    for (const std::string name : {"admin", "Ada Admin"}) {
        answerLogin(name, "right");
        EXPECT_TRUE(a->SetSudo("/usr/bin/renice"));
        EXPECT_TRUE(a->Ready) << name;
        EXPECT_EQ(a->GetUser(), "admin") << name;
        EXPECT_EQ(a->PasswordField()->Text(), "");
        EXPECT_EQ(a->Namefield()->Text(), name);
        EXPECT_FALSE(a->Visible());
        EXPECT_EQ(a->ResetTimer()->Mode(), fw::Timer::ModeSingle);
        EXPECT_EQ(a->ResetTimer()->Period(), 300000);
        a->Ready = false;
    }
    a->SetTimeOut(0);
    answerLogin("admin", "right");
    EXPECT_TRUE(a->SetSudo("/usr/bin/renice"));
    EXPECT_EQ(a->ResetTimer()->Mode(), fw::Timer::ModeOff);
    // Held: no window.
    EXPECT_TRUE(a->SetSudo("/usr/bin/other"));
    EXPECT_EQ(A::DetailsCommand(*a), "/usr/bin/other");
}

TEST_F(AuthorizeTest, ARejectedPairLeavesTheWindowUpActivatedAgainAndCancelRunsNoSu) {
    scriptAccounts();
    auto a = authorize();
    std::vector<bool> visibleAfter;
    // What the fields hold once each failure message is dismissed: the
    // activation ran again, proposing the name and emptying the password.
    std::vector<std::string> fieldsAfter;
    auto look = [&](fw::Window& w) {
        auto& a = static_cast<Authorize&>(w);
        visibleAfter.push_back(w.Visible());
        fieldsAfter.push_back(a.Namefield()->Text() + "|" + a.PasswordField()->Text());
    };
    world.ui->answerWith([](fw::Window& w) {
        auto& a = static_cast<Authorize&>(w);
        a.Namefield()->setText("admin");
        a.PasswordField()->setText("wrong");
    });
    world.ui->answerButton("OK");
    world.ui->answerWith(look);
    world.ui->answerWith([](fw::Window& w) {
        auto& a = static_cast<Authorize&>(w);
        a.Namefield()->setText("ann");
        a.PasswordField()->setText("");
    });
    world.ui->answerType("annpw", "PasswordField");
    world.ui->answerKey(fw::Key::Return);
    world.ui->answerWith(look);
    world.ui->answerButton("Cancel");
    EXPECT_FALSE(a->SetSudo("/usr/bin/renice"));
    EXPECT_EQ(visibleAfter, (std::vector<bool>{true, true}));
    EXPECT_EQ(fieldsAfter, (std::vector<std::string>{"Ada Admin|", "Ada Admin|"}));
    EXPECT_EQ(world.ui->messages, (std::vector<std::string>{"Login incorrect.", "Authentication incorrect."}));
    EXPECT_EQ(a->GetUser(), "*");
    EXPECT_EQ(a->GetPassword(), "*");
    EXPECT_EQ(a->Namefield()->Text(), "");
    EXPECT_EQ(a->PasswordField()->Text(), "");
    EXPECT_FALSE(a->Visible());
    // The rejected pairs were never held: Cancel asks no su to forget them.
    for (const auto& c : sh.commands) EXPECT_EQ(c.find("sudo -k"), std::string::npos) << c;
}

TEST_F(AuthorizeTest, QuittingWithCredentialsHeldRunsTheCleanUpAndNeverRefuses) {
    scriptAccounts();
    RecordingApp app;
    auto a = authorize();
    EXPECT_FALSE(a->Event_CancelClose(true));
    EXPECT_EQ(app.cleanups, 0);
    logIn();
    EXPECT_FALSE(a->Event_CancelClose(false));
    EXPECT_EQ(app.cleanups, 0);
    app.Quit();
    world.loop->run();
    EXPECT_TRUE(app.hasQuit());
    EXPECT_EQ(app.cleanups, 1);
    EXPECT_TRUE(a->isClosed());
    EXPECT_FALSE(ran("kill")) << "no session ran";
}

TEST_F(AuthorizeTest, ActivationProposesTheAdministratorsNameAndAlwaysEmptiesThePassword) {
    struct Case {
        const char* what;
        std::string id, realName, whoami;
        std::string expected; // the name field afterwards
        bool focusPassword;
    };
    const std::vector<Case> cases = {
        {"long name on the label's line", kAdminId, "RealName: Ada\n", "admin\n", "Ada", true},
        {"long name on the next line", kAdminId, "RealName:\n   Ada Admin\n", "admin\n", "Ada Admin", true},
        {"a folded letter: the short name", kAdminId, "RealName:\n Zoë Łódź\n", "zoe\n", "zoe", true},
        {"ß and Greek pass unchanged", kAdminId, "RealName:\n Straße Αλέξης\n", "ax\n", "Straße Αλέξης", true},
        {"no real name", kAdminId, "No such key: RealName\n", "admin\n", "", true},
        {"a dscl error", kAdminId, "<dscl_cmd> DS Error: -14136 (eDSRecordNotFound)\nRealName: X\n", "admin\n", "",
         true},
        {"not an administrator", kAnnId, "RealName: Ann\n", "ann\n", "kept", false},
        {"a short name that is no plain name", kAdminId, "RealName: X\n", "ad min\n", "", true},
    };
    for (const auto& c : cases) {
        fw::sim::SimWorld w;
        w.shell->onMatch([&](const std::string& l) { return l == "/usr/bin/id"; }).output(c.id);
        w.shell->onMatch([&](const std::string& l) { return l == "/usr/bin/whoami"; }).output(c.whoami);
        w.shell->onMatch([](const std::string& l) { return l.rfind("/usr/bin/dscl . -read /Users/", 0) == 0; })
            .output(c.realName);
        auto a = Authorize::Instance();
        a->Namefield()->setText("kept");
        a->PasswordField()->setText("typed before");
        a->Show();
        EXPECT_EQ(a->Namefield()->Text(), c.expected) << c.what;
        EXPECT_EQ(a->PasswordField()->Text(), "") << c.what;
        EXPECT_EQ(a->focus() == a->PasswordField(), c.focusPassword) << c.what;
        for (const auto& cmd : w.shell->commands)
            EXPECT_EQ(cmd.find("ad min"), std::string::npos) << c.what << ": " << cmd;
    }
}

TEST_F(AuthorizeTest, BeforeTenFiveTheLongNameComesFromTheSystem) {
    world.system->setSystemVersion(10, 4, 11);
    exact("/usr/bin/id").output(kAdminId);
    exact("/usr/bin/whoami").output("jose\n");
    world.desktop->longName = "José";
    auto a = authorize();
    a->Show();
    EXPECT_EQ(a->Namefield()->Text(), "jose");
    EXPECT_FALSE(ran("/usr/bin/dscl"));
}

TEST_F(AuthorizeTest, FoldingReplacesExactlyTheTablesLetters) {
    struct Case {
        std::string in, out;
    };
    for (const auto& c : std::vector<Case>{{"Łódź", "Lodz"},
                                           {"Œuvre", "OEuvre"},
                                           {"Ŋŋ", "NJn"},
                                           {"ĲsselŉĸıƒÆæ", "IJsselnkifAEae"},
                                           {"ÀÁÂÃÄÅĀĄĂ àáâãäåāąă", "AAAAAAAAA aaaaaaaaa"},
                                           {"Ÿÿŷ Ţţ Șș", "Yyy Tt Ss"},
                                           {"ß Ð ð Þ þ Ǆ Ω Ж", "ß Ð ð Þ þ Ǆ Ω Ж"},
                                           {"plain text", "plain text"}})
        EXPECT_EQ(A::Fold(c.in), c.out) << c.in;
}

TEST_F(AuthorizeTest, TheShortNameLookupMatchesShortAndLongNamesOrEscapesTheText) {
    scriptAccounts();
    auto a = authorize();
    struct Case {
        std::string typed, expected;
    };
    for (const auto& c : std::vector<Case>{{"admin", "admin"},
                                           {"Ada Admin", "admin"},
                                           {"Ann", "ann"},
                                           {"ada admin", "ada\\ admin"}, // letter case counts
                                           {"root", "root"},
                                           {"ROOT", "ROOT"},
                                           {"John (home) Doe", "John\\ \\(home\\)\\ Doe"},
                                           {"", ""}}) {
        a->Namefield()->setText(c.typed);
        EXPECT_EQ(A::Shortname(*a), c.expected) << c.typed;
    }
    EXPECT_EQ(A::Escape(*a, "a\\b'c\nd\re\tf\"$<>(){}[];|?`#& *~!^"),
              "a\\\\b\\'c\\nd\\re\\tf\\\"\\$\\<\\>\\(\\)\\{\\}\\[\\]\\;\\|\\?\\`\\#\\&\\ *~!^");
}

TEST_F(AuthorizeTest, TheLookupPutsOnlyPlainNamesOnCommandLinesAndReadsLinesAtCrAndLf) {
    // A hostile name in the lists; CR LF line ends; a last line without its end.
    scriptDirectory("x;reboot\r\nbob\r\nnoname\r\ncarol", "Shared\n$(reboot)\ndora\nunshared\n");
    exact("/usr/bin/dscl . -read /Users/bob RealName").output("RealName:\r\n Bob Builder\r\n");
    exact("/usr/bin/dscl . -read /Users/noname RealName").output("No such key: RealName\n");
    auto a = authorize();
    a->Namefield()->setText("Bob Builder");
    EXPECT_EQ(A::Shortname(*a), "bob");
    a->Namefield()->setText("dora");
    EXPECT_EQ(A::Shortname(*a), "dora");
    EXPECT_FALSE(ran("/usr/bin/dscl . -read /Users/carol")) << "the unterminated last line is not examined";
    for (const auto& cmd : sh.commands) {
        EXPECT_EQ(cmd.find("reboot"), std::string::npos) << cmd;
        EXPECT_EQ(cmd.find("Shared"), std::string::npos) << cmd;
    }
    // An empty name matches no account, not even one without a real name.
    a->Namefield()->setText("");
    sh.commands.clear();
    EXPECT_EQ(A::Shortname(*a), "");
}
