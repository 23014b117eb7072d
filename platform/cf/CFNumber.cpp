// Numbers: an integer or a real value with the type it was made with.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "platform/cf/CFInternal.h"

namespace {

// Says how many bytes to read or write at a caller's pointer, and whether they hold a
// floating-point value.
struct TypeInfo {
    int size;
    bool isFloat;
};

// Widths on this system (LP64): Long, CFIndex and NSInteger are 64-bit.
bool typeInfo(CFNumberType t, TypeInfo& info) {
    switch (t) {
    case kCFNumberSInt8Type: case kCFNumberCharType: info = {1, false}; return true;
    case kCFNumberSInt16Type: case kCFNumberShortType: info = {2, false}; return true;
    case kCFNumberSInt32Type: case kCFNumberIntType: info = {4, false}; return true;
    case kCFNumberSInt64Type: case kCFNumberLongType: case kCFNumberLongLongType:
    case kCFNumberCFIndexType: case kCFNumberNSIntegerType: info = {8, false}; return true;
    case kCFNumberFloat32Type: case kCFNumberFloatType: info = {4, true}; return true;
    case kCFNumberFloat64Type: case kCFNumberDoubleType: case kCFNumberCGFloatType: info = {8, true}; return true;
    }
    // For a type not listed info stays unset, so callers must test the result before they use it.
    return false;
}

// Writes exactly sizeof(T) bytes, so the argument's type decides how much of the caller's memory
// changes. Copying bytes also works when out is not aligned for T.
template <class T>
void store(void* out, T v) {
    std::memcpy(out, &v, sizeof v);
}

// An integer fits the signed type of size bytes.
bool fits(int64_t v, int size) {
    switch (size) {
    case 1: return v >= INT8_MIN && v <= INT8_MAX;
    case 2: return v >= INT16_MIN && v <= INT16_MAX;
    case 4: return v >= INT32_MIN && v <= INT32_MAX;
    default: return true;
    }
}

// A value too wide keeps only its low bits: 300 in one byte is stored as 44. CFNumberGetValue
// reports that loss through fits.
void storeInteger(void* out, int size, int64_t v) {
    switch (size) {
    case 1: store(out, static_cast<int8_t>(v)); break;
    case 2: store(out, static_cast<int16_t>(v)); break;
    case 4: store(out, static_cast<int32_t>(v)); break;
    default: store(out, v); break;
    }
}

// The integer nearest below a real value, clamped to the 64-bit range.
int64_t truncated(double d) {
    if (std::isnan(d)) return 0;
    // This constant rounds to 2^63 as a double, the first value out of range, hence >= and not >.
    // Casting such a value would be undefined.
    if (d >= 9223372036854775807.0) return std::numeric_limits<int64_t>::max();
    if (d <= -9223372036854775808.0) return std::numeric_limits<int64_t>::min();
    // The cast drops the fraction towards zero: 2.7 gives 2 and -2.7 gives -2.
    return static_cast<int64_t>(d);
}

} // namespace

bool CFNumberObject::equals(const CFObject& other) const {
    auto& o = static_cast<const CFNumberObject&>(other);
    // Two integers are compared as integers, because doubles would merge neighbours above 2^53. A
    // mixed pair goes through double, so integer 3 equals real 3.0. The stored type plays no part.
    if (!floating && !o.floating) return integer == o.integer;
    const double a = floating ? real : static_cast<double>(integer);
    const double b = o.floating ? o.real : static_cast<double>(o.integer);
    // Unlike plain ==, two NaNs count as equal.
    return a == b || (std::isnan(a) && std::isnan(b));
}

CFHashCode CFNumberObject::hash() const {
    // Equal numbers hash alike: a real with an integral value hashes as that integer.
    if (!floating) return static_cast<CFHashCode>(integer);
    // The size limit keeps the cast within 64 bits. Zero and negative zero compare equal and both
    // hash as 0 here, though their bytes differ.
    if (std::isfinite(real) && real == std::trunc(real) && std::fabs(real) < 9.2e18)
        return static_cast<CFHashCode>(static_cast<int64_t>(real));
    // NaN has many bit patterns that equals treats as one value, so they need one common hash.
    if (std::isnan(real)) return 0x7ff8;
    return cfimpl::hashBytes(&real, sizeof real);
}

