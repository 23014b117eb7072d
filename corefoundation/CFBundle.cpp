/*
 * Finds bundles by identifier, URL or folder and answers questions about them: symbols,
 * directories, information dictionary. Ownership follows the layer's naming: results of its Copy
 * and Create calls are wrapped as owned, results of its Get calls as not owned, and the main
 * bundle is retained by hand. Queries on an empty wrapper mostly answer nil or an empty value
 * without calling the layer, so a failed lookup can be passed along and tested later.
 */
#include "corefoundation/CFBundle.h"

#include "corefoundation/CFArray.h"
#include "corefoundation/CFDictionary.h"
#include "corefoundation/CFStatics.h"
#include "corefoundation/CFString.h"
#include "corefoundation/CFURL.h"
#include "platform/Exceptions.h"

namespace CoreFoundation {

namespace {

// A URL the layer copied for us (nil when it answered none).
std::shared_ptr<CFURL> ownedURL(CFURLRef url) { return url ? std::make_shared<CFURL>(url, true) : nullptr; }

} // namespace

CFTypeID CFBundle::ClassID() {
    static OnceValue<CFTypeID> id;
    return id.get([] { return CFTypeID(static_cast<uint32_t>(CFBundleGetTypeID())); });
}

CFBundle::CFBundle() {
    CFBundleRef main = CF_BY_NAME(CFBundleGetMainBundle)();
    if (!main) return;
    // The layer's Get call hands over no reference, yet the wrapper is built as an owner. The
    // Retain that follows supplies the count which that ownership gives back; without it the main
    // bundle would be released once too often.
    Construct(main, true);
    Retain();
}

std::shared_ptr<CFBundle> CFBundle::Application() {
    static OnceValue<std::shared_ptr<CFBundle>> shared;
    return shared.get([] { return std::make_shared<CFBundle>(); });
}

std::shared_ptr<CFBundle> CFBundle::CarbonFramework() {
    static FoundValue<std::shared_ptr<CFBundle>> shared;
    // NewCFBundleFromID answers an unknown identifier with an empty wrapper, not with nil, so the
    // test for a found bundle needs IsNULL as well as the pointer check.
    return shared.get([] { return NewCFBundleFromID("com.apple.Carbon"); },
                      [](const std::shared_ptr<CFBundle>& b) { return b && !b->IsNULL(); });
}

std::shared_ptr<CFBundle> CFBundle::CocoaFramework() {
    static OnceValue<std::shared_ptr<CFBundle>> shared;
    return shared.get([] { return NewCFBundleFromID("com.apple.Cocoa"); });
}

std::shared_ptr<CFBundle> CFBundle::NewCFBundleFromID(const std::string& identifier) {
    // The temporary string lives until the end of this full expression, so the pointer from get()
    // stays valid during the call.
    CFBundleRef found = CF_BY_NAME(CFBundleGetBundleWithIdentifier)(fw::TextToCFString(identifier).get());
    return std::make_shared<CFBundle>(found, false);
}

// Callers have two failures to tell apart: a nil URL gives nil, while an empty URL wrapper, or a
// location the layer can make no bundle from, gives an empty bundle wrapper.
std::shared_ptr<CFBundle> CFBundle::NewCFBundleFromURL(const std::shared_ptr<CFURL>& url) {
    if (!url) return nullptr;
    if (url->IsNULL()) return std::make_shared<CFBundle>(nullptr, false);
    CFBundleRef made = CF_BY_NAME(CFBundleCreate)(nullptr, static_cast<CFURLRef>(url->Reference()));
    return std::make_shared<CFBundle>(made, true);
}

std::shared_ptr<CFArray> CFBundle::NewCFBundlesFromFolder(const std::shared_ptr<CFURL>& folder) {
    if (!folder || folder->IsNULL()) return nullptr;
    CFArrayRef bundles =
        CF_BY_NAME(CFBundleCreateBundlesFromDirectory)(nullptr, static_cast<CFURLRef>(folder->Reference()), nullptr);
    return bundles ? std::make_shared<CFArray>(bundles, true) : nullptr;
}

// Answers the address of the symbol, not its value. For a table such as kCFTypeArrayCallBacks that
// address is the table itself; for a string constant it is the variable holding the reference,
// which StringPointerRetained reads.
const void* CFBundle::DataPointerNotRetained(const std::string& symbolName) const {
    if (IsNULL()) return nullptr;
    return CFBundleGetDataPointerForName(bundle(), fw::TextToCFString(symbolName).get());
}

void* CFBundle::FunctionPointerForName(const std::string& functionName) const {
    if (IsNULL()) return nullptr;
    return CFBundleGetFunctionPointerForName(bundle(), fw::TextToCFString(functionName).get());
}

fw::CFStringRef CFBundle::StringPointerRetained(const std::string& symbolName) const {
    if (IsNULL()) return fw::CFStringRef();
    const void* address = CF_BY_NAME(CFBundleGetDataPointerForName)(bundle(), fw::TextToCFString(symbolName).get());
    if (!address) return fw::CFStringRef();
    auto string = *static_cast<const ::CFStringRef*>(address);
    // CFRetain must not be given null, so an unset variable yields an empty reference. Otherwise
    // Adopt takes over the count added here, and the caller's string no longer depends on the
    // bundle's own.
    return string ? fw::CFStringRef::Adopt(static_cast<::CFStringRef>(CFRetain(string))) : fw::CFStringRef();
}

bool CFBundle::Load() { return !IsNULL() && CFBundleLoadExecutable(bundle()); }

std::shared_ptr<CFURL> CFBundle::ExecutableFile() const {
    return IsNULL() ? nullptr : ownedURL(CF_BY_NAME(CFBundleCopyExecutableURL)(bundle()));
}

std::shared_ptr<CFURL> CFBundle::FrameworksDirectory() const {
    return IsNULL() ? nullptr : ownedURL(CF_BY_NAME(CFBundleCopyPrivateFrameworksURL)(bundle()));
}

std::shared_ptr<CFURL> CFBundle::ResourcesDirectory() const {
    return IsNULL() ? nullptr : ownedURL(CF_BY_NAME(CFBundleCopyResourcesDirectoryURL)(bundle()));
}

std::shared_ptr<CFURL> CFBundle::URL() const {
    return IsNULL() ? nullptr : ownedURL(CF_BY_NAME(CFBundleCopyBundleURL)(bundle()));
}

std::shared_ptr<CFDictionary> CFBundle::InfoDictionary() const {
    if (IsNULL()) return nullptr;
    return std::make_shared<CFDictionary>(CF_BY_NAME(CFBundleGetInfoDictionary)(bundle()), false);
}

std::shared_ptr<CFType> CFBundle::InfoDictionaryValue(const std::string& key) const {
    if (IsNULL() || key.empty()) return nullptr;
    // This call prefers a localized value where the bundle has one, so its answer can differ from
    // the same key read through InfoDictionary.
    CFTypeRef value = CFBundleGetValueForInfoDictionaryKey(bundle(), fw::TextToCFString(key).get());
    return value ? NewObject(value, false, 0) : nullptr;
}

std::string CFBundle::Identifier() const {
    if (IsNULL()) return {};
    return CFString(CF_BY_NAME(CFBundleGetIdentifier)(bundle()), false).StringValue();
}

std::string CFBundle::Resource(const std::string&, const std::string&, const std::string&) const {
    throw fw::RuntimeException();
}

} // namespace CoreFoundation
