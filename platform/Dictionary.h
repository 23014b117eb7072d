#pragma once
// The framework's key-value map keyed by Variant. Keys compare as the
// framework compares them: texts without regard to ASCII letter case, numbers
// by value whatever their kind (1, 1.0 and a 64-bit 1 are one key), arrays
// and objects by identity.
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "platform/Variant.h"

namespace fw {

class Dictionary {
public:
    int64_t Count() const { return static_cast<int64_t>(map_.size()); }
    bool HasKey(const Variant& key) const { return map_.count(key) > 0; }
    // KeyNotFoundException when the key is absent.
    Variant Value(const Variant& key) const;
    void setValue(const Variant& key, const Variant& value);
    Variant Lookup(const Variant& key, const Variant& defaultValue) const;
    // KeyNotFoundException when the key is absent.
    void Remove(const Variant& key);
    void Clear() { map_.clear(); }
    std::vector<Variant> Keys() const;
    std::vector<Variant> Values() const;

private:
    struct KeyHash {
        size_t operator()(const Variant& key) const;
    };
    struct KeyEqual {
        bool operator()(const Variant& a, const Variant& b) const;
    };
    std::unordered_map<Variant, Variant, KeyHash, KeyEqual> map_;
};

} // namespace fw
