// Arrays and dictionaries, holding their values through call-back tables.
#include <unordered_map>

#include "platform/cf/CFInternal.h"

namespace {

// These adapters give the object functions the signatures the call-back tables need; the allocator
// argument is not used.
const void* retainObject(CFAllocatorRef, const void* v) { return CFRetain(v); }
void releaseObject(CFAllocatorRef, const void* v) { CFRelease(v); }
CFStringRef copyObjectDescription(const void* v) { return CFCopyDescription(v); }
Boolean equalObjects(const void* a, const void* b) { return CFEqual(a, b); }
CFHashCode hashObject(const void* v) { return CFHash(v); }

} // namespace

extern "C" {
// A container made with one of these tables owns a reference to each object it holds. The leading
// 0 is the version field, and the functions after it are matched by position.
const CFArrayCallBacks kCFTypeArrayCallBacks = {0, retainObject, releaseObject, copyObjectDescription, equalObjects};
const CFDictionaryKeyCallBacks kCFTypeDictionaryKeyCallBacks = {0, retainObject, releaseObject,
                                                                copyObjectDescription, equalObjects, hashObject};
const CFDictionaryValueCallBacks kCFTypeDictionaryValueCallBacks = {0, retainObject, releaseObject,
                                                                    copyObjectDescription, equalObjects};
}

// ---- Arrays ----

CFArrayObject::CFArrayObject(const CFArrayCallBacks* cb, bool isMutable) : CFObject(cfimpl::kArrayID, isMutable) {
    if (cb) callBacks = *cb;
}

// Balances the retainValue made for each stored value.
CFArrayObject::~CFArrayObject() {
    for (const void* v : values) releaseValue(v);
}

// The array must store what this returns and not v itself, since a retain call-back may hand back
// a different pointer. Without a call-back the value is stored unowned.
const void* CFArrayObject::retainValue(const void* v) const { return callBacks.retain ? callBacks.retain(nullptr, v) : v; }

void CFArrayObject::releaseValue(const void* v) const {
    if (callBacks.release) callBacks.release(nullptr, v);
}

// Order counts, and elements are compared with this array's own call-back, or by address if it has
// none. The cast relies on CFEqual having matched the types.
bool CFArrayObject::equals(const CFObject& other) const {
    auto& o = static_cast<const CFArrayObject&>(other);
    if (values.size() != o.values.size()) return false;
    for (size_t i = 0; i < values.size(); ++i) {
        const bool same = callBacks.equal ? callBacks.equal(values[i], o.values[i]) : values[i] == o.values[i];
        if (!same) return false;
    }
    return true;
}

// Two elements described as a and b give "(\n    a,\n    b\n)"; an empty array gives "()".
std::string CFArrayObject::describe() const {
    std::string out = "(";
    for (size_t i = 0; i < values.size(); ++i)
        out += (i ? ",\n    " : "\n    ") + cfimpl::indent(cfimpl::describeValue(values[i], callBacks.copyDescription));
    return out + (values.empty() ? ")" : "\n)");
}

