// A bundle's Info.plist (XML or binary): the dictionary read from it is
// walked whole, as a description, and its keys are looked up.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/cf/CFInternal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CFDictionaryRef info = cfimpl::infoDictionaryFromBytes(std::string(reinterpret_cast<const char*>(data), size));
    if (!info) return 0;
    for (CFStringRef key : {kCFBundleIdentifierKey, kCFBundleExecutableKey, kCFBundleVersionKey, kCFBundleNameKey}) {
        const void* v = CFDictionaryGetValue(info, key);
        if (v && CFGetTypeID(v) == CFStringGetTypeID()) cfimpl::utf8Of(static_cast<CFStringRef>(v));
    }
    if (CFStringRef d = CFCopyDescription(info)) {
        cfimpl::utf8Of(d);
        CFRelease(d);
    }
    CFRelease(info);
    return 0;
}
