/*
 * Keeps a resizable run of bytes and copies values in and out of it at byte offsets. The accessors
 * call check before touching bytes_, so a failed access throws and leaves the block unchanged.
 * Only setSize alters the length; writes do not extend it.
 */
#include "platform/MemoryBlock.h"

#include <cstring>

#include "platform/Exceptions.h"

namespace fw {

MemoryBlock::MemoryBlock(int64_t size) { setSize(size); }

void MemoryBlock::setSize(int64_t size) {
    if (size < 0) throw OutOfBoundsException("a memory block's size cannot be negative");
    // Growing may move the bytes, so an address taken from Data() earlier must not be used
    // afterwards.
    bytes_.resize(static_cast<size_t>(size), 0);
}

void MemoryBlock::check(int64_t offset, int64_t length) const {
    // Subtracting avoids the overflow that offset + length could cause. In a block of 10, offset 8
    // allows length 2 but not 3, and offset 10 allows only length 0.
    if (offset < 0 || length < 0 || offset > Size() || length > Size() - offset)
        throw OutOfBoundsException("outside the memory block: " + std::to_string(offset) + "+" +
                                   std::to_string(length) + " of " + std::to_string(Size()));
}

uint8_t MemoryBlock::Byte(int64_t offset) const {
    check(offset, 1);
    return bytes_[static_cast<size_t>(offset)];
}

void MemoryBlock::setByte(int64_t offset, uint8_t value) {
    check(offset, 1);
    bytes_[static_cast<size_t>(offset)] = value;
}

const void* MemoryBlock::Ptr(int64_t offset) const {
    check(offset, sizeof(void*));
    const void* p;
    // Copied bytewise because offset need not be aligned for a pointer.
    std::memcpy(&p, bytes_.data() + offset, sizeof p);
    return p;
}

void MemoryBlock::setPtr(int64_t offset, const void* value) {
    check(offset, sizeof(void*));
    std::memcpy(bytes_.data() + offset, &value, sizeof value);
}

std::string MemoryBlock::StringValue(int64_t offset, int64_t length) const {
    check(offset, length);
    return std::string(reinterpret_cast<const char*>(bytes_.data()) + offset, static_cast<size_t>(length));
}

void MemoryBlock::setStringValue(int64_t offset, const std::string& bytes) {
    check(offset, static_cast<int64_t>(bytes.size()));
    std::memcpy(bytes_.data() + offset, bytes.data(), bytes.size());
}

std::string MemoryBlock::CString(int64_t offset) const {
    // Length 0 admits an offset right at the end, which gives an empty string.
    check(offset, 0);
    const auto* start = reinterpret_cast<const char*>(bytes_.data()) + offset;
    const size_t n = static_cast<size_t>(Size() - offset);
    const void* zero = std::memchr(start, 0, n);
    return std::string(start, zero ? static_cast<const char*>(zero) - start : n);
}

} // namespace fw
