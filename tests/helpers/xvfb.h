#pragma once
// A private X server for a test: Xvfb picks a free display itself and tells
// its number through a pipe, so tests running side by side never collide.
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <spawn.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

extern char** environ;

namespace testhelp {

struct Xvfb {
    pid_t pid = -1;
    std::string display; // ":N"; empty when the server did not start
};

inline Xvfb startXvfb() {
    Xvfb x;
    int fds[2];
    if (::pipe(fds) != 0) return x;
    std::vector<std::string> args{"/usr/bin/Xvfb", "-displayfd", std::to_string(fds[1]), "-nolisten", "tcp",
                                  "-screen", "0", "1024x768x24"};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    char* envp[] = {nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    if (posix_spawn(&x.pid, argv[0], &actions, nullptr, argv.data(), envp) != 0) x.pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    std::string number;
    char c;
    pollfd p{fds[0], POLLIN, 0};
    while (x.pid > 0 && ::poll(&p, 1, 10000) > 0 && ::read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    ::close(fds[0]);
    if (!number.empty()) x.display = ":" + number;
    return x;
}

// A null-terminated array over the strings, for exec; valid while they are.
inline std::vector<char*> cStrings(const std::vector<std::string>& strings) {
    std::vector<char*> out;
    for (auto& s : strings) out.push_back(const_cast<char*>(s.c_str()));
    out.push_back(nullptr);
    return out;
}

// Starts a program with DISPLAY=display (the rest of our environment as it
// is; no DISPLAY when display is empty). Its stdout goes to a pipe whose
// reading end is returned in *out when out is given, else to /dev/null like
// its stderr. -1 when it could not be started.
inline pid_t spawnOnDisplay(const std::vector<std::string>& args, const std::string& display, int* out = nullptr) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, "DISPLAY=", 8) != 0) env.push_back(*e);
    if (!display.empty()) env.push_back("DISPLAY=" + display);
    std::vector<char*> argv = cStrings(args), envp = cStrings(env);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    int fds[2] = {-1, -1};
    if (out && ::pipe2(fds, O_CLOEXEC) == 0) posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    else posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    if (fds[1] >= 0) ::close(fds[1]);
    if (out) *out = fds[0];
    return pid;
}

// Another user to run a program as: the program gets exactly env (and
// DISPLAY), starts in home, with that user's ids and no supplementary groups.
struct RunAs {
    uid_t uid = 0;
    gid_t gid = 0;
    std::string home;
    std::vector<std::string> env;
};

// spawnOnDisplay for a program that runs as another user.
inline pid_t spawnOnDisplayAs(const std::vector<std::string>& args, const std::string& display, const RunAs& who,
                              int* out = nullptr) {
    std::vector<std::string> env = who.env;
    if (!display.empty()) env.push_back("DISPLAY=" + display);
    std::vector<char*> argv = cStrings(args), envp = cStrings(env);
    int fds[2] = {-1, -1};
    if (out && ::pipe2(fds, O_CLOEXEC) != 0) fds[0] = fds[1] = -1;
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int null = ::open("/dev/null", O_RDWR);
        ::dup2(null, 0);
        ::dup2(fds[1] >= 0 ? fds[1] : null, 1);
        ::dup2(null, 2);
        if (::setgroups(0, nullptr) != 0 || ::setgid(who.gid) != 0 || ::setuid(who.uid) != 0) ::_exit(126);
        if (::chdir(who.home.c_str()) != 0) ::_exit(126);
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    if (fds[1] >= 0) ::close(fds[1]);
    if (out) *out = fds[0];
    return pid;
}

} // namespace testhelp
