#pragma once
// The authorisation window on the simulated platform, with scripted su, sudo,
// id and dscl dialogues: an administrator "admin" (long name "Ada Admin",
// password "right"), a standard user "ann" (password "annpw") and the
// logged-in user "admin".
#include <gtest/gtest.h>

#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "app/App.h"
#include "authorize/Authorize.h"
#include "tests/helpers/AuthorizeTestAccess.h"
#include "platform/FolderItem.h"
#include "platform/Text.h"
#include "platform/sim/SimWorld.h"

using A = AuthorizeTestAccess;

// The application object as the window sees it: its pump and its clean-up.
class RecordingApp : public App {
public:
    std::function<void()> onRefresh;
    int cleanups = 0;
    void AuthorizeRefresh() override {
        if (onRefresh) onRefresh();
        App::AuthorizeRefresh();
    }
    void AuthorizeCleanup() override { ++cleanups; }
    void CloseEvent() override {}
};

class AuthorizeTest : public ::testing::Test {
protected:
    fw::sim::SimWorld world;
    fw::sim::SimShell& sh = *world.shell;

    static constexpr const char* kAdminId = "uid=501(admin) gid=20(staff) groups=20(staff),80(admin)\n";
    static constexpr const char* kAnnId = "uid=502(ann) gid=20(staff) groups=20(staff)\n";

    // The reply to exactly this command line.
    fw::sim::SimShell::Reply& exact(const std::string& line) {
        return sh.onMatch([line](const std::string& l) { return l == line; });
    }

    // su as the user, running script with /bin/sh, as every session does.
    static std::string suLine(const std::string& user, const std::string& script) {
        return "/usr/bin/su -f -s /bin/sh -c " + fw::ShellQuote(script) + " " + user;
    }
    // A privileged run's su line for the command (any marker).
    static bool isRunOf(const std::string& line, const std::string& user) {
        const std::string head = "/usr/bin/su -f -s /bin/sh -c '/usr/bin/sudo -S -k /bin/sh -c '\\''";
        return line.rfind(head, 0) == 0 && line.size() > user.size() &&
               line.compare(line.size() - user.size() - 1, std::string::npos, " " + user) == 0;
    }
    // The reply to the next privileged run of the administrator; marker (when
    // given) learns the marker the run asked for.
    fw::sim::SimShell::Reply& nextRun(std::shared_ptr<std::string> marker = nullptr) {
        return sh
            .onMatch([marker](const std::string& line) {
                if (!isRunOf(line, "admin")) return false;
                if (marker) *marker = markerOf(line);
                return true;
            })
            .once();
    }

    // su's password prompt: the echo off, "Password:", the line checked.
    static fw::sim::SimShell::Reply& suPrompt(fw::sim::SimShell::Reply& r, const std::string& password) {
        return r.echo(false)
            .output("Password:")
            .waitLine([password](const std::string& line) {
                return line == password ? std::string("\r\n") : std::string("\r\nsu: Authentication failure\r\n");
            })
            .echo(true);
    }

    // The tools of a machine with both accounts; the administrator check's su.
    void scriptAccounts() {
        exact("ls /usr/bin/su").output("/usr/bin/su\n");
        exact("ls /usr/bin/id").output("/usr/bin/id\n");
        suPrompt(exact(suLine("admin", "exit")), "right");
        suPrompt(exact(suLine("ann", "exit")), "annpw");
        exact(suLine("nobody", "exit")).after(100).output("su: user nobody does not exist\r\n").exit(1);
        exact("/usr/bin/id admin").output(kAdminId);
        exact("/usr/bin/id ann").output(kAnnId);
        // The logged-in user, for the name pre-fill.
        exact("/usr/bin/id").output(kAdminId);
        exact("/usr/bin/whoami").output("admin\n");
        exact("/usr/bin/dscl . -read /Users/admin RealName").output("RealName:\n Ada Admin\n");
        exact("/usr/bin/dscl . -read /Users/ann RealName").output("RealName: Ann\n");
        exact("/usr/bin/dscl . -read /Users/root RealName").output("RealName:\n System Administrator\n");
        scriptDirectory("admin\nann\nroot\n", "Shared\nadmin\nann\n");
    }

    // The short-name lookup's tools: no niutil, dscl's list of users, the
    // home folders' list.
    void scriptDirectory(const std::string& users, const std::string& homes) {
        exact("/bin/ls /usr/bin/niutil").output("ls: /usr/bin/niutil: No such file or directory\n");
        exact("/bin/ls /usr/bin/dscl").output("/usr/bin/dscl\n");
        exact("/usr/bin/dscl . -list /Users").output(users);
        exact("ls -1 ~/..").output(homes);
    }

    // The marker the runner asked the command to print, from its command line.
    static std::string markerOf(const std::string& line) {
        std::smatch m;
        static const std::regex re("&& echo (VELLORAN-DONE-[0-9a-f]+)'");
        return std::regex_search(line, m, re) ? m[1].str() : "";
    }

    // su for one run: the password asked; then sudo (asking too, if so
    // scripted) runs the command, which prints its output and, when it
    // succeeds, the marker; then the session ends.
    struct SudoScript {
        bool commandSucceeds = true;
        bool sudoAsks = false;     // sudo asks for the password too
        std::string output = "4242 (process ID) old priority 16, new priority 0\r\n";
        int64_t commandMillis = 0; // how long the command runs
    };
    fw::sim::SimShell::Reply& scriptSudo(const SudoScript& s, const std::string& suPassword = "right") {
        auto marker = std::make_shared<std::string>();
        auto& r = suPrompt(nextRun(marker), suPassword);
        if (s.sudoAsks)
            r.echo(false)
                .output("Password:")
                .waitLine([](const std::string& line) { return line == "right" ? "\r\n" : "\r\nSorry, try again.\r\n"; })
                .echo(true);
        r.after(s.commandMillis).output(s.output);
        if (s.commandSucceeds) r.outputFrom([marker] { return *marker + "\r\n"; });
        return r.exit(0);
    }

    std::shared_ptr<Authorize> authorize() { return Authorize::Instance(); }

    // The window's answers for one accepted login.
    void answerLogin(const std::string& name, const std::string& password) {
        world.ui->answerWith([name, password](fw::Window& w) {
            auto& a = static_cast<Authorize&>(w);
            a.Namefield()->setText(name);
            a.PasswordField()->setText(password);
        });
        world.ui->answerButton("OK");
    }

    // Holds the administrator's credentials.
    void logIn() { ASSERT_TRUE(authorize()->DoLogin("admin", "right", false)); }

    bool ran(const std::string& prefix) const {
        for (const auto& c : sh.commands)
            if (c.rfind(prefix, 0) == 0) return true;
        return false;
    }
};
