#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/helpers/own_device.h"
#include "platform/sim/SimWorld.h"
#include "prefs/PrefKeys.h"
#include "prefs/PreferencesItem.h"

namespace fs = std::filesystem;

namespace {

using Entries = std::vector<std::pair<std::string, std::string>>;

Entries entriesOf(const PreferencesItem& p) {
    Entries e;
    for (size_t i = 0; i < p.prefNames.size(); ++i) e.emplace_back(p.prefNames[i], p.prefItems[i]);
    return e;
}

std::string readFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f << bytes;
}

class Preferences : public ::testing::Test {
protected:
    std::string supportDir() { return world.system->specialFolderPath(fw::SpecialFolderKind::ApplicationData); }
    std::string folder() { return supportDir() + "/Velloran"; }
    std::string file() { return folder() + "/Velloran"; }

    // A character device in the test's own folder: as root, the zero device
    // made anew; otherwise a node nobody may write, with nothing to read.
    std::string zeroDevice() {
        const std::string path = supportDir() + "/zero";
        struct stat st {};
        if (::lstat(path.c_str(), &st) == 0) return path;
        if (!testhelp::makeZeroDevice(path)) ADD_FAILURE() << "no node made at " << path;
        return path;
    }

    // A store opened the way the application opens it.
    std::unique_ptr<PreferencesItem> open() {
        auto p = std::make_unique<PreferencesItem>();
        p->initApplicationSupportPrefFile("Velloran");
        return p;
    }

    // The file's bytes for these records, scrambled as the store writes them.
    static std::string scrambled(const std::vector<std::string>& records) {
        PreferencesItem p;
        std::string out;
        for (const auto& r : records) out += p.encode(r) + "\r";
        return out;
    }

    std::vector<std::string> filesInFolder(const std::string& dir = {}) {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir.empty() ? folder() : dir))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    static unsigned modeOf(const std::string& path) {
        struct stat st;
        return stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
    }

    fw::sim::SimWorld world;
};

} // namespace

TEST_F(Preferences, EmptyStoreAnswersDefaults) {
    PreferencesItem p;
    EXPECT_EQ(p.GetPrefString(PrefKeys::deniceValue, PrefDefaults::deniceValue), "16");
    EXPECT_EQ(p.GetPrefNumber(PrefKeys::version, 0), 0);
    EXPECT_EQ(p.GetPrefNumber(PrefKeys::WindowMainActive, 1), 1);
    EXPECT_TRUE(p.GetPrefBoolean("x", true));
    EXPECT_FALSE(p.GetPrefBoolean("x", false));
    EXPECT_EQ(p.GetPrefDouble("x", 2.5), 2.5);
    p.WritePrefFile(); // no file located: nothing happens
    EXPECT_FALSE(fs::exists(folder()));
}

TEST_F(Preferences, NamesMatchWithoutCaseAndKeepTheirFirstSpellingAndPlace) {
    PreferencesItem p;
    p.SetPrefString("Version", "1");
    p.SetPrefString("other", "x");
    EXPECT_EQ(p.GetPrefString("version", ""), "1");
    p.SetPrefString("VERSION", "2");
    p.SetPrefString("new", "");
    EXPECT_EQ(entriesOf(p), (Entries{{"Version", "2"}, {"other", "x"}, {"new", ""}}));
    EXPECT_EQ(p.GetPrefString("new", "default"), ""); // an empty value is a value
    p.DeletePref("absent");
    EXPECT_EQ(p.prefNames.size(), 3u);
    p.DeletePref("OTHER");
    EXPECT_EQ(entriesOf(p), (Entries{{"Version", "2"}, {"new", ""}}));
}

