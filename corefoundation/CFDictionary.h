#pragma once
// Wrappers of the layer's dictionaries. Keys and values go in and come out as
// wrappers; inside, the dictionary holds their references through the
// layer's retaining key and value tables.
#include <vector>

#include "corefoundation/CFType.h"

namespace CoreFoundation {

class CFDictionary : public CFType, public CFPropertyList {
public:
    CFDictionary(CFTypeRef ref, bool hasOwnership) { Construct(ref, hasOwnership); }
    // An immutable copy; a nil source leaves the wrapper empty for life.
    explicit CFDictionary(const std::shared_ptr<CFDictionary>& source);
    // Key i maps to value i. Arrays of different lengths raise
    // OutOfBoundsException, a nil key or value NilObjectException; nothing is
    // made then.
    CFDictionary(const std::vector<std::shared_ptr<CFType>>& keys, const std::vector<std::shared_ptr<CFType>>& values);
    CFTypeRef Reference() const override { return CFType::Reference(); }

    static CFTypeID ClassID();

    // Queries answer false, nil, the default or nothing for a nil argument or
    // an empty wrapper; none raises.
    virtual bool HasKey(const std::shared_ptr<CFType>& key) const;
    virtual bool HasValue(const std::shared_ptr<CFType>& value) const;
    // New immutable wrappers of the keys, in the layer's order; never nil.
    virtual std::vector<std::shared_ptr<CFType>> Keys() const;
    // A new wrapper of the value, or the default itself when the key is absent.
    virtual std::shared_ptr<CFType> Lookup(const std::shared_ptr<CFType>& key,
                                           const std::shared_ptr<CFType>& defaultValue) const;
    // A new wrapper of the value, or nil when the key is absent.
    virtual std::shared_ptr<CFType> Value(const std::shared_ptr<CFType>& key) const;
    int32_t Count() const;

protected:
    CFDictionary() = default;
    // The layer's table of the name; RuntimeException when none is found, as a
    // dictionary must never hold its entries without retaining them.
    static const void* DefaultCallbacks(const char* name);
    CFTypeID Event_ClassID() const override { return ClassID(); }
    fw::Variant Event_VariantValue() const override;
};

// A dictionary whose entries change. The changes need a mutable dictionary of
// the layer: on an immutable one (adopted from elsewhere) they raise
// UnsupportedOperationException; on an empty wrapper, or with a nil key or
// value, they do nothing.
class CFMutableDictionary : public CFDictionary {
public:
    CFMutableDictionary(CFTypeRef ref, bool hasOwnership) : CFDictionary(ref, hasOwnership) {}
    // A new, empty dictionary.
    CFMutableDictionary();
    // A mutable copy; a nil source leaves the wrapper empty for life.
    explicit CFMutableDictionary(const std::shared_ptr<CFDictionary>& source);

    virtual void Clear();
    virtual void Remove(const std::shared_ptr<CFType>& key);
    // The Value assignment: replaces the value of a present key, adds the
    // entry otherwise. A nil value neither stores nor removes.
    virtual void setValue(const std::shared_ptr<CFType>& key, const std::shared_ptr<CFType>& value);

private:
    CFMutableDictionaryRef Changeable() const;
};

} // namespace CoreFoundation