extern "C" {

CFTypeID CFArrayGetTypeID(void) { return cfimpl::kArrayID; }

CFArrayRef CFArrayCreate(CFAllocatorRef, const void** values, CFIndex numValues, const CFArrayCallBacks* callBacks) {
    // A null values pointer is fine for zero elements. Negative counts must stop here, before the
    // cast to size_t would make them huge.
    if (numValues < 0 || (!values && numValues)) return nullptr;
    auto* a = new CFArrayObject(callBacks, false);
    a->values.reserve(static_cast<size_t>(numValues));
    for (CFIndex i = 0; i < numValues; ++i) a->values.push_back(a->retainValue(values[i]));
    return a;
}

// The copy takes over the source's call-backs and retains each value again, so either array can be
// changed or released without affecting the other.
CFArrayRef CFArrayCreateCopy(CFAllocatorRef, CFArrayRef theArray) {
    auto* src = cfimpl::as<CFArrayObject>(theArray, cfimpl::kArrayID);
    if (!src) return nullptr;
    auto* a = new CFArrayObject(&src->callBacks, false);
    a->values.reserve(src->values.size());
    for (const void* v : src->values) a->values.push_back(a->retainValue(v));
    return a;
}

CFMutableArrayRef CFArrayCreateMutable(CFAllocatorRef, CFIndex capacity, const CFArrayCallBacks* callBacks) {
    auto* a = new CFArrayObject(callBacks, true);
    // The capacity is only a hint: the array may grow past it, and hints of 1048576 or more are
    // ignored so that a wild number cannot force a huge allocation.
    if (capacity > 0 && capacity < (1 << 20)) a->values.reserve(static_cast<size_t>(capacity));
    return a;
}

CFIndex CFArrayGetCount(CFArrayRef theArray) {
    auto* a = cfimpl::as<CFArrayObject>(theArray, cfimpl::kArrayID);
    return a ? static_cast<CFIndex>(a->values.size()) : 0;
}

// The value is borrowed. Null means a bad index, but it may also be a stored null, so check the
// count where that matters.
const void* CFArrayGetValueAtIndex(CFArrayRef theArray, CFIndex idx) {
    auto* a = cfimpl::as<CFArrayObject>(theArray, cfimpl::kArrayID);
    if (!a || idx < 0 || idx >= static_cast<CFIndex>(a->values.size())) return nullptr;
    return a->values[static_cast<size_t>(idx)];
}

void CFArrayAppendValue(CFMutableArrayRef theArray, const void* value) {
    auto* a = cfimpl::asMutable<CFArrayObject>(theArray, cfimpl::kArrayID);
    if (a) a->values.push_back(a->retainValue(value));
}

void CFArraySetValueAtIndex(CFMutableArrayRef theArray, CFIndex idx, const void* value) {
    auto* a = cfimpl::asMutable<CFArrayObject>(theArray, cfimpl::kArrayID);
    // An index equal to the count is allowed and appends: with three values, index 3 adds a fourth
    // and index 4 is ignored.
    if (!a || idx < 0 || idx > static_cast<CFIndex>(a->values.size())) return;
    if (idx == static_cast<CFIndex>(a->values.size())) {
        a->values.push_back(a->retainValue(value));
        return;
    }
    const void* old = a->values[static_cast<size_t>(idx)];
    // The new value is retained before the old one is released. In the other order, storing the
    // same object again could free it when the array holds its last reference.
    a->values[static_cast<size_t>(idx)] = a->retainValue(value);
    a->releaseValue(old);
}

} // extern "C"

// ---- Dictionaries ----

struct CFDictionaryObject : CFObject {
    struct Hash {
        // Points to keyCallBacks inside the owning dictionary, so a map must not outlive that
        // dictionary or be copied into another one.
        const CFDictionaryKeyCallBacks* cb;
        // Without a hash call-back the address is hashed. A table that supplies equal therefore
        // needs a matching hash, or equal keys may never be compared.
        size_t operator()(const void* k) const { return cb->hash ? cb->hash(k) : std::hash<const void*>()(k); }
    };
    struct Equal {
        const CFDictionaryKeyCallBacks* cb;
        // The same address always matches; without an equal call-back nothing else does.
        bool operator()(const void* a, const void* b) const { return a == b || (cb->equal && cb->equal(a, b)); }
    };
    using Map = std::unordered_map<const void*, const void*, Hash, Equal>;

    // The tables are copied, so the caller's need not stay alive. A null table becomes one without
    // call-backs: pointers are then stored unowned and compared by address.
    CFDictionaryObject(const CFDictionaryKeyCallBacks* k, const CFDictionaryValueCallBacks* v, bool isMutable)
        : CFObject(cfimpl::kDictionaryID, isMutable), keyCallBacks(k ? *k : CFDictionaryKeyCallBacks{}),
          valueCallBacks(v ? *v : CFDictionaryValueCallBacks{}), map(0, Hash{&keyCallBacks}, Equal{&keyCallBacks}) {}

    ~CFDictionaryObject() override {
        // The map still holds the released pointers after this loop, but destroying it neither
        // hashes nor compares them.
        for (auto& [k, v] : map) releaseEntry(k, v);
    }

    void releaseEntry(const void* k, const void* v) const {
        if (keyCallBacks.release) keyCallBacks.release(nullptr, k);
        if (valueCallBacks.release) valueCallBacks.release(nullptr, v);
    }

