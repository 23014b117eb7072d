/*
 * Builds, copies and reads Core Foundation arrays through wrapper objects. Creation gathers the
 * wrappers' references into a plain C array, passes it to the layer with the retaining call-back
 * table, and gives the result to Construct as owned. Reading takes its bounds from Count, which
 * makes an empty wrapper behave as an array without elements. The changing methods check their
 * arguments before they ask for a mutable reference.
 */
#include "corefoundation/CFArray.h"

#include "corefoundation/CFBundle.h"
#include "corefoundation/CFStatics.h"
#include "platform/Exceptions.h"
#include "platform/MemoryBlock.h"

namespace CoreFoundation {

CFTypeID CFArray::ClassID() {
    static OnceValue<CFTypeID> id;
    return id.get([] { return CFTypeID(static_cast<uint32_t>(CFArrayGetTypeID())); });
}

const CFArrayCallBacks* CFArray::DefaultCallbacks() const {
    return static_cast<const CFArrayCallBacks*>(CFBundle::CarbonFramework()->DataPointerNotRetained("kCFTypeArrayCallBacks"));
}

const CFArrayCallBacks* CFArray::RequiredCallbacks() const {
    const CFArrayCallBacks* callbacks = DefaultCallbacks();
    if (!callbacks) throw fw::RuntimeException("kCFTypeArrayCallBacks not found in Carbon.framework");
    return callbacks;
}

fw::MemoryBlock CFArray::GetValuesAsCArray(const std::vector<std::shared_ptr<CFType>>& values) const {
    fw::MemoryBlock block(static_cast<int64_t>(values.size() * sizeof(void*)));
    for (size_t i = 0; i < values.size(); ++i) {
        // Raised while the block is being filled, so no array of the layer exists yet that would
        // need releasing.
        if (!values[i]) throw fw::NilObjectException("element " + std::to_string(i) + " of the array is nil");
        // Offsets are in bytes: with 8-byte pointers, element 2 lands at byte 16. The block stores
        // bare references without retaining them, so the wrappers must live until CFArrayCreate
        // has retained each one.
        block.setPtr(static_cast<int64_t>(i * sizeof(void*)), values[i]->Reference());
    }
    return block;
}

void CFArray::Create(const std::vector<std::shared_ptr<CFType>>& values) {
    if (values.empty()) {
        Construct(CFArrayCreate(nullptr, nullptr, 0, RequiredCallbacks()), true);
        return;
    }
    const fw::MemoryBlock block = GetValuesAsCArray(values);
    Construct(CFArrayCreate(nullptr, reinterpret_cast<const void**>(const_cast<uint8_t*>(block.Data())),
                            static_cast<CFIndex>(values.size()), RequiredCallbacks()),
              true);
}

std::shared_ptr<CFArray> CFArray::Clone() const {
    if (IsNULL()) return std::make_shared<CFArray>(nullptr, false);
    return std::make_shared<CFArray>(CFArrayCreateCopy(nullptr, static_cast<CFArrayRef>(Reference())), true);
}

int32_t CFArray::Count() const {
    return IsNULL() ? 0 : static_cast<int32_t>(CFArrayGetCount(static_cast<CFArrayRef>(Reference())));
}

std::shared_ptr<CFType> CFArray::Value(int32_t index) const {
    if (index < 0 || index >= Count()) throw fw::OutOfBoundsException();
    // The layer's Get call leaves the reference with the array, hence false for ownership.
    return NewObject(CFArrayGetValueAtIndex(static_cast<CFArrayRef>(Reference()), index), false, 0);
}

fw::Variant CFArray::Event_VariantValue() const {
    const int32_t count = Count();
    auto values = std::make_shared<fw::VariantArray>();
    for (int32_t i = 0; i < count; ++i) values->push_back(Value(i)->VariantValue());
    return fw::Variant(values);
}

void CFMutableArray::CreateMutable(int32_t capacity) {
    Construct(CFArrayCreateMutable(nullptr, capacity, RequiredCallbacks()), true);
}

CFMutableArrayRef CFMutableArray::Changeable() const {
    return static_cast<CFMutableArrayRef>(ChangeableReference("array"));
}

void CFMutableArray::Append(const std::shared_ptr<CFType>& value) {
    if (!value) throw fw::NilObjectException("nil cannot be appended to an array");
    if (CFMutableArrayRef array = Changeable()) CFArrayAppendValue(array, value->Reference());
}

void CFMutableArray::setValue(int32_t index, const std::shared_ptr<CFType>& value) {
    // The layer itself would accept an index equal to the count and append there: with 3 elements,
    // index 3 would grow the array. This check refuses it.
    if (index < 0 || index >= Count()) throw fw::OutOfBoundsException();
    if (!value) throw fw::NilObjectException("nil cannot be stored in an array");
    if (CFMutableArrayRef array = Changeable()) CFArraySetValueAtIndex(array, index, value->Reference());
}

} // namespace CoreFoundation
