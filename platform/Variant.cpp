/*
 * Converts a tagged value to the type a caller asks for; a value with no such form gives 0, false,
 * an empty text or null. The number and text conversions switch on type(), which is the index of
 * the held alternative, so the enum and the std::variant list must keep the same order.
 */
#include "platform/Variant.h"

#include "platform/Text.h"

namespace fw {

Variant::Variant(std::shared_ptr<VariantArray> array) {
    // A null pointer leaves value_ at its first alternative, so the variant is nil and not an
    // empty array.
    if (array) value_ = std::move(array);
}

bool Variant::IsNumeric() const {
    switch (type()) {
    case Type::Int32: case Type::Int64: case Type::Single: case Type::Double: return true;
    default: return false;
    }
}

double Variant::DoubleValue() const {
    switch (type()) {
    case Type::Boolean: return std::get<bool>(value_) ? 1 : 0;
    case Type::Int32: return std::get<int32_t>(value_);
    case Type::Int64: return static_cast<double>(std::get<int64_t>(value_));
    case Type::Single: return std::get<float>(value_);
    case Type::Double: return std::get<double>(value_);
    case Type::Text: return Val(std::get<std::string>(value_));
    default: return 0;
    }
}

int64_t Variant::Int64Value() const {
    switch (type()) {
    case Type::Int32: return std::get<int32_t>(value_);
    // Read directly, because going through a double would lose digits above 2^53: 9007199254740993
    // would come back as 9007199254740992.
    case Type::Int64: return std::get<int64_t>(value_);
    default: {
        const double d = DoubleValue();
        // The negated test also catches NaN, which gives 0. The upper bound below rounds to 2^63
        // as a double, so what reaches the cast fits.
        if (!(d > -9223372036854775808.0)) return d != d ? 0 : INT64_MIN;
        if (d >= 9223372036854775807.0) return INT64_MAX;
        return static_cast<int64_t>(d);
    }
    }
}

// Keeps the low 32 bits instead of stopping at the limit: 4294967297 gives 1.
int32_t Variant::IntegerValue() const { return static_cast<int32_t>(Int64Value()); }

bool Variant::BooleanValue() const {
    switch (type()) {
    case Type::Boolean: return std::get<bool>(value_);
    case Type::Text: return EqualsCI(std::get<std::string>(value_), "true");
    default: return IsNumeric() && DoubleValue() != 0;
    }
}

std::string Variant::StringValue() const {
    switch (type()) {
    case Type::Boolean: return std::get<bool>(value_) ? "True" : "False";
    case Type::Int32: case Type::Int64: return Str(Int64Value());
    case Type::Single: case Type::Double: return Str(DoubleValue());
    case Type::Text: return std::get<std::string>(value_);
    default: return {};
    }
}

std::shared_ptr<VariantArray> Variant::ArrayValue() const {
    const auto* a = std::get_if<std::shared_ptr<VariantArray>>(&value_);
    return a ? *a : nullptr;
}

const void* Variant::ObjectAddress() const {
    if (const auto* a = std::get_if<std::shared_ptr<VariantArray>>(&value_)) return a->get();
    if (const auto* o = std::get_if<Object>(&value_)) return o->object.get();
    return nullptr;
}

} // namespace fw
