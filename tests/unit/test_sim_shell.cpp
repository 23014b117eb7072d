/*
 * Checks the simulated shell that other tests script their commands with. A reply is registered on
 * world.shell for the opening text of a command line, and a Shell then runs the full line against
 * it. By default the result is there when Execute returns; an interactive run moves on as the
 * simulated clock advances and lines are written. The world records the commands, the lines
 * written and the processes still open.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "platform/Shell.h"
#include "platform/sim/SimWorld.h"

using fw::Shell;

TEST(SimShell, SynchronousRunsAnswerFromTheScriptAndAreRecorded) {
    fw::sim::SimWorld world;
    world.shell->on("/usr/bin/id ").output("uid=501(ann) groups=80(admin)\n").exit(0);
    world.shell->on("/bin/kill -STOP ").output("no such process\n").exit(1).once();
    Shell sh;
    sh.Execute("/usr/bin/id ann");
    EXPECT_EQ(sh.Result(), "uid=501(ann) groups=80(admin)\n");
    EXPECT_EQ(sh.ErrorCode(), 0);
    sh.Execute("/bin/kill -STOP 42");
    EXPECT_EQ(sh.ErrorCode(), 1);
    sh.Execute("/bin/kill -STOP 42"); // the once reply is used up: unscripted
    // Outside strict mode an unscripted command looks like a success with no output, so the
    // unscripted record is what reveals it.
    EXPECT_EQ(sh.Result(), "");
    EXPECT_EQ(sh.ErrorCode(), 0);
    EXPECT_EQ(world.shell->commands,
              (std::vector<std::string>{"/usr/bin/id ann", "/bin/kill -STOP 42", "/bin/kill -STOP 42"}));
    EXPECT_EQ(world.shell->unscripted, (std::vector<std::string>{"/bin/kill -STOP 42"}));
    world.shell->strict = true;
    EXPECT_THROW(sh.Execute("/usr/bin/whoami"), std::logic_error);
}

TEST(SimShell, InteractiveDialogueOnTheSimulatedClock) {
    fw::sim::SimWorld world;
    // The script runs in order: the prompt after 100 ms, one line taken for it, one line answered
    // by the function, then "bye" 50 ms later and exit code 3.
    world.shell->on("/usr/bin/su -f ann")
        .after(100)
        .prompt("Password:")
        .waitLine([](const std::string& line) { return line == "ls" ? std::string("file\r\n") : "?\r\n"; })
        .after(50)
        .output("bye")
        .exit(3);
    Shell sh;
    sh.setMode(Shell::ModeInteractive);
    sh.Execute("/usr/bin/su -f ann");
    EXPECT_TRUE(sh.IsRunning());
    EXPECT_EQ(sh.ReadAll(), "");
    EXPECT_FALSE(sh.EchoOff());
    world.loop->advanceMillis(100);
    EXPECT_EQ(sh.ReadAll(), "Password:");
    EXPECT_TRUE(sh.EchoOff());
    // This line answers the prompt and turns the echo on again; it does not reach the waitLine
    // function.
    sh.WriteSecretLine("secret"); // not echoed: the echo is off
    EXPECT_FALSE(sh.EchoOff());
    sh.WriteLine("ls");     // echoed, then answered
    EXPECT_EQ(sh.ReadAll(), "ls\r\nfile\r\n");
    EXPECT_TRUE(sh.IsRunning());
    // 50000 microseconds are the 50 ms the script waits before its last output.
    world.loop->yieldFor(sh.OutputFd(), 50000); // a waiting loop's yield lets simulated time pass
    EXPECT_FALSE(sh.IsRunning());
    EXPECT_EQ(sh.ReadAll(), "bye");
    EXPECT_EQ(sh.ErrorCode(), 3);
    // A secret line appears in both records, an ordinary one in written alone.
    EXPECT_EQ(world.shell->written, (std::vector<std::string>{"secret", "ls"}));
    EXPECT_EQ(world.shell->secrets, (std::vector<std::string>{"secret"}));
    sh.Close();
    EXPECT_EQ(world.shell->openProcesses(), 0);
}

TEST(SimShell, CloseEndsACommandThatNeverEnds) {
    fw::sim::SimWorld world;
    world.shell->on("/usr/bin/tail -f").output("x").forever();
    {
        Shell sh;
        sh.setMode(Shell::ModeInteractive);
        sh.Execute("/usr/bin/tail -f /var/log/system.log");
        world.loop->advanceMillis(60000);
        EXPECT_TRUE(sh.IsRunning());
        EXPECT_EQ(world.shell->openProcesses(), 1);
        sh.Close();
        EXPECT_FALSE(sh.IsRunning());
        // The output read before the close is still available after it.
        EXPECT_EQ(sh.Result(), "x");
        EXPECT_EQ(world.shell->openProcesses(), 0);
        // A closed Shell can run another command, which is left open here for the destructor to
        // end.
        sh.Execute("/usr/bin/tail -f again");
    } // the shell's end closes its command
    EXPECT_EQ(world.shell->openProcesses(), 0);
}
