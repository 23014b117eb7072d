#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <string>

#include "platform/BinaryStream.h"
#include "platform/Exceptions.h"
#include "platform/FolderItem.h"
#include "platform/sim/SimWorld.h"

using fw::FolderItem;

TEST(FolderItem, ChildParentNamesAndShellPath) {
    FolderItem f("/a/b/");
    EXPECT_EQ(f.NativePath(), "/a/b");
    EXPECT_EQ(f.Child("c d").NativePath(), "/a/b/c d");
    EXPECT_EQ(f.Parent().NativePath(), "/a");
    EXPECT_EQ(FolderItem("/a").Parent().NativePath(), "/");
    EXPECT_THROW(FolderItem("/").Parent(), fw::NilObjectException);
    EXPECT_EQ(FolderItem("/").Child("x").NativePath(), "/x");
    for (const char* bad : {"", ".", "..", "a/b", "../x"}) EXPECT_THROW(f.Child(bad), fw::IOException) << bad;
    EXPECT_EQ(f.Child("c").Name(), "c");
    EXPECT_EQ(FolderItem("/x/it's here").ShellPath(), "'/x/it'\\''s here'");
    EXPECT_TRUE(FolderItem("/x/shown").Visible());
    EXPECT_FALSE(FolderItem("/x/.hidden").Visible());
    EXPECT_EQ(FolderItem("/x/y").MacType(), "");
}

TEST(FolderItem, SpecialFoldersComeFromTheSystemBackend) {
    fw::sim::SimWorld world;
    EXPECT_EQ(fw::SpecialFolder::ApplicationData(), fw::SpecialFolder::Preferences());
    // As on a fresh Linux account: home is there, the configuration folder is not.
    EXPECT_TRUE(fw::SpecialFolder::UserHome().Directory());
    EXPECT_FALSE(fw::SpecialFolder::ApplicationSupport().Exists());
    world.system->setSpecialFolder(fw::SpecialFolderKind::ApplicationData, "/nowhere/at/all");
    EXPECT_EQ(fw::SpecialFolder::ApplicationData().NativePath(), "/nowhere/at/all");
}

