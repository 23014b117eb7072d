// The library served by name as "Carbon.framework": every function and data
// constant of CoreFoundation.h, found by its name.
#include <cstring>
#include <string_view>
#include <unordered_map>

#include "platform/cf/CoreFoundation.h"

namespace {

// Turns a symbol's name into its address at run time. Two lists of names are expanded inside
// symbols(), one through an entry macro for functions and one through an entry macro for data, and
// fill a hash table on the first call. FWCFLookupSymbol checks the library name and then searches
// this table, which does not change once built. A name in neither list is not found, so a new
// function or constant has to be added here too.
#define FWCF_FUNCTIONS(X) \
    X(CFAbsoluteTimeGetCurrent) \
    X(CFArrayAppendValue) \
    X(CFArrayCreate) \
    X(CFArrayCreateCopy) \
    X(CFArrayCreateMutable) \
    X(CFArrayGetCount) \
    X(CFArrayGetTypeID) \
    X(CFArrayGetValueAtIndex) \
    X(CFArraySetValueAtIndex) \
    X(CFBooleanGetTypeID) \
    X(CFBooleanGetValue) \
    X(CFBundleCopyBundleURL) \
    X(CFBundleCopyExecutableURL) \
    X(CFBundleCopyPrivateFrameworksURL) \
    X(CFBundleCopyResourcesDirectoryURL) \
    X(CFBundleCreate) \
    X(CFBundleCreateBundlesFromDirectory) \
    X(CFBundleGetBundleWithIdentifier) \
    X(CFBundleGetDataPointerForName) \
    X(CFBundleGetFunctionPointerForName) \
    X(CFBundleGetIdentifier) \
    X(CFBundleGetInfoDictionary) \
    X(CFBundleGetMainBundle) \
    X(CFBundleGetTypeID) \
    X(CFBundleGetValueForInfoDictionaryKey) \
    X(CFBundleIsExecutableLoaded) \
    X(CFBundleLoadExecutable) \
    X(CFCopyDescription) \
    X(CFCopyTypeIDDescription) \
    X(CFDataAppendBytes) \
    X(CFDataCreate) \
    X(CFDataCreateMutable) \
    X(CFDataCreateMutableCopy) \
    X(CFDataDeleteBytes) \
    X(CFDataGetBytePtr) \
    X(CFDataGetBytes) \
    X(CFDataGetLength) \
    X(CFDataGetTypeID) \
    X(CFDataReplaceBytes) \
    X(CFDateCreate) \
    X(CFDateGetAbsoluteTime) \
    X(CFDateGetTypeID) \
    X(CFDictionaryContainsKey) \
    X(CFDictionaryContainsValue) \
    X(CFDictionaryCreate) \
    X(CFDictionaryCreateCopy) \
    X(CFDictionaryCreateMutable) \
    X(CFDictionaryCreateMutableCopy) \
    X(CFDictionaryGetCount) \
    X(CFDictionaryGetKeysAndValues) \
    X(CFDictionaryGetTypeID) \
    X(CFDictionaryGetValue) \
    X(CFDictionaryGetValueIfPresent) \
    X(CFDictionaryRemoveAllValues) \
    X(CFDictionaryRemoveValue) \
    X(CFDictionarySetValue) \
    X(CFEqual) \
    X(CFGetRetainCount) \
    X(CFGetTypeID) \
    X(CFHash) \
    X(CFLocaleGetIdentifier) \
    X(CFLocaleGetSystem) \
    X(CFLocaleGetTypeID) \
    X(CFNullGetTypeID) \
    X(CFNumberCreate) \
    X(CFNumberGetType) \
    X(CFNumberGetTypeID) \
    X(CFNumberGetValue) \
    X(CFNumberIsFloatType) \
    X(CFRelease) \
    X(CFRetain) \
    X(CFShow) \
    X(CFStringAppend) \
    X(CFStringCompare) \
    X(CFStringCreateMutable) \
    X(CFStringCreateMutableCopy) \
    X(CFStringCreateWithBytes) \
    X(CFStringCreateWithCString) \
    X(CFStringCreateWithCharacters) \
    X(CFStringGetBytes) \
    X(CFStringGetCString) \
    X(CFStringGetCharacters) \
    X(CFStringGetLength) \
    X(CFStringGetMaximumSizeForEncoding) \
    X(CFStringGetTypeID) \
    X(CFStringLowercase) \
    X(CFStringUppercase) \
    X(CFURLCanBeDecomposed) \
    X(CFURLCopyAbsoluteURL) \
    X(CFURLCopyHostName) \
    X(CFURLCopyNetLocation) \
    X(CFURLCopyPassword) \
    X(CFURLCopyQueryString) \
    X(CFURLCopyScheme) \
    X(CFURLCopyUserName) \
    X(CFURLCreateFromFileSystemRepresentation) \
    X(CFURLCreateWithFileSystemPath) \
    X(CFURLCreateWithString) \
    X(CFURLGetBaseURL) \
    X(CFURLGetFileSystemRepresentation) \
    X(CFURLGetPortNumber) \
    X(CFURLGetString) \
    X(CFURLGetTypeID) \

// Data stands apart from the functions because its addresses need other casts. The last entry of
// both lists ends in a backslash, so the empty line after it closes the macro; without that line
// the next directive or declaration would be drawn into the list.
#define FWCF_DATA(X) \
    X(kCFNull) \
    X(kCFBooleanTrue) \
    X(kCFBooleanFalse) \
    X(kCFNumberNaN) \
    X(kCFNumberNegativeInfinity) \
    X(kCFNumberPositiveInfinity) \
    X(kCFAbsoluteTimeIntervalSince1904) \
    X(kCFAbsoluteTimeIntervalSince1970) \
    X(kCFTypeArrayCallBacks) \
    X(kCFTypeDictionaryKeyCallBacks) \
    X(kCFTypeDictionaryValueCallBacks) \
    X(kCFBundleIdentifierKey) \
    X(kCFBundleExecutableKey) \
    X(kCFBundleNameKey) \
    X(kCFBundleVersionKey) \

const std::unordered_map<std::string_view, void*>& symbols() {
    // The first call builds the table, and the language makes concurrent first calls wait for it.
    // The map is never deleted, so lookups still work while other static objects are being
    // destroyed at exit.
    static const auto* table = [] {
        auto* t = new std::unordered_map<std::string_view, void*>;
// The # operator makes the key a string literal, which lives as long as the program, so the
// string_view keys need no copies. Naming the function itself as well makes a misspelt entry fail
// to compile.
#define FWCF_FUNCTION_ENTRY(name) t->emplace(#name, reinterpret_cast<void*>(&name));
// Stores the address of the constant, not its value: a lookup of kCFNull gives a CFNullRef const*,
// to be read through once. The const_cast only fits the map's value type; the object stays const
// and must not be written.
#define FWCF_DATA_ENTRY(name) t->emplace(#name, const_cast<void*>(static_cast<const void*>(&name)));
        FWCF_FUNCTIONS(FWCF_FUNCTION_ENTRY)
        FWCF_DATA(FWCF_DATA_ENTRY)
#undef FWCF_FUNCTION_ENTRY
#undef FWCF_DATA_ENTRY
        return t;
    }();
    return *table;
}

} // namespace

extern "C" void* FWCFLookupSymbol(const char* library, const char* symbol) {
    // The null tests come first because strcmp needs two real strings. The library name must match
    // exactly, including case.
    if (!library || !symbol || std::strcmp(library, "Carbon.framework") != 0) return nullptr;
    const auto& table = symbols();
    auto it = table.find(symbol);
    return it == table.end() ? nullptr : it->second;
}
