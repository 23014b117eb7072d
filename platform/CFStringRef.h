#pragma once
// The framework's string-reference value and its conversions between texts
// and strings of the Core-Foundation layer (platform/cf).
#include <string>
#include <string_view>

#include "platform/cf/CoreFoundation.h"

namespace fw {

// Holds one string of the layer, or null, and owns one retain of it: a copy
// retains, dropping it releases.
class CFStringRef {
public:
    CFStringRef() = default;
    // Takes over the caller's retain (a function's Create or Copy result).
    static CFStringRef Adopt(::CFStringRef owned) { return CFStringRef(owned); }
    // Takes a retain of its own.
    static CFStringRef Retained(::CFStringRef string);

    CFStringRef(const CFStringRef& o);
    CFStringRef(CFStringRef&& o) noexcept : ref_(o.ref_) { o.ref_ = nullptr; }
    CFStringRef& operator=(CFStringRef o) noexcept;
    ~CFStringRef();

    ::CFStringRef get() const { return ref_; }
    bool IsNull() const { return ref_ == nullptr; }

private:
    explicit CFStringRef(::CFStringRef owned) : ref_(owned) {}
    ::CFStringRef ref_ = nullptr;
};

// A new string holding the text's characters: the text read as UTF-8, or
// byte by byte as ISO Latin 1 when it is not UTF-8. Never null.
CFStringRef TextToCFString(std::string_view text);
// The string's characters as UTF-8; the null reference gives "".
std::string CFStringToText(::CFStringRef string);
inline std::string CFStringToText(const CFStringRef& string) { return CFStringToText(string.get()); }

} // namespace fw
