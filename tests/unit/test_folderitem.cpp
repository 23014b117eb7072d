#include <gtest/gtest.h>
#include <sys/stat.h>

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
    EXPECT_TRUE(fw::SpecialFolder::ApplicationSupport().Directory());
    world.system->setSpecialFolder(fw::SpecialFolderKind::ApplicationData, "/nowhere/at/all");
    EXPECT_EQ(fw::SpecialFolder::ApplicationData().NativePath(), "/nowhere/at/all");
}

TEST(FolderItem, FoldersFilesAndAtomicReplace) {
    fw::sim::SimWorld world;
    FolderItem dir = fw::SpecialFolder::ApplicationData().Child("Velloran");
    EXPECT_FALSE(dir.Exists());
    dir.CreateAsFolder();
    dir.CreateAsFolder(); // existing folder: no failure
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
