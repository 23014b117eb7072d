/*
 * Looks up, stores and lists values under Variant keys in a hash map. KeyHash picks the bucket and
 * KeyEqual decides the match, so a change to what counts as equal has to be made in both.
 */
#include "platform/Dictionary.h"

#include <cmath>
#include <functional>

#include "platform/Exceptions.h"
#include "platform/Text.h"

namespace fw {

namespace {

// Numbers are one family of keys: they compare and hash by value.
bool numeric(const Variant& v) { return v.IsNumeric(); }

bool sameNumber(const Variant& a, const Variant& b) {
    const bool ai = a.type() == Variant::Type::Int32 || a.type() == Variant::Type::Int64;
    const bool bi = b.type() == Variant::Type::Int32 || b.type() == Variant::Type::Int64;
    // Integers compare as 64-bit values because a double cannot separate large neighbours such as
    // 9007199254740992 and 9007199254740993.
    if (ai && bi) return a.Int64Value() == b.Int64Value();
    return a.DoubleValue() == b.DoubleValue();
}

} // namespace

size_t Dictionary::KeyHash::operator()(const Variant& key) const {
    switch (key.type()) {
    case Variant::Type::Nil: return 0;
    case Variant::Type::Boolean: return key.BooleanValue() ? 1 : 2;
    // Lowercased because KeyEqual ignores case: "Name" and "NAME" must land in the same bucket.
    case Variant::Type::Text: return std::hash<std::string>()(Lowercase(key.StringValue()));
    case Variant::Type::Array:
    case Variant::Type::Object: return std::hash<const void*>()(key.ObjectAddress());
    default: {
        const double d = key.DoubleValue();
        // Whole numbers hash as integers, so 1 and 1.0 meet in one bucket. The bound stays below
        // 2^63, past which the cast to int64_t would be undefined.
        if (std::isfinite(d) && d == std::trunc(d) && std::fabs(d) < 9.2e18)
            return std::hash<int64_t>()(key.type() == Variant::Type::Int64 ? key.Int64Value() : static_cast<int64_t>(d));
        return std::hash<double>()(d);
    }
    }
}

bool Dictionary::KeyEqual::operator()(const Variant& a, const Variant& b) const {
    // Comes before the type test, as equal numbers may differ in type. A number never equals a
    // text: 1 and "1" are two keys.
    if (numeric(a) || numeric(b)) return numeric(a) && numeric(b) && sameNumber(a, b);
    if (a.type() != b.type()) return false;
    switch (a.type()) {
    case Variant::Type::Nil: return true;
    case Variant::Type::Boolean: return a.BooleanValue() == b.BooleanValue();
    case Variant::Type::Text: return EqualsCI(a.StringValue(), b.StringValue());
    default: return a.ObjectAddress() == b.ObjectAddress();
    }
}

Variant Dictionary::Value(const Variant& key) const {
    auto it = map_.find(key);
    if (it == map_.end()) throw KeyNotFoundException("no such key: " + key.StringValue());
    return it->second;
}

// Replacing a value keeps the key as first stored: after "Name", setting "NAME" changes the value,
// and Keys still gives "Name".
void Dictionary::setValue(const Variant& key, const Variant& value) { map_.insert_or_assign(key, value); }

Variant Dictionary::Lookup(const Variant& key, const Variant& defaultValue) const {
    auto it = map_.find(key);
    return it == map_.end() ? defaultValue : it->second;
}

void Dictionary::Remove(const Variant& key) {
    if (!map_.erase(key)) throw KeyNotFoundException("no such key: " + key.StringValue());
}

// The order is the hash map's, not that of insertion. Keys and Values line up by index while the
// map is unchanged between the two calls.
std::vector<Variant> Dictionary::Keys() const {
    std::vector<Variant> out;
    out.reserve(map_.size());
    for (const auto& entry : map_) out.push_back(entry.first);
    return out;
}

std::vector<Variant> Dictionary::Values() const {
    std::vector<Variant> out;
    out.reserve(map_.size());
    for (const auto& entry : map_) out.push_back(entry.second);
    return out;
}

} // namespace fw
