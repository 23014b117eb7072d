#pragma once
// Wrappers of the layer's byte data, exchanged with the framework's
// MemoryBlock, and of its dates, exchanged with the framework's Date.
#include <memory>
#include <string>

#include "corefoundation/CFType.h"
#include "corefoundation/Date.h"
#include "platform/MemoryBlock.h"

namespace CoreFoundation {

class CFData : public CFType, public CFPropertyList {
public:
    CFData(CFTypeRef ref, bool hasOwnership) { Construct(ref, hasOwnership); }
    // A copy of the block's bytes; a nil block leaves the wrapper empty.
    explicit CFData(const std::shared_ptr<fw::MemoryBlock>& block);
    CFTypeRef Reference() const override { return CFType::Reference(); }

    static CFTypeID ClassID();

    // A new block holding a copy of the bytes; never nil (size 0 when empty).
    std::shared_ptr<fw::MemoryBlock> Data() const;

protected:
    CFData() = default;
    CFTypeID Event_ClassID() const override { return ClassID(); }
    fw::Variant Event_VariantValue() const override { return fw::Variant(Data()); }
};

// Data that changes in place. A range or length outside the data raises
// OutOfBoundsException; a change of immutable data (adopted from elsewhere)
// UnsupportedOperationException; on an empty wrapper nothing happens.
class CFMutableData : public CFData {
public:
    CFMutableData(CFTypeRef ref, bool hasOwnership) : CFData(ref, hasOwnership) {}
    // New, empty data.
    CFMutableData();
    // A mutable copy; a nil source gives new, empty data.
    explicit CFMutableData(const std::shared_ptr<CFData>& source);

    // length bytes at bytes; nothing for a nil pointer.
    virtual void Append(const void* bytes, int32_t length);
    // The text's bytes as stored, without a terminator.
    virtual void Append(const std::string& text);
    virtual void Delete(int32_t location, int32_t length);
    // The range's bytes replaced by newLength bytes (a nil pointer deletes).
    virtual void Replace(int32_t location, int32_t length, const void* bytes, int32_t newLength);

private:
    CFMutableDataRef Changeable() const;
    void CheckRange(int32_t location, int32_t length) const;
};

class CFDate : public CFType, public CFPropertyList {
public:
    CFDate(CFTypeRef ref, bool hasOwnership) { Construct(ref, hasOwnership); }
    // Now.
    CFDate();
    // The date's moment; a nil date stands for now.
    explicit CFDate(const std::shared_ptr<Date>& date);
    // Seconds from 1 January 2001 00:00:00 GMT.
    explicit CFDate(double absoluteTime);
    CFTypeRef Reference() const override { return CFType::Reference(); }

    static CFTypeID ClassID();
    static double CurrentAbsoluteTime();

    // 0 for an empty wrapper.
    virtual double AbsoluteTime() const;
    // The conversion to a framework Date; nil for an empty wrapper.
    virtual operator std::shared_ptr<Date>() const;

protected:
    CFTypeID Event_ClassID() const override { return ClassID(); }
    fw::Variant Event_VariantValue() const override { return fw::Variant(static_cast<std::shared_ptr<Date>>(*this)); }

private:
    // Seconds from 1904 to 2001, read from the layer's constant; 0 while it
    // cannot be found.
    static double AbsoluteTimeIntervalSince1904();
};

} // namespace CoreFoundation
