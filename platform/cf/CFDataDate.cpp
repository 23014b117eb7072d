// Byte data and dates.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>

#include "platform/cf/CFInternal.h"

namespace {

// Compares the length with what is left after location instead of adding the two, so huge values
// cannot overflow. With 10 bytes, {8, 2} passes and {8, 3} fails. {10, 0} is valid too, which lets
// CFDataReplaceBytes insert at the end.
bool validRange(const CFDataObject* d, CFRange r) {
    return r.location >= 0 && r.length >= 0 && r.location <= static_cast<CFIndex>(d->bytes.size()) &&
           r.length <= static_cast<CFIndex>(d->bytes.size()) - r.location;
}

} // namespace

bool CFDataObject::equals(const CFObject& other) const { return bytes == static_cast<const CFDataObject&>(other).bytes; }

// Only the first 80 bytes count, which bounds the cost. Equal data still hash alike; data that
// differ later collide and are told apart by equals.
CFHashCode CFDataObject::hash() const { return cfimpl::hashBytes(bytes.data(), bytes.size() < 80 ? bytes.size() : 80); }

std::string CFDataObject::describe() const {
    std::string out = "<";
    char hex[3];
    for (size_t i = 0; i < bytes.size(); ++i) {
        // Groups of four bytes: 01 02 03 04 05 gives "<01020304 05>".
        if (i && i % 4 == 0) out += ' ';
        std::snprintf(hex, sizeof hex, "%02x", bytes[i]);
        out += hex;
    }
    return out + ">";
}

bool CFDateObject::equals(const CFObject& other) const { return at == static_cast<const CFDateObject&>(other).at; }

// The fraction is dropped, so 5.2 and 5.9 share a hash, while equals compares the full value.
CFHashCode CFDateObject::hash() const { return static_cast<CFHashCode>(static_cast<int64_t>(at)); }

std::string CFDateObject::describe() const {
    // Shifts from the 2001 epoch to the Unix one. Floor rather than a cast keeps times before 1970
    // in their own second: -0.5 becomes -1, or 23:59:59.
    const double unixTime = std::floor(at + kCFAbsoluteTimeIntervalSince1970);
    // Written as a negation so that NaN, which fails every such comparison, also ends here. The
    // limit keeps the cast below in range.
    if (!(std::fabs(unixTime) < 1e15)) return "<CFDate>";
    const auto t = static_cast<std::time_t>(unixTime);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char buf[64];
    std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S +0000", &tm);
    return buf;
}

extern "C" {

const CFTimeInterval kCFAbsoluteTimeIntervalSince1904 = 3061152000.0;
const CFTimeInterval kCFAbsoluteTimeIntervalSince1970 = 978307200.0;

CFTypeID CFDataGetTypeID(void) { return cfimpl::kDataID; }

CFDataRef CFDataCreate(CFAllocatorRef, const UInt8* bytes, CFIndex length) {
    // A null pointer is accepted only with length 0, which makes empty data.
    if (length < 0 || (!bytes && length)) return nullptr;
    return new CFDataObject(std::vector<UInt8>(bytes, bytes + length), false);
}

CFMutableDataRef CFDataCreateMutable(CFAllocatorRef, CFIndex) { return new CFDataObject({}, true); }

CFMutableDataRef CFDataCreateMutableCopy(CFAllocatorRef, CFIndex, CFDataRef theData) {
    auto* src = cfimpl::as<CFDataObject>(theData, cfimpl::kDataID);
    return src ? new CFDataObject(src->bytes, true) : nullptr;
}

CFIndex CFDataGetLength(CFDataRef theData) {
    auto* d = cfimpl::as<CFDataObject>(theData, cfimpl::kDataID);
    return d ? static_cast<CFIndex>(d->bytes.size()) : 0;
}

const UInt8* CFDataGetBytePtr(CFDataRef theData) {
    auto* d = cfimpl::as<CFDataObject>(theData, cfimpl::kDataID);
    // Points into the object's own storage, so a later append or replace may leave it dangling.
    return d ? d->bytes.data() : nullptr;
}

void CFDataGetBytes(CFDataRef theData, CFRange range, UInt8* buffer) {
    auto* d = cfimpl::as<CFDataObject>(theData, cfimpl::kDataID);
    if (!d || !buffer || !validRange(d, range)) return;
    std::copy_n(d->bytes.begin() + range.location, range.length, buffer);
}

void CFDataAppendBytes(CFMutableDataRef theData, const UInt8* bytes, CFIndex length) {
    auto* d = cfimpl::asMutable<CFDataObject>(theData, cfimpl::kDataID);
    if (!d || !bytes || length <= 0) return;
    d->bytes.insert(d->bytes.end(), bytes, bytes + length);
}

void CFDataDeleteBytes(CFMutableDataRef theData, CFRange range) {
    // Null with length 0 passes the checks of CFDataReplaceBytes, which then only erases.
    CFDataReplaceBytes(theData, range, nullptr, 0);
}

void CFDataReplaceBytes(CFMutableDataRef theData, CFRange range, const UInt8* newBytes, CFIndex newLength) {
    auto* d = cfimpl::asMutable<CFDataObject>(theData, cfimpl::kDataID);
    if (!d || !validRange(d, range) || newLength < 0 || (!newBytes && newLength)) return;
    // The new bytes may lie inside the data itself: copy them first.
    std::vector<UInt8> insert(newBytes, newBytes + newLength);
    auto first = d->bytes.begin() + range.location;
    d->bytes.erase(first, first + range.length);
    // The position is computed anew because erase invalidated first. Replacing {1, 2} of 01 02 03
    // 04 with AA leaves 01 04, then gives 01 AA 04.
    d->bytes.insert(d->bytes.begin() + range.location, insert.begin(), insert.end());
}

CFTypeID CFDateGetTypeID(void) { return cfimpl::kDateID; }

CFDateRef CFDateCreate(CFAllocatorRef, CFAbsoluteTime at) { return new CFDateObject(at); }

CFAbsoluteTime CFDateGetAbsoluteTime(CFDateRef theDate) {
    auto* d = cfimpl::as<CFDateObject>(theDate, cfimpl::kDateID);
    // 0 is also a real date, the start of 2001, so it does not prove a wrong argument.
    return d ? d->at : 0;
}

CFAbsoluteTime CFAbsoluteTimeGetCurrent(void) {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return static_cast<double>(ts.tv_sec) + ts.tv_nsec / 1e9 - kCFAbsoluteTimeIntervalSince1970;
}

} // extern "C"
