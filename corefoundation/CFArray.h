#pragma once
// Wrappers of the layer's arrays. Elements go in and come out as wrappers;
// inside, the array holds their references through its call-back table.
// Indexes and counts are 32-bit here, widened for the layer.
#include <vector>

#include "corefoundation/CFType.h"
#include "platform/MemoryBlock.h"

namespace CoreFoundation {

class CFArray : public CFType, public CFPropertyList {
public:
    CFArray(CFTypeRef ref, bool hasOwnership) { Construct(ref, hasOwnership); }
    // A new array of the values' references, in order; a nil element raises
    // NilObjectException and nothing is made.
    explicit CFArray(const std::vector<std::shared_ptr<CFType>>& values) { Create(values); }
    CFTypeRef Reference() const override { return CFType::Reference(); }

    static CFTypeID ClassID();

    // An immutable copy (a CFArray also of a mutable array); an empty
    // wrapper for an empty one.
    virtual std::shared_ptr<CFArray> Clone() const;
    // A new immutable wrapper of the element; OutOfBoundsException outside
    // 0 ... Count - 1.
    virtual std::shared_ptr<CFType> Value(int32_t index) const;
    int32_t Count() const;

protected:
    // For a subclass that answers DefaultCallbacks itself: it makes its array
    // in its own constructor, where its override is seen.
    CFArray() = default;
    void Create(const std::vector<std::shared_ptr<CFType>>& values);
    // The table the constructors hold the elements through: the layer's
    // retaining table, found by name in the framework bundle.
    virtual const CFArrayCallBacks* DefaultCallbacks() const;
    // A table for the constructors; RuntimeException when none is found, as
    // an array must never hold its elements without retaining them.
    const CFArrayCallBacks* RequiredCallbacks() const;
    CFTypeID Event_ClassID() const override { return ClassID(); }
    fw::Variant Event_VariantValue() const override;

private:
    fw::MemoryBlock GetValuesAsCArray(const std::vector<std::shared_ptr<CFType>>& values) const;
};

// An array that grows at its end and whose elements can be replaced. The
// changes need a mutable array of the layer: on an immutable one (adopted
// from elsewhere) they raise UnsupportedOperationException; on an empty
// wrapper they do nothing.
class CFMutableArray : public CFArray {
public:
    CFMutableArray(CFTypeRef ref, bool hasOwnership) : CFArray(ref, hasOwnership) {}
    // A new, empty array; capacity is a hint (0: none).
    explicit CFMutableArray(int32_t capacity) { CreateMutable(capacity); }

    // NilObjectException for a nil value.
    virtual void Append(const std::shared_ptr<CFType>& value);
    // The Value assignment: OutOfBoundsException outside 0 ... Count - 1
    // (Append is the one way to grow), then NilObjectException for nil.
    virtual void setValue(int32_t index, const std::shared_ptr<CFType>& value);

protected:
    CFMutableArray() = default;
    void CreateMutable(int32_t capacity);

private:
    CFMutableArrayRef Changeable() const;
};

} // namespace CoreFoundation
