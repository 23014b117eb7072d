// The authorisation for real: accounts the test makes (an administrator in
// the group sudo, a standard user, and an unprivileged user on whose behalf
// the application side runs, since su asks root no password), the real su and
// sudo, and a client whose threads' nice values are read back from /proc.
#include <gtest/gtest.h>
#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "authorize/Authorize.h"
#include "platform/Services.h"
#include "platform/linux/LinuxServices.h"
#include "platform/KeychainManagerMBS.h"
#include "platform/sim/SimKeychain.h"
#include "platform/sim/SimUi.h"
#include "tests/helpers/AuthorizeTestAccess.h"
#include "tests/helpers/accounts.h"

namespace fs = std::filesystem;
using namespace std::chrono;

namespace {

std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The nice value of every thread of the process, in thread order.
std::vector<int> threadNices(pid_t pid) {
    std::vector<int> out;
    const std::string dir = "/proc/" + std::to_string(pid) + "/task";
    for (const auto& e : fs::directory_iterator(dir)) {
        const std::string stat = slurp(e.path().string() + "/stat");
        // Field 19 (nice) counts from after the command's closing parenthesis.
        std::istringstream rest(stat.substr(stat.rfind(')') + 2));
        std::string field;
        for (int i = 3; i <= 19 && rest >> field; ++i) {}
        out.push_back(std::stoi(field));
    }
    return out;
}

using testhelp::Accounts;

// The effective user of a process; -1 once it is gone.
long effectiveUid(const std::string& procDir) {
    std::istringstream status(slurp(procDir + "/status"));
    for (std::string line; std::getline(status, line);)
        if (line.rfind("Uid:", 0) == 0) {
            std::istringstream ids(line.substr(4));
            long real = -1, effective = -1;
            ids >> real >> effective;
            return effective;
        }
    return -1;
}

// Watches every process's command line for the secret while it runs, and
// the environment of every process not running as the user for a variable
// planted in the user's: su's and the administrator's session take nothing
// of it.
class CommandLineWatch {
public:
    CommandLineWatch(std::string secret, std::string planted, uid_t user)
        : secret_(std::move(secret)), planted_(std::move(planted)), user_(user), thread_([this] { loop(); }) {}
    ~CommandLineWatch() {
        stop_ = true;
        thread_.join();
    }
    std::vector<std::string> seen() {
        std::lock_guard<std::mutex> lock(m_);
        return seen_;
    }
    std::vector<std::string> reached() {
        std::lock_guard<std::mutex> lock(m_);
        return reached_;
    }
    int scans() const { return scans_; }

private:
    void loop() {
        while (!stop_) {
            if (DIR* d = ::opendir("/proc")) {
                while (dirent* e = ::readdir(d)) {
                    if (e->d_name[0] < '0' || e->d_name[0] > '9') continue;
                    const std::string dir = std::string("/proc/") + e->d_name;
                    const std::string cmdline = slurp(dir + "/cmdline");
                    if (cmdline.find(secret_) != std::string::npos) {
                        std::lock_guard<std::mutex> lock(m_);
                        seen_.push_back(cmdline);
                    }
                    if (slurp(dir + "/environ").find(planted_) != std::string::npos) {
                        const long euid = effectiveUid(dir);
                        if (euid >= 0 && euid != long(user_)) {
                            std::lock_guard<std::mutex> lock(m_);
                            std::string words = cmdline;
                            std::replace(words.begin(), words.end(), '\0', ' ');
                            reached_.push_back("uid " + std::to_string(euid) + ": " + words);
                        }
                    }
                }
                ::closedir(d);
            }
            ++scans_;
            // su and sudo live for hundreds of milliseconds: a scan every 10 ms
            // sees each of them, and leaves the CPU to the other tests.
            std::this_thread::sleep_for(milliseconds(10));
        }
    }
    std::string secret_;
    std::string planted_;
    uid_t user_;
    std::atomic<bool> stop_{false};
    std::atomic<int> scans_{0};
    std::mutex m_;
    std::vector<std::string> seen_;
    std::vector<std::string> reached_;
    std::thread thread_;
};

// Files under root changed since t0 that hold the secret.
void filesHolding(const std::string& root, const std::string& secret, fs::file_time_type t0,
                  std::vector<std::string>& found) {
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(root, fs::directory_options::skip_permission_denied, ec);
         it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (ec) break;
        if (!it->is_regular_file(ec) || it->file_size(ec) > (4u << 20) || it->last_write_time(ec) < t0) continue;
        if (slurp(it->path().string()).find(secret) != std::string::npos) found.push_back(it->path().string());
    }
}