    bool sameValue(const void* a, const void* b) const {
        return a == b || (valueCallBacks.equal && valueCallBacks.equal(a, b));
    }

    // Adds the pair or replaces the value. If an equal key is present, its original key pointer
    // stays and the new one is not retained; only the value changes hands.
    void set(const void* key, const void* value) {
        // Retained before the old value is released below, so that setting a key to the value it
        // already has cannot free it.
        const void* v = valueCallBacks.retain ? valueCallBacks.retain(nullptr, value) : value;
        auto it = map.find(key);
        if (it != map.end()) {
            const void* old = it->second;
            it->second = v;
            if (valueCallBacks.release) valueCallBacks.release(nullptr, old);
            return;
        }
        // Reached only for a new key; retaining it earlier would leak a reference on each
        // replacement.
        const void* k = keyCallBacks.retain ? keyCallBacks.retain(nullptr, key) : key;
        map.emplace(k, v);
    }

    // With equal sizes and distinct keys, finding each key of this map in the other proves that
    // both hold the same keys. Keys are matched by the other's call-backs, values by this one's.
    bool equals(const CFObject& other) const override {
        auto& o = static_cast<const CFDictionaryObject&>(other);
        if (map.size() != o.map.size()) return false;
        for (auto& [k, v] : map) {
            auto it = o.map.find(k);
            if (it == o.map.end() || !sameValue(v, it->second)) return false;
        }
        return true;
    }

    // Equal dictionaries must hash alike whatever their iteration order, and the count meets that
    // cheaply. Different dictionaries of the same size collide.
    CFHashCode hash() const override { return static_cast<CFHashCode>(map.size()); }

    // Pairs appear in the map's own order, which is unspecified, so the text is meant for reading
    // and not for comparing. One pair gives "{\n    k = v;\n}".
    std::string describe() const override {
        std::string out = "{";
        for (auto& [k, v] : map)
            out += "\n    " + cfimpl::indent(cfimpl::describeValue(k, keyCallBacks.copyDescription)) + " = " +
                   cfimpl::indent(cfimpl::describeValue(v, valueCallBacks.copyDescription)) + ";";
        return out + (map.empty() ? "}" : "\n}");
    }

    // Declared before map and therefore destroyed after it, since the map's hash and equality
    // functions point here.
    const CFDictionaryKeyCallBacks keyCallBacks;
    const CFDictionaryValueCallBacks valueCallBacks;
    Map map;
};

namespace {

CFDictionaryObject* dict(CFDictionaryRef d) { return cfimpl::as<CFDictionaryObject>(d, cfimpl::kDictionaryID); }

// Entries are set one by one because a copied map would bring along functions that point into
// src's tables. Each set also takes the new dictionary's own references.
CFDictionaryObject* copyOf(const CFDictionaryObject* src, bool isMutable) {
    auto* d = new CFDictionaryObject(&src->keyCallBacks, &src->valueCallBacks, isMutable);
    d->map.reserve(src->map.size());
    for (auto& [k, v] : src->map) d->set(k, v);
    return d;
}

} // namespace

