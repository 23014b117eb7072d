/*
 * Answers questions about a path and changes what lies there through plain POSIX calls, raising
 * IOException with the error number when a change fails. An item holds only its path, so each look
 * at the file system is made afresh and two answers may differ. Whole-file replacement goes
 * through a temporary file: the link chain is followed to the real target, leftovers are cleared,
 * then the new bytes are written, flushed and renamed into place. Launching first settles on one
 * executable file and then leaves the start to the system backend, which also names the special
 * folders.
 */
#include "platform/FolderItem.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <random>
#include <csignal>
#include <cstdlib>
#include <ctime>

#include <climits>

#include "platform/BinaryStream.h"
#include "platform/CFStringRef.h"
#include "platform/Exceptions.h"
#include "platform/Services.h"
#include "platform/SystemBackend.h"

namespace fw {

namespace {
// err defaults to errno as it stands at the call, so a caller that makes another system call after
// the failure must save errno first and pass it in.
[[noreturn]] void fail(const std::string& what, const std::string& path, int err = errno) {
    throw IOException(what + " " + path + ": " + std::strerror(err), err);
}

// "/a/b//" becomes "/a/b", while "/" keeps its one slash. Without this nameOf would give an empty
// name and two spellings of one folder would compare unequal.
std::string stripTrailingSlashes(std::string p) {
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    return p;
}

std::string dirOf(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string nameOf(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The file a write replaces: the path itself, or the end of its chain of
// symbolic links (which need not exist yet).
std::string writeTarget(const std::string& path) {
    std::string p = path;
    // The bound ends a cycle of links, such as a to b to a, which would otherwise be followed
    // forever.
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st;
        if (::lstat(p.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return p;
        std::string link(PATH_MAX, '\0');
        const ssize_t n = ::readlink(p.c_str(), link.data(), link.size());
        if (n < 0) fail("cannot read the link", p);
        link.resize(size_t(n));
        if (link.empty()) fail("empty link", p, ENOENT);
        // A relative link counts from the folder that holds it: "/a/l" leading to "b/f" gives
        // "/a/b/f".
        p = link[0] == '/' ? link : dirOf(p) + "/" + link;
    }
    fail("too many links", path, ELOOP);
}

// Temporary files of a replace are ".<name>.tmp.<writer's pid>.<random>".
std::string tempPrefix(const std::string& target) { return "." + nameOf(target) + ".tmp."; }

// Removes the temporary files a writer that died in the middle of a replace
// left beside target: those whose writer is gone, and any older than a write
// could ever take (the writer's pid may since have been given to another).
// A live writer's file is left alone: its rename is still to come.
void removeStaleTemporaries(const std::string& dir, const std::string& target) {
    const std::string prefix = tempPrefix(target);
    DIR* d = ::opendir(dir.c_str());
    if (!d) return;
    const time_t now = ::time(nullptr);
    const pid_t self = ::getpid();
    while (const dirent* e = ::readdir(d)) {
        const std::string name = e->d_name;
        if (name.compare(0, prefix.size(), prefix) != 0) continue;
        const std::string path = dir + "/" + name;
        struct stat st;
        if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        // Exactly "<pid>.<8 hex digits>" after the prefix: the temporary file of
        // a file whose own name goes on (".f.tmp.5" has temporaries too) is not.
        const char* rest = name.c_str() + prefix.size();
        char* end = nullptr;
        const long pid = std::isdigit(static_cast<unsigned char>(*rest)) ? std::strtol(rest, &end, 10) : 0;
        // The pid must be positive and fit in an int, since kill gives zero and negative numbers
        // the meaning of process groups.
        bool named = pid > 0 && pid <= INT_MAX && end && *end == '.' && std::strlen(end + 1) == 8;
        for (const char* h = end && named ? end + 1 : ""; *h; ++h) named = named && std::isxdigit(static_cast<unsigned char>(*h));
        // Signal 0 sends nothing and only tests for the process. ESRCH means that it is gone,
        // whereas EPERM means that it lives under another user.
        const bool writerGone = named && pid != self && ::kill(pid_t(pid), 0) != 0 && errno == ESRCH;
        if (writerGone || now - st.st_mtime > 600) ::unlink(path.c_str());
    }
    ::closedir(d);
}

} // namespace

FolderItem::FolderItem(std::string nativePath) : path_(stripTrailingSlashes(std::move(nativePath))) {}

FolderItem FolderItem::Child(const std::string& name) const {
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos ||
        name.find('\0') != std::string::npos)
        throw IOException("not a name of an item in a folder: " + name);
    return FolderItem(path_ == "/" ? "/" + name : path_ + "/" + name);
}

FolderItem FolderItem::Parent() const {
    if (path_ == "/" || path_.empty()) throw NilObjectException("the root folder has no parent");
    return FolderItem(dirOf(path_));
}

std::string FolderItem::Name() const { return nameOf(path_); }

std::string ShellQuote(const std::string& text) {
    std::string out = "'";
    for (char c : text) {
        // Nothing can be escaped inside single quotes, so a quote closes the word, adds an escaped
        // quote and opens it again: it's becomes 'it'\''s'.
        if (c == '\'') out += "'\\''";
        else out += c;
    }
    return out + "'";
}

std::string FolderItem::ShellPath() const { return ShellQuote(path_); }

std::string FolderItem::URLPath() const {
    CFURLRef url = CFURLCreateFromFileSystemRepresentation(nullptr, reinterpret_cast<const UInt8*>(path_.data()),
                                                           static_cast<CFIndex>(path_.size()), Directory());
    std::string text = CFStringToText(CFURLGetString(url));
    CFRelease(url);
    return text;
}

std::shared_ptr<FolderItem> GetFolderItem(const std::string& path, int pathMode) {
    if (pathMode == 1 || pathMode == 3)
        return (!path.empty() && path[0] == '/') ? std::make_shared<FolderItem>(path) : nullptr;
    if (pathMode != 2) return nullptr;
    CFStringRef text = TextToCFString(path);
    CFURLRef url = CFURLCreateWithString(nullptr, text.get(), nullptr);
    std::string buffer(PATH_MAX, '\0');
    const bool ok = CFURLGetFileSystemRepresentation(url, true, reinterpret_cast<UInt8*>(buffer.data()),
                                                     static_cast<CFIndex>(buffer.size()));
    CFRelease(url);
    if (!ok || buffer[0] != '/') return nullptr;
    // The buffer is PATH_MAX bytes long and padded with NULs; c_str() takes just the path before
    // the first one.
    return std::make_shared<FolderItem>(buffer.c_str());
}

bool FolderItem::Exists() const {
    struct stat st;
    // lstat does not follow links, so a link whose target is missing still exists here, while
    // Directory and RegularFile answer false for it.
    return ::lstat(path_.c_str(), &st) == 0;
}

bool FolderItem::Directory() const {
    struct stat st;
    return ::stat(path_.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool FolderItem::RegularFile() const {
    struct stat st;
    return ::stat(path_.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool FolderItem::Visible() const { return Name().empty() || Name()[0] != '.'; }

void FolderItem::CreateAsFolder() const {
    if (::mkdir(path_.c_str(), 0700) == 0) return;
    // Saved because the stat inside Directory() may overwrite errno.
    const int err = errno;
    if (err == EEXIST && Directory()) return;
    fail("cannot create folder", path_, err);
}

void FolderItem::CreateAsFolderWithParents() const {
    if (Directory()) return;
    // The search starts after the leading slash, so "/a/b" is handled as "/a" and then, once no
    // slash is left, as the whole path.
    for (size_t at = path_.find('/', 1);; at = path_.find('/', at + 1)) {
        const std::string prefix = at == std::string::npos ? path_ : path_.substr(0, at);
        if (!FolderItem(prefix).Directory() && ::mkdir(prefix.c_str(), 0700) != 0) {
            const int err = errno;
            if (err != EEXIST || !FolderItem(prefix).Directory()) fail("cannot create folder", prefix, err);
        }
        if (at == std::string::npos) return;
    }
}

void FolderItem::CreateEmptyFile() const {
    // The mode applies only to a file created here: an existing one is emptied and keeps its own.
    const int fd = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) fail("cannot create", path_);
    ::close(fd);
}

void FolderItem::Delete() const {
    if (::remove(path_.c_str()) != 0) fail("cannot delete", path_);
}

std::string FolderItem::ReadAllBytes() const { return BinaryStream::Open(*this)->ReadAll(); }

std::string FolderItem::ReadRegularFile(size_t maxBytes) const {
    // Looked at before opening: opening a device can have effects of its own.
    struct stat st;
    if (::stat(path_.c_str(), &st) != 0) fail("cannot open", path_);
    if (!S_ISREG(st.st_mode)) throw IOException("not a regular file: " + path_, EINVAL);
    // Without O_NONBLOCK a FIFO put there meanwhile would wait for a writer.
    const int fd = ::open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) fail("cannot open", path_);
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    // Asked again of the open descriptor, since the path may have come to name something else
    // after the first look.
    if (::fstat(fd, &st) != 0) fail("cannot examine", path_);
    if (!S_ISREG(st.st_mode)) throw IOException("not a regular file: " + path_, EINVAL);
    std::string out;
    char buf[65536];
    // Read one byte past the limit: a file that grew meanwhile is too large too.
    while (out.size() <= maxBytes) {
        // With maxBytes 10 at most 11 bytes are asked for: a 10-byte file reaches its end and is
        // returned, while an 11th byte ends the loop and raises EFBIG.
        const ssize_t n = ::read(fd, buf, std::min(sizeof buf, maxBytes + 1 - out.size()));
        if (n == 0) return out;
        if (n < 0) {
            if (errno == EINTR) continue;
            fail("cannot read", path_);
        }
        out.append(buf, size_t(n));
    }
    throw IOException("larger than " + std::to_string(maxBytes) + " bytes: " + path_, EFBIG);
}

void FolderItem::ReplaceContents(const std::string& bytes, unsigned mode) const {
    const std::string target = writeTarget(path_);
    // The temporary file must lie in the target's own folder, not the link's, because rename works
    // only within one file system.
    const std::string dir = dirOf(target);
    // What a writer killed in the middle of an earlier replace left here goes
    // first, so such a file outlives no more than one run.
    removeStaleTemporaries(dir, target);
    // A dot name keeps the temporary file out of listings; the pid tells a
    // later writer whether it is stale, the random part keeps two writers apart.
    std::random_device rd;
    std::string tmp;
    int fd = -1;
    for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
        char suffix[32];
        std::snprintf(suffix, sizeof suffix, "%d.%08x", int(::getpid()), unsigned(rd()));
        tmp = dir + "/" + tempPrefix(target) + suffix;
        fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode & 07777);
        if (fd < 0 && errno != EEXIST) fail("cannot create", tmp);
    }
    if (fd < 0) fail("cannot create a temporary file in", dir, EEXIST);
    try {
        detail::writeAllToFd(fd, bytes, tmp);
        // The mode given to open was cut by the umask; fchmod sets it in full.
        if (::fchmod(fd, mode & 07777) != 0) fail("cannot set the mode of", tmp);
        // The bytes must reach the disk before the rename, or a crash could leave the target's
        // name on an incomplete file.
        if (::fsync(fd) != 0) fail("cannot flush", tmp);
        if (::close(fd) != 0) {
            // The descriptor counts as gone even when close fails, so the handler below must not
            // close it a second time.
            fd = -1;
            fail("cannot close", tmp);
        }
        fd = -1;
        if (::rename(tmp.c_str(), target.c_str()) != 0) fail("cannot replace", target);
    } catch (...) {
        if (fd >= 0) ::close(fd);
        ::unlink(tmp.c_str());
        throw;
    }
    // Make the rename itself durable; a failure here loses nothing already written.
    const int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
}

void FolderItem::MoveTo(const FolderItem& destination) const {
    if (::rename(path_.c_str(), destination.path_.c_str()) != 0) fail("cannot move", path_);
}

bool FolderItem::MoveToFreeName(const FolderItem& destination) const {
    // The kernel checks and renames in one step, so nothing that appears at the destination
    // meanwhile is overwritten.
    if (::renameat2(AT_FDCWD, path_.c_str(), AT_FDCWD, destination.path_.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno == EEXIST) return false;
    // EINVAL and ENOSYS are the answers of a file system or kernel without this flag or call;
    // other errors are real failures.
    if (errno != EINVAL && errno != ENOSYS) fail("cannot move", path_);
    // A file system that cannot refuse to replace: look first.
    if (destination.Exists()) return false;
    MoveTo(destination);
    return true;
}

FolderItem FolderItem::MoveAsideUnreadable() const {
    const FolderItem folder = Parent();
    // For "save.dat" the names tried are "save.dat.unreadable.1", then "save.dat.unreadable.2" and
    // so on; a taken name gives false and moves on, while any other failure raises from
    // MoveToFreeName.
    for (int n = 1; n <= 1000; ++n) {
        const FolderItem kept = folder.Child(Name() + ".unreadable." + std::to_string(n));
        if (MoveToFreeName(kept)) return kept;
    }
    throw IOException("no free name beside " + path_, EEXIST);
}

namespace {
bool isExecutableFile(const std::string& path) {
    struct stat st;
    // The regular-file test is needed because access also grants X_OK on folders, where it means
    // permission to search.
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

bool endsWith(const std::string& s, const std::string& tail) {
    // The text must be longer than the tail, so a folder named just ".app" is not a bundle with an
    // empty program name.
    return s.size() > tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}
} // namespace

std::string FolderItem::LaunchExecutable() const {
    if (Directory() && endsWith(Name(), ".app")) {
        const std::string macos = path_ + "/Contents/MacOS";
        const std::string named = macos + "/" + Name().substr(0, Name().size() - 4);
        if (isExecutableFile(named)) return named;
        std::string only;
        int found = 0;
        if (DIR* d = ::opendir(macos.c_str())) {
            while (const dirent* e = ::readdir(d)) {
                const std::string p = macos + "/" + e->d_name;
                if (e->d_name[0] != '.' && isExecutableFile(p)) {
                    only = p;
                    ++found;
                }
            }
            ::closedir(d);
        }
        // With two or more candidates the choice would be a guess, so that fails just as finding
        // none does.
        if (found == 1) return only;
        throw IOException("no program in the application bundle " + path_, ENOENT);
    }
    if (isExecutableFile(path_)) return path_;
    const int err = Exists() ? EACCES : ENOENT;
    fail("cannot launch", path_, err);
}

// The executable is settled first, so an unusable item raises before the backend is asked to start
// anything.
int32_t FolderItem::Launch(bool activate) const { return systemBackend().launch(LaunchExecutable(), activate); }

FolderItem BundleResourceFolderMBS() { return FolderItem(systemBackend().bundleResourcesPath()); }

namespace SpecialFolder {
FolderItem ApplicationData() { return FolderItem(systemBackend().specialFolderPath(SpecialFolderKind::ApplicationData)); }
FolderItem Preferences() { return FolderItem(systemBackend().specialFolderPath(SpecialFolderKind::Preferences)); }
FolderItem Temporary() { return FolderItem(systemBackend().specialFolderPath(SpecialFolderKind::Temporary)); }
FolderItem UserHome() { return FolderItem(systemBackend().specialFolderPath(SpecialFolderKind::Home)); }
} // namespace SpecialFolder

} // namespace fw