TEST_F(Preferences, TypedValuesAsTexts) {
    PreferencesItem p;
    struct Bool {
        const char* stored;
        bool value;
    } bools[] = {{"true", true}, {"TRUE", true}, {"tRuE", true}, {"false", false}, {"1", false}, {"", false}, {"yes", false}};
    for (const auto& b : bools) {
        p.SetPrefString("b", b.stored);
        EXPECT_EQ(p.GetPrefBoolean("b", !b.value), b.value) << b.stored;
    }
    p.SetPrefBoolean("b", true);
    EXPECT_EQ(p.GetPrefString("b", ""), "true");
    p.SetPrefBoolean("b", false);
    EXPECT_EQ(p.GetPrefString("b", ""), "false");

    struct Num {
        const char* stored;
        int32_t value;
    } nums[] = {{"12", 12},          {"-5", -5},           {"", 0},     {"12abc", 12},
                {"abc", 0},          {"1.9", 1},           {"-1.9", -1}, {"99999999999", INT32_MAX},
                {"-1e20", INT32_MIN}, {"2147483647", INT32_MAX}};
    for (const auto& n : nums) {
        p.SetPrefString("n", n.stored);
        EXPECT_EQ(p.GetPrefNumber("n", 77), n.value) << n.stored;
    }
    for (int32_t v : {INT32_MIN, INT32_MAX, 0, -5, 1111}) {
        p.SetPrefNumber("n", v);
        EXPECT_EQ(p.GetPrefNumber("n", 77), v);
    }
    p.SetPrefNumber("n", -5);
    EXPECT_EQ(p.GetPrefString("n", ""), "-5");
    for (double d : {0.1, -2.5e-300, 1.0 / 3.0, 12345678.9}) {
        p.SetPrefDouble("d", d);
        EXPECT_EQ(p.GetPrefDouble("d", 7), d);
    }
}

TEST_F(Preferences, ScramblingShiftsEachByteAndNoUtf8ByteBecomesTheSeparator) {
    PreferencesItem p;
    const int K = PreferencesItem::kShift;
    EXPECT_EQ(p.encode(std::string(1, '\0')), std::string(1, char(K)));
    EXPECT_EQ(p.encode("\xFF"), std::string(1, char(K)));
    EXPECT_EQ(p.decode(std::string(1, char(K))), std::string(1, '\0'));
    EXPECT_EQ(p.decode(std::string(1, '\0')), std::string(1, char(255 - K)));
    for (int b = 0; b < 255; ++b) {
        const std::string one(1, char(b));
        EXPECT_EQ(p.decode(p.encode(one)), one) << b;
        // Bytes 0xF5..0xFF never occur in UTF-8; no other byte may turn into 13.
        if (b < 0xF5) {
            EXPECT_NE(p.encode(one), "\r") << b;
        }
    }
}

TEST_F(Preferences, FirstStartCreatesTheFolderAndAnEmptyFile) {
    // A fresh account has no configuration folder yet.
    ASSERT_FALSE(fs::exists(supportDir()));
    auto p = open();
    EXPECT_EQ(modeOf(supportDir()), 0700u);
    EXPECT_EQ(modeOf(folder()), 0700u);
    EXPECT_TRUE(fs::is_directory(folder()));
    EXPECT_TRUE(fs::is_regular_file(file()));
    EXPECT_EQ(fs::file_size(file()), 0u);
    EXPECT_TRUE(p->prefNames.empty());
    ASSERT_TRUE(p->prefFile && p->applicationSupportPrefFolder);
    EXPECT_EQ(p->prefFile->NativePath(), file());
    EXPECT_FALSE(p->invisible);
    EXPECT_EQ(p->GetPrefString(PrefKeys::suspendedApps, ""), "");
    EXPECT_TRUE(world.system->consoleLines.empty());
}