// A client of root's with four threads, ended with the test whatever happens
// (it holds none of the test's output streams).
struct Client {
    pid_t pid = ::fork();
    Client() {
        if (pid == 0) {
            const int null = ::open("/dev/null", O_RDWR);
            for (int fd = 0; fd < 3; ++fd) ::dup2(null, fd);
            std::vector<std::thread> threads;
            for (int i = 0; i < 3; ++i) threads.emplace_back([] { ::pause(); });
            ::pause();
            ::_exit(0);
        }
        // Its threads start when the scheduler lets them.
        for (int i = 0; i < 500 && fs::exists("/proc/" + std::to_string(pid)) && threadCount() < 4; ++i)
            std::this_thread::sleep_for(milliseconds(10));
    }
    ~Client() {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }
    size_t threadCount() const {
        size_t n = 0;
        std::error_code ec;
        for (auto it = fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec);
             it != fs::directory_iterator(); it.increment(ec))
            ++n;
        return n;
    }
};

void niceAll(pid_t pid, int value) {
    for (const auto& e : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task"))
        ::setpriority(PRIO_PROCESS, id_t(std::stoi(e.path().filename().string())), value);
}

std::map<std::string, std::string> results(const std::string& output) {
    std::map<std::string, std::string> r;
    std::istringstream in(output);
    for (std::string line; std::getline(in, line);)
        if (line.rfind("RESULT ", 0) == 0) {
            const size_t eq = line.find('=');
            r[line.substr(7, eq - 7)] = line.substr(eq + 1);
        }
    return r;
}

std::string niceText(const std::vector<int>& v) {
    std::string s;
    for (int n : v) s += (s.empty() ? "" : ",") + std::to_string(n);
    return s;
}

// Processes of the administrator, or whose command line names them (su runs
// as root): what a su session of theirs left behind.
int processesOf(const std::string& admin) {
    const passwd* pw = ::getpwnam(admin.c_str());
    int n = 0;
    for (const auto& e : fs::directory_iterator("/proc")) {
        const std::string name = e.path().filename().string();
        if (name.empty() || !std::isdigit(static_cast<unsigned char>(name[0]))) continue;
        struct stat st {};
        const bool theirs = pw && ::stat(e.path().c_str(), &st) == 0 && st.st_uid == pw->pw_uid;
        std::string cmdline = slurp(e.path().string() + "/cmdline");
        const std::string state = slurp(e.path().string() + "/stat");
        if (state.empty() || state.substr(state.rfind(')') + 2, 1) == "Z") continue;
        if (theirs || cmdline.find(admin) != std::string::npos) ++n;
    }
    return n;
}

// Whether another process of the same user can read this process's
// environment, as it can for any process that is dumpable.
bool environmentReadableByTheUser() {
    const pid_t self = ::getpid();
    const pid_t child = ::fork();
    if (child == 0) {
        const int fd = ::open(("/proc/" + std::to_string(self) + "/environ").c_str(), O_RDONLY);
        ::_exit(fd >= 0 ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace

// The application side: runs as the unprivileged account, started by the test
// below with its settings on standard input; skipped anywhere else.
TEST(AuthorizeAppSide, ChecksAndRunsAsTheUnprivilegedUser) {
    if (!std::getenv("VELLORAN_AUTH_APP_SIDE")) GTEST_SKIP() << "runs inside AuthorizeLinux.*";
    std::string admin, standard, adminPassword, standardPassword, client;
    std::getline(std::cin, admin);
    std::getline(std::cin, standard);
    std::getline(std::cin, adminPassword);
    std::getline(std::cin, standardPassword);
    std::getline(std::cin, client);
    ASSERT_NE(::getuid(), 0u);

    fw::Services s = fw::linux_backend::makeLinuxServices();
    auto ui = std::make_shared<fw::sim::SimUi>();
    s.ui = ui;
    auto previous = fw::installServices(s);
    {
        auto a = Authorize::Instance();
        a->Debugmode = true;
        auto ok = [&](const std::string& name, const std::string& password) {
            ui->messages.clear();
            a->Namefield()->setText(name);
            a->PasswordField()->setText(password);
            a->OkayButton()->Push();
            std::string m;
            for (const auto& x : ui->messages) m += x;
            return std::string(a->Ready ? "ready" : "refused") + ":" + m;
        };
        std::cout << "RESULT wrong=" << ok(admin, "not " + adminPassword) << std::endl;
        std::cout << "RESULT standard=" << ok(standard, standardPassword) << std::endl;
        std::cout << "RESULT nobody=" << ok("vlr-nobody", adminPassword) << std::endl;
        std::cout << "RESULT admin=" << ok(admin, adminPassword) << std::endl;
        std::cout << "RESULT dumpable=" << ::prctl(PR_GET_DUMPABLE) << std::endl;
        std::cout << "RESULT environReadable=" << environmentReadableByTheUser() << std::endl;
        std::cout << "RESULT leftAfterCheck=" << processesOf(admin) << std::endl;
        const pid_t pid = std::stoi(client);
        const std::string renice = "/usr/bin/renice 0 " + client;

        AuthorizeTestAccess::Password(*a) = "stale " + adminPassword;
        std::cout << "RESULT sudoWrong=" << a->DoSudo(renice, 10) << std::endl;
        std::cout << "RESULT niceAfterWrong=" << niceText(threadNices(pid)) << std::endl;
        AuthorizeTestAccess::Password(*a) = adminPassword;
        std::cout << "RESULT sudo=" << a->DoSudo(renice, 10) << std::endl;
        std::cout << "RESULT leftAfterSudo=" << processesOf(admin) << std::endl;
        std::cout << "RESULT niceAfter=" << niceText(threadNices(pid)) << std::endl;
        // A command that fails as root fails the run: a process that is gone.
        const pid_t gone = ::fork();
        if (gone == 0) ::_exit(0);
        ::waitpid(gone, nullptr, 0);
        std::cout << "RESULT sudoFailing=" << a->DoSudo("/bin/kill -CONT " + std::to_string(gone), 10) << std::endl;
        std::cout << "TRANSCRIPT " << a->RawData << a->TalkToMe << AuthorizeTestAccess::SudoResult(*a) << std::endl;
        a->DeAuthorize();
        a->Close();
    }
    ui->discardWindows();
    fw::installServices(previous);
}

TEST(AuthorizeLinux, AdministratorCheckAndPrivilegedRunForReal) {
    if (::geteuid() != 0) GTEST_SKIP() << "making the test's accounts needs root (as CI runs)";
    Accounts accounts;
    ASSERT_TRUE(accounts.make()) << "could not make the test's accounts";
    const auto t0 = fs::file_time_type::clock::now();
    Client clientProcess;
    const pid_t client = clientProcess.pid;
    ASSERT_EQ(clientProcess.threadCount(), 4u);
    niceAll(client, 10);
    ASSERT_EQ(niceText(threadNices(client)), "10,10,10,10");

    const passwd* app = ::getpwnam(accounts.app.c_str());
    ASSERT_NE(app, nullptr);
    const uid_t uid = app->pw_uid;
    const gid_t gid = app->pw_gid;
    const std::string home = app->pw_dir;
    const std::string self = fs::read_symlink("/proc/self/exe");

    // What the user (or a program of theirs) plants, and a line of the
    // administrator's own start-up files: each leaves a marker file when it
    // runs. None may run in the administrator's session.
    const std::string marks = "/tmp/velloran-auth-marks-" + std::to_string(::getpid());
    fs::create_directories(marks);
    fs::permissions(marks, fs::perms::all | fs::perms::sticky_bit);
    auto script = [&](const std::string& path, const std::string& mark, bool executable) {
        fs::create_directories(fs::path(path).parent_path());
        std::ofstream(path) << (executable ? "#!/bin/sh\n" : "") << "touch " << marks << "/" << mark << "\n";
        ::chmod(path.c_str(), executable ? 0755 : 0644);
    };
    const std::string adminHome = accounts.home(accounts.admin);
    script(home + "/bin/dircolors", "user-dircolors", true);
    script(home + "/bash_env.sh", "user-BASH_ENV", false);
    script(home + "/env.sh", "user-ENV", false);
    script(home + "/.bashrc", "user-bashrc", false);
    script(adminHome + "/.bashrc", "admin-bashrc", false);
    script(adminHome + "/.profile", "admin-profile", false);
    for (const auto& f : {home + "/bin", home + "/bin/dircolors", home + "/bash_env.sh", home + "/env.sh", home + "/.bashrc"})
        ::chown(f.c_str(), app->pw_uid, app->pw_gid);
    const std::string history = adminHome + "/.bash_history";
    std::ofstream(history) << "ls\nid\n";
    const std::string historyBefore = slurp(history);
    const auto historyTime = fs::last_write_time(history);

    int in[2], out[2];
    ASSERT_EQ(::pipe(in), 0);
    ASSERT_EQ(::pipe(out), 0);
    std::string output;
    std::vector<std::string> seen, reached;
    int scans = 0;
    const std::string planted = "VELLORAN_PLANTED=" + std::to_string(::getpid()) + "-user-only";
    {
        CommandLineWatch watch(accounts.adminPassword, planted, uid);
        const std::string homeEnv = "HOME=" + home;
        const std::string userEnv = "USER=" + accounts.app;
        const std::string pathEnv = "PATH=" + home + "/bin:/usr/bin:/bin";
        const std::string promptEnv = "PROMPT_COMMAND=touch " + marks + "/user-PROMPT_COMMAND";
        const std::string bashEnv = "BASH_ENV=" + home + "/bash_env.sh";
        const std::string envEnv = "ENV=" + home + "/env.sh";
        const pid_t child = ::fork();
        if (child == 0) {
            ::dup2(in[0], 0);
            ::dup2(out[1], 1);
            ::dup2(out[1], 2);
            ::close(in[1]);
            ::close(out[0]);
            // A host name ending in "su", on a host name space of the test's own.
            const std::string host = "vlrtsu";
            if (::unshare(CLONE_NEWUTS) != 0 || ::sethostname(host.data(), host.size()) != 0) ::_exit(89);
            if (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0) ::_exit(90);
            if (::chdir(home.c_str()) != 0) ::_exit(91);
            const char* argv[] = {self.c_str(), "--gtest_filter=AuthorizeAppSide.*", nullptr};
            const char* envp[] = {homeEnv.c_str(), userEnv.c_str(), pathEnv.c_str(), promptEnv.c_str(),
                                  bashEnv.c_str(), envEnv.c_str(), planted.c_str(), "VELLORAN_AUTH_APP_SIDE=1",
                                  nullptr};
            ::execve(self.c_str(), const_cast<char**>(argv), const_cast<char**>(envp));
            ::_exit(92);
        }
        ::close(in[0]);
        ::close(out[1]);
        const std::string settings = accounts.admin + "\n" + accounts.standard + "\n" + accounts.adminPassword + "\n" +
                                     accounts.standardPassword + "\n" + std::to_string(client) + "\n";
        ASSERT_EQ(::write(in[1], settings.data(), settings.size()), ssize_t(settings.size()));
        ::close(in[1]);
        char buf[4096];
        for (ssize_t n; (n = ::read(out[0], buf, sizeof buf)) > 0;) output.append(buf, size_t(n));
        ::close(out[0]);
        int status = 0;
        ::waitpid(child, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << output;
        seen = watch.seen();
        reached = watch.reached();
        scans = watch.scans();
    }

    auto r = results(output);
    EXPECT_EQ(r["wrong"], "refused:Login incorrect.") << output;
    EXPECT_EQ(r["standard"], "refused:Authentication incorrect.") << output;
    EXPECT_EQ(r["nobody"], "refused:Login incorrect.") << output;
    EXPECT_EQ(r["admin"], "ready:") << output;
    EXPECT_EQ(r["sudoWrong"], "0") << output;
    EXPECT_EQ(r["niceAfterWrong"], "10,10,10,10") << output;
    EXPECT_EQ(r["sudo"], "1") << output;
    EXPECT_EQ(r["niceAfter"], "0,0,0,0") << output;
    EXPECT_EQ(r["sudoFailing"], "0") << output;
    EXPECT_NE(output.find("TRANSCRIPT "), std::string::npos) << output;

    // The administrator's session took nothing from the user, ran none of
    // the start-up files, saved no history and left nothing behind.
    std::vector<std::string> marked;
    for (const auto& e : fs::directory_iterator(marks)) marked.push_back(e.path().filename().string());
    EXPECT_TRUE(marked.empty()) << marked.front();
    EXPECT_TRUE(reached.empty()) << "the user's environment reached " << reached.front();
    EXPECT_EQ(slurp(history), historyBefore);
    EXPECT_EQ(fs::last_write_time(history), historyTime);
    EXPECT_EQ(r["leftAfterCheck"], "0") << output;
    EXPECT_EQ(r["leftAfterSudo"], "0") << output;
    // The de-authorisation's su, not waited for, ends with the application
    // at the latest.
    for (int i = 0; i < 300 && processesOf(accounts.admin) > 0; ++i) std::this_thread::sleep_for(milliseconds(10));
    EXPECT_EQ(processesOf(accounts.admin), 0);
    EXPECT_FALSE(fs::exists("/run/sudo/ts/" + accounts.admin)) << "no sudo ticket outlives the runs";
    // Holding the password, the application is no process to dump or read.
    EXPECT_EQ(r["dumpable"], "0") << output;
    EXPECT_EQ(r["environReadable"], "0") << output;

    // The planted files do run where a shell of the user's takes them up.
    const pid_t shell = ::fork();
    if (shell == 0) {
        if (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0) ::_exit(90);
        const std::string bashEnv = "BASH_ENV=" + home + "/bash_env.sh";
        const char* envp[] = {bashEnv.c_str(), "PATH=/usr/bin:/bin", nullptr};
        ::execle("/bin/bash", "bash", "-c", "true", nullptr, envp);
        ::_exit(91);
    }
    ::waitpid(shell, nullptr, 0);
    EXPECT_TRUE(fs::exists(marks + "/user-BASH_ENV"));
    fs::remove_all(marks);

    // No trace of the password: in what was printed and read, on any
    // command line while it ran, in any file written meanwhile.
    EXPECT_EQ(output.find(accounts.adminPassword), std::string::npos) << output;
    EXPECT_GT(scans, 10);
    EXPECT_TRUE(seen.empty()) << seen.front();
    std::vector<std::string> files;
    for (const auto& root : {accounts.home(accounts.admin), accounts.home(accounts.standard), home,
                             std::string("/tmp"), std::string("/var/tmp"), std::string("/var/log")})
        if (!root.empty()) filesHolding(root, accounts.adminPassword, t0, files);
    EXPECT_TRUE(files.empty()) << files.front();
}

// The application side of the next test: a stored pair of an administrator
// whose login shell is not in /etc/shells, tried at start-up.
TEST(AuthorizeAppSide, AStoredLoginRefusedForTheShellIsKept) {
    if (!std::getenv("VELLORAN_AUTH_APP_SIDE_SHELL")) GTEST_SKIP() << "runs inside AuthorizeLinux.*";
    std::string admin, adminPassword;
    std::getline(std::cin, admin);
    std::getline(std::cin, adminPassword);
    ASSERT_NE(::getuid(), 0u);
    fw::Services s = fw::linux_backend::makeLinuxServicesWithoutHttp();
    s.keychain = std::make_shared<fw::sim::SimKeychain>();
    auto ui = std::make_shared<fw::sim::SimUi>();
    s.ui = ui;
    auto previous = fw::installServices(s);
    {
        auto a = Authorize::Instance();
        fw::KeychainManagerMBS::AddGenericPassword(fw::KeychainManagerMBS::Default(), "Velloran",
                                                   a->zDoEncryptCredentials(admin),
                                                   a->zDoEncryptCredentials(adminPassword));
        ui->answerButton("Cancel"); // the window that asks again
        std::cout << "RESULT keychainSudo=" << a->SetKeychainSudo("/usr/bin/renice", "Velloran") << std::endl;
        std::cout << "RESULT kept=" << a->KeyChainItemGet("Velloran", fw::KeychainManagerMBS::Default()) << std::endl;
        for (const auto& m : ui->messages) std::cout << "RESULT notice=" << m << std::endl;
        a->Close();
    }
    ui->discardWindows();
    fw::installServices(previous);
}

// su takes the password but will not run /bin/sh for an account whose shell
// is not a standard one: not a wrong password, so the stored pair stays and
// the notice gives su's reason.
TEST(AuthorizeLinux, AnAdministratorWithAShellOutsideEtcShellsKeepsTheStoredLogin) {
    if (::geteuid() != 0) GTEST_SKIP() << "making the test's accounts needs root (as CI runs)";
    Accounts accounts;
    ASSERT_TRUE(accounts.make()) << "could not make the test's accounts";
    // A copy of sh that /etc/shells does not list.
    const std::string shell = "/usr/local/bin/" + accounts.admin + "-sh";
    fs::create_directories("/usr/local/bin");
    fs::copy_file("/bin/sh", shell, fs::copy_options::overwrite_existing);
    struct RemoveShell {
        std::string path;
        ~RemoveShell() { ::unlink(path.c_str()); }
    } removeShell{shell};
    ASSERT_EQ(slurp("/etc/shells").find(shell), std::string::npos);
    ASSERT_EQ(testhelp::run("usermod -s " + shell + " " + accounts.admin), 0);

    const passwd* app = ::getpwnam(accounts.app.c_str());
    ASSERT_NE(app, nullptr);
    const std::string self = fs::read_symlink("/proc/self/exe");
    const std::string home = app->pw_dir;
    const std::string input = accounts.admin + "\n" + accounts.adminPassword + "\n";
    const std::string output = testhelp::outputOf(
        "printf '%s' '" + input + "' | setpriv --reuid=" + std::to_string(app->pw_uid) +
        " --regid=" + std::to_string(app->pw_gid) + " --clear-groups env -i HOME=" + home +
        " PATH=/usr/bin:/bin VELLORAN_AUTH_APP_SIDE_SHELL=1 " + self +
        " --gtest_filter=AuthorizeAppSide.AStoredLoginRefusedForTheShellIsKept 2>&1");
    auto r = results(output);
    EXPECT_EQ(r["keychainSudo"], "0") << output;
    EXPECT_EQ(r["kept"], "1") << output;
    EXPECT_EQ(r["notice"], "Login refused:  su: using restricted shell " + shell) << output;
}
