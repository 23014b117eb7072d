// The account facts the stand-ins and the Linux backend read from the passwd
// and group databases, for accounts the test makes (as root, as CI runs): an
// administrator in each of sudo, wheel and admin, and full GECOS fields.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "platform/linux/LinuxDesktop.h"
#include "tests/helpers/accounts.h"
#include "tests/helpers/skip_or_fail.h"

namespace {

const std::string kParts = VELLORAN_PARTS_DIR;

// Test accounts and the administrators' groups missing here, removed again.
// Copies of the suite on this machine take turns through a lock on the
// group database (read, never written through it), so that one does not
// remove a group another still uses.
class HostAccounts : public ::testing::Test {
protected:
    void SetUp() override {
        if (::geteuid() != 0) {
            VELLORAN_SKIP_OR_FAIL("making accounts and groups needs root");
        }
        // A file of its own: useradd and groupadd replace /etc/group, so a
        // lock on it would hold nothing once one of them ran.
        lock_ = ::open("/tmp/velloran-test-groups.lock", O_RDONLY | O_CREAT | O_CLOEXEC, 0600);
        ASSERT_GE(lock_, 0);
        ASSERT_EQ(::flock(lock_, LOCK_EX), 0);
        for (const char* g : {"sudo", "wheel", "admin"}) {
            if (::getgrnam(g)) continue;
            ASSERT_EQ(testhelp::run(std::string("groupadd ") + g), 0) << g;
            madeGroups_.push_back(g);
        }
    }
    void TearDown() override {
        for (const auto& u : users_) testhelp::run("userdel -f -r " + u + " >/dev/null 2>&1");
        for (const auto& g : madeGroups_) testhelp::run("groupdel " + g);
        if (lock_ >= 0) ::close(lock_);
    }
    // A new account with the given GECOS field, in the given groups.
    std::string makeUser(const std::string& gecos, const std::string& groups = "") {
        const std::string name = "vlrg" + std::to_string(::getpid()) + "r" + std::to_string(rd_() % 100000) + "x" +
                                 std::to_string(users_.size());
        std::string cmd = "useradd -M -s /bin/sh -c " + quote(gecos);
        if (!groups.empty()) cmd += " -G " + groups;
        users_.push_back(name);
        EXPECT_EQ(testhelp::run(cmd + " " + name), 0) << cmd;
        return name;
    }
    static std::string quote(const std::string& s) {
        std::string q = "'";
        for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
        return q + "'";
    }

    std::vector<std::string> users_, madeGroups_;
    std::random_device rd_;
    int lock_ = -1;
};

// The backend's long name, read as the user itself in a child process.
std::string longNameAs(const std::string& user) {
    const passwd* pw = ::getpwnam(user.c_str());
    if (!pw) return "<no account>";
    const uid_t uid = pw->pw_uid;
    const gid_t gid = pw->pw_gid;
    int fds[2];
    if (::pipe(fds) != 0) return "<no pipe>";
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(fds[0]);
        if (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0) _exit(2);
        ::unsetenv("DISPLAY");
        fw::linux_backend::LinuxDesktop desktop;
        const std::string name = desktop.userLongName();
        const bool written = ::write(fds[1], name.data(), name.size()) == ssize_t(name.size());
        _exit(written ? 0 : 3);
    }
    ::close(fds[1]);
    std::string out;
    char buf[256];
    for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) out.append(buf, size_t(n));
    ::close(fds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? out : "<child failed>";
}

} // namespace

TEST_F(HostAccounts, IdAddsTheAdministratorsGroupForEachAdministratorsGroupHere) {
    const std::pair<const char*, bool> cases[] = {{"sudo", true}, {"wheel", true}, {"admin", true},
                                                  {"users", false}, {"", false}};
    for (const auto& [group, admin] : cases) {
        const std::string user = makeUser("Test User", group);
        std::string expected = testhelp::outputOf("/usr/bin/id " + user);
        ASSERT_FALSE(expected.empty()) << group;
        if (admin) expected.insert(expected.size() - 1, ",80(admin)");
        EXPECT_EQ(testhelp::outputOf(kParts + "/id " + user), expected) << group;
    }
    // A member of two of them is named an administrator once.
    const std::string both = makeUser("Test User", "wheel,admin");
    const std::string shown = testhelp::outputOf(kParts + "/id " + both);
    EXPECT_EQ(shown.find(",80(admin)"), shown.rfind(",80(admin)")) << shown;
    EXPECT_NE(shown.find(",80(admin)\n"), std::string::npos) << shown;
}

TEST_F(HostAccounts, TheLongNameIsTheFirstGecosField) {
    struct Case {
        const char* gecos;
        const char* dscl;     // what dscl . -read prints; nullptr: no RealName
        const char* longName; // nullptr: the short name
    };
    const Case cases[] = {
        {"Ada Lovelace,Room 12,555-0100,555-0199,other", "RealName:\n Ada Lovelace\n", "Ada Lovelace"},
        {"Ada,,,", "RealName: Ada\n", "Ada"},
        {"Ada Lovelace", "RealName:\n Ada Lovelace\n", "Ada Lovelace"},
        {",Room 12,555-0100", nullptr, nullptr},
        {"", nullptr, nullptr},
    };
    for (const auto& c : cases) {
        const std::string user = makeUser(c.gecos);
        EXPECT_EQ(testhelp::outputOf(kParts + "/dscl . -read /Users/" + user + " RealName 2>/dev/null"), c.dscl ? c.dscl : "")
            << c.gecos;
        EXPECT_EQ(longNameAs(user), c.longName ? c.longName : user) << c.gecos;
    }
}
