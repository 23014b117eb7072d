#pragma once
// The framework's folder item: a path in the file system and what can be asked
// of it. One real-file-system implementation serves every backend; only the
// special folders come from the system backend. Failures raise IOException.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace fw {

class FolderItem {
public:
    explicit FolderItem(std::string nativePath);

    // The item called name inside this folder. A name that is empty, ".", ".."
    // or holds "/" would lead elsewhere: it raises IOException.
    FolderItem Child(const std::string& name) const;
    // The folder holding this item; the root has none (NilObjectException).
    FolderItem Parent() const;

    std::string Name() const;
    std::string DisplayName() const { return Name(); }
    std::string NativePath() const { return path_; }
    // The path quoted as one word for the shell.
    std::string ShellPath() const;
    // The item as a file URL ("file:///a%20b"); a folder's ends in "/".
    std::string URLPath() const;

    bool Exists() const;
    bool Directory() const;
    // A regular file, here or where a symbolic link leads.
    bool RegularFile() const;

    // Creates the folder (mode 0700); one that already exists is no failure.
    void CreateAsFolder() const;
    // The same, creating the missing folders above it too (each mode 0700).
    void CreateAsFolderWithParents() const;
    // Creates an empty file (mode 0600), replacing one that exists.
    void CreateEmptyFile() const;
    void Delete() const;

    // A leading dot hides an item; setting the flag changes nothing on Linux.
    bool Visible() const;
    void setVisible(bool) const {}
    // Linux keeps no type and creator codes: reading gives "", setting does nothing.
    std::string MacType() const { return {}; }
    void setMacType(const std::string&) const {}
    std::string MacCreator() const { return {}; }
    void setMacCreator(const std::string&) const {}

    // The whole file as raw bytes.
    std::string ReadAllBytes() const;
    // The whole file, when it is a regular file of at most maxBytes: anything
    // else (a folder, a FIFO, a device, a larger file) raises IOException,
    // and opening never waits for a writer.
    std::string ReadRegularFile(size_t maxBytes) const;
    // Replaces the file whole: a temporary file beside it is written, flushed
    // and renamed over it, so a failure or a crash leaves the old file intact.
    // A symbolic link stays: the file it leads to is the one replaced.
    // Temporary files a killed writer left beside it are removed first.
    void ReplaceContents(const std::string& bytes, unsigned mode = 0600) const;
    // Renames this item to newPath (same file system), replacing a file there.
    void MoveTo(const FolderItem& destination) const;
    // Renames this item to destination unless something has that name: then
    // nothing changes and the answer is false.
    bool MoveToFreeName(const FolderItem& destination) const;
    // Moves a file that could not be read out of the way, to the first free
    // name "<name>.unreadable.<n>" beside it, and tells where it went; raises
    // IOException when it cannot.
    FolderItem MoveAsideUnreadable() const;

    // Starts the item: an application bundle (a folder named "*.app") runs
    // its Contents/MacOS/<name without .app>, or else the one executable file
    // in Contents/MacOS; an executable file runs itself. No arguments; the
    // program is detached and runs once this returns. Raises IOException when
    // the item is neither, or when the program cannot be started.
    // Returns the started program's process id.
    int32_t Launch(bool activate = true) const;
    // The executable file that Launch would start; raises as Launch does.
    std::string LaunchExecutable() const;

    bool operator==(const FolderItem& o) const { return path_ == o.path_; }

private:
    std::string path_;
};

// The item a path names, by the framework's path modes: 1 (shell) and 3
// (native) take the path as it stands, 2 a file URL as URLPath gives it.
// Null for a path the mode cannot read: a relative one, a URL of another
// scheme or host, or the mode 0 of the other system's volume paths.
std::shared_ptr<FolderItem> GetFolderItem(const std::string& path, int pathMode = 3);

// Quotes text as one word for /bin/sh: single quotes, '\'' for a quote.
std::string ShellQuote(const std::string& text);

// The Resources folder of the running program's bundle (the build's
// application bundle when the program runs from none).
FolderItem BundleResourceFolderMBS();

// The special folders, from the system backend.
namespace SpecialFolder {
FolderItem ApplicationData();
inline FolderItem ApplicationSupport() { return ApplicationData(); }
FolderItem Preferences();
FolderItem Temporary();
FolderItem UserHome();
} // namespace SpecialFolder

} // namespace fw