TEST_F(Preferences, RoundTripThroughTheFile) {
    const std::string withCR = "line one\rline two\r\n";
    const std::string utf8 = "Caf\xC3\xA9 \xE2\x9C\x93 \xF0\x9F\x98\x80";
    const std::string zeroAndFF("a\0b\xFF" "c", 5);
    {
        auto p = open();
        p->SetPrefString(PrefKeys::suspendedApps, "Safari<|>Mail<|>");
        p->SetPrefString("empty", "");
        p->SetPrefString("", "never written");
        p->SetPrefString("cr", withCR);
        p->SetPrefString(utf8, utf8);
        p->SetPrefString("bytes", zeroAndFF);
        p->SetPrefNumber(PrefKeys::version, 1111);
        p->WritePrefFile();
    }
    struct stat st;
    ASSERT_EQ(stat(file().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(readFile(file()).find("Safari"), std::string::npos); // scrambled, not plain

    auto q = open();
    EXPECT_EQ(entriesOf(*q), (Entries{{"suspendedApps", "Safari<|>Mail<|>"},
                                      {"empty", ""},
                                      {"cr", withCR},
                                      {utf8, utf8},
                                      {"bytes", std::string("a\0b\0c", 5)}, // 255 comes back as 0
                                      {"version", "1111"},
                                      {"", ""}}));                          // after the final separator
    // Writing again gives the same file: the trailing empty entry is not written.
    const std::string before = readFile(file());
    q->WritePrefFile();
    EXPECT_EQ(readFile(file()), before);
}

TEST_F(Preferences, ReadingHandcraftedFiles) {
    fs::create_directories(folder());
    // A byte 0 in the file unscrambles to 255 - K.
    writeFile(file(), scrambled({"x", "1"}) + PreferencesItem().encode("z") + std::string("\r\0", 2) + "\r");
    auto p = open();
    EXPECT_EQ(entriesOf(*p), (Entries{{"x", "1"}, {"z", std::string(1, char(255 - PreferencesItem::kShift))}, {"", ""}}));

    // The last name has no value record.
    writeFile(file(), scrambled({"x", "1"}) + PreferencesItem().encode("last"));
    EXPECT_EQ(entriesOf(*open()), (Entries{{"x", "1"}, {"last", ""}}));

    writeFile(file(), "");
    EXPECT_TRUE(open()->prefNames.empty());
}

TEST_F(Preferences, DuplicateNamesFromAFile) {
    fs::create_directories(folder());
    writeFile(file(), scrambled({"a", "1", "Dup", "first", "dup", "second", "b", "2", "DUP", "third"}));
    auto p = open();
    EXPECT_EQ(p->GetPrefString("dup", ""), "first");
    p->SetPrefString("dup", "changed");
    EXPECT_EQ(entriesOf(*p)[1], (std::pair<std::string, std::string>{"Dup", "changed"}));
    EXPECT_EQ(entriesOf(*p)[2], (std::pair<std::string, std::string>{"dup", "second"}));
    p->DeletePref("dUp");
    EXPECT_EQ(entriesOf(*p), (Entries{{"a", "1"}, {"b", "2"}, {"", ""}}));
}

TEST_F(Preferences, AMissingConfigurationFolderIsCreatedWithItsParents) {
    const std::string root = world.system->root() + "/deep";
    world.system->setSpecialFolder(fw::SpecialFolderKind::ApplicationData, root + "/a/config");
    auto p = open();
    ASSERT_TRUE(p->prefFile);
    p->SetPrefString("k", "v");
    p->WritePrefFile();
    for (const std::string& dir : {root, root + "/a", root + "/a/config", root + "/a/config/Velloran"})
        EXPECT_EQ(modeOf(dir), 0700u) << dir;
    EXPECT_EQ(open()->GetPrefString("k", ""), "v");

    // The second way of opening a file needs the Preferences folder too.
    world.system->setSpecialFolder(fw::SpecialFolderKind::Preferences, root + "/b/prefs");
    PreferencesItem q;
    q.InitPrefFile("Other");
    ASSERT_TRUE(q.prefFile);
    EXPECT_EQ(modeOf(root + "/b"), 0700u);
    EXPECT_EQ(filesInFolder(root + "/b/prefs"), (std::vector<std::string>{"Other"}));
}

TEST_F(Preferences, UnusableFolderMeansDefaultsAndNothingWritten) {
    // Application Support lies under a regular file: nothing can be created there.
    fs::create_directories(supportDir());
    const std::string plain = supportDir() + "/plain";
    writeFile(plain, "x");
    world.system->setSpecialFolder(fw::SpecialFolderKind::ApplicationData, plain + "/support");
    auto p = open();
    EXPECT_FALSE(p->prefFile);
    EXPECT_FALSE(p->applicationSupportPrefFolder);
    EXPECT_EQ(p->GetPrefString(PrefKeys::deniceValue, "16"), "16");
    p->SetPrefString("k", "v");
    p->WritePrefFile();
    EXPECT_EQ(p->GetPrefString("k", ""), "v");
    EXPECT_EQ(readFile(plain), "x");
    EXPECT_TRUE(world.system->consoleLines.empty());
}

TEST_F(Preferences, SomethingNotAFolderWithTheFoldersName) {
    fs::create_directories(supportDir());
    writeFile(folder(), "not a folder");
    auto p = open();
    EXPECT_FALSE(p->prefFile);
    p->SetPrefString("k", "v");
    p->WritePrefFile();
    EXPECT_EQ(readFile(folder()), "not a folder");
}

TEST_F(Preferences, FailedWriteLeavesTheOldFileWholeAndTheStoreIntact) {
    auto p = open();
    p->SetPrefString("k", "old");
    p->WritePrefFile();
    const std::string old = readFile(file());

    p->SetPrefString("big", std::string(64 * 1024, 'x'));
    // Files may grow no larger than 4 KiB: the write fails halfway.
    signal(SIGXFSZ, SIG_IGN);
    rlimit saved;
    getrlimit(RLIMIT_FSIZE, &saved);
    rlimit small = saved;
    small.rlim_cur = 4096;
    setrlimit(RLIMIT_FSIZE, &small);
    p->WritePrefFile();
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, SIG_DFL);

    EXPECT_EQ(readFile(file()), old);
    EXPECT_EQ(filesInFolder(), (std::vector<std::string>{"Velloran"})); // no temporary left behind
    EXPECT_EQ(p->GetPrefString("big", "").size(), 64u * 1024);
    p->WritePrefFile(); // the next save writes everything
    EXPECT_EQ(open()->GetPrefString("big", "").size(), 64u * 1024);
}

TEST_F(Preferences, CrashDuringWriteLeavesTheOldFileWhole) {
    auto p = open();
    p->SetPrefString("k", "old");
    p->WritePrefFile();
    const std::string old = readFile(file());
    p->SetPrefString("big", std::string(64 * 1024, 'x'));

    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Killed by SIGXFSZ in the middle of writing.
        rlimit none{0, 0};
        setrlimit(RLIMIT_CORE, &none);
        rlimit small{4096, 4096};
        setrlimit(RLIMIT_FSIZE, &small);
        p->WritePrefFile();
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGXFSZ);
    EXPECT_EQ(readFile(file()), old);
    EXPECT_EQ(open()->GetPrefString("k", ""), "old");
}

