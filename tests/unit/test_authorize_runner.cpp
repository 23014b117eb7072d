// The privileged command runner: the su and sudo dialogue, its time-outs,
// its interruptions and its results.
#include "tests/unit/AuthorizeFixture.h"

#include "platform/Timer.h"

namespace {
const std::string kRenice = "/usr/bin/renice 0 4242";
}

// The full course of a successful run: the login is checked through su first, then each DoSudo
// starts a new su session whose answers must have been scripted beforehand.
TEST_F(AuthorizeTest, AnAcceptedRunHasSuRunSudoWithTheMarkedCommandAndSucceeds) {
    scriptAccounts();
    logIn();
    scriptSudo({});
    // The login check has already typed the password once. Without clearing both lists, the run's
    // single entry would be the second one.
    sh.written.clear();
    sh.secrets.clear();
    auto a = authorize();
    EXPECT_TRUE(a->DoSudo(kRenice, 6)) << A::SudoResult(*a);
    EXPECT_EQ(sh.written, std::vector<std::string>{"right"});
    EXPECT_EQ(sh.secrets, std::vector<std::string>{"right"});
    ASSERT_FALSE(sh.commands.empty());
    const std::string marker = markerOf(sh.commands.back());
    ASSERT_FALSE(marker.empty());
    // The marker is echoed after "&&", so it appears only if the command succeeded. That makes it
    // the sign of success, independent of the session's exit status.
    EXPECT_EQ(sh.commands.back(), suLine("admin", "/usr/bin/sudo -S -k /bin/sh -c '" + kRenice + " && echo " + marker + "'"));
    EXPECT_EQ(a->GetSudoPID(), "") << "no shell named once the run is over";
    // The marker serves the runner alone and is taken out of the result, as are the carriage
    // returns of the terminal output.
    EXPECT_EQ(A::SudoResult(*a).find(marker + "\n"), std::string::npos);
    EXPECT_NE(A::SudoResult(*a).find("new priority 0\n"), std::string::npos);
    EXPECT_EQ(A::SudoResult(*a).find('\r'), std::string::npos);
    ASSERT_FALSE(world.system->consoleLines.empty());
    // Compared from the first ":  " onwards, so whatever precedes it in the console line is not
    // checked.
    EXPECT_EQ(world.system->consoleLines.back().substr(world.system->consoleLines.back().find(":  ")),
              ":  sudo " + kRenice);
    EXPECT_EQ(A::DetailsCommand(*a), kRenice);
    EXPECT_EQ(sh.openProcesses(), 0);
    // A fresh marker for every run.
    scriptSudo({});
    EXPECT_TRUE(a->DoSudo(kRenice, 6));
    EXPECT_NE(markerOf(sh.commands.back()), marker);

    // Every su session (the check's, the runs', the de-authorisation's) gets
    // the same fixed environment, nothing of the program's own.
    suPrompt(exact(suLine("admin", "/usr/bin/sudo -k")), "right");
    // De-authorising starts a su session of its own, which is why one is scripted just before.
    a->DeAuthorize();
    const std::vector<std::string> fixed = {"TERM=dumb", "PATH=/usr/bin:/bin", "LC_ALL=C", "SUDO_PROMPT=Password:"};
    int sessions = 0;
    for (size_t i = 0; i < sh.commands.size(); ++i) {
        // A match at position 0 means the command begins with su; others are skipped. The index is
        // shared, so environments[i] belongs to commands[i].
        if (sh.commands[i].rfind("/usr/bin/su", 0) != 0) continue;
        ++sessions;
        EXPECT_EQ(sh.environments[i], fixed) << sh.commands[i];
    }
    // One login check, two runs and one de-authorisation. The command list was never cleared, so
    // the check counts as well.
    EXPECT_EQ(sessions, 4);
    EXPECT_TRUE(world.system->memoryProtected) << "the window holding the password keeps it from other processes";
}

TEST_F(AuthorizeTest, TheCommandReachesRootsShellExactlyAsGiven) {
    scriptAccounts();
    logIn();
    auto a = authorize();
    scriptSudo({});
    // Holds the characters a shell would act on: a semicolon, double quotes, a single quote and a
    // dollar sign. The single quote is the hardest, since it would end a plainly quoted text.
    const std::string command = "/usr/bin/renice 0 4242 ; echo \"it's $HOME\"";
    EXPECT_TRUE(a->DoSudo(command, 6));
    ASSERT_FALSE(sh.commands.empty());
    const std::string marker = markerOf(sh.commands.back());
    // su's -c text, as /bin/sh reads it, then sudo's sh -c text.
    const std::string suScript = "/usr/bin/sudo -S -k /bin/sh -c " + fw::ShellQuote(command + " && echo " + marker);
    EXPECT_EQ(sh.commands.back(), suLine("admin", suScript));
}

