/*
 * Wraps the layer's booleans, numbers and null, and converts the first two to and from plain
 * values. The shared objects (true, false, the special numbers and null) are read from exported
 * constants through constantObject and kept by FoundValue once found. New numbers are made from a
 * variant's kind, and Value turns a number back into a variant by the type the layer reports.
 * Functions called through CF_BY_NAME are resolved at each call.
 */
#include "corefoundation/CFScalars.h"

#include <cstring>

#include "corefoundation/CFBundle.h"
#include "corefoundation/CFStatics.h"
#include "platform/Exceptions.h"

namespace CoreFoundation {

namespace {

// The object stored at the address of the named constant; nil when the
// framework bundle does not export it.
CFTypeRef constantObject(const char* name) {
    const void* address = CFBundle::CarbonFramework()->DataPointerNotRetained(name);
    // The symbol is a variable that holds the reference, so its address is read through once;
    // wrapping the address itself would adopt the variable instead of the object. No retain is
    // taken here.
    return address ? *static_cast<const CFTypeRef*>(address) : nullptr;
}

// The test that lets FoundValue keep a wrapper. It rejects both a nil pointer, which SpecialValue
// returns on failure, and an empty wrapper, which CFBoolean::Get returns.
template <class T>
bool held(const std::shared_ptr<T>& w) {
    return w && !w->IsNULL();
}

} // namespace

// ---- CFBoolean ----

CFTypeID CFBoolean::ClassID() {
    static OnceValue<CFTypeID> id;
    return id.get([] { return CFTypeID(static_cast<uint32_t>(CFBooleanGetTypeID())); });
}

std::shared_ptr<CFBoolean> CFBoolean::Get(bool value) {
    CFTypeRef ref = constantObject(value ? "kCFBooleanTrue" : "kCFBooleanFalse");
    // The constant belongs to the layer, so it is adopted without ownership. A missing constant
    // still gives a wrapper, but an empty one.
    return std::make_shared<CFBoolean>(ref, false);
}

std::shared_ptr<CFBoolean> CFBoolean::GetTrue() {
    static FoundValue<std::shared_ptr<CFBoolean>> shared;
    return shared.get([] { return Get(true); }, held<CFBoolean>);
}

std::shared_ptr<CFBoolean> CFBoolean::GetFalse() {
    static FoundValue<std::shared_ptr<CFBoolean>> shared;
    return shared.get([] { return Get(false); }, held<CFBoolean>);
}

CFBoolean::operator bool() const {
    CFTypeRef ref = Reference();
    return ref && CF_BY_NAME(CFBooleanGetValue)(static_cast<CFBooleanRef>(ref));
}

fw::Variant CFBoolean::Event_VariantValue() const { return fw::Variant(static_cast<bool>(*this)); }

// ---- CFNumber ----

CFTypeID CFNumber::ClassID() {
    static OnceValue<CFTypeID> id;
    return id.get([] { return CFTypeID(static_cast<uint32_t>(CFNumberGetTypeID())); });
}

// CFNumberCreate reads as many bytes from the buffer as the type code says, so each case must copy
// the value and set the code for the same width. An Int32 of 7 fills 4 bytes and goes in as
// SInt32, leaving the other 4 unread. The 8-byte buffer fits the widest kinds; a new case must not
// exceed it.
CFNumber::CFNumber(const fw::Variant& value) {
    unsigned char buffer[8];
    CFNumberType type;
    switch (value.type()) {
    case fw::Variant::Type::Double: {
        const double d = value.DoubleValue();
        std::memcpy(buffer, &d, 8);
        type = kCFNumberFloat64Type;
        break;
    }
    case fw::Variant::Type::Single: {
        // Narrowed before copying, since the first 4 bytes of a double are not a float.
        const float f = static_cast<float>(value.DoubleValue());
        std::memcpy(buffer, &f, 4);
        type = kCFNumberFloat32Type;
        break;
    }
    case fw::Variant::Type::Int32: {
        const int32_t i = value.IntegerValue();
        std::memcpy(buffer, &i, 4);
        type = kCFNumberSInt32Type;
        break;
    }
    case fw::Variant::Type::Int64: {
        const int64_t i = value.Int64Value();
        std::memcpy(buffer, &i, 8);
        type = kCFNumberSInt64Type;
        break;
    }
    // Raised before Construct, so no number is made for other kinds.
    default: throw fw::TypeMismatchException();
    }
    Construct(CF_BY_NAME(CFNumberCreate)(nullptr, type, buffer), true);
}

std::shared_ptr<CFNumber> CFNumber::SpecialValue(const char* name) {
    CFTypeRef ref = constantObject(name);
    // Nil rather than an empty wrapper, so callers of NaN and the infinities can test the pointer
    // alone.
    return ref ? std::make_shared<CFNumber>(ref, false) : nullptr;
}

std::shared_ptr<CFNumber> CFNumber::NaN() {
    static FoundValue<std::shared_ptr<CFNumber>> shared;
    return shared.get([] { return SpecialValue("kCFNumberNaN"); }, held<CFNumber>);
}

std::shared_ptr<CFNumber> CFNumber::NegativeInfinity() {
    static FoundValue<std::shared_ptr<CFNumber>> shared;
    return shared.get([] { return SpecialValue("kCFNumberNegativeInfinity"); }, held<CFNumber>);
}

std::shared_ptr<CFNumber> CFNumber::PositiveInfinity() {
    static FoundValue<std::shared_ptr<CFNumber>> shared;
    return shared.get([] { return SpecialValue("kCFNumberPositiveInfinity"); }, held<CFNumber>);
}

namespace {

// The layer's result flag is ignored on purpose of the plain readers: a lossy read still delivers
// an approximate value, so 2.5 read as an integer gives 2. Value below checks the flag instead.
// The caller must rule out a null reference.
template <class T>
T readAs(CFTypeRef ref, CFNumberType type) {
    T value{};
    CF_BY_NAME(CFNumberGetValue)(static_cast<CFNumberRef>(ref), type, &value);
    return value;
}

} // namespace

double CFNumber::DoubleValue() const { return IsNULL() ? 0 : readAs<double>(Reference(), kCFNumberDoubleType); }
int64_t CFNumber::Int64Value() const { return IsNULL() ? 0 : readAs<int64_t>(Reference(), kCFNumberSInt64Type); }
int32_t CFNumber::IntegerValue() const { return IsNULL() ? 0 : readAs<int32_t>(Reference(), kCFNumberSInt32Type); }

bool CFNumber::IsFloat() const {
    return !IsNULL() && CF_BY_NAME(CFNumberIsFloatType)(static_cast<CFNumberRef>(Reference()));
}

int32_t CFNumber::Type() const {
    return IsNULL() ? 0 : static_cast<int32_t>(CF_BY_NAME(CFNumberGetType)(static_cast<CFNumberRef>(Reference())));
}

fw::Variant CFNumber::Value() const {
    if (IsNULL()) return {};
    auto number = static_cast<CFNumberRef>(Reference());
    // Returns false when the number does not fit the asked type exactly; each case then answers
    // nil and leaves its unset or approximate local unused.
    auto get = [&](CFNumberType type, void* out) { return CF_BY_NAME(CFNumberGetValue)(number, type, out); };
    switch (CF_BY_NAME(CFNumberGetType)(number)) {
    case kCFNumberFloat32Type:
    case kCFNumberFloatType: {
        float f;
        // Widened without loss, but the variant's kind is now Double: a Float32 of 0.1 comes back
        // as about 0.100000001.
        return get(kCFNumberFloat32Type, &f) ? fw::Variant(static_cast<double>(f)) : fw::Variant();
    }
    case kCFNumberSInt8Type: case kCFNumberSInt16Type: case kCFNumberSInt32Type: case kCFNumberCharType:
    case kCFNumberShortType: case kCFNumberIntType: {
        int32_t i;
        return get(kCFNumberSInt32Type, &i) ? fw::Variant(i) : fw::Variant();
    }
    case kCFNumberLongType: case kCFNumberCFIndexType: case kCFNumberNSIntegerType: {
        // 64-bit here: a value beyond 32 bits comes back whole, as a 64-bit integer.
        int32_t i;
        // The narrow read is tried first: 5 comes back as a 32-bit integer, while 3000000000 fails
        // here and is read again in 64 bits.
        if (get(kCFNumberSInt32Type, &i)) return fw::Variant(i);
        int64_t l;
        return get(kCFNumberSInt64Type, &l) ? fw::Variant(l) : fw::Variant();
    }
    // No narrowing here, so 5 stored as SInt64 stays a 64-bit integer, matching what the
    // constructor made from an Int64 variant.
    case kCFNumberSInt64Type:
    case kCFNumberLongLongType: {
        int64_t l;
        return get(kCFNumberSInt64Type, &l) ? fw::Variant(l) : fw::Variant();
    }
    // The remaining types are the 64-bit reals, among them Float64, Double and CGFloat.
    default: {
        double d;
        return get(kCFNumberFloat64Type, &d) ? fw::Variant(d) : fw::Variant();
    }
    }
}

// ---- CFNull ----

CFTypeID CFNull::ClassID() {
    static OnceValue<CFTypeID> id;
    return id.get([] { return CFTypeID(static_cast<uint32_t>(CFNullGetTypeID())); });
}

CFTypeRef CFNull::NewCFNullRef() { return constantObject("kCFNull"); }

// Keeps the bare reference, not a wrapper, because Reference of every CFNull answers with it. A
// null result is not kept, so the lookup runs again at the next use.
CFTypeRef CFNull::CFNullRef() {
    static FoundValue<CFTypeRef> ref;
    return ref.get(NewCFNullRef, [](CFTypeRef r) { return r != nullptr; });
}

} // namespace CoreFoundation