TEST_F(Preferences, UnreadableFileIsKeptBesideBeforeTheFirstWrite) {
    // Too large to be read: a regular file, but no settings file.
    const auto makeUnreadable = [&] {
        writeFile(file(), "");
        fs::resize_file(file(), PreferencesItem::kMaxFileBytes + 1);
    };
    fs::create_directories(folder());
    makeUnreadable();
    auto p = open();
    EXPECT_TRUE(p->prefNames.empty());
    ASSERT_TRUE(p->prefFile);
    EXPECT_TRUE(world.system->consoleLines.empty()); // reading reports nothing

    p->SetPrefString("k", "v");
    p->WritePrefFile();
    EXPECT_EQ(fs::file_size(file() + ".unreadable.1"), PreferencesItem::kMaxFileBytes + 1);
    ASSERT_EQ(world.system->consoleLines.size(), 1u);
    EXPECT_NE(world.system->consoleLines[0].find(file() + ".unreadable.1"), std::string::npos);
    EXPECT_EQ(open()->GetPrefString("k", ""), "v");

    p->SetPrefString("k", "w"); // later writes replace the new file as usual
    p->WritePrefFile();
    EXPECT_EQ(open()->GetPrefString("k", ""), "w");
    EXPECT_EQ(world.system->consoleLines.size(), 1u);

    // Another run meets another unreadable file: the first copy stays.
    makeUnreadable();
    auto again = open();
    again->WritePrefFile();
    EXPECT_EQ(fs::file_size(file() + ".unreadable.1"), PreferencesItem::kMaxFileBytes + 1);
    EXPECT_EQ(fs::file_size(file() + ".unreadable.2"), PreferencesItem::kMaxFileBytes + 1);
    EXPECT_EQ(filesInFolder(), (std::vector<std::string>{"Velloran", "Velloran.unreadable.1", "Velloran.unreadable.2"}));
}

