/*
 * Keeps the retain counts of the layer's strings balanced and converts them to and from the
 * program's texts.
 */
#include "platform/CFStringRef.h"

#include <vector>

namespace fw {

CFStringRef CFStringRef::Retained(::CFStringRef string) {
    return CFStringRef(static_cast<::CFStringRef>(CFRetain(string)));
}

CFStringRef::CFStringRef(const CFStringRef& o) : ref_(static_cast<::CFStringRef>(CFRetain(o.ref_))) {}

// The parameter is already a copy or a moved value; after the swap it holds the old string and
// releases it on return. Assigning an object to itself works too.
CFStringRef& CFStringRef::operator=(CFStringRef o) noexcept {
    std::swap(ref_, o.ref_);
    return *this;
}

CFStringRef::~CFStringRef() { CFRelease(ref_); }

CFStringRef TextToCFString(std::string_view text) {
    const auto* bytes = reinterpret_cast<const UInt8*>(text.data());
    const auto n = static_cast<CFIndex>(text.size());
    ::CFStringRef s = CFStringCreateWithBytes(nullptr, bytes, n, kCFStringEncodingUTF8, false);
    // Latin 1 gives every byte a character, so bytes that aren't UTF-8 still convert: a lone E9
    // becomes "é".
    if (!s) s = CFStringCreateWithBytes(nullptr, bytes, n, kCFStringEncodingISOLatin1, false);
    return CFStringRef::Adopt(s);
}

std::string CFStringToText(::CFStringRef string) {
    const CFIndex length = CFStringGetLength(string);
    if (length <= 0) return {};
    // Sized for the worst case; used then tells how many bytes were really written.
    std::string out(static_cast<size_t>(CFStringGetMaximumSizeForEncoding(length, kCFStringEncodingUTF8)), '\0');
    CFIndex used = 0;
    // A lone surrogate has no UTF-8 form: it becomes "?".
    CFStringGetBytes(string, CFRangeMake(0, length), kCFStringEncodingUTF8, '?', false,
                     reinterpret_cast<UInt8*>(out.data()), static_cast<CFIndex>(out.size()), &used);
    out.resize(static_cast<size_t>(used));
    return out;
}

} // namespace fw
