#pragma once
// The framework's byte buffer. Every access is checked against its size:
// reading or writing outside it raises OutOfBoundsException.
#include <cstdint>
#include <string>
#include <vector>

namespace fw {

class MemoryBlock {
public:
    // A block of size zero bytes; a negative size raises OutOfBoundsException.
    explicit MemoryBlock(int64_t size = 0);

    int64_t Size() const { return static_cast<int64_t>(bytes_.size()); }
    // Keeps the bytes that stay; new bytes are zero.
    void setSize(int64_t size);

    // The address of the first byte (null for an empty block).
    uint8_t* Data() { return bytes_.empty() ? nullptr : bytes_.data(); }
    const uint8_t* Data() const { return bytes_.empty() ? nullptr : bytes_.data(); }

    uint8_t Byte(int64_t offset) const;
    void setByte(int64_t offset, uint8_t value);
    // A pointer-sized entry at offset.
    const void* Ptr(int64_t offset) const;
    void setPtr(int64_t offset, const void* value);
    // length bytes from offset.
    std::string StringValue(int64_t offset, int64_t length) const;
    void setStringValue(int64_t offset, const std::string& bytes);
    // The bytes from offset up to the first zero byte (or the end).
    std::string CString(int64_t offset) const;

private:
    void check(int64_t offset, int64_t length) const;
    std::vector<uint8_t> bytes_;
};

} // namespace fw
