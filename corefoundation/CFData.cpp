/*
 * Copies bytes between MemoryBlock and the layer's data, edits mutable data in place, and converts
 * moments between the layer's seconds from 2001 and Date's seconds from 1904. The editing methods
 * first leave on an empty wrapper, then obtain the mutable reference through Changeable, and call
 * the layer last. Date conversions in both directions share one offset, read from an exported
 * constant and kept once found.
 */
#include "corefoundation/CFData.h"

#include "corefoundation/CFBundle.h"
#include "corefoundation/CFStatics.h"
#include "platform/Exceptions.h"

namespace CoreFoundation {

namespace {

CFDataRef data(const CFType& w) { return static_cast<CFDataRef>(w.Reference()); }

} // namespace

CFTypeID CFData::ClassID() {
    static OnceValue<CFTypeID> id;
    return id.get([] { return CFTypeID(static_cast<uint32_t>(CFDataGetTypeID())); });
}

CFData::CFData(const std::shared_ptr<fw::MemoryBlock>& block) {
    if (!block) return;
    // A negative size gives no byte count to copy, so it is refused before the layer is called.
    if (block->Size() < 0) throw fw::TypeMismatchException();
    auto create = CF_BY_NAME(CFDataCreate);
    Construct(create(nullptr, block->Data(), block->Size()), true);
}

std::shared_ptr<fw::MemoryBlock> CFData::Data() const {
    if (!IsNULL()) {
        const CFIndex length = CF_BY_NAME(CFDataGetLength)(data(*this));
        // Only a positive length reaches CFDataGetBytes; empty wrappers and zero-length data share
        // the size 0 block at the end.
        if (length > 0) {
            auto block = std::make_shared<fw::MemoryBlock>(length);
            CF_BY_NAME(CFDataGetBytes)(data(*this), ::CFRangeMake(0, length), block->Data());
            return block;
        }
    }
    return std::make_shared<fw::MemoryBlock>(0);
}

// Capacity 0 means no size limit, so the data can grow with later appends.
CFMutableData::CFMutableData() { Construct(CF_BY_NAME(CFDataCreateMutable)(nullptr, 0), true); }

CFMutableData::CFMutableData(const std::shared_ptr<CFData>& source) {
    if (!source) {
        Construct(CF_BY_NAME(CFDataCreateMutable)(nullptr, 0), true);
        return;
    }
    Construct(CF_BY_NAME(CFDataCreateMutableCopy)(nullptr, 0, data(*source)), true);
}

CFMutableDataRef CFMutableData::Changeable() const {
    return static_cast<CFMutableDataRef>(ChangeableReference("data"));
}

// Needs a non-empty wrapper. The length is compared with size - location because adding location
// and length could overflow. With 10 bytes, location 8 and length 2 pass, length 3 fails since 3 >
// 2, and location 10 with length 0 passes as the end position.
void CFMutableData::CheckRange(int32_t location, int32_t length) const {
    const CFIndex size = CFDataGetLength(data(*this));
    const ::CFRange r = Widen(CFRangeMake(location, length));
    if (r.location < 0 || r.length < 0 || r.location > size || r.length > size - r.location)
        throw fw::OutOfBoundsException();
}

void CFMutableData::Append(const void* bytes, int32_t length) {
    if (IsNULL() || !bytes) return;
    if (length < 0) throw fw::OutOfBoundsException();
    CFMutableDataRef d = Changeable();
    CF_BY_NAME(CFDataAppendBytes)(d, static_cast<const UInt8*>(bytes), length);
}

void CFMutableData::Append(const std::string& text) {
    // The size comes from the string, not from a terminator, so zero bytes inside the text are
    // appended too.
    if (IsNULL() || text.empty()) return;
    CFMutableDataRef d = Changeable();
    CF_BY_NAME(CFDataAppendBytes)(d, reinterpret_cast<const UInt8*>(text.data()), static_cast<CFIndex>(text.size()));
}

void CFMutableData::Delete(int32_t location, int32_t length) {
    if (IsNULL()) return;
    // Asked for before the range check, so immutable data is reported as such even when the range
    // is also wrong.
    CFMutableDataRef d = Changeable();
    CheckRange(location, length);
    CF_BY_NAME(CFDataDeleteBytes)(d, Widen(CFRangeMake(location, length)));
}

void CFMutableData::Replace(int32_t location, int32_t length, const void* bytes, int32_t newLength) {
    // Without new bytes this is a plain deletion, and newLength is not looked at, even when
    // negative.
    if (!bytes) {
        Delete(location, length);
        return;
    }
    if (IsNULL()) return;
    CFMutableDataRef d = Changeable();
    CheckRange(location, length);
    if (newLength < 0) throw fw::OutOfBoundsException();
    // The two lengths may differ: putting 5 bytes over 2 of 10 leaves 13, and a range of length 0
    // inserts.
    CF_BY_NAME(CFDataReplaceBytes)(d, Widen(CFRangeMake(location, length)), static_cast<const UInt8*>(bytes), newLength);
}

// ---- CFDate ----

CFTypeID CFDate::ClassID() {
    static OnceValue<CFTypeID> id;
    return id.get([] { return CFTypeID(static_cast<uint32_t>(CFDateGetTypeID())); });
}

double CFDate::AbsoluteTimeIntervalSince1904() {
    static FoundValue<double> offset;
    // The symbol's address points at a double. Zero stands for a failed lookup, so it is not kept
    // and the next call searches again.
    return offset.get(
        [] {
            const void* address = CFBundle::CarbonFramework()->DataPointerNotRetained("kCFAbsoluteTimeIntervalSince1904");
            return address ? *static_cast<const double*>(address) : 0.0;
        },
        [](double v) { return v != 0; });
}

double CFDate::CurrentAbsoluteTime() { return CFAbsoluteTimeGetCurrent(); }

CFDate::CFDate(double absoluteTime) { Construct(CFDateCreate(nullptr, absoluteTime), true); }

CFDate::CFDate() : CFDate(CurrentAbsoluteTime()) {}

// Moves the origin from 1904 to 2001 by subtraction: with an offset of 3061152000, a Date of
// 3061152010 seconds becomes absolute time 10. The conversion operator below adds the same offset
// back.
CFDate::CFDate(const std::shared_ptr<Date>& date)
    : CFDate((date ? *date : Date()).TotalSeconds() - AbsoluteTimeIntervalSince1904()) {}

double CFDate::AbsoluteTime() const {
    return IsNULL() ? 0 : CFDateGetAbsoluteTime(static_cast<CFDateRef>(Reference()));
}

CFDate::operator std::shared_ptr<Date>() const {
    if (IsNULL()) return nullptr;
    auto date = std::make_shared<Date>();
    date->setTotalSeconds(AbsoluteTime() + AbsoluteTimeIntervalSince1904());
    return date;
}

} // namespace CoreFoundation