TEST_F(AuthorizeTest, EveryFailureOfTheDialogueGivesFalseWithItsResult) {
    scriptAccounts();
    // Each script prepares one session that must fail. A non-empty result must occur somewhere in
    // the runner's result text, while an empty one leaves that text unchecked.
    struct Case {
        const char* what;
        std::function<void()> script;
        std::string result; // "" : anything
    };
    // The failures range from su itself to the command. The session that ends early exits with 0
    // and still fails, because no marker was printed. The late refusal comes two seconds after the
    // password, within the six-second time-out, from a session that would otherwise stay open.
    const std::vector<Case> cases = {
        {"wrong password at su", [&] { scriptSudo({}, "stale"); }, ""},
        {"su missing", [&] { nextRun().output("sh: 1: /usr/bin/su: not found\r\n").exit(127); }, ""},
        {"a late su refusal",
         [&] { suPrompt(nextRun(), "right").after(2000).output("su: Authentication failure\r\n").forever(); }, ""},
        {"sudo refuses the user",
         [&] {
             SudoScript s;
             s.commandSucceeds = false;
             s.output = "admin is not in the sudoers file.  This incident will be reported.\r\nsudo: a password is required\r\n";
             scriptSudo(s);
         },
         ""},
        {"the command fails",
         [&] {
             SudoScript s;
             s.commandSucceeds = false;
             s.output = "renice: failed to set priority for 4242 (process ID): No such process\r\n";
             scriptSudo(s);
         },
         "renice: failed"},
        {"the session ends early", [&] { suPrompt(nextRun(), "right").exit(0); }, ""},
        {"sudo gives up after three tries",
         [&] {
             // The first prompt is su's and accepts the password; the three that follow are
             // sudo's. The last line sudo prints must reach the result.
             suPrompt(nextRun(), "right")
                 .prompt("Password:").output("\r\nSorry, try again.\r\n")
                 .prompt("Password:").output("\r\nSorry, try again.\r\n")
                 .prompt("Password:").output("\r\nsudo: 3 incorrect password attempts\r\n").exit(1);
         },
         "sudo: 3 incorrect password attempts"},
        {"su prints no prompt and stays silent", [&] { nextRun().forever(); }, "Error:  Shell timed out."},
    };
    auto a = authorize();
    for (const auto& c : cases) {
        // A new login for every case, so nothing a failed run leaves behind decides the next one.
        logIn();
        world.system->consoleLines.clear();
        c.script();
        EXPECT_FALSE(a->DoSudo(kRenice, 6)) << c.what;
        if (!c.result.empty()) {
            EXPECT_NE(A::SudoResult(*a).find(c.result), std::string::npos) << c.what << ": " << A::SudoResult(*a);
        }
        EXPECT_EQ(a->GetSudoPID(), "") << c.what;
        EXPECT_TRUE(world.system->consoleLines.empty()) << c.what << ": only a success is written";
        EXPECT_EQ(sh.openProcesses(), 0) << c.what;
    }
}

TEST_F(AuthorizeTest, SudosPromptGetsThePasswordOnlyAndNothingElseIsTyped) {
    scriptAccounts();
    logIn();
    SudoScript s;
    s.sudoAsks = true;
    auto a = authorize();
    // Both ways of running a command must answer the second prompt alike. A session is scripted
    // inside the loop because each run uses one up.
    for (bool fast : {false, true}) {
        scriptSudo(s);
        // Only the typed lines start afresh for each run. The secrets keep adding up, since the
        // last check counts them over the whole test.
        sh.written.clear();
        EXPECT_TRUE(fast ? a->DoFastSudo(kRenice, 6, 5) : a->DoSudo(kRenice, 6));
        EXPECT_EQ(sh.written, std::vector<std::string>(2, "right")) << "su's, then sudo's";
        EXPECT_EQ(A::SudoResult(*a).find("Password:"), std::string::npos);
    }
    // The check's one, then two in each run: every password went as a secret.
    EXPECT_EQ(sh.secrets, std::vector<std::string>(5, "right"));
}

