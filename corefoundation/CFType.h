#pragma once
// The root of the Core Foundation wrappers: one wrapper owns exactly one
// reference of the layer (platform/cf), checks that it is of the kind its
// class wraps, and gives it back when it goes. Wrappers are shared objects
// (std::shared_ptr); a null pointer is the framework's nil.
//
// Ownership for callers: a reference from a Create or Copy function is
// adopted with hasOwnership true (no retain taken, the wrapper's release
// gives the caller's back); any other with hasOwnership false (the wrapper
// takes a retain of its own).
#include <cstdint>
#include <memory>
#include <string>

#include "platform/Variant.h"
#include "platform/cf/CoreFoundation.h"

namespace CoreFoundation {

// A type identifier of the layer; 0 stands for no type.
struct CFTypeID {
    CFTypeID() = default;
    explicit CFTypeID(uint32_t v) : value(v) {}
    uint32_t value = 0;
};

// A range of 32-bit location and length, as the wrappers take them; the
// layer's own ranges are 64-bit: Widen converts field by field.
struct CFRange {
    int32_t location = 0;
    int32_t length = 0;
};
CFRange CFRangeMake(int32_t location, int32_t length);
::CFRange Widen(CFRange range);

// The wrappers whose kinds can stand in a property list.
class CFPropertyList {
public:
    virtual ~CFPropertyList() = default;
    virtual CFTypeRef Reference() const = 0;
};

class CFType {
public:
    // Adopts ref (retaining it unless hasOwnership) and checks its type:
    // TypeMismatchException when it is not of the class's kind. A plain
    // CFType knows no kind: any reference but nil fails; NewObject wraps a
    // reference of unknown kind.
    CFType(CFTypeRef ref, bool hasOwnership);
    virtual ~CFType();
    CFType(const CFType&) = delete;
    CFType& operator=(const CFType&) = delete;

    // Nil is equal to an empty wrapper only; otherwise the layer's equality.
    virtual bool Equals(const std::shared_ptr<CFType>& other) const;
    virtual uint32_t Hash() const;
    // No reference held (the framework's "= nil").
    virtual bool IsNULL() const;
    // Identity of the references only: 0 for the same one, else -1 or 1 by
    // their addresses taken as unsigned; against nil 0 for an empty wrapper.
    virtual int32_t Operator_Compare(const std::shared_ptr<CFType>& other) const;
    // The conversion to a pointer: Reference.
    explicit operator CFTypeRef() const { return Reference(); }
    virtual int32_t RefCount() const;
    virtual CFTypeRef Reference() const;
    // Must be paired: the destructor still releases once.
    virtual void Release();
    virtual void Retain();
    // Writes the description to standard error; nothing for an empty wrapper.
    virtual void Show() const;
    virtual CFTypeID TypeID() const;
    // The wrapped value as a framework value; nil for a class that has none.
    virtual fw::Variant VariantValue() const;

    std::string Description() const;

    // A wrapper of the class matching ref's kind. Mutability, as for property
    // lists: 0 every kind immutable, 1 (or any other but 0 and 2) mutable
    // containers, 2 mutable containers, data and strings. Booleans answer the
    // shared CFBoolean instances. A kind without a class gives a plain CFType.
    static std::shared_ptr<CFType> NewObject(CFTypeRef ref, bool hasOwnership, int32_t mutability);
    // NewObject of a handle (a pointer-wide integer), without ownership.
    static std::shared_ptr<CFType> FromHandle(intptr_t handle);
    static void Retain(CFTypeRef ref);
    static void Release(CFTypeRef ref);
    static int32_t RefCount(CFTypeRef ref);
    static std::string TypeDescription(CFTypeID id);
    static uint32_t TypeValue(CFTypeID id) { return id.value; }

protected:
    // Empty (no reference). A typed wrapper's constructor calls Construct.
    CFType() = default;
    // Adopts and checks the type, with the class's events answering.
    void Construct(CFTypeRef ref, bool hasOwnership);
    // The reference for a change: null for an empty wrapper (the change does
    // nothing); UnsupportedOperationException when the layer's object is
    // immutable (what names it in the message).
    void* ChangeableReference(const char* what) const;
    // The events the base raises: the class's own type identifier (0 when it
    // answers none) and its value as a framework value (nil when none).
    virtual CFTypeID Event_ClassID() const { return CFTypeID(); }
    virtual fw::Variant Event_VariantValue() const { return fw::Variant(); }

private:
    void AdoptNoVerify(CFTypeRef ref, bool hasOwnership);
    void VerifyType() const;

    CFTypeRef mRef = nullptr;
};

} // namespace CoreFoundation
