/*
 * Builds, queries and changes the layer's dictionaries, passing the references inside the wrappers
 * to the layer and wrapping what comes back. New dictionaries not copied from another one get
 * their key and value tables from DefaultCallbacks, which raises rather than return null. Reads go
 * through Count, Keys and Lookup, and the conversion to a framework Dictionary is built on them.
 * Changes go through Changeable, whose result is tested for null before the layer is called.
 */
#include "corefoundation/CFDictionary.h"

#include "corefoundation/CFBundle.h"
#include "corefoundation/CFStatics.h"
#include "platform/Dictionary.h"
#include "platform/Exceptions.h"
#include "platform/MemoryBlock.h"

namespace CoreFoundation {

namespace {

CFDictionaryRef dict(const CFType& w) { return static_cast<CFDictionaryRef>(w.Reference()); }

const CFDictionaryKeyCallBacks* keyTable(const void* t) { return static_cast<const CFDictionaryKeyCallBacks*>(t); }
const CFDictionaryValueCallBacks* valueTable(const void* t) { return static_cast<const CFDictionaryValueCallBacks*>(t); }

} // namespace

CFTypeID CFDictionary::ClassID() {
    static OnceValue<CFTypeID> id;
    return id.get([] { return CFTypeID(static_cast<uint32_t>(CFDictionaryGetTypeID())); });
}

const void* CFDictionary::DefaultCallbacks(const char* name) {
    const void* table = CFBundle::CarbonFramework()->DataPointerNotRetained(name);
    // The layer accepts null tables, but would then keep bare pointers: entries would not be
    // retained, and keys would match by address instead of by content. Raising here keeps such a
    // dictionary from being made.
    if (!table) throw fw::RuntimeException(std::string(name) + " not found in Carbon.framework");
    return table;
}

CFDictionary::CFDictionary(const std::shared_ptr<CFDictionary>& source) {
    if (source) Construct(CFDictionaryCreateCopy(nullptr, dict(*source)), true);
}

// Checks run in order: the lengths, the two tables, then each pair with its key before its value.
// Construct comes last, so an exception on the way leaves no layer object behind.
CFDictionary::CFDictionary(const std::vector<std::shared_ptr<CFType>>& keys,
                           const std::vector<std::shared_ptr<CFType>>& values) {
    if (keys.size() != values.size()) throw fw::OutOfBoundsException();
    const void* keyCallbacks = DefaultCallbacks("kCFTypeDictionaryKeyCallBacks");
    const void* valueCallbacks = DefaultCallbacks("kCFTypeDictionaryValueCallBacks");
    const auto count = static_cast<int64_t>(keys.size());
    // The layer wants two plain arrays of pointers. Entry i sits at byte i * sizeof(void*), so
    // with 8-byte pointers entry 2 starts at byte 16. Both blocks are needed only during the call,
    // as the dictionary copies the pointers and retains the objects through its tables.
    fw::MemoryBlock keyBlock(count * static_cast<int64_t>(sizeof(void*)));
    fw::MemoryBlock valueBlock(count * static_cast<int64_t>(sizeof(void*)));
    for (int64_t i = 0; i < count; ++i) {
        const auto at = static_cast<size_t>(i);
        if (!keys[at]) throw fw::NilObjectException("key " + std::to_string(i) + " is nil");
        keyBlock.setPtr(i * static_cast<int64_t>(sizeof(void*)), keys[at]->Reference());
        if (!values[at]) throw fw::NilObjectException("value " + std::to_string(i) + " is nil");
        valueBlock.setPtr(i * static_cast<int64_t>(sizeof(void*)), values[at]->Reference());
    }
    auto* keyArray = reinterpret_cast<const void**>(keyBlock.Data());
    auto* valueArray = reinterpret_cast<const void**>(valueBlock.Data());
    Construct(CFDictionaryCreate(nullptr, keyArray, valueArray, count, keyTable(keyCallbacks), valueTable(valueCallbacks)),
              true);
}

bool CFDictionary::HasKey(const std::shared_ptr<CFType>& key) const {
    return !IsNULL() && key && CFDictionaryContainsKey(dict(*this), key->Reference());
}

bool CFDictionary::HasValue(const std::shared_ptr<CFType>& value) const {
    // Values are not hashed, so this search takes time in proportion to the number of entries,
    // unlike HasKey.
    return !IsNULL() && value && CFDictionaryContainsValue(dict(*this), value->Reference());
}

int32_t CFDictionary::Count() const { return IsNULL() ? 0 : static_cast<int32_t>(CFDictionaryGetCount(dict(*this))); }

std::vector<std::shared_ptr<CFType>> CFDictionary::Keys() const {
    std::vector<std::shared_ptr<CFType>> out;
    const int32_t count = Count();
    if (count <= 0) return out;
    fw::MemoryBlock block(static_cast<int64_t>(count) * static_cast<int64_t>(sizeof(void*)));
    // The null argument skips the values. The layer fills one pointer per entry, so the block must
    // hold exactly as many as Count reported.
    CFDictionaryGetKeysAndValues(dict(*this), reinterpret_cast<const void**>(block.Data()), nullptr);
    out.reserve(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i)
        out.push_back(NewObject(block.Ptr(static_cast<int64_t>(i) * static_cast<int64_t>(sizeof(void*))), false, 0));
    return out;
}

std::shared_ptr<CFType> CFDictionary::Lookup(const std::shared_ptr<CFType>& key,
                                             const std::shared_ptr<CFType>& defaultValue) const {
    const void* value = nullptr;
    // Presence is tested by the call's result, not by the value, so the default is used only when
    // the key is really absent. The value is borrowed from the dictionary, as in Keys.
    if (!IsNULL() && key && CFDictionaryGetValueIfPresent(dict(*this), key->Reference(), &value))
        return NewObject(value, false, 0);
    return defaultValue;
}

std::shared_ptr<CFType> CFDictionary::Value(const std::shared_ptr<CFType>& key) const { return Lookup(key, nullptr); }

// Walks the keys, looks each one up again and lets key and value convert themselves. With no keys,
// the result is an empty Dictionary, not nil.
fw::Variant CFDictionary::Event_VariantValue() const {
    auto out = std::make_shared<fw::Dictionary>();
    for (const auto& key : Keys()) {
        std::shared_ptr<CFType> value = Value(key);
        if (!value) throw fw::NilObjectException("a key of the dictionary has no value");
        out->setValue(key->VariantValue(), value->VariantValue());
    }
    return fw::Variant(out);
}

CFMutableDictionary::CFMutableDictionary() {
    const void* keyCallbacks = DefaultCallbacks("kCFTypeDictionaryKeyCallBacks");
    const void* valueCallbacks = DefaultCallbacks("kCFTypeDictionaryValueCallBacks");
    // Capacity 0 sets no limit on the number of entries.
    Construct(CFDictionaryCreateMutable(nullptr, 0, keyTable(keyCallbacks), valueTable(valueCallbacks)), true);
}

CFMutableDictionary::CFMutableDictionary(const std::shared_ptr<CFDictionary>& source) {
    if (source) Construct(CFDictionaryCreateMutableCopy(nullptr, 0, dict(*source)), true);
}

CFMutableDictionaryRef CFMutableDictionary::Changeable() const {
    return static_cast<CFMutableDictionaryRef>(ChangeableReference("dictionary"));
}

void CFMutableDictionary::Clear() {
    // A null reference means an empty wrapper, for which there is nothing to clear; the layer's
    // function must not be given null.
    if (CFMutableDictionaryRef d = Changeable()) CFDictionaryRemoveAllValues(d);
}

void CFMutableDictionary::Remove(const std::shared_ptr<CFType>& key) {
    // Tested before Changeable, so a nil key is ignored even on an immutable dictionary, where any
    // other key raises.
    if (!key) return;
    if (CFMutableDictionaryRef d = Changeable()) CFDictionaryRemoveValue(d, key->Reference());
}

void CFMutableDictionary::setValue(const std::shared_ptr<CFType>& key, const std::shared_ptr<CFType>& value) {
    // As in Remove, nil arguments leave before the mutability check.
    if (!key || !value) return;
    if (CFMutableDictionaryRef d = Changeable()) CFDictionarySetValue(d, key->Reference(), value->Reference());
}

} // namespace CoreFoundation
