// Reference counts, type identifiers, equality, hashing and descriptions of
// every object; null, booleans and locales.
#include <cstdio>

#include "platform/cf/CFInternal.h"

namespace cfimpl {

// The identifier itself is the index into names, so a new type needs its entry at the matching
// position and kLastID moved along with it. Identifiers outside kNullID to kLastID give null.
const char* typeName(CFTypeID id) {
    static const char* const names[] = {nullptr,      "CFNull",    "CFBoolean",    "CFNumber",
                                        "CFString",   "CFData",    "CFDate",       "CFArray",
                                        "CFDictionary", "CFURL",   "CFLocale",     "CFBundle"};
    return (id >= kNullID && id <= kLastID) ? names[id] : nullptr;
}

// The spaces go in after each newline, so the first line keeps its place: "a\nb" becomes "a\n
// b". Nested containers gain one step per level because each level indents text its children have
// already indented.
std::string indent(const std::string& text) {
    std::string out;
    for (char c : text) {
        out += c;
        if (c == '\n') out += "    ";
    }
    return out;
}

// The call-back hands over an owned string, released here once its text is taken; a null one gives
// empty text. Without a call-back the value is opaque, so just its address is printed.
std::string describeValue(const void* v, CFStringRef (*copyDescription)(const void*)) {
    if (copyDescription) {
        CFStringRef d = copyDescription(v);
        std::string out = d ? utf8Of(d) : std::string();
        CFRelease(d);
        return out;
    }
    char buf[32];
    std::snprintf(buf, sizeof buf, "<%p>", v);
    return buf;
}

CFHashCode hashBytes(const void* data, size_t n) {
    // FNV-1a
    uint64_t h = 1469598103934665603ull;
    auto* p = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < n; ++i) {
        h ^= p[i];
        h *= 1099511628211ull;
    }
    return h;
}

} // namespace cfimpl

std::string CFObject::describe() const {
    char buf[64];
    std::snprintf(buf, sizeof buf, "<%s %p>", cfimpl::typeName(typeID), static_cast<const void*>(this));
    return buf;
}

extern "C" {

CFTypeID CFGetTypeID(CFTypeRef cf) { return cf ? static_cast<const CFObject*>(cf)->typeID : 0; }

CFStringRef CFCopyTypeIDDescription(CFTypeID type) {
    const char* name = cfimpl::typeName(type);
    return name ? cfimpl::makeString(name) : nullptr;
}

// Relaxed order is enough for the increment, since the caller must already hold a reference; the
// ordering that matters is in CFRelease.
CFTypeRef CFRetain(CFTypeRef cf) {
    if (cf) static_cast<const CFObject*>(cf)->retainCount.fetch_add(1, std::memory_order_relaxed);
    return cf;
}

// Null is accepted, and callers such as describeValue and dictionaryFromPlist rely on that on
// their failure paths.
void CFRelease(CFTypeRef cf) {
    if (!cf) return;
    auto* o = const_cast<CFObject*>(static_cast<const CFObject*>(cf));
    // A static object keeps at least its own count, so an unbalanced release
    // of a constant cannot free or wrap it.
    if (o->staticObject) {
        CFIndex n = o->retainCount.load(std::memory_order_relaxed);
        // A failed exchange reloads n, so the n > 1 test is made again on the fresh count: 3 goes
        // to 2, 2 to 1, and 1 stays.
        while (n > 1 && !o->retainCount.compare_exchange_weak(n, n - 1, std::memory_order_acq_rel)) {
        }
        return;
    }
    // fetch_sub returns the count before the decrement, so 1 marks the last reference.
    // Acquire-release order makes writes by threads that released earlier visible to the
    // destructor.
    if (o->retainCount.fetch_sub(1, std::memory_order_acq_rel) == 1) delete o;
}

CFIndex CFGetRetainCount(CFTypeRef cf) {
    return cf ? static_cast<const CFObject*>(cf)->retainCount.load(std::memory_order_relaxed) : 0;
}

Boolean CFEqual(CFTypeRef cf1, CFTypeRef cf2) {
    // Two nulls are not equal, so comparing two absent values gives false.
    if (cf1 == cf2) return cf1 != nullptr;
    if (!cf1 || !cf2) return false;
    auto* a = static_cast<const CFObject*>(cf1);
    auto* b = static_cast<const CFObject*>(cf2);
    // The equals overrides for containers cast their argument unchecked, so the type comparison
    // has to come first.
    return a->typeID == b->typeID && a->equals(*b);
}

CFHashCode CFHash(CFTypeRef cf) { return cf ? static_cast<const CFObject*>(cf)->hash() : 0; }

CFStringRef CFCopyDescription(CFTypeRef cf) {
    return cf ? cfimpl::makeString(static_cast<const CFObject*>(cf)->describe()) : nullptr;
}

void CFShow(CFTypeRef cf) {
    const std::string text = cf ? static_cast<const CFObject*>(cf)->describe() : std::string("(null)");
    std::fprintf(stderr, "%s\n", text.c_str());
}

Boolean FWCFIsMutable(CFTypeRef cf) { return cf && static_cast<const CFObject*>(cf)->mutableObject; }

// ---- Null and booleans ----
static CFNullObject nullObject;
static CFBooleanObject trueObject(true);
static CFBooleanObject falseObject(false);
const CFNullRef kCFNull = &nullObject;
const CFBooleanRef kCFBooleanTrue = &trueObject;
const CFBooleanRef kCFBooleanFalse = &falseObject;

CFTypeID CFNullGetTypeID(void) { return cfimpl::kNullID; }
CFTypeID CFBooleanGetTypeID(void) { return cfimpl::kBooleanID; }

Boolean CFBooleanGetValue(CFBooleanRef boolean) {
    auto* b = cfimpl::as<CFBooleanObject>(boolean, cfimpl::kBooleanID);
    return b && b->value;
}

// ---- Locales ----
std::string CFLocaleObject::describe() const { return "<CFLocale " + cfimpl::utf8Of(identifier) + ">"; }

CFTypeID CFLocaleGetTypeID(void) { return cfimpl::kLocaleID; }

// Built on the first call, with thread-safe initialisation. Later calls return the same object
// without retaining it, so the caller does not own the result.
CFLocaleRef CFLocaleGetSystem(void) {
    static CFLocaleObject* const system = new CFLocaleObject("", cfimpl::makeString(""));
    return system;
}

// The string still belongs to the locale: it is returned without a retain, and a caller that keeps
// it longer must retain it.
CFStringRef CFLocaleGetIdentifier(CFLocaleRef locale) {
    auto* l = cfimpl::as<CFLocaleObject>(locale, cfimpl::kLocaleID);
    return l ? l->identifier : nullptr;
}

} // extern "C"