TEST_F(Preferences, AFolderAtThePathIsNeverMovedAsideAndEverySaveIsRefusedAloud) {
    fs::create_directories(file());
    writeFile(file() + "/inside", "precious");
    auto p = open();
    ASSERT_TRUE(p->prefFile);
    p->SetPrefString("k", "v");
    p->WritePrefFile();
    p->WritePrefFile();
    EXPECT_EQ(readFile(file() + "/inside"), "precious");
    EXPECT_EQ(filesInFolder(), (std::vector<std::string>{"Velloran"}));
    ASSERT_EQ(world.system->consoleLines.size(), 2u);
    EXPECT_NE(world.system->consoleLines[0].find("not saved"), std::string::npos) << world.system->consoleLines[0];
    EXPECT_NE(world.system->consoleLines[0].find(file()), std::string::npos);

    // Once the folder has gone, the store's entries are saved as usual.
    fs::remove_all(file());
    p->WritePrefFile();
    EXPECT_EQ(open()->GetPrefString("k", ""), "v");
}

TEST_F(Preferences, ASaveIsRefusedAloudWhileTheUnreadableFileCannotBeKept) {
    // Too large to be read, and so never to be written over either.
    fs::create_directories(folder());
    writeFile(file(), "");
    fs::resize_file(file(), PreferencesItem::kMaxFileBytes + 1);
    // Every name it could be kept under is taken.
    for (int n = 1; n <= 1000; ++n) writeFile(file() + ".unreadable." + std::to_string(n), "taken");
    auto p = open();
    p->SetPrefString("k", "v");
    p->WritePrefFile();
    p->WritePrefFile();
    EXPECT_EQ(fs::file_size(file()), PreferencesItem::kMaxFileBytes + 1);
    ASSERT_EQ(world.system->consoleLines.size(), 2u); // one line for each refused save
    EXPECT_NE(world.system->consoleLines[0].find("not saved"), std::string::npos) << world.system->consoleLines[0];
    EXPECT_NE(world.system->consoleLines[0].find(file()), std::string::npos);
    EXPECT_EQ(readFile(file() + ".unreadable.1"), "taken");

    // Once a name is free again, the next save keeps the file and goes through.
    fs::remove(file() + ".unreadable.7");
    p->WritePrefFile();
    EXPECT_EQ(fs::file_size(file() + ".unreadable.7"), PreferencesItem::kMaxFileBytes + 1);
    EXPECT_EQ(open()->GetPrefString("k", ""), "v");
}

TEST_F(Preferences, OnlyARegularFileOfAtMost16MiBIsRead) {
    struct stat systemZero {};
    ASSERT_EQ(::stat("/dev/zero", &systemZero), 0);
    struct Case {
        const char* what;
        std::function<void(const std::string&)> make;
        bool keptAside; // else the save is refused and the item stays
    };
    const Case cases[] = {
        // Opened for reading, a FIFO would wait for a writer for ever.
        {"FIFO", [](const std::string& path) { ASSERT_EQ(mkfifo(path.c_str(), 0600), 0); }, false},
        // Read to its end, a device would never end. The device is a node of
        // the test's own: a fault that writes through the link must not
        // replace the machine's /dev/zero.
        {"link to a device", [this](const std::string& path) { fs::create_symlink(zeroDevice(), path); }, false},
        {"file over 16 MiB",
         [](const std::string& path) {
             writeFile(path, "");
             fs::resize_file(path, PreferencesItem::kMaxFileBytes + 1);
         },
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(folder());
        fs::create_directories(folder());
        c.make(file());
        // Should the store open the FIFO and wait, this writer lets it go on
        // after 10 s and says so.
        std::atomic<bool> opened{false};
        std::atomic<bool> hadToUnblock{false};
        std::thread unblock([&] {
            for (int i = 0; i < 1000 && !opened; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
            if (!opened) {
                hadToUnblock = true;
                close(::open(file().c_str(), O_WRONLY | O_NONBLOCK));
            }
        });
        auto p = open();
        opened = true;
        unblock.join();
        EXPECT_FALSE(hadToUnblock) << "opening waited";
        EXPECT_TRUE(p->prefNames.empty());
        // The first save puts a regular file aside instead of writing into
        // it; anything else stays where it is, unwritten.
        const auto type = fs::symlink_status(file()).type();
        p->SetPrefString("k", "v");
        p->WritePrefFile();
        if (c.keptAside) {
            EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(file())));
            EXPECT_TRUE(fs::exists(fs::symlink_status(file() + ".unreadable.1")));
            EXPECT_EQ(open()->GetPrefString("k", ""), "v");
        } else {
            EXPECT_EQ(fs::symlink_status(file()).type(), type);
            EXPECT_FALSE(fs::exists(fs::symlink_status(file() + ".unreadable.1")));
        }
    }
    struct stat after {};
    ASSERT_EQ(::lstat("/dev/zero", &after), 0);
    EXPECT_TRUE(S_ISCHR(after.st_mode));
    EXPECT_EQ(after.st_rdev, systemZero.st_rdev);
    EXPECT_EQ(after.st_ino, systemZero.st_ino);
    // 16 MiB exactly is still a preferences file: one long name, read whole.
    fs::remove_all(folder());
    fs::create_directories(folder());
    writeFile(file(), "");
    fs::resize_file(file(), PreferencesItem::kMaxFileBytes);
    auto p = open();
    ASSERT_EQ(p->prefNames.size(), 1u);
    EXPECT_EQ(p->prefNames[0].size(), PreferencesItem::kMaxFileBytes);
}

