// The preferences store on the real system backend, in the test's own
// configuration folder: there the Preferences folder and Application Support
// are one folder, so the application's own settings folder stands where a
// store opened by name alone looks for its file.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/Services.h"
#include "platform/linux/LinuxSystem.h"
#include "platform/linux/PollEventLoop.h"
#include "prefs/PreferencesItem.h"
#include "tests/helpers/own_device.h"

namespace {

namespace fs = std::filesystem;

// The real backend, its console lines heard by the test instead of syslog.
class HeardSystem : public fw::linux_backend::LinuxSystem {
public:
    // Kept in order of arrival; a test that runs several cases clears it between them to count the
    // lines of one case alone.
    std::vector<std::string> lines;
    void consoleLine(const std::string& line) override { lines.push_back(line); }
};

// Gives each test an empty configuration folder and real services, with the variable set before
// any store is opened.
class PrefsFolderLinux : public ::testing::Test {
protected:
    void SetUp() override {
        char templ[] = "/tmp/velloran-prefs-folder-XXXXXX";
        ASSERT_NE(::mkdtemp(templ), nullptr);
        config_ = templ;
        ::setenv("XDG_CONFIG_HOME", config_.c_str(), 1);
        fw::Services s;
        s.loop = std::make_shared<fw::linux_backend::PollEventLoop>();
        // One object under two types: the services use it as the system, and the test reads the
        // heard lines through system_.
        s.system = system_ = std::make_shared<HeardSystem>();
        previous_ = fw::installServices(s);
    }
    void TearDown() override {
        fw::installServices(previous_);
        fs::remove_all(config_);
    }

    static void writeFile(const std::string& path, const std::string& bytes) {
        // The stream is a temporary, so the file is flushed and closed before the function
        // returns.
        std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    }

    std::string config_;
    std::shared_ptr<HeardSystem> system_;
    fw::Services previous_;
};

} // namespace

TEST_F(PrefsFolderLinux, AStoreOpenedByTheApplicationsNameLeavesTheApplicationsFolderAlone) {
    {
        // This store ends with its block, before another one is opened on the same path.
        PreferencesItem app; // where the application keeps its settings
        app.openApplicationSupportPrefFile("Velloran", "Velloran");
        app.SetPrefString("suspendedApps", "Mail<|>");
        app.WritePrefFile();
    }
    ASSERT_TRUE(fs::is_directory(config_ + "/Velloran"));

    PreferencesItem byName;
    byName.InitPrefFile("Velloran"); // the folder stands at its file's path
    EXPECT_TRUE(fs::exists(config_ + "/Velloran.lock")) << "a failed read keeps its lock file";
    byName.SetPrefString("k", "v");
    byName.WritePrefFile();
    // Saving again must be refused again, and reported again, rather than succeed the second time.
    byName.WritePrefFile();

    ASSERT_EQ(system_->lines.size(), 2u); // one line for each refused save
    EXPECT_NE(system_->lines[0].find("not saved"), std::string::npos) << system_->lines[0];
    EXPECT_NE(system_->lines[0].find(config_ + "/Velloran"), std::string::npos) << system_->lines[0];
    // Moving the folder aside, as is done with an unreadable regular file, would take the
    // application's settings with it.
    EXPECT_FALSE(fs::exists(config_ + "/Velloran.unreadable.1"));
    // A fresh store reads from the disk, so this shows that the settings survived there and not
    // just in memory.
    PreferencesItem again;
    again.openApplicationSupportPrefFile("Velloran", "Velloran");
    EXPECT_EQ(again.GetPrefString("suspendedApps", ""), "Mail<|>");
}

TEST_F(PrefsFolderLinux, OnlyARegularFileThatCannotBeReadIsKeptAsideAndEveryFailedReadKeepsTheLock) {
    struct Case {
        const char* what;
        std::function<void(const std::string&)> make;
        // True where the old file is moved to a numbered name and the save goes through; false
        // where the save is refused and the path stays as it was.
        bool keptAside;
    };
    const Case cases[] = {
        {"folder", [](const std::string& p) { fs::create_directory(p); }, false},
        {"FIFO", [](const std::string& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }, false},
        // The device is the test's own: a fault must not write to the machine's.
        {"link to a device",
         [](const std::string& p) {
             // The device lies beside the tested path and the path is only a link to it, so the
             // store meets the device by following the link.
             ASSERT_TRUE(testhelp::makeZeroDevice(p + ".zero"));
             fs::create_symlink(p + ".zero", p);
         },
         false},
        {"link to nothing", [](const std::string& p) { fs::create_symlink("gone", p); }, false},
        {"file over 16 MiB",
         [](const std::string& p) {
             writeFile(p, "");
             // Growing the empty file sets its size to one byte over the limit without writing
             // that many bytes.
             fs::resize_file(p, PreferencesItem::kMaxFileBytes + 1);
         },
         true},
    };
    const std::string path = config_ + "/Controls";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A lock or a kept-aside file left by the previous case would otherwise satisfy or spoil
        // the checks of this one.
        for (const auto& e : fs::directory_iterator(config_)) fs::remove_all(e.path());
        system_->lines.clear();
        c.make(path);
        // Taken without following links, so that a link is recorded as a link even when it leads
        // nowhere.
        const auto type = fs::symlink_status(path).type();

        PreferencesItem p;
        p.InitPrefFile("Controls");
        EXPECT_TRUE(fs::exists(config_ + "/Controls.lock"));
        p.SetPrefString("k", "v");
        p.WritePrefFile();
        // Both outcomes are reported with exactly one line, the successful save after moving the
        // file aside included.
        ASSERT_EQ(system_->lines.size(), 1u);
        if (c.keptAside) {
            EXPECT_EQ(fs::file_size(path + ".unreadable.1"), PreferencesItem::kMaxFileBytes + 1);
            // The save wrote a new file at the original path, which a second store can read.
            PreferencesItem reread;
            reread.InitPrefFile("Controls");
            EXPECT_EQ(reread.GetPrefString("k", ""), "v");
            EXPECT_FALSE(fs::exists(config_ + "/Controls.lock")) << "a read that succeeds removes the lock";
        } else {
            EXPECT_NE(system_->lines[0].find("not saved"), std::string::npos) << system_->lines[0];
            EXPECT_EQ(fs::symlink_status(path).type(), type);
            // Looks at the name itself, so even a dangling link moved aside would be noticed.
            EXPECT_FALSE(fs::exists(fs::symlink_status(path + ".unreadable.1")));
        }
    }
}
