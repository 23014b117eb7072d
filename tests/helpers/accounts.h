#pragma once
// Accounts a test makes (as root, as CI runs) and removes again: an
// administrator in the group sudo, a standard user, and an unprivileged user
// on whose behalf the application side runs (su asks root no password).
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <random>
#include <string>

namespace testhelp {

// Runs a command through the shell with input on its standard input; its
// exit status, -1 when it did not exit.
inline int run(const std::string& command, const std::string& input = "") {
    FILE* p = ::popen(command.c_str(), "w");
    if (!p) return -1;
    if (!input.empty()) std::fwrite(input.data(), 1, input.size(), p);
    const int status = ::pclose(p);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// What a command run through the shell writes on its standard output.
inline std::string outputOf(const std::string& command) {
    std::string out;
    FILE* f = ::popen(command.c_str(), "r");
    char buf[4096];
    size_t n;
    while (f && (n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
    if (f) ::pclose(f);
    return out;
}

struct Accounts {
    std::string admin, standard, app;
    std::string adminPassword, standardPassword;
    std::string sudoers;
    bool made = false;

    Accounts() {
        std::random_device rd;
        // In a PID namespace of its own every test program has the same pid:
        // a random part keeps the names of two runs apart.
        const std::string tag = std::to_string(::getpid()) + "r" + std::to_string(rd() % 100000);
        admin = "vlradm" + tag;
        standard = "vlrstd" + tag;
        app = "vlrapp" + tag;
        // A tool path and blanks inside: a password is never a command.
        adminPassword = "Adm " + std::to_string(rd()) + " /usr/bin/top x";
        standardPassword = "Std-" + std::to_string(rd());
        sudoers = "/etc/sudoers.d/velloran-test-" + tag;
    }
    bool make() {
        made = true;
        for (const auto& u : {admin, standard, app})
            if (run("useradd -m -s /bin/bash " + u + " 2>&1") != 0) return false;
        if (run("usermod -aG sudo " + admin) != 0) return false;
        // The passwords go on chpasswd's input, never on a command line.
        if (run("chpasswd", admin + ":" + adminPassword + "\n" + standard + ":" + standardPassword + "\n") != 0)
            return false;
        // sudo reads the password key by key, with feedback: no line input.
        std::ofstream(sudoers) << "Defaults:" << admin << " pwfeedback\n";
        ::chmod(sudoers.c_str(), 0440);
        return true;
    }
    ~Accounts() {
        if (!made) return;
        ::unlink(sudoers.c_str());
        for (const auto& u : {admin, standard, app}) run("userdel -f -r " + u + " >/dev/null 2>&1");
    }
    Accounts(const Accounts&) = delete;
    Accounts& operator=(const Accounts&) = delete;

    std::string home(const std::string& user) const {
        const passwd* pw = ::getpwnam(user.c_str());
        return pw ? pw->pw_dir : "";
    }
};

} // namespace testhelp
