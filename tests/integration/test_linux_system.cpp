/*
 * Checks the Linux system backend from several sides: the version it reports, the folders it takes
 * from the environment, its time and date texts, and the owner it names for another process. Tests
 * that depend on environment variables set them first and then ask the backend. Two tests install
 * process-wide services, go through product code built on them, and put the previous services back
 * before they end. The last test forks a child under another user and so runs only as root.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "app/LibraryModule.h"
#include "platform/Exceptions.h"
#include "platform/FolderItem.h"
#include "platform/Services.h"
#include "platform/linux/LinuxSystem.h"
#include "platform/linux/ProcFs.h"
#include "prefs/PreferencesItem.h"
#include "tests/helpers/reported_version.h"

TEST(LinuxSystem, BelievesItRunsOn1095) {
    fw::linux_backend::LinuxSystem sys;
    // The packed answer is read by its hexadecimal digits, 10 then 9 then 5, so it has to agree
    // with the three separate answers below.
    EXPECT_EQ(sys.gestalt("sysv"), 0x1095);
    EXPECT_EQ(sys.gestalt("sys1"), 10);
    EXPECT_EQ(sys.gestalt("sys2"), 9);
    EXPECT_EQ(sys.gestalt("sys3"), 5);
    // A selector the backend has no answer for throws, so no caller can take a made-up number for
    // a real one.
    EXPECT_THROW(sys.gestalt("cpuf"), fw::RuntimeException);
    EXPECT_EQ(sys.executableDisplayName(), "integration_tests");
}

TEST(LinuxSystem, ConfigFolderFollowsXdg) {
    fw::linux_backend::LinuxSystem sys;
    const char* oldHome = std::getenv("HOME");
    // Copied at once, because the pointer from getenv need not survive the setenv calls below.
    const std::string savedHome = oldHome ? oldHome : "";
    setenv("HOME", "/home/someone", 1);
    setenv("XDG_CONFIG_HOME", "/elsewhere/cfg", 1);
    // Both kinds of folder resolve to the same path, and the variable wins over HOME.
    EXPECT_EQ(sys.specialFolderPath(fw::SpecialFolderKind::ApplicationData), "/elsewhere/cfg");
    EXPECT_EQ(sys.specialFolderPath(fw::SpecialFolderKind::Preferences), "/elsewhere/cfg");
    // A relative value counts as no value, so the path falls back to .config under HOME. The same
    // object answers after each change, so it must look at the environment at every call.
    setenv("XDG_CONFIG_HOME", "relative/ignored", 1);
    EXPECT_EQ(sys.specialFolderPath(fw::SpecialFolderKind::ApplicationData), "/home/someone/.config");
    unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(sys.specialFolderPath(fw::SpecialFolderKind::Preferences), "/home/someone/.config");
    if (oldHome) setenv("HOME", savedHome.c_str(), 1);
}

// The patterns are passed in as plain strings, so none of these locales has to be installed.
TEST(LinuxSystem, TimeAndDatePatternsFollowTheLocalesOwn) {
    struct Case {
        const char* locale; // what glibc's locale gives
        const char* timeFormat;
        const char* amPmFormat;
        const char* dateFormat;
        const char* time;
        const char* date;
    } cases[] = {
        {"C", "%H:%M:%S", "%I:%M:%S %p", "%m/%d/%y", "%H:%M", "%b %-d, %Y"},
        {"en_US", "%r", "%I:%M:%S %p", "%m/%d/%Y", "%I:%M %p", "%b %-d, %Y"},
        {"de_DE", "%T", "", "%d.%m.%Y", "%H:%M", "%-d %b %Y"},
        {"fi_FI", "%H.%M.%S", "", "%d.%m.%Y", "%H.%M", "%-d %b %Y"},
        {"sv_SE", "%H:%M:%S", "", "%Y-%m-%d", "%H:%M", "%Y %b %-d"},
        {"ja_JP", "%H時%M分%S秒", "%p%I時%M分%S秒", "%Y年%m月%d日", "%H時%M分", "%Y %b %-d"},
        {"ko_KR", "%H시 %M분 %S초", "", "%Y년 %m월 %d일", "%H시 %M분", "%Y %b %-d"},
        {"no seconds", "%H:%M", "", "%D", "%H:%M", "%b %-d, %Y"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.locale);
        // Seconds go together with their separator or unit: "%H:%M:%S" gives "%H:%M", and
        // "%H時%M분%S秒" style patterns lose the unit after the seconds too. "%r" is expanded through
        // the am/pm pattern, which is how en_US ends as "%I:%M %p".
        EXPECT_EQ(fw::linux_backend::hoursAndMinutesPattern(c.timeFormat, c.amPmFormat), c.time);
        // Only the order of the fields is kept from the locale: "%d.%m.%Y" is day first and gives
        // "%-d %b %Y", while "%Y-%m-%d" is year first and gives "%Y %b %-d".
        EXPECT_EQ(fw::linux_backend::abbreviatedDatePattern(c.dateFormat), c.date);
    }
}

TEST(LinuxSystem, ClockAndTextsInTheLocalZoneAndLocale) {
    // The flag keeps an unset variable apart from one set to an empty string, so that restore can
    // unset it again.
    auto saved = [](const char* name) {
        const char* v = std::getenv(name);
        return std::make_pair(v != nullptr, std::string(v ? v : ""));
    };
    auto restore = [](const char* name, const std::pair<bool, std::string>& v) {
        if (v.first)
            setenv(name, v.second.c_str(), 1);
        else
            unsetenv(name);
    };
    const auto tz = saved("TZ"), lcAll = saved("LC_ALL");
    setenv("TZ", "XST-2", 1); // two hours east of UTC, no rules needed
    setenv("LC_ALL", "C", 1);
    {
        // Built after both variables are set and destroyed before they are restored, so it lives
        // wholly in the test's zone and locale.
        fw::linux_backend::LinuxSystem sys;
        // The clock counts from the Unix epoch and is not shifted by the zone; local time would be
        // off by 7200 seconds here.
        EXPECT_NEAR(sys.wallClock(), static_cast<double>(std::time(nullptr)), 2.0);
        // This is 15:07 UTC, so the zone two hours to the east shows 17:07.
        const double jan5th2024At1507 = 1704467220.0;
        EXPECT_EQ(sys.shortTime(jan5th2024At1507), "17:07");
        EXPECT_EQ(sys.abbreviatedDate(jan5th2024At1507), "Jan 5, 2024");
        // 17:07 plus 22 hours is 15:07 on the next day, so the date moves on by one.
        EXPECT_EQ(sys.abbreviatedDate(jan5th2024At1507 + 22 * 3600), "Jan 6, 2024");
        // A time that is not a number gives an empty text instead of some date.
        EXPECT_EQ(sys.shortTime(std::nan("")), "");
    }
    restore("TZ", tz);
    restore("LC_ALL", lcAll);
}

// The monitor's integration test runs the Linux backend as an older system.
TEST(LinuxSystem, ATestCanRunItAsAnOlderSystem) {
    auto real = std::make_shared<fw::linux_backend::LinuxSystem>();
    fw::Services s;
    s.system = std::make_shared<testhelp::ReportedVersionSystem>(real, 10, 8, 5);
    fw::Services previous = fw::installServices(s);
    // The three parts 10, 8 and 5 come out as one number: 10 * 1000 + 8 * 100 + 5 = 10805.
    EXPECT_EQ(LibraryModule::GetSystemVersion(), 10805);
    EXPECT_EQ(fw::systemBackend().executableDisplayName(), "integration_tests"); // the rest is the real system's
    // The two clocks are read one after the other, so they may differ slightly.
    EXPECT_NEAR(fw::systemBackend().wallClock(), real->wallClock(), 1.0);
    EXPECT_THROW(fw::systemBackend().gestalt("cpuf"), fw::RuntimeException);
    fw::installServices(previous);
    EXPECT_EQ(real->gestalt("sys2"), 9); // the product's own answer stays 10.9.5
}

TEST(LinuxSystem, AMissingConfigurationFolderIsMadeByTheStoreNotTheSystem) {
    char root[] = "/tmp/velloran-xdg-XXXXXX";
    ASSERT_NE(mkdtemp(root), nullptr);
    // Neither "a" nor "a/config" exists yet, so the store has to make the parents as well.
    const std::string config = std::string(root) + "/a/config";
    const char* old = std::getenv("XDG_CONFIG_HOME");
    const std::string saved = old ? old : "";
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    fw::Services s;
    s.system = std::make_shared<fw::linux_backend::LinuxSystem>();
    fw::Services previous = fw::installServices(s);
    // Naming the folder creates nothing, as on the simulated system.
    EXPECT_EQ(fw::SpecialFolder::ApplicationSupport().NativePath(), config);
    EXPECT_FALSE(std::filesystem::exists(config));
    PreferencesItem p;
    p.openApplicationSupportPrefFile("Velloran", "Velloran");
    p.SetPrefString("k", "v");
    p.WritePrefFile();
    for (const std::string& dir : {std::string(root) + "/a", config, config + "/Velloran"}) {
        struct stat st {};
        ASSERT_EQ(stat(dir.c_str(), &st), 0) << dir;
        // The mask drops the file type and keeps the permission bits; each folder on the way, not
        // just the last, must be open to its owner alone.
        EXPECT_EQ(st.st_mode & 07777, 0700u) << dir;
    }
    EXPECT_TRUE(std::filesystem::is_regular_file(config + "/Velloran/Velloran"));
    fw::installServices(previous);
    if (old) setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
    else unsetenv("XDG_CONFIG_HOME");
    std::filesystem::remove_all(root);
}

// A process that keeps its memory private (as the application does while it
// holds a password), whose /proc folder many kernels give to root, is still
// counted as its user's.
TEST(LinuxSystem, AProcessWithPrivateMemoryStillBelongsToItsUser) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to start a process of another user";
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const uid_t nobody = 65534;
    const pid_t child = ::fork();
    if (child == 0) {
        // The group changes first, since a process that has given up root may no longer change it.
        if (::setgid(nobody) != 0 || ::setuid(nobody) != 0) ::_exit(1);
        fw::linux_backend::LinuxSystem().protectMemory();
        ::write(ready[1], "x", 1);
        ::pause();
        ::_exit(0);
    }
    char c;
    // Blocks until the child has changed its user and protected its memory; reading /proc earlier
    // could still find root.
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    // The owner of the /proc folder may be root here, so the answer has to be the user the process
    // runs as.
    EXPECT_EQ(fw::linux_backend::procfs::ownerOf(child), std::optional<uid_t>(nobody));
    const auto s = fw::linux_backend::procfs::readStat(child);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->uid, nobody);
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    ::close(ready[0]);
    ::close(ready[1]);
}
