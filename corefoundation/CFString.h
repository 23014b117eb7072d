#pragma once
// Wrappers of the layer's strings, and their conversions with the framework's
// texts (UTF-8) and string references (fw::CFStringRef).
#include <string>

#include "corefoundation/CFType.h"
#include "platform/CFStringRef.h"

namespace CoreFoundation {

class CFString : public CFType, public CFPropertyList {
public:
    CFString(CFTypeRef ref, bool hasOwnership) { Construct(ref, hasOwnership); }
    // A new string holding the text.
    explicit CFString(const std::string& text);
    // The conversion from a string reference: the wrapper takes a retain of
    // its own beside the value's; the null reference gives an empty wrapper.
    explicit CFString(const fw::CFStringRef& ref);
    CFTypeRef Reference() const override { return CFType::Reference(); }

    static CFTypeID ClassID();

    // The conversion to a string reference, owning a retain of its own; the
    // null reference for an empty wrapper.
    virtual operator fw::CFStringRef() const;
    // The text; "" for an empty wrapper.
    std::string StringValue() const;

protected:
    CFString() = default;
    CFTypeID Event_ClassID() const override { return ClassID(); }
    fw::Variant Event_VariantValue() const override { return fw::Variant(StringValue()); }
};

// A string that changes in place. Its changes need a mutable string of the
// layer: on an immutable one (adopted from elsewhere) they raise
// UnsupportedOperationException; on an empty wrapper they do nothing.
class CFMutableString : public CFString {
public:
    CFMutableString(CFTypeRef ref, bool hasOwnership) : CFString(ref, hasOwnership) {}
    explicit CFMutableString(const fw::CFStringRef& ref) : CFString(ref) {}
    // A new, empty mutable string; capacity is a hint (0: none).
    explicit CFMutableString(int32_t capacity);
    explicit CFMutableString(const std::string& text);

    virtual void Append(const std::string& text);
    // Case mapping by the system locale's rules, never the user's language.
    virtual void ToLowercase();
    virtual void ToUppercase();

private:
    CFMutableStringRef Changeable() const;
};

} // namespace CoreFoundation
