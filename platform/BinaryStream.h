#pragma once
// The framework's binary stream over a file: raw bytes, no text conversion.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/FolderItem.h"

namespace fw {

class BinaryStream {
public:
    // Opens an existing file for reading (or reading and writing).
    static std::unique_ptr<BinaryStream> Open(const FolderItem& file, bool readWrite = false);
    // Creates the file empty (mode 0600), replacing one that exists.
    static std::unique_ptr<BinaryStream> Create(const FolderItem& file);

    ~BinaryStream();
    BinaryStream(const BinaryStream&) = delete;
    BinaryStream& operator=(const BinaryStream&) = delete;

    // Up to count bytes from the position; fewer at the end of the file.
    std::string Read(size_t count);
    // Everything from the position to the end.
    std::string ReadAll();
    void Write(const std::string& bytes);
    int64_t Length() const;
    int64_t Position() const;
    void setPosition(int64_t pos);
    bool EndOfFile() const { return Position() >= Length(); }
    void Close();

private:
    explicit BinaryStream(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
    int fd_;
    std::string path_;
};

namespace detail {
// Writes every byte to fd, raising IOException (naming path) on failure.
void writeAllToFd(int fd, const std::string& bytes, const std::string& path);
} // namespace detail

} // namespace fw
