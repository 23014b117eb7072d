#pragma once
// Wrappers of the layer's booleans, numbers and null.
#include "corefoundation/CFType.h"

namespace CoreFoundation {

class CFBoolean : public CFType, public CFPropertyList {
public:
    CFBoolean(CFTypeRef ref, bool hasOwnership) { Construct(ref, hasOwnership); }
    CFTypeRef Reference() const override { return CFType::Reference(); }

    static CFTypeID ClassID();
    // One shared wrapper per value, made on first use; an empty one (when the
    // constant cannot be found) is not kept, so the next call looks again.
    static std::shared_ptr<CFBoolean> GetTrue();
    static std::shared_ptr<CFBoolean> GetFalse();

    // The conversion to a Boolean: false for an empty wrapper.
    virtual explicit operator bool() const;

protected:
    CFTypeID Event_ClassID() const override { return ClassID(); }
    fw::Variant Event_VariantValue() const override;

private:
    static std::shared_ptr<CFBoolean> Get(bool value);
};

class CFNumber : public CFType, public CFPropertyList {
public:
    CFNumber(CFTypeRef ref, bool hasOwnership) { Construct(ref, hasOwnership); }
    // A number of the variant's kind: a double (Float64), a single (Float32),
    // a 32-bit (SInt32) or a 64-bit integer (SInt64). Any other kind raises
    // TypeMismatchException.
    explicit CFNumber(const fw::Variant& value);
    CFTypeRef Reference() const override { return CFType::Reference(); }

    static CFTypeID ClassID();
    // Shared on first use; nil when the constant cannot be found (not kept).
    static std::shared_ptr<CFNumber> NaN();
    static std::shared_ptr<CFNumber> NegativeInfinity();
    static std::shared_ptr<CFNumber> PositiveInfinity();

    // The value read in the given width, exact or not; 0 for an empty wrapper.
    double DoubleValue() const;
    int64_t Int64Value() const;
    int32_t IntegerValue() const;
    bool IsFloat() const;
    // The layer's number type code; 0 for an empty wrapper.
    int32_t Type() const;
    // A double for real types, a 32-bit integer for the integer types up to
    // int (and for long, CFIndex and NSInteger when the value fits), a 64-bit
    // integer for the others; nil when the value cannot be read exactly.
    fw::Variant Value() const;

protected:
    CFTypeID Event_ClassID() const override { return ClassID(); }
    fw::Variant Event_VariantValue() const override { return Value(); }

private:
    static std::shared_ptr<CFNumber> SpecialValue(const char* name);
};

class CFNull : public CFType {
public:
    // Every CFNull answers the layer's one null value, whatever it adopted;
    // nil adopted fails the type check (TypeMismatchException) unless the
    // null value itself cannot be found.
    CFNull(CFTypeRef ref, bool hasOwnership) { Construct(ref, hasOwnership); }
    CFTypeRef Reference() const override { return CFNullRef(); }

    static CFTypeID ClassID();

protected:
    CFTypeID Event_ClassID() const override { return ClassID(); }
    // nil

private:
    static CFTypeRef NewCFNullRef();
    static CFTypeRef CFNullRef();
};

} // namespace CoreFoundation