TEST(FolderItem, FoldersFilesAndStreams) {
    fw::sim::SimWorld world;
    FolderItem dir = fw::SpecialFolder::ApplicationData().Child("Velloran");
    EXPECT_FALSE(dir.Exists());
    EXPECT_THROW(dir.CreateAsFolder(), fw::IOException); // its parent is missing
    dir.CreateAsFolderWithParents();
    dir.CreateAsFolder(); // existing folder: no failure
    dir.CreateAsFolderWithParents();
    EXPECT_TRUE(dir.Directory());

    FolderItem file = dir.Child("Velloran");
    file.CreateEmptyFile();
    EXPECT_TRUE(file.Exists());
    EXPECT_FALSE(file.Directory());
    EXPECT_EQ(file.ReadAllBytes(), "");
    EXPECT_THROW(file.Child("x").CreateAsFolder(), fw::IOException); // inside a file

    const std::string bytes("a\0b\xff\r", 5);
    file.ReplaceContents(bytes);
    EXPECT_EQ(file.ReadAllBytes(), bytes);
    struct stat st;
    ASSERT_EQ(stat(file.NativePath().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // A folder where a file is expected cannot be read, nor replaced by a file.
    EXPECT_THROW(dir.ReadAllBytes(), fw::IOException);
    EXPECT_THROW(dir.ReplaceContents("x"), fw::IOException);
    EXPECT_TRUE(dir.Directory());
    EXPECT_THROW(dir.Child("missing").ReadAllBytes(), fw::IOException);

    auto s = fw::BinaryStream::Open(file);
    EXPECT_EQ(s->Length(), 5);
    EXPECT_EQ(s->Read(2), std::string("a\0", 2));
    EXPECT_EQ(s->ReadAll(), "b\xff\r");
    EXPECT_TRUE(s->EndOfFile());
}

namespace {
// A file of that mode under the folder, its parents made as needed.
void makeFile(const FolderItem& file, unsigned mode) {
    std::string path = file.NativePath();
    for (size_t at = path.find('/', 1); at != std::string::npos; at = path.find('/', at + 1))
        ::mkdir(path.substr(0, at).c_str(), 0700);
    file.ReplaceContents("#!/bin/sh\n", mode);
}
} // namespace

TEST(FolderItem, LaunchStartsABundlesProgramOrAnExecutableAndRaisesOtherwise) {
    fw::sim::SimWorld world;
    const FolderItem root(world.system->root());
    auto& launches = world.system->launches;

    // A bundle runs the program named after it, even beside other programs.
    const FolderItem tool = root.Child("Some Tool.app");
    makeFile(tool.Child("Contents").Child("MacOS").Child("Some Tool"), 0755);
    makeFile(tool.Child("Contents").Child("MacOS").Child("helper"), 0755);
    tool.Launch(true);
    // Without one of its name, its only program.
    const FolderItem other = root.Child("Other.app");
    makeFile(other.Child("Contents").Child("MacOS").Child("run"), 0755);
    makeFile(other.Child("Contents").Child("MacOS").Child("notes.txt"), 0644);
    other.Launch(false);
    // A plain executable file runs itself.
    const FolderItem program = root.Child("program");
    makeFile(program, 0700);
    program.Launch();
    ASSERT_EQ(launches.size(), 3u);
    EXPECT_EQ(launches[0].path, tool.NativePath() + "/Contents/MacOS/Some Tool");
    EXPECT_TRUE(launches[0].activate);
    EXPECT_EQ(launches[1].path, other.NativePath() + "/Contents/MacOS/run");
    EXPECT_FALSE(launches[1].activate);
    EXPECT_EQ(launches[2].path, program.NativePath());

    // Nothing to start: a bundle with two programs and none of its name, a
    // bundle without any, a file that does not execute, a missing item, a
    // folder that is no bundle, a FIFO.
    makeFile(other.Child("Contents").Child("MacOS").Child("second"), 0755);
    const FolderItem empty = root.Child("Empty.app");
    empty.CreateAsFolder();
    const FolderItem text = root.Child("text");
    makeFile(text, 0600);
    const FolderItem fifo = root.Child("fifo");
    ASSERT_EQ(::mkfifo(fifo.NativePath().c_str(), 0700), 0);
    for (const FolderItem& bad : {other, empty, text, root.Child("missing.app"), root, fifo})
        EXPECT_THROW(bad.Launch(), fw::IOException) << bad.NativePath();
    EXPECT_EQ(launches.size(), 3u);

    // A program that fails to start raises as on Linux.
    world.system->launchFailures[program.NativePath()] = ENOEXEC;
    try {
        program.Launch();
        ADD_FAILURE() << "no exception";
    } catch (const fw::IOException& e) {
        EXPECT_EQ(e.ErrorNumber, ENOEXEC);
    }
    EXPECT_EQ(launches.size(), 3u);
}

TEST(FolderItem, BundleResourcesAreTheBuildsBundleWithTheEngine) {
    fw::sim::SimWorld world;
    const FolderItem resources = fw::BundleResourceFolderMBS();
    EXPECT_EQ(resources.Name(), "Resources");
    EXPECT_EQ(resources.Child("Parts").NativePath(), VELLORAN_PARTS_DIR);
    EXPECT_EQ(resources.Child("Parts").Child("VelloranEngine.app").LaunchExecutable(),
              std::string(VELLORAN_PARTS_DIR) + "/VelloranEngine.app/Contents/MacOS/VelloranEngine");
}

TEST(FolderItem, ReplaceContentsRenamesAWholeNewFileOverTheOld) {
    fw::sim::SimWorld world;
    FolderItem dir = FolderItem(world.system->root()).Child("replace");
    dir.CreateAsFolder();
    FolderItem file = dir.Child("f");
    file.ReplaceContents("old contents", 0644);
    struct stat before;
    ASSERT_EQ(stat(file.NativePath().c_str(), &before), 0);
    EXPECT_EQ(before.st_mode & 0777, 0644u);
    // A reader that has the old file open keeps reading the old file whole:
    // the new one is a file of its own, put in place by one rename.
    const int reader = open(file.NativePath().c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(reader, 0);

    file.ReplaceContents("new");
    char buf[64] = {};
    EXPECT_EQ(pread(reader, buf, sizeof buf, 0), 12);
    EXPECT_EQ(std::string(buf), "old contents");
    close(reader);
    struct stat after;
    ASSERT_EQ(stat(file.NativePath().c_str(), &after), 0);
    EXPECT_NE(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mode & 0777, 0600u);
    EXPECT_EQ(file.ReadAllBytes(), "new");
    // Nothing but the file is left in its folder.
    int entries = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir.NativePath())) {
        EXPECT_EQ(e.path().filename(), "f");
        ++entries;
    }
    EXPECT_EQ(entries, 1);
}

TEST(FolderItem, ReplaceContentsRemovesTheTemporariesOfDeadWritersOnly) {
    fw::sim::SimWorld world;
    const std::string dir = world.system->root() + "/stale/";
    std::filesystem::create_directories(dir);
    const std::string live = ".f.tmp." + std::to_string(getppid()) + ".0000abcd";  // our parent writes still
    const std::string oldLive = ".f.tmp." + std::to_string(getppid()) + ".0000beef";
    const std::string gone = ".f.tmp.9999999.00001234";  // beyond any pid
    const std::string unnamed = ".f.tmp.x";  // no writer's pid: only age removes it
    const std::string oldUnnamed = ".f.tmp.y";
    // Ten minutes is the most a write could take: one a minute younger stays.
    const std::string nineMinutes = ".f.tmp.z", elevenMinutes = ".f.tmp.w";
    const std::string otherFiles = ".g.tmp.9999999.00001234";
    // The temporary files of "f.tmp.5" and "f.tmp", written now.
    const std::string longerName = ".f.tmp.5.tmp.9999999.00001234";
    const std::string longerName2 = ".f.tmp.tmp.9999999.00001234";
    for (const auto& n : {live, oldLive, gone, unnamed, oldUnnamed, nineMinutes, elevenMinutes, otherFiles, longerName,
                          longerName2}) {
        const int fd = open((dir + n).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0);
        close(fd);
    }
    // No write takes an hour: its writer's pid went to another process since.
    for (const auto& n : {oldLive, oldUnnamed})
        std::filesystem::last_write_time(dir + n, std::filesystem::file_time_type::clock::now() - std::chrono::hours(1));
    for (const auto& [n, age] : {std::pair{nineMinutes, 9}, std::pair{elevenMinutes, 11}})
        std::filesystem::last_write_time(dir + n,
                                         std::filesystem::file_time_type::clock::now() - std::chrono::minutes(age));
    FolderItem(dir + "f").ReplaceContents("x");
    std::vector<std::string> left;
    for (const auto& e : std::filesystem::directory_iterator(dir)) left.push_back(e.path().filename());
    std::sort(left.begin(), left.end());
    std::vector<std::string> kept{live, unnamed, nineMinutes, otherFiles, longerName, longerName2, "f"};
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(left, kept);
}