TEST_F(AuthorizeTest, OnlySusOwnMessageAtTheStartOfALineIsARefusal) {
    scriptAccounts();
    logIn();
    auto a = authorize();
    struct Case {
        const char* before; // printed after su took the password
        bool succeeds;
    };
    // In "ann@tsu: ~$" the letters "su: " stand in the middle of a line and are ignored. At the
    // start of a line they are a refusal, in capitals too.
    const std::vector<Case> cases = {
        {"\r\n", true},
        // What a host name ending in "su" puts in front of a line, and sudo's
        // warning about a host name it cannot resolve.
        {"\r\nann@tsu: ~$ ann@mysudo:~$ \r\n", true},
        {"\r\nsudo: unable to resolve host tsu: Name or service not known\r\n", true},
        {"\r\nsu: Authentication failure\r\n", false},
        {"\r\nSU: Authentication failure\r\n", false},
    };
    for (const auto& c : cases) {
        // Each run makes its own marker, so the script cannot know it in advance. The shared
        // string is filled when the run starts and read only when the output is due.
        auto marker = std::make_shared<std::string>();
        auto& r = suPrompt(nextRun(marker), "right").output(c.before).after(100);
        // The command runs on all the same: only the refusal itself ends the wait.
        r.outputFrom([marker] { return *marker + "\r\n"; }).exit(0);
        EXPECT_EQ(a->DoSudo(kRenice, 6), c.succeeds) << c.before;
    }
}

TEST_F(AuthorizeTest, TheTimeOutCountsFromTheLastOutput) {
    scriptAccounts();
    logIn();
    auto a = authorize();
    // A command that talks every five seconds for twenty seconds.
    auto marker = std::make_shared<std::string>();
    // Output comes at 5, 10, 15 and 20 seconds. Each gap is below the six-second limit although
    // the total is far above it. The session never exits, so the marker alone must end the run.
    suPrompt(nextRun(marker), "right")
        .after(5000).output("1\r\n").after(5000).output("2\r\n").after(5000).output("3\r\n").after(5000)
        .outputFrom([marker] { return *marker + "\r\n"; })
        .forever();
    const int64_t t0 = world.loop->nowMillis();
    EXPECT_TRUE(a->DoSudo(kRenice, 6));
    EXPECT_GE(world.loop->nowMillis() - t0, 20000);
    EXPECT_EQ(a->TalkToMe, *marker + "\n\n") << "the last piece of output, CR turned into LF";

    // Silent for longer than the time-out: a failure, counted in whole seconds.
    SudoScript slow;
    // Eight seconds of silence against a limit of six. As whole seconds are counted, the run may
    // end slightly after the limit, so the check allows 6000 to 8000 milliseconds.
    slow.commandMillis = 8000;
    scriptSudo(slow);
    const int64_t t1 = world.loop->nowMillis();
    EXPECT_FALSE(a->DoSudo(kRenice, 6));
    EXPECT_EQ(A::SudoResult(*a), "Error:  Shell timed out.");
    EXPECT_EQ(a->TalkToMe, "");
    EXPECT_GE(world.loop->nowMillis() - t1, 6000);
    EXPECT_LE(world.loop->nowMillis() - t1, 8000);

    // Time-out 0 waits as long as it takes.
    scriptSudo(slow);
    // The same eight-second script that just failed now succeeds, so the limit was the only cause.
    EXPECT_TRUE(a->DoSudo(kRenice, 0));
    // ...and for a silent su until the shell ends.
    nextRun().after(90000).exit(0);
    const int64_t t2 = world.loop->nowMillis();
    // The shell exits after ninety seconds of the loop's time without a marker, so the wait ends
    // but the result is still false.
    EXPECT_FALSE(a->DoSudo(kRenice, 0));
    EXPECT_GE(world.loop->nowMillis() - t2, 90000);
}

TEST_F(AuthorizeTest, CommandPeriodEndsTheCommandAsATimeOutOnlyWhileTheApplicationIsInFront) {
    scriptAccounts();
    logIn();
    auto a = authorize();
    int pumps = 0;
    RecordingApp app;
    // Called while a run waits. It counts the calls and holds down command-period from the fifth
    // one on, so the keys are pressed in the middle of a command.
    app.onRefresh = [&] {
        ++pumps;
        if (pumps == 5) {
            world.desktop->keys.command = true;
            world.desktop->periodDown = true;
        }
    };
    // Another application in front: the keys change nothing; the command ends.
    world.desktop->setFront(world.desktop->addProcess("Other"));
    SudoScript s;
    s.commandMillis = 3000;
    scriptSudo(s);
    EXPECT_TRUE(a->DoSudo(kRenice, 0));
    // More than five pumps show that the keys were already down while the command was still
    // running.
    EXPECT_GT(pumps, 5);

    world.desktop->setOwnFrontmost(true);
    // The keys are still held from the first half. Left down, they would end the next run before
    // the fifth pump.
    world.desktop->keys.command = false;
    world.desktop->periodDown = false;
    pumps = 0;
    // An hour-long command with no time-out, so only the keys can end it after a few pumps.
    s.commandMillis = 3600 * 1000;
    scriptSudo(s);
    EXPECT_FALSE(a->DoSudo(kRenice, 0));
    EXPECT_EQ(A::SudoResult(*a), "Error:  Shell timed out.");
    EXPECT_EQ(pumps, 6) << "keys pressed during the fifth pump are seen at the next one";
    EXPECT_EQ(sh.openProcesses(), 0);
}