extern "C" {

CFTypeID CFDictionaryGetTypeID(void) { return cfimpl::kDictionaryID; }

CFDictionaryRef CFDictionaryCreate(CFAllocatorRef, const void** keys, const void** values, CFIndex numValues,
                                   const CFDictionaryKeyCallBacks* keyCallBacks,
                                   const CFDictionaryValueCallBacks* valueCallBacks) {
    if (numValues < 0 || ((!keys || !values) && numValues)) return nullptr;
    auto* d = new CFDictionaryObject(keyCallBacks, valueCallBacks, false);
    d->map.reserve(static_cast<size_t>(numValues));
    // A repeated key keeps its first pointer and takes the last value: keys a, a with values 1, 2
    // give one entry, a = 2.
    for (CFIndex i = 0; i < numValues; ++i) d->set(keys[i], values[i]);
    return d;
}

CFDictionaryRef CFDictionaryCreateCopy(CFAllocatorRef, CFDictionaryRef theDict) {
    auto* src = dict(theDict);
    return src ? copyOf(src, false) : nullptr;
}

// The capacity argument is ignored; the map grows as needed.
CFMutableDictionaryRef CFDictionaryCreateMutable(CFAllocatorRef, CFIndex, const CFDictionaryKeyCallBacks* keyCallBacks,
                                                 const CFDictionaryValueCallBacks* valueCallBacks) {
    return new CFDictionaryObject(keyCallBacks, valueCallBacks, true);
}

CFMutableDictionaryRef CFDictionaryCreateMutableCopy(CFAllocatorRef, CFIndex, CFDictionaryRef theDict) {
    auto* src = dict(theDict);
    return src ? copyOf(src, true) : nullptr;
}

CFIndex CFDictionaryGetCount(CFDictionaryRef theDict) {
    auto* d = dict(theDict);
    return d ? static_cast<CFIndex>(d->map.size()) : 0;
}

Boolean CFDictionaryContainsKey(CFDictionaryRef theDict, const void* key) {
    auto* d = dict(theDict);
    return d && d->map.count(key) > 0;
}

// Values are not indexed, so this walks the entries until one matches and takes time proportional
// to the count.
Boolean CFDictionaryContainsValue(CFDictionaryRef theDict, const void* value) {
    auto* d = dict(theDict);
    if (!d) return false;
    for (auto& entry : d->map)
        if (d->sameValue(entry.second, value)) return true;
    return false;
}

// Null means either no such key or a stored null; CFDictionaryGetValueIfPresent tells them apart.
// It leaves v untouched on a miss, which is why v starts as null.
const void* CFDictionaryGetValue(CFDictionaryRef theDict, const void* key) {
    const void* v = nullptr;
    CFDictionaryGetValueIfPresent(theDict, key, &v);
    return v;
}

Boolean CFDictionaryGetValueIfPresent(CFDictionaryRef theDict, const void* key, const void** value) {
    auto* d = dict(theDict);
    if (!d) return false;
    auto it = d->map.find(key);
    if (it == d->map.end()) return false;
    // The value is handed out without a retain and belongs to the dictionary; a caller that needs
    // it after a change must retain it first.
    if (value) *value = it->second;
    return true;
}

// Each array given must have room for CFDictionaryGetCount entries, and either may be null. Index
// i in both belongs to the same pair, in no particular order.
void CFDictionaryGetKeysAndValues(CFDictionaryRef theDict, const void** keys, const void** values) {
    auto* d = dict(theDict);
    if (!d) return;
    size_t i = 0;
    for (auto& [k, v] : d->map) {
        if (keys) keys[i] = k;
        if (values) values[i] = v;
        ++i;
    }
}

void CFDictionarySetValue(CFMutableDictionaryRef theDict, const void* key, const void* value) {
    auto* d = cfimpl::asMutable<CFDictionaryObject>(theDict, cfimpl::kDictionaryID);
    if (d) d->set(key, value);
}

void CFDictionaryRemoveValue(CFMutableDictionaryRef theDict, const void* key) {
    auto* d = cfimpl::asMutable<CFDictionaryObject>(theDict, cfimpl::kDictionaryID);
    if (!d) return;
    auto it = d->map.find(key);
    if (it == d->map.end()) return;
    // The pointers are saved so that the entry leaves the map before anything is released: erasing
    // may hash the key, which must still be alive, and a release call-back that looks at the
    // dictionary no longer finds the entry.
    const void* k = it->first;
    const void* v = it->second;
    d->map.erase(it);
    d->releaseEntry(k, v);
}

void CFDictionaryRemoveAllValues(CFMutableDictionaryRef theDict) {
    auto* d = cfimpl::asMutable<CFDictionaryObject>(theDict, cfimpl::kDictionaryID);
    if (!d) return;
    // The entries move to a local map first, so the dictionary is already empty when release
    // call-backs run. Both maps use functions pointing at d's tables, so d stays usable after the
    // swap.
    CFDictionaryObject::Map old(0, CFDictionaryObject::Hash{&d->keyCallBacks}, CFDictionaryObject::Equal{&d->keyCallBacks});
    old.swap(d->map);
    for (auto& [k, v] : old) d->releaseEntry(k, v);
}

} // extern "C"
