#pragma once
// The framework's tagged value: nil, a Boolean, a 32- or 64-bit integer, a
// single or double, a text, an array of variants, or any framework object
// (MemoryBlock, Dictionary, Date, ...) held by reference.
#include <cstdint>
#include <memory>
#include <string>
#include <typeindex>
#include <variant>
#include <vector>

namespace fw {

class Variant;
using VariantArray = std::vector<Variant>;

class Variant {
public:
    enum class Type { Nil, Boolean, Int32, Int64, Single, Double, Text, Array, Object };

    Variant() = default;
    Variant(bool v) : value_(v) {}
    Variant(int32_t v) : value_(v) {}
    Variant(int64_t v) : value_(v) {}
    Variant(float v) : value_(v) {}
    Variant(double v) : value_(v) {}
    Variant(std::string v) : value_(std::move(v)) {}
    Variant(const char* v) : value_(std::string(v)) {}
    // An array is shared, as the framework's arrays are; null is nil.
    Variant(std::shared_ptr<VariantArray> array);
    // Any other object, shared; null is nil.
    template <class T>
    Variant(std::shared_ptr<T> object) {
        if (object) value_ = Object{std::move(object), std::type_index(typeid(T))};
    }

    Type type() const { return static_cast<Type>(value_.index()); }
    bool IsNull() const { return type() == Type::Nil; }
    bool IsNumeric() const;

    // Conversions as the framework makes them: numbers between each other
    // (a real to an integer truncates), texts to numbers by Val, anything to
    // text; what has no such value gives 0, false or "".
    bool BooleanValue() const;
    int32_t IntegerValue() const;
    int64_t Int64Value() const;
    float SingleValue() const { return static_cast<float>(DoubleValue()); }
    double DoubleValue() const;
    std::string StringValue() const;
    // The array, or null when the variant holds none.
    std::shared_ptr<VariantArray> ArrayValue() const;
    // The object when it is a T, else null.
    template <class T>
    std::shared_ptr<T> ObjectValue() const {
        const auto* o = std::get_if<Object>(&value_);
        return (o && o->type == std::type_index(typeid(T))) ? std::static_pointer_cast<T>(o->object) : nullptr;
    }
    // The address of the held array or object (for identity); null otherwise.
    const void* ObjectAddress() const;

private:
    struct Object {
        std::shared_ptr<void> object;
        std::type_index type;
    };
    std::variant<std::monostate, bool, int32_t, int64_t, float, double, std::string, std::shared_ptr<VariantArray>, Object>
        value_;
};

} // namespace fw
