#pragma once
// The object model behind the C interface: every object is a CFObject with a
// type, a reference count and a flag for mutability. Objects made by the
// library itself for the constants are static: counted like any other, never
// freed.
#include <atomic>
#include <string>
#include <string_view>
#include <vector>

#include "platform/cf/CoreFoundation.h"

namespace cfimpl {

enum TypeIDs : CFTypeID {
    kNullID = 1,
    kBooleanID,
    kNumberID,
    kStringID,
    kDataID,
    kDateID,
    kArrayID,
    kDictionaryID,
    kURLID,
    kLocaleID,
    kBundleID,
    kLastID = kBundleID,
};

const char* typeName(CFTypeID id);

} // namespace cfimpl

struct CFObject {
    CFObject(CFTypeID type, bool isMutable, bool isStatic = false)
        : typeID(type), mutableObject(isMutable), staticObject(isStatic) {}
    CFObject(const CFObject&) = delete;
    CFObject& operator=(const CFObject&) = delete;
    virtual ~CFObject() = default;

    // Called only with another object of the same type.
    virtual bool equals(const CFObject& other) const { return this == &other; }
    virtual CFHashCode hash() const { return static_cast<CFHashCode>(reinterpret_cast<uintptr_t>(this) >> 4); }
    // UTF-8 text for CFCopyDescription and CFShow.
    virtual std::string describe() const;

    const CFTypeID typeID;
    mutable std::atomic<CFIndex> retainCount{1};
    const bool mutableObject;
    const bool staticObject;
};

struct CFNullObject : CFObject {
    CFNullObject() : CFObject(cfimpl::kNullID, false, true) {}
    std::string describe() const override { return "<CFNull>"; }
};

struct CFBooleanObject : CFObject {
    explicit CFBooleanObject(bool v) : CFObject(cfimpl::kBooleanID, false, true), value(v) {}
    std::string describe() const override { return value ? "true" : "false"; }
    CFHashCode hash() const override { return value ? 1 : 0; }
    const bool value;
};

struct CFNumberObject : CFObject {
    CFNumberObject(CFNumberType t, bool isFloat, int64_t i, double d, bool isStatic = false)
        : CFObject(cfimpl::kNumberID, false, isStatic), type(t), floating(isFloat), integer(i), real(d) {}
    bool equals(const CFObject& other) const override;
    CFHashCode hash() const override;
    std::string describe() const override;
    const CFNumberType type;
    const bool floating; // the value is real, else integer
    const int64_t integer;
    const double real;
};

struct CFStringObject : CFObject {
    CFStringObject(std::u16string text, bool isMutable, bool isStatic = false)
        : CFObject(cfimpl::kStringID, isMutable, isStatic), chars(std::move(text)) {}
    bool equals(const CFObject& other) const override;
    CFHashCode hash() const override;
    std::string describe() const override;
    std::u16string chars;
};

struct CFLocaleObject : CFObject {
    explicit CFLocaleObject(std::string icuId, CFStringRef ident)
        : CFObject(cfimpl::kLocaleID, false, true), icuLocale(std::move(icuId)), identifier(ident) {}
    std::string describe() const override;
    const std::string icuLocale; // "" is ICU's root: no language rules
    CFStringRef identifier;      // static
};

struct CFDataObject : CFObject {
    CFDataObject(std::vector<UInt8> b, bool isMutable) : CFObject(cfimpl::kDataID, isMutable), bytes(std::move(b)) {}
    bool equals(const CFObject& other) const override;
    CFHashCode hash() const override;
    std::string describe() const override;
    std::vector<UInt8> bytes;
};

struct CFDateObject : CFObject {
    explicit CFDateObject(CFAbsoluteTime t) : CFObject(cfimpl::kDateID, false), at(t) {}
    bool equals(const CFObject& other) const override;
    CFHashCode hash() const override;
    std::string describe() const override;
    const CFAbsoluteTime at;
};

struct CFArrayObject : CFObject {
    CFArrayObject(const CFArrayCallBacks* cb, bool isMutable);
    ~CFArrayObject() override;
    bool equals(const CFObject& other) const override;
    CFHashCode hash() const override { return static_cast<CFHashCode>(values.size()); }
    std::string describe() const override;
    const void* retainValue(const void* v) const;
    void releaseValue(const void* v) const;
    CFArrayCallBacks callBacks{}; // all null: plain pointers
    std::vector<const void*> values;
};

struct CFDictionaryObject;

struct CFURLObject : CFObject {
    CFURLObject(CFStringRef str, CFURLRef base);
    ~CFURLObject() override;
    bool equals(const CFObject& other) const override;
    CFHashCode hash() const override;
    std::string describe() const override;
    CFStringRef string; // owned
    CFURLRef base;      // owned, may be NULL
    std::string text;   // the string as UTF-8 (ASCII once checked)
};

namespace cfimpl {

// Cast to an object of the given type id, or null for anything else.
template <class T>
inline T* as(const void* cf, CFTypeID id) {
    auto* o = static_cast<const CFObject*>(cf);
    return (o && o->typeID == id) ? const_cast<T*>(static_cast<const T*>(o)) : nullptr;
}
// The same, and only when the object may be changed.
template <class T>
inline T* asMutable(const void* cf, CFTypeID id) {
    T* o = as<T>(cf, id);
    return (o && o->mutableObject) ? o : nullptr;
}

// Strings: UTF-8 in and out; invalid UTF-8 gives null.
CFStringRef makeString(std::string_view utf8, bool isMutable = false);
std::string utf8Of(CFStringRef s);
// Description of any object (or of a plain pointer when it is none of ours).
std::string describeValue(const void* v, CFStringRef (*copyDescription)(const void*));
std::string indent(const std::string& text);

CFHashCode hashBytes(const void* data, size_t n);

// Bundles: the information dictionary of an Info.plist's bytes (XML or
// binary), owned; null when they hold no dictionary.
CFDictionaryRef infoDictionaryFromBytes(const std::string& bytes);

} // namespace cfimpl