std::string CFNumberObject::describe() const {
    char buf[64];
    if (floating) {
        if (std::isnan(real)) return "nan";
        if (std::isinf(real)) return real > 0 ? "+infinity" : "-infinity";
        // 17 significant digits are enough to read the same double back; 0.1 prints as
        // 0.10000000000000001.
        std::snprintf(buf, sizeof buf, "%.17g", real);
    } else {
        std::snprintf(buf, sizeof buf, "%lld", static_cast<long long>(integer));
    }
    return buf;
}

extern "C" {

// CFNumberCreate makes a new object even for NaN or infinity, so compare with these constants by
// equals, not by pointer.
static CFNumberObject nanObject(kCFNumberFloat64Type, true, 0, std::numeric_limits<double>::quiet_NaN(), true);
static CFNumberObject negInfObject(kCFNumberFloat64Type, true, 0, -std::numeric_limits<double>::infinity(), true);
static CFNumberObject posInfObject(kCFNumberFloat64Type, true, 0, std::numeric_limits<double>::infinity(), true);
const CFNumberRef kCFNumberNaN = &nanObject;
const CFNumberRef kCFNumberNegativeInfinity = &negInfObject;
const CFNumberRef kCFNumberPositiveInfinity = &posInfObject;

CFTypeID CFNumberGetTypeID(void) { return cfimpl::kNumberID; }

CFNumberRef CFNumberCreate(CFAllocatorRef, CFNumberType type, const void* valuePtr) {
    TypeInfo info;
    if (!valuePtr || !typeInfo(type, info)) return nullptr;
    if (info.isFloat) {
        double d;
        if (info.size == 4) {
            float f;
            std::memcpy(&f, valuePtr, 4);
            d = f;
        } else {
            std::memcpy(&d, valuePtr, 8);
        }
        return new CFNumberObject(type, true, 0, d);
    }
    int64_t i = 0;
    // Reading through a signed type of the exact width extends the sign: the byte 0xFF becomes -1.
    switch (info.size) {
    case 1: { int8_t v; std::memcpy(&v, valuePtr, 1); i = v; break; }
    case 2: { int16_t v; std::memcpy(&v, valuePtr, 2); i = v; break; }
    case 4: { int32_t v; std::memcpy(&v, valuePtr, 4); i = v; break; }
    default: std::memcpy(&i, valuePtr, 8); break;
    }
    return new CFNumberObject(type, false, i, 0);
}

CFNumberType CFNumberGetType(CFNumberRef number) {
    auto* n = cfimpl::as<CFNumberObject>(number, cfimpl::kNumberID);
    // Gives the type passed at creation, so Int and SInt32 stay distinct although both are 4 bytes
    // wide. 0 means the argument is no number.
    return n ? n->type : static_cast<CFNumberType>(0);
}

Boolean CFNumberIsFloatType(CFNumberRef number) {
    auto* n = cfimpl::as<CFNumberObject>(number, cfimpl::kNumberID);
    return n && n->floating;
}

// The result tells whether the value was kept exactly. A lossy value is still stored, whereas a
// bad argument leaves the buffer untouched.
Boolean CFNumberGetValue(CFNumberRef number, CFNumberType type, void* valuePtr) {
    auto* n = cfimpl::as<CFNumberObject>(number, cfimpl::kNumberID);
    TypeInfo info;
    if (!n || !valuePtr || !typeInfo(type, info)) return false;
    if (info.isFloat) {
        const double d = n->floating ? n->real : static_cast<double>(n->integer);
        if (info.size == 4) {
            const float f = static_cast<float>(d);
            store(valuePtr, f);
            // Converting back shows any loss: 0.5 survives, the double 0.1 does not. NaN never
            // equals itself, so it is let through separately.
            return static_cast<double>(f) == d || std::isnan(d);
        }
        store(valuePtr, d);
        // 2^53 + 1 becomes 2^53 as a double and gives false. The largest int64_t rounds up to
        // 2^63, which truncated would clamp back to the same integer, so the range test has to
        // catch it first.
        return n->floating || (d < 9223372036854775807.0 && truncated(d) == n->integer);
    }
    if (n->floating) {
        const int64_t i = truncated(n->real);
        storeInteger(valuePtr, info.size, i);
        // 2.5 stores 2 and fails the first test; 300.0 in one byte passes it but fails fits.
        return static_cast<double>(i) == n->real && fits(i, info.size);
    }
    storeInteger(valuePtr, info.size, n->integer);
    return fits(n->integer, info.size);
}

} // extern "C"
