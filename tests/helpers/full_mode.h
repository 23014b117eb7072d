#pragma once
// Velloran with administrator rights, as an unprivileged user runs it on a
// session of the test's own: accounts the test makes (as root), the user's
// own test clients, the built program started as that user, and the
// administrator's name and password typed into its authorisation window.
// Also CPU burners on every core, and the bare su + sudo dialogue that the
// privileged renice is, for comparison. Include after gtest and the product's
// headers (Xlib's macros).
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/Services.h"
#include "platform/Shell.h"
#include "platform/linux/LinuxShell.h"
#include "platform/linux/ProcFs.h"
#include "tests/helpers/velloran_app.h" // before Xlib's macros
#include "tests/helpers/accounts.h"
#include "tests/helpers/burners.h"
#include "tests/helpers/desktop_session.h"

namespace testhelp {

// The real shell installed for as long as it lives (the bare su + sudo
// dialogue runs on it), the services before put back after.
struct RealShell {
    RealShell() {
        fw::Services services;
        services.shell = std::make_shared<fw::linux_backend::LinuxShell>(VELLORAN_PARTS_DIR);
        previous = fw::installServices(services);
    }
    ~RealShell() { fw::installServices(std::move(previous)); }
    RealShell(const RealShell&) = delete;
    RealShell& operator=(const RealShell&) = delete;
    fw::Services previous;
};

// The share of a core a process spinning at nice gets over a moment (1 on
// an idle core): how much of the machine the program under test, at that
// priority, is left by everything else running.
inline double cpuShareAt(int nice, std::chrono::milliseconds over = std::chrono::milliseconds(400)) {
    int fds[2];
    if (::pipe(fds) != 0) return -1;
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        ::setpriority(PRIO_PROCESS, 0, nice);
        const auto end = std::chrono::steady_clock::now() + over;
        while (std::chrono::steady_clock::now() < end) {
        }
        timespec cpu{};
        ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu);
        const double used = double(cpu.tv_sec) + double(cpu.tv_nsec) / 1e9;
        const bool sent = ::write(fds[1], &used, sizeof used) == ssize_t(sizeof used);
        ::_exit(sent ? 0 : 1);
    }
    ::close(fds[1]);
    double used = -1;
    if (pid < 0 || ::read(fds[0], &used, sizeof used) != ssize_t(sizeof used)) used = -1;
    ::close(fds[0]);
    if (pid > 0) ::waitpid(pid, nullptr, 0);
    return used < 0 ? -1 : used / std::chrono::duration<double>(over).count();
}

inline long niceOfProcess(pid_t pid) {
    auto s = fw::linux_backend::procfs::readStat(pid);
    return s ? s->nice : -99;
}

inline char stateOfProcess(pid_t pid) {
    auto s = fw::linux_backend::procfs::readStat(pid);
    return s ? s->state : '?';
}

class FullModeVelloran {
public:
    explicit FullModeVelloran(DesktopSession& session) : session_(session), x_(session.display()) {}

    // Makes the accounts, writes the user's preferences, starts the clients
    // (as the user) and Velloran, and logs in. A text says what failed, empty
    // when all went well.
    std::string start(const std::map<std::string, std::string>& preferences, const std::vector<std::string>& classes) {
        if (::geteuid() != 0) return "making the accounts needs root";
        if (!x_.ok()) return "no display";
        if (!accounts.make()) return "could not make the accounts";
        const passwd* pw = ::getpwnam(accounts.app.c_str());
        if (!pw) return "no user";
        const std::string home = pw->pw_dir;
        user = RunAs{pw->pw_uid, pw->pw_gid, home,
                     {"HOME=" + home, "USER=" + accounts.app, "LOGNAME=" + accounts.app, "PATH=/usr/bin:/bin",
                      "XDG_CONFIG_HOME=" + home + "/.config", "XDG_DATA_HOME=" + home + "/.local/share"}};
        TempHome::writePreferencesIn(home + "/.config", preferences);
        if (run("chown -R " + accounts.app + ": " + home + "/.config") != 0) return "chown";
        for (const auto& cls : classes) {
            const pid_t pid = session_.client(cls, {}, &user);
            if (pid <= 0) return "client " + cls + " did not start";
            clients[cls] = pid;
        }
        app = session_.spawn({velloranExecutable()}, nullptr, &user);
        if (app <= 0) return "Velloran did not start";
        unsigned long dialog = 0;
        if (!waitUntil(
                [&] {
                    for (auto& c : x_.clientsOf(app))
                        if (c.mapped && c.dialog) dialog = c.window;
                    return dialog != 0;
                },
                std::chrono::seconds(30)))
            return "no authorisation window; " + x_.describe();
        x_.activate(dialog);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        x_.typeKey(XK_a, XK_Control_L);
        x_.typeText(accounts.admin);
        x_.typeKey(XK_Tab);
        x_.typeText(accounts.adminPassword);
        x_.typeKey(XK_Return);
        if (!waitUntil(
                [&] {
                    for (auto& c : x_.clientsOf(app))
                        if (c.mapped && c.dialog) return false;
                    return niceOfProcess(clients.begin()->second) == 16;
                },
                // The check's su and id, and a privileged renice: a few seconds.
                std::chrono::seconds(20)))
            return "the credentials were not accepted: " + clients.begin()->first + " at nice " +
                   std::to_string(niceOfProcess(clients.begin()->second)) + "; " + x_.describe();
        return "";
    }

