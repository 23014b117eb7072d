// The preferences file under kill -9: a writer that replaces it in a loop,
// alternating two settings sets, is killed at a random moment a thousand
// times. After every kill the file reads as one of the two sets whole, and at
// most one temporary file lies beside it: the one the last writer was killed
// in the middle of, which the next write removes.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <thread>

#include "platform/Services.h"
#include "platform/linux/LinuxSystem.h"
#include "platform/linux/PollEventLoop.h"
#include "prefs/PreferencesItem.h"
#include "tests/helpers/prefs_settings.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

class PrefsKill : public ::testing::Test {
protected:
    void SetUp() override {
        char templ[] = "/tmp/velloran-prefs-kill-XXXXXX";
        ASSERT_NE(::mkdtemp(templ), nullptr);
        config_ = templ;
        ::setenv("XDG_CONFIG_HOME", config_.c_str(), 1);
        fw::Services s;
        s.loop = std::make_shared<fw::linux_backend::PollEventLoop>();
        s.system = std::make_shared<fw::linux_backend::LinuxSystem>();
        previous_ = fw::installServices(s);
    }
    void TearDown() override {
        fw::installServices(previous_);
        fs::remove_all(config_);
    }

    // The entries the file holds, read by the product's store.
    testhelp::SettingsSet stored() {
        PreferencesItem store;
        store.openApplicationSupportPrefFile("Velloran", "Velloran");
        testhelp::SettingsSet out;
        // The record separator that ends the file leaves an empty entry, which no write keeps.
        for (size_t i = 0; i < store.prefNames.size(); ++i)
            if (!store.prefNames[i].empty()) out.emplace_back(store.prefNames[i], store.prefItems[i]);
        return out;
    }
    std::vector<std::string> temporaries() {
        std::vector<std::string> out;
        for (const auto& e : fs::directory_iterator(config_ + "/Velloran"))
            if (e.path().filename().string().rfind(".Velloran.tmp", 0) == 0) out.push_back(e.path().filename());
        return out;
    }
    static std::string describe(const testhelp::SettingsSet& s) {
        std::string out;
        for (const auto& [k, v] : s) out += k + "=" + (v.size() > 40 ? v.substr(0, 40) + "...(" + std::to_string(v.size()) + ")" : v) + " ";
        return out;
    }

    std::string config_;
    fw::Services previous_;
};

} // namespace

TEST_F(PrefsKill, AThousandKillsInTheMiddleOfWritesLeaveTheOldOrTheNewSettingsAndNoPileOfTemporaries) {
    const auto a = testhelp::settingsSet(0), b = testhelp::settingsSet(1);
    {
        PreferencesItem store;
        store.openApplicationSupportPrefFile("Velloran", "Velloran");
        for (const auto& [k, v] : a) store.SetPrefString(k, v);
        store.WritePrefFile();
    }
    // The kills fall anywhere in the first few writes: how long one takes on
    // this machine, now, sets the range.
    long writeMicros = 0;
    {
        PreferencesItem store;
        store.openApplicationSupportPrefFile("Velloran", "Velloran");
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < 6; ++i) {
            for (const auto& [k, v] : (i % 2 ? a : b)) store.SetPrefString(k, v);
            store.WritePrefFile();
        }
        writeMicros = long(std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start).count() / 6);
    }
    writeMicros = std::clamp(writeMicros, 500L, 50000L);
    const unsigned seed = std::random_device{}();
    std::printf("seed %u, one write takes about %ld us\n", seed, writeMicros);
    std::mt19937 rng(seed);
    std::uniform_int_distribution<long> delayMicros(0, 3 * writeMicros);
    int killedMidWrite = 0, changed = 0;
    auto now = stored();
    ASSERT_EQ(now, a);
    // The writer forks one child a run, which writes until it is killed.
    int toWriter[2];
    ASSERT_EQ(::pipe2(toWriter, O_CLOEXEC), 0);
    int fromWriter = -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, toWriter[0], 0);
    int outPipe[2];
    ASSERT_EQ(::pipe2(outPipe, O_CLOEXEC), 0);
    posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
    char* argv[] = {const_cast<char*>(VELLORAN_PREFS_WRITER), nullptr};
    pid_t writer = -1;
    ASSERT_EQ(posix_spawn(&writer, argv[0], &actions, nullptr, argv, environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    ::close(toWriter[0]);
    ::close(outPipe[1]);
    fromWriter = outPipe[0];
    const auto readLine = [&] {
        std::string line;
        char c = 0;
        while (::read(fromWriter, &c, 1) == 1 && c != '\n') line += c;
        return line;
    };
    for (int run = 0; run < 1000; ++run) {
        // Each child begins with the set the file does not hold.
        const std::string first = now == a ? "1\n" : "0\n";
        ASSERT_EQ(::write(toWriter[1], first.data(), first.size()), ssize_t(first.size()));
        const pid_t child = pid_t(std::atoi(readLine().c_str()));
        ASSERT_GT(child, 0);
        std::this_thread::sleep_for(std::chrono::microseconds(delayMicros(rng)));
        ::kill(child, SIGKILL);
        ASSERT_EQ(readLine(), "ended");

        const auto before = now;
        now = stored();
        ASSERT_TRUE(now == a || now == b) << "run " << run << " (seed " << seed << "): torn file: " << describe(now);
        changed += now != before;
        const auto left = temporaries();
        ASSERT_LE(left.size(), 1u) << "run " << run << " (seed " << seed << "): temporaries pile up";
        killedMidWrite += int(left.size());
    }
    ::close(toWriter[1]);
    ::waitpid(writer, nullptr, 0);
    ::close(fromWriter);
    std::printf("%d of 1000 kills left a write unfinished; %d came after a write was done\n", killedMidWrite, changed);
    // The kills must really fall inside writes, and between them, for this to prove anything.
    EXPECT_GT(killedMidWrite, 10);
    EXPECT_GT(changed, 10);
    EXPECT_LT(changed, 990);

    // One clean write afterwards leaves no temporary file at all.
    PreferencesItem store;
    store.openApplicationSupportPrefFile("Velloran", "Velloran");
    store.WritePrefFile();
    EXPECT_TRUE(temporaries().empty());
}