TEST_F(Preferences, ALinkedFileIsReplacedWhereTheLinkLeads) {
    // Velloran -> ../kept/link2 -> real (relative links, as a dotfiles folder makes them).
    const std::string kept = supportDir() + "/kept";
    fs::create_directories(folder());
    fs::create_directories(kept);
    fs::create_symlink("real", kept + "/link2");
    fs::create_symlink("../kept/link2", file());
    writeFile(kept + "/real", scrambled({"k", "old"}));
    auto p = open();
    EXPECT_EQ(p->GetPrefString("k", ""), "old");
    p->SetPrefString("k", "new");
    p->WritePrefFile();
    EXPECT_TRUE(fs::is_symlink(file()));
    EXPECT_TRUE(fs::is_symlink(kept + "/link2"));
    EXPECT_EQ(readFile(kept + "/real"), scrambled({"k", "new"}));
    EXPECT_EQ(modeOf(kept + "/real"), 0600u);
    // The temporary file was made beside the target, and none is left.
    EXPECT_EQ(filesInFolder(), (std::vector<std::string>{"Velloran"}));
    EXPECT_EQ(filesInFolder(kept), (std::vector<std::string>{"link2", "real"}));
}

TEST_F(Preferences, TheFileMatchesAFixtureWrittenByHandFromTheFormat) {
    // tests/data/preferences-k17.bin: every byte shifted by 17, wrapping by
    // 255, records ended by 13. It holds bytes that wrap (EF, F0), a carriage
    // return inside a value and an empty value.
    const std::string fixture = readFile(std::string(VELLORAN_TEST_DATA_DIR) + "/preferences-k17.bin");
    ASSERT_EQ(fixture.size(), 73u);
    const Entries entries{{"version", "1111"},
                          {"suspendedApps", "Safari<|>Mail<|>"},
                          {"empty", ""},
                          {"Caf\xC3\xA9", "\xEF\xBC\x81 \xF0\x9F\x98\x80"},
                          {"cr", "a\rb"}};
    {
        auto p = open();
        for (const auto& [name, value] : entries) p->SetPrefString(name, value);
        p->WritePrefFile();
    }
    EXPECT_EQ(readFile(file()), fixture);

    writeFile(file(), fixture);
    Entries expected = entries;
    expected.emplace_back("", ""); // after the last separator
    EXPECT_EQ(entriesOf(*open()), expected);
}

TEST_F(Preferences, ApplicationAndEngineShareOneFile) {
    auto app = open();
    app->SetPrefString(PrefKeys::currentSuspendedApps, "Safari<|>");
    app->WritePrefFile();

    // The engine's executable has another name; it names the sub-folder itself.
    world.system->executableName = "VelloranEngine";
    PreferencesItem engine;
    engine.openApplicationSupportPrefFile("Velloran", "Velloran");
    EXPECT_EQ(engine.prefFile->NativePath(), file());
    EXPECT_EQ(engine.GetPrefString(PrefKeys::currentSuspendedApps, ""), "Safari<|>");

    // The application's form follows its executable's display name.
    PreferencesItem other;
    other.initApplicationSupportPrefFile("Velloran");
    EXPECT_EQ(other.prefFile->NativePath(), supportDir() + "/VelloranEngine/Velloran");

    PreferencesItem hidden;
    hidden.openApplicationSupportPrefFile("Velloran", ".hidden");
    EXPECT_TRUE(hidden.invisible);
}