TEST_F(AuthorizeTest, WithoutCredentialsTheWindowAsksAndCancelRunsNothing) {
    scriptAccounts();
    auto a = authorize();
    world.ui->answerButton("Cancel");
    EXPECT_FALSE(a->DoSudo(kRenice, 6));
    EXPECT_FALSE(ran("/usr/bin/su"));
    // Cancelling logs nobody in, so the reset timer is not running.
    EXPECT_EQ(a->ResetTimer()->Mode(), fw::Timer::ModeOff);
    // Control-period is the cancel button too.
    world.ui->answerKey(fw::Key::CommandPeriod);
    EXPECT_FALSE(a->DoSudo(kRenice, 6));
    EXPECT_FALSE(ran("/usr/bin/su"));

    // The window named the command that waited; an accepted login runs it.
    std::string details;
    // Queued before the login, this answer only unfolds the details and reads them while the
    // window is open. The login that follows is what lets the command run.
    world.ui->answerWith([&](fw::Window&) {
        a->DisclosureTriangle1()->setValue(true);
        details = a->DetailsField()->Text();
    });
    answerLogin("Ada Admin", "right");
    scriptSudo({});
    EXPECT_TRUE(a->DoSudo(kRenice, 6));
    // The details text separates its lines with carriage returns and gives sudo's full path,
    // unlike the console line, which says just "sudo".
    EXPECT_NE(details.find("\r\r/usr/bin/sudo " + kRenice), std::string::npos) << details;
    EXPECT_EQ(a->GetUser(), "admin");
}

TEST_F(AuthorizeTest, ARunStartedByAnEventWhileAnotherWaitsHasItsOwnShell) {
    scriptAccounts();
    logIn();
    auto a = authorize();
    SudoScript outer;
    outer.commandMillis = 2000;
    scriptSudo(outer);
    // Sessions are handed out in the order the runs start, so the first script goes to the outer
    // run and this one to the run started by the timer.
    scriptSudo({});
    bool innerResult = false;
    std::string pidDuringInner, pidAfterInner;
    fw::Timer timer;
    // Half a second falls well inside the outer command's two seconds, so the inner run starts
    // while the outer one waits.
    timer.setPeriod(500);
    timer.onAction = [&] {
        pidDuringInner = a->GetSudoPID();
        innerResult = a->DoSudo("/usr/bin/renice 0 777", 6);
        pidAfterInner = a->GetSudoPID();
    };
    timer.setMode(fw::Timer::ModeSingle);
    auto pidSeen = std::make_shared<std::string>();
    EXPECT_TRUE(a->DoSudo(kRenice, 6));
    EXPECT_TRUE(innerResult);
    EXPECT_FALSE(pidDuringInner.empty()) << "the outer run's shell was named";
    // One shell name is held at a time: the inner run clears it when it ends, although the outer
    // run is still waiting. The outer run does not depend on it and still succeeds.
    EXPECT_EQ(pidAfterInner, "");
    EXPECT_EQ(a->GetSudoPID(), "");
    EXPECT_EQ(sh.openProcesses(), 0);
}

TEST_F(AuthorizeTest, ClosingTheWindowEndsTheRunningSessionsShellOnly) {
    scriptAccounts();
    auto a = authorize();
    a->Close();
    EXPECT_FALSE(ran("kill")) << "no session, no kill";

    // Fetched again after Close, and logged in again, before a session is started that can be
    // ended.
    a = authorize();
    logIn();
    SudoScript s;
    s.commandMillis = 2000;
    scriptSudo(s);
    std::string killed;
    fw::Timer timer;
    timer.setPeriod(500);
    timer.onAction = [&] {
        // The shell's name is read before closing, so the expected kill command is fixed while the
        // session still runs.
        killed = "kill " + a->GetSudoPID();
        a->Close();
    };
    timer.setMode(fw::Timer::ModeSingle);
    // The result is not checked, because the session is ended from outside half a second into the
    // run.
    a->DoSudo(kRenice, 6);
    EXPECT_TRUE(ran(killed));
    // Guards the check above: with no shell named, the text would be just "kill " and would prove
    // nothing about which process was ended.
    EXPECT_NE(killed, "kill ");
}