    // Asks the window manager to bring the client's window to the front and
    // waits until it is the active one; the moment it became so, or nothing
    // when it did not within the limit.
    std::optional<std::chrono::steady_clock::time_point> bringToFront(pid_t pid,
                                                                      std::chrono::milliseconds limit) {
        using clock = std::chrono::steady_clock;
        const auto end = clock::now() + limit;
        auto asked = clock::now() - std::chrono::seconds(1);
        while (clock::now() < end) {
            if (x_.activePid() == pid) return clock::now();
            if (clock::now() - asked >= std::chrono::milliseconds(500)) {
                for (auto& c : x_.clientsOf(pid))
                    if (c.mapped) x_.activate(c.window);
                asked = clock::now();
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return std::nullopt;
    }

    // One bare privileged renice of the process, the dialogue the program's
    // runner holds: su to the administrator as the user, then sudo, the
    // password to each prompt, on a pseudo-terminal (the installed shell
    // service's). Seconds it took; negative when it failed.
    // At nice: the priority the dialogue's processes run at (Velloran's own
    // children run at the value Velloran gave itself).
    double bareSudoRenice(pid_t pid, int nice = 0) {
        int report[2];
        if (::pipe(report) != 0) return -1;
        const auto t0 = std::chrono::steady_clock::now();
        const pid_t child = ::fork();
        if (child == 0) {
            ::close(report[0]);
            if (::setpriority(PRIO_PROCESS, 0, nice) != 0) ::_exit(1);
            if (::setgroups(0, nullptr) != 0 || ::setgid(user.gid) != 0 || ::setuid(user.uid) != 0) ::_exit(1);
            fw::Shell sh;
            sh.setMode(fw::Shell::ModeInteractive);
            sh.Execute("/usr/bin/su -f " + accounts.admin);
            std::string out;
            int answered = 0;
            const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            bool typed = false;
            while (sh.IsRunning() && std::chrono::steady_clock::now() < end) {
                out += sh.ReadAll();
                if (out.find("Password:") != std::string::npos && sh.EchoOff()) {
                    out.erase(0, out.find("Password:") + 9);
                    sh.WriteSecretLine(accounts.adminPassword);
                    ++answered;
                } else if (!typed && answered == 1 && out.find("$ ") != std::string::npos) {
                    sh.WriteLine("/usr/bin/sudo /bin/sh -c \"/usr/bin/renice 0 " + std::to_string(pid) +
                                 "\" ; exit ; exit");
                    typed = true;
                }
                pollfd p{sh.OutputFd(), POLLIN, 0};
                ::poll(&p, 1, 1);
            }
            const bool ok = !sh.IsRunning() && answered == 2;
            (void)!::write(report[1], ok ? "1" : "0", 1);
            ::_exit(0);
        }
        ::close(report[1]);
        char ok = '0';
        (void)!::read(report[0], &ok, 1);
        ::close(report[0]);
        ::waitpid(child, nullptr, 0);
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        return ok == '1' && niceOfProcess(pid) == 0 ? s : -1;
    }

    XView& x() { return x_; }

    Accounts accounts;
    RunAs user;
    std::map<std::string, pid_t> clients;
    pid_t app = -1;

private:
    DesktopSession& session_;
    XView x_;
};

} // namespace testhelp
