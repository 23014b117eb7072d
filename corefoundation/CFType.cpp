/*
 * Keeps a counted reference in a wrapper, checks its type on the way in and releases it on
 * destruction. Typed constructors call Construct, which adopts, verifies through the virtual
 * Event_ClassID and undoes the adoption on a mismatch. NewObject goes the other way: it reads the
 * reference's type and picks the wrapper class. Emptiness is decided along one chain, IsNULL to
 * Operator_Compare to Reference, so an override of one of them also changes the checks built on
 * IsNULL.
 */
#include "corefoundation/CFType.h"

#include "corefoundation/CFArray.h"
#include "corefoundation/CFBundle.h"
#include "corefoundation/CFData.h"
#include "corefoundation/CFDictionary.h"
#include "corefoundation/CFScalars.h"
#include "corefoundation/CFStatics.h"
#include "corefoundation/CFString.h"
#include "corefoundation/CFURL.h"
#include "platform/Exceptions.h"

namespace CoreFoundation {

CFRange CFRangeMake(int32_t location, int32_t length) { return CFRange{location, length}; }

::CFRange Widen(CFRange range) {
    return ::CFRangeMake(static_cast<CFIndex>(range.location), static_cast<CFIndex>(range.length));
}

CFType::CFType(CFTypeRef ref, bool hasOwnership) { Construct(ref, hasOwnership); }

CFType::~CFType() {
    // A destructor cannot raise: without the function the reference stays.
    if (mRef)
        if (void* release = fw::ExternalSymbol(kCarbonFramework, "CFRelease"))
            reinterpret_cast<decltype(&::CFRelease)>(release)(mRef);
}

// Call this from the constructor body of the typed class: while CFType's own constructor runs, the
// virtual Event_ClassID still resolves to the base version, which answers 0 and matches no real
// reference.
void CFType::Construct(CFTypeRef ref, bool hasOwnership) {
    AdoptNoVerify(ref, hasOwnership);
    try {
        VerifyType();
    } catch (...) {
        // The wrapper is discarded: the reference it adopted goes with it.
        CFTypeRef adopted = mRef;
        // Cleared before the release because a typed wrapper's failed constructor still runs
        // ~CFType, which would otherwise release the same reference a second time.
        mRef = nullptr;
        Release(adopted);
        throw;
    }
}

// Overwrites mRef without releasing an earlier value, so it is for wrappers that are still empty.
// The retain comes first: if it raises, mRef stays null and the destructor has nothing to give
// back.
void CFType::AdoptNoVerify(CFTypeRef ref, bool hasOwnership) {
    if (!hasOwnership && ref) Retain(ref);
    mRef = ref;
}

void CFType::VerifyType() const {
    if (IsNULL()) return;
    if (TypeValue(Event_ClassID()) != TypeValue(TypeID())) throw fw::TypeMismatchException();
}

CFTypeRef CFType::Reference() const { return mRef; }

void* CFType::ChangeableReference(const char* what) const {
    if (IsNULL()) return nullptr;
    if (!FWCFIsMutable(Reference())) throw fw::UnsupportedOperationException(std::string("the ") + what + " cannot be changed");
    return const_cast<void*>(Reference());
}

bool CFType::IsNULL() const { return Operator_Compare(nullptr) == 0; }

int32_t CFType::Operator_Compare(const std::shared_ptr<CFType>& other) const {
    const auto mine = reinterpret_cast<uintptr_t>(Reference());
    if (!other) return mine ? 1 : 0;
    const auto theirs = reinterpret_cast<uintptr_t>(other->Reference());
    // Addresses 0x1000 against 0x2000 give -1, the reverse 1. An empty wrapper counts as address 0
    // and sorts before one that holds a reference.
    return mine == theirs ? 0 : mine < theirs ? -1 : 1;
}

bool CFType::Equals(const std::shared_ptr<CFType>& other) const {
    if (!other) return mRef == nullptr;
    CFTypeRef theirs = other->Reference();
    // Two empty wrappers are equal and an empty one differs from a filled one; CFEqual is reached
    // only with two non-null references.
    if (!mRef || !theirs) return !mRef && !theirs;
    return CF_BY_NAME(CFEqual)(mRef, theirs);
}

uint32_t CFType::Hash() const { return mRef ? static_cast<uint32_t>(CF_BY_NAME(CFHash)(mRef)) : 0; }

void CFType::Show() const {
    if (mRef) CF_BY_NAME(CFShow)(mRef);
}

CFTypeID CFType::TypeID() const { return CFTypeID(mRef ? static_cast<uint32_t>(CFGetTypeID(mRef)) : 0); }

int32_t CFType::RefCount() const { return RefCount(mRef); }

void CFType::Retain() { Retain(mRef); }
void CFType::Release() { Release(mRef); }

fw::Variant CFType::VariantValue() const { return Event_VariantValue(); }

void CFType::Retain(CFTypeRef ref) {
    if (ref) CF_BY_NAME(CFRetain)(ref);
}

void CFType::Release(CFTypeRef ref) {
    if (ref) CF_BY_NAME(CFRelease)(ref);
}

int32_t CFType::RefCount(CFTypeRef ref) {
    return ref ? static_cast<int32_t>(CF_BY_NAME(CFGetRetainCount)(ref)) : 0;
}

std::string CFType::TypeDescription(CFTypeID id) {
    if (TypeValue(id) == 0) return {};
    return CFString(CFCopyTypeIDDescription(id.value), true).StringValue();
}

std::string CFType::Description() const {
    if (IsNULL()) return {};
    return CFString(CF_BY_NAME(CFCopyDescription)(mRef), true).StringValue();
}

std::shared_ptr<CFType> CFType::NewObject(CFTypeRef ref, bool hasOwnership, int32_t mutability) {
    if (!ref) return std::shared_ptr<CFType>(new CFType());
    // After this retain both kinds of caller are in the same position, so the branches below can
    // adopt with true.
    if (!hasOwnership) Retain(ref);
    // From here the reference is owned: by the new wrapper, or given back.
    const uint32_t type = static_cast<uint32_t>(CFGetTypeID(ref));
    // With mutability 1 an array becomes a CFMutableArray while a string stays a CFString; with 2
    // both get the mutable class. The class follows this argument, not the object: an immutable
    // string under 2 is wrapped without complaint and raises only when it is changed.
    const bool mutableContainers = mutability != 0;
    const bool mutableLeaves = mutability == 2;
    if (type == TypeValue(CFArray::ClassID()))
        return mutableContainers ? std::shared_ptr<CFType>(std::make_shared<CFMutableArray>(ref, true))
                                 : std::make_shared<CFArray>(ref, true);
    if (type == TypeValue(CFBoolean::ClassID())) {
        // The shared instances hold retains of their own: the one taken for
        // the wrapper nobody makes goes back at once.
        std::shared_ptr<CFBoolean> shared = CFBoolean::GetTrue();
        if (!shared || shared->Reference() != ref) shared = CFBoolean::GetFalse();
        Release(ref);
        return shared;
    }
    if (type == TypeValue(CFBundle::ClassID())) return std::make_shared<CFBundle>(ref, true);
    if (type == TypeValue(CFData::ClassID()))
        return mutableLeaves ? std::shared_ptr<CFType>(std::make_shared<CFMutableData>(ref, true))
                             : std::make_shared<CFData>(ref, true);
    if (type == TypeValue(CFDate::ClassID())) return std::make_shared<CFDate>(ref, true);
    if (type == TypeValue(CFDictionary::ClassID()))
        return mutableContainers ? std::shared_ptr<CFType>(std::make_shared<CFMutableDictionary>(ref, true))
                                 : std::make_shared<CFDictionary>(ref, true);
    if (type == TypeValue(CFNumber::ClassID())) return std::make_shared<CFNumber>(ref, true);
    if (type == TypeValue(CFString::ClassID()))
        return mutableLeaves ? std::shared_ptr<CFType>(std::make_shared<CFMutableString>(ref, true))
                             : std::make_shared<CFString>(ref, true);
    if (type == TypeValue(CFURL::ClassID())) return std::make_shared<CFURL>(ref, true);
    if (type == TypeValue(CFNull::ClassID())) return std::make_shared<CFNull>(ref, true);
    // make_shared cannot reach the protected constructor, hence new. AdoptNoVerify is used because
    // Construct would compare the type with the base class's 0 and raise.
    std::shared_ptr<CFType> plain(new CFType());
    plain->AdoptNoVerify(ref, true);
    return plain;
}

std::shared_ptr<CFType> CFType::FromHandle(intptr_t handle) {
    // Passing false makes NewObject take a retain, so the handle's owner keeps its own reference.
    return NewObject(reinterpret_cast<CFTypeRef>(handle), false, 0);
}

} // namespace CoreFoundation
