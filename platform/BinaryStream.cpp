/*
 * Reads and writes raw bytes through a POSIX file descriptor that one stream owns from Open or
 * Create until Close or destruction. Reads, writes and seeks share the position the kernel keeps
 * for that descriptor. Once Close has set fd_ to -1, using the stream raises IOException, while
 * closing it again does nothing.
 */
#include "platform/BinaryStream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/Exceptions.h"

namespace fw {

namespace {
// The default argument takes errno at the call, before the string work in the body can change it.
[[noreturn]] void fail(const std::string& what, const std::string& path, int err = errno) {
    throw IOException(what + " " + path + ": " + std::strerror(err), err);
}
} // namespace

void detail::writeAllToFd(int fd, const std::string& bytes, const std::string& path) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            // An interrupted write stored nothing, so the same remainder is tried again.
            if (errno == EINTR) continue;
            fail("cannot write", path);
        }
        done += size_t(n);
    }
}

std::unique_ptr<BinaryStream> BinaryStream::Open(const FolderItem& file, bool readWrite) {
    const int fd = ::open(file.NativePath().c_str(), (readWrite ? O_RDWR : O_RDONLY) | O_CLOEXEC);
    if (fd < 0) fail("cannot open", file.NativePath());
    return std::unique_ptr<BinaryStream>(new BinaryStream(fd, file.NativePath()));
}

std::unique_ptr<BinaryStream> BinaryStream::Create(const FolderItem& file) {
    const int fd = ::open(file.NativePath().c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) fail("cannot create", file.NativePath());
    return std::unique_ptr<BinaryStream>(new BinaryStream(fd, file.NativePath()));
}

BinaryStream::~BinaryStream() {
    if (fd_ >= 0) ::close(fd_);
}

std::string BinaryStream::Read(size_t count) {
    if (fd_ < 0) throw IOException("stream is closed: " + path_);
    std::string out(count, '\0');
    size_t done = 0;
    // One read may deliver less than asked; only a result of 0 means the end of the file.
    while (done < count) {
        const ssize_t n = ::read(fd_, out.data() + done, count - done);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            fail("cannot read", path_);
        }
        done += size_t(n);
    }
    out.resize(done);
    return out;
}

std::string BinaryStream::ReadAll() {
    std::string out;
    for (;;) {
        std::string chunk = Read(65536);
        // An empty chunk marks the end: 70000 bytes arrive as 65536, 4464 and then none.
        if (chunk.empty()) return out;
        out += chunk;
    }
}

void BinaryStream::Write(const std::string& bytes) {
    if (fd_ < 0) throw IOException("stream is closed: " + path_);
    detail::writeAllToFd(fd_, bytes, path_);
}

int64_t BinaryStream::Length() const {
    struct stat st;
    if (fd_ < 0 || ::fstat(fd_, &st) != 0) throw IOException("cannot measure " + path_);
    return int64_t(st.st_size);
}

int64_t BinaryStream::Position() const {
    const off_t p = fd_ < 0 ? -1 : ::lseek(fd_, 0, SEEK_CUR);
    if (p < 0) throw IOException("cannot tell the position in " + path_);
    return int64_t(p);
}

void BinaryStream::setPosition(int64_t pos) {
    if (fd_ < 0 || ::lseek(fd_, off_t(pos), SEEK_SET) < 0) throw IOException("cannot seek in " + path_);
}

void BinaryStream::Close() {
    if (fd_ < 0) return;
    const int r = ::close(fd_);
    // Cleared before a failure is raised, so that the destructor can't close a number the system
    // may have given to another file.
    fd_ = -1;
    if (r != 0) fail("cannot close", path_);
}

} // namespace fw
