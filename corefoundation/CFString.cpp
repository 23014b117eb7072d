/*
 * Turns texts and framework string references into owned layer strings and back, and edits mutable
 * ones in place. Constructors hand a retained or newly created reference to Construct, which
 * checks its type. Changes start at Changeable, whose null result makes them do nothing.
 */
#include "corefoundation/CFString.h"

#include "corefoundation/CFStatics.h"
#include "platform/Exceptions.h"

namespace CoreFoundation {

CFTypeID CFString::ClassID() {
    static OnceValue<CFTypeID> id;
    return id.get([] { return CFTypeID(static_cast<uint32_t>(CFStringGetTypeID())); });
}

CFString::CFString(const std::string& text) : CFString(fw::TextToCFString(text)) {}

CFString::CFString(const fw::CFStringRef& ref) {
    if (ref.IsNull()) return;
    // The retain taken here is the one Construct adopts, hence true; with false a second retain
    // would be taken and never given back.
    Construct(CF_BY_NAME(CFRetain)(ref.get()), true);
}

CFString::operator fw::CFStringRef() const {
    if (IsNULL()) return fw::CFStringRef();
    return fw::CFStringRef::Adopt(static_cast<::CFStringRef>(CF_BY_NAME(CFRetain)(Reference())));
}

std::string CFString::StringValue() const { return fw::CFStringToText(static_cast<fw::CFStringRef>(*this)); }

CFMutableString::CFMutableString(int32_t capacity) {
    Construct(CFStringCreateMutable(nullptr, capacity), true);
}

// Append is virtual, but inside this constructor the call reaches this class's version, not an
// override in a subclass.
CFMutableString::CFMutableString(const std::string& text) : CFMutableString(0) { Append(text); }

CFMutableStringRef CFMutableString::Changeable() const {
    return static_cast<CFMutableStringRef>(ChangeableReference("string"));
}

void CFMutableString::Append(const std::string& text) {
    if (CFMutableStringRef s = Changeable()) CFStringAppend(s, fw::TextToCFString(text).get());
}

void CFMutableString::ToLowercase() {
    if (CFMutableStringRef s = Changeable()) {
        if (CFLocaleRef system = CFLocaleGetSystem()) CFStringLowercase(s, system);
    }
}

void CFMutableString::ToUppercase() {
    if (CFMutableStringRef s = Changeable()) {
        if (CFLocaleRef system = CFLocaleGetSystem()) CFStringUppercase(s, system);
    }
}

} // namespace CoreFoundation
