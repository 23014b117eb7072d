// Bundles: folders with an Info.plist (read by libplist, XML or binary) and
// an executable shared object whose symbols are found by name. The library
// itself is served as the framework bundle "com.apple.Carbon".
#include <dirent.h>
#include <dlfcn.h>
#include <plist/plist.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <mutex>
#include <sstream>

#include "platform/cf/CFInternal.h"

struct CFBundleObject : CFObject {
    // isStatic is set for the main bundle and the built-in framework, which are each made once and
    // kept out of the registry. Bundles from CFBundleCreate pass false and are registered.
    CFBundleObject(std::string path, bool isStatic) : CFObject(cfimpl::kBundleID, false, isStatic), folder(std::move(path)) {}
    ~CFBundleObject() override;
    std::string describe() const override {
        return "CFBundle <" + folder + ">" + (builtIn || handle ? " (loaded)" : " (not loaded)");
    }

    std::string folder;          // no trailing slash
    bool contents = false;       // the Contents/ layout
    CFDictionaryRef info = nullptr; // owned; null without a readable Info.plist
    std::string executable;      // path, for the main bundle and the built-in framework
    bool builtIn = false;        // the library itself: symbols from its own table
    void* handle = nullptr;      // of the loaded executable
};

namespace {

// Guards the registry vector. The bundle destructor locks it too and the mutex is not recursive,
// so a bundle's last reference must not be dropped while it is held.
std::mutex registryMutex;
// The pointers are not counted: each bundle takes itself out in its destructor. The vector is
// never deleted, so a bundle released during program exit still finds it.
std::vector<CFBundleObject*>& registry() {
    static auto* bundles = new std::vector<CFBundleObject*>;
    return *bundles;
}

bool isDirectory(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool isRegularFile(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// "/a/b" gives "/a", "/a" gives "/", and a path without a slash, the empty one included, gives
// ".".
std::string parentOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

std::string nameOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

CFTypeRef fromPlist(plist_t node);

// Nodes that fromPlist turns into null are left out, so later elements move down: three nodes with
// an unsupported one in the middle give an array of two.
CFArrayRef arrayFromPlist(plist_t node) {
    const uint32_t n = plist_array_get_size(node);
    std::vector<const void*> values;
    for (uint32_t i = 0; i < n; ++i)
        if (CFTypeRef v = fromPlist(plist_array_get_item(node, i))) values.push_back(v);
    CFArrayRef a = CFArrayCreate(nullptr, values.data(), static_cast<CFIndex>(values.size()), &kCFTypeArrayCallBacks);
    // The array took its own reference to each value through kCFTypeArrayCallBacks, so the ones
    // fromPlist returned are dropped here.
    for (const void* v : values) CFRelease(v);
    return a;
}

// Keys and values are gathered in two parallel vectors, pushed together so that index i always
// names one pair, and then handed to CFDictionaryCreate in one call.
CFDictionaryRef dictionaryFromPlist(plist_t node) {
    std::vector<const void*> keys, values;
    plist_dict_iter it = nullptr;
    plist_dict_new_iter(node, &it);
    for (;;) {
        char* key = nullptr;
        plist_t value = nullptr;
        plist_dict_next_item(node, it, &key, &value);
        // The iterator reports its end through a null value. The key is freed here as well,
        // because libplist hands it over as an allocated string.
        if (!value) {
            std::free(key);
            break;
        }
        CFStringRef k = key ? cfimpl::makeString(key) : nullptr;
        std::free(key);
        CFTypeRef v = fromPlist(value);
        if (k && v) {
            keys.push_back(k);
            values.push_back(v);
        } else {
            // A pair is kept whole or not at all. One of the two may be null here, which CFRelease
            // ignores.
            CFRelease(k);
            CFRelease(v);
        }
    }
    std::free(it);
    CFDictionaryRef d = CFDictionaryCreate(nullptr, keys.data(), values.data(), static_cast<CFIndex>(keys.size()),
                                           &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks);
    // The dictionary holds its own references by now; without these releases each key and value
    // would stay alive after it.
    for (const void* k : keys) CFRelease(k);
    for (const void* v : values) CFRelease(v);
    return d;
}

// An owned object for a property-list node; null for what has no object.
CFTypeRef fromPlist(plist_t node) {
    switch (plist_get_node_type(node)) {
    case PLIST_BOOLEAN: {
        uint8_t b = 0;
        plist_get_bool_val(node, &b);
        // The booleans are shared constants, but they are retained like a new object so that
        // callers can release every result in the same way.
        return CFRetain(b ? kCFBooleanTrue : kCFBooleanFalse);
    }
    case PLIST_UINT:
    case PLIST_UID: {
        uint64_t u = 0;
        if (plist_get_node_type(node) == PLIST_UINT) plist_get_uint_val(node, &u);
        else plist_get_uid_val(node, &u);
        // The same 64 bits are read as signed: a stored 18446744073709551615 becomes -1.
        const auto i = static_cast<int64_t>(u); // negative integers are kept in two's complement
        return CFNumberCreate(nullptr, kCFNumberSInt64Type, &i);
    }
    case PLIST_REAL: {
        double d = 0;
        plist_get_real_val(node, &d);
        return CFNumberCreate(nullptr, kCFNumberFloat64Type, &d);
    }
    case PLIST_STRING: {
        // Up to its first NUL, as a key: libplist's copying getter aborts on
        // a NUL inside, and its XML reader keeps no byte after one.
        uint64_t n = 0;
        const char* s = plist_get_string_ptr(node, &n);
        // strnlen stops at the first NUL or at n, whichever comes first: five bytes "ab", NUL,
        // "cd" give "ab".
        return s ? cfimpl::makeString(std::string_view(s, ::strnlen(s, n))) : nullptr;
    }
    case PLIST_DATA: {
        char* bytes = nullptr;
        uint64_t n = 0;
        plist_get_data_val(node, &bytes, &n);
        CFDataRef out = CFDataCreate(nullptr, reinterpret_cast<const UInt8*>(bytes), static_cast<CFIndex>(n));
        std::free(bytes);
        return out;
    }
    case PLIST_DATE: {
        int32_t sec = 0, usec = 0; // from 1 January 2001, as our dates
        plist_get_date_val(node, &sec, &usec);
        // The two parts join into fractional seconds: sec 10 and usec 500000 give 10.5.
        return CFDateCreate(nullptr, sec + usec / 1e6);
    }
    case PLIST_ARRAY: return arrayFromPlist(node);
    case PLIST_DICT: return dictionaryFromPlist(node);
    default: return nullptr;
    }
}

// Null when the file cannot be opened, is empty, or does not hold a dictionary at its root; the
// bundle then simply has no info.
CFDictionaryRef readInfoPlist(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return nullptr;
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return cfimpl::infoDictionaryFromBytes(bytes);
}

// The Contents layout wins when both files exist. An empty result means there is no Info.plist,
// which the directory scan uses to pass over ordinary folders.
std::string infoPlistPath(const std::string& folder) {
    if (isRegularFile(folder + "/Contents/Info.plist")) return folder + "/Contents/Info.plist";
    if (isRegularFile(folder + "/Info.plist")) return folder + "/Info.plist";
    return {};
}

} // namespace

CFDictionaryRef cfimpl::infoDictionaryFromBytes(const std::string& bytes) {
    // libplist takes a 32-bit length, so larger input is refused here instead of being cut short
    // by the casts below.
    if (bytes.empty() || bytes.size() > UINT32_MAX) return nullptr;
    plist_t root = nullptr;
    plist_from_memory(bytes.data(), static_cast<uint32_t>(bytes.size()), &root);
    if (root && plist_is_binary(bytes.data(), static_cast<uint32_t>(bytes.size()))) {
        // A binary key may hold a NUL (UTF-16), and libplist aborts when such
        // a key is read: binary files are read in their XML form, where a key
        // ends at its first NUL.
        char* xml = nullptr;
        uint32_t length = 0;
        plist_to_xml(root, &xml, &length);
        plist_free(root);
        // The old tree is gone, so root must be null in case the conversion gave no XML or the
        // second parse fails; the check below then returns null instead of using a freed tree.
        root = nullptr;
        if (xml) plist_from_xml(xml, length, &root);
        plist_to_xml_free(xml);
    }
    if (!root) return nullptr;
    // Other root types, such as an array, count as no info. The node tree is freed in either case,
    // because the dictionary is made of our own objects.
    CFDictionaryRef d = plist_get_node_type(root) == PLIST_DICT ? dictionaryFromPlist(root) : nullptr;
    plist_free(root);
    return d;
}

namespace {

CFBundleObject* bundle(CFBundleRef b) { return cfimpl::as<CFBundleObject>(b, cfimpl::kBundleID); }

// CFGetTypeID gives 0 for a missing value, so an absent key and a value of another type both end
// as an empty string.
std::string stringValue(CFDictionaryRef info, CFStringRef key) {
    const void* v = CFDictionaryGetValue(info, key);
    return CFGetTypeID(v) == cfimpl::kStringID ? cfimpl::utf8Of(static_cast<CFStringRef>(v)) : std::string();
}

CFURLRef folderURL(const std::string& path) {
    return CFURLCreateFromFileSystemRepresentation(nullptr, reinterpret_cast<const UInt8*>(path.data()),
                                                   static_cast<CFIndex>(path.size()), true);
}

CFURLRef fileURL(const std::string& path) {
    return CFURLCreateFromFileSystemRepresentation(nullptr, reinterpret_cast<const UInt8*>(path.data()),
                                                   static_cast<CFIndex>(path.size()), false);
}

// A path fixed at creation wins; otherwise the name comes from Info.plist. With the Contents
// layout, folder "/a/B.bundle" and name "B" give "/a/B.bundle/Contents/MacOS/B". Empty means no
// usable executable.
std::string executablePath(const CFBundleObject* b) {
    if (!b->executable.empty()) return b->executable;
    const std::string name = stringValue(b->info, kCFBundleExecutableKey);
    // The name is joined to the folder, so it must be a single file name: "../x" is turned down
    // for its slash.
    if (name.empty() || name.find('/') != std::string::npos || name == "." || name == "..") return {};
    const std::string path = b->contents ? b->folder + "/Contents/MacOS/" + name : b->folder + "/" + name;
    return isRegularFile(path) ? path : std::string();
}

// An empty result stands for every failure, including a path that does not fit the buffer, and
// callers test for it.
std::string pathOfURL(CFURLRef u) {
    char buf[4096];
    if (!CFURLGetFileSystemRepresentation(u, true, reinterpret_cast<UInt8*>(buf), sizeof buf)) return {};
    return buf;
}

// A constant of the library: counted like any string, never freed.
CFStringRef staticString(const char* text) {
    CFStringRef s = cfimpl::makeString(text);
    CFStringRef constant = new CFStringObject(cfimpl::as<CFStringObject>(s, cfimpl::kStringID)->chars, false, true);
    CFRelease(s);
    return constant;
}

// The library's own image: its file, found through one of its functions.
CFBundleObject* frameworkBundle() {
    static CFBundleObject* const framework = [] {
        Dl_info dl{};
        std::string image;
        // dladdr reports which loaded image contains CFRetain, which is the one this code was
        // linked into. If it fails, image stays empty and the folder becomes ".".
        if (::dladdr(reinterpret_cast<void*>(&CFRetain), &dl) && dl.dli_fname) image = dl.dli_fname;
        char real[4096];
        // Makes the path absolute and free of symbolic links; if realpath fails, the path from
        // dladdr is kept.
        if (!image.empty() && ::realpath(image.c_str(), real)) image = real;
        auto* b = new CFBundleObject(parentOf(image), true);
        b->builtIn = true;
        b->executable = image;
        const void* keys[] = {kCFBundleIdentifierKey, kCFBundleNameKey};
        CFStringRef id = cfimpl::makeString("com.apple.Carbon");
        CFStringRef name = cfimpl::makeString("Carbon");
        const void* values[] = {id, name};
        // This bundle has no Info.plist to read, so its info is built in memory. That lets
        // CFBundleGetIdentifier and the lookup by identifier treat it like any other bundle.
        b->info = CFDictionaryCreate(nullptr, keys, values, 2, &kCFTypeDictionaryKeyCallBacks,
                                     &kCFTypeDictionaryValueCallBacks);
        CFRelease(id);
        CFRelease(name);
        return b;
    }();
    return framework;
}

// Asking for a symbol loads the executable if that has not happened yet. Null covers an empty
// name, a failed load and an unknown symbol alike.
void* symbolOf(CFBundleObject* b, CFStringRef name) {
    const std::string symbol = cfimpl::utf8Of(name);
    if (symbol.empty()) return nullptr;
    if (b->builtIn) return FWCFLookupSymbol("Carbon.framework", symbol.c_str());
    if (!b->handle && !CFBundleLoadExecutable(b)) return nullptr;
    return ::dlsym(b->handle, symbol.c_str());
}

} // namespace

CFBundleObject::~CFBundleObject() {
    {
        // Between the last release and this lock, another thread may still find this object in the
        // registry and read its count and folder. They stay valid, since members are destroyed
        // only after this body has run.
        std::lock_guard<std::mutex> lock(registryMutex);
        auto& r = registry();
        // Static bundles were never registered; for them nothing matches and the erase does
        // nothing.
        r.erase(std::remove(r.begin(), r.end(), this), r.end());
    }
    CFRelease(info);
    // The executable stays loaded: pointers into it may outlive the bundle.
}

extern "C" {

// These constants are set by dynamic initialisation, whose order between source files is not
// fixed. Static initialisers elsewhere must not count on them, nor on frameworkBundle, which uses
// them as keys.
const CFStringRef kCFBundleIdentifierKey = staticString("CFBundleIdentifier");
const CFStringRef kCFBundleExecutableKey = staticString("CFBundleExecutable");
const CFStringRef kCFBundleNameKey = staticString("CFBundleName");
const CFStringRef kCFBundleVersionKey = staticString("CFBundleVersion");

CFTypeID CFBundleGetTypeID(void) { return cfimpl::kBundleID; }

CFBundleRef CFBundleGetMainBundle(void) {
    static CFBundleObject* const main = [] {
        char exe[4096];
        const ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
        // readlink adds no terminator, so the length it returns decides where the path ends.
        const std::string path = n > 0 ? std::string(exe, static_cast<size_t>(n)) : std::string();
        const std::string dir = parentOf(path);
        // "/opt/App/Contents/MacOS/app" gives the folder "/opt/App" with the Contents layout,
        // while "/usr/bin/tool" gives the plain folder "/usr/bin".
        const bool contents = nameOf(dir) == "MacOS" && nameOf(parentOf(dir)) == "Contents";
        auto* b = new CFBundleObject(contents ? parentOf(parentOf(dir)) : dir, true);
        b->contents = contents;
        b->executable = path;
        const std::string plist = infoPlistPath(b->folder);
        if (!plist.empty()) b->info = readInfoPlist(plist);
        return b;
    }();
    return main;
}

// The framework is asked first, then the main bundle, then the registered ones, so a loaded bundle
// cannot take over either of their identifiers. The result is not retained.
CFBundleRef CFBundleGetBundleWithIdentifier(CFStringRef bundleID) {
    if (!cfimpl::as<CFStringObject>(bundleID, cfimpl::kStringID)) return nullptr;
    for (CFBundleRef b : {frameworkBundle(), CFBundleGetMainBundle()})
        if (CFEqual(CFBundleGetIdentifier(b), bundleID)) return b;
    std::lock_guard<std::mutex> lock(registryMutex);
    for (CFBundleObject* b : registry())
        if (b->retainCount.load() > 0 && CFEqual(CFBundleGetIdentifier(b), bundleID)) return b;
    return nullptr;
}

// The caller owns one reference. Opening the same folder again returns the live object with its
// count raised, so info and handle are shared by all its users.
CFBundleRef CFBundleCreate(CFAllocatorRef, CFURLRef bundleURL) {
    std::string path = pathOfURL(bundleURL);
    char real[4096];
    // Registry entries are compared by path text, so links and relative parts are resolved first;
    // two routes to one folder then meet in one bundle.
    if (path.empty() || !::realpath(path.c_str(), real) || !isDirectory(real)) return nullptr;
    path = real;
    // Held until the new bundle is registered, so two threads opening the same folder cannot both
    // miss it and create two.
    std::lock_guard<std::mutex> lock(registryMutex);
    for (CFBundleObject* b : registry()) {
        if (b->folder != path) continue;
        // Reuse it unless its last release is under way.
        CFIndex n = b->retainCount.load();
        // Adds a reference only while the count is above 0; a plain CFRetain would raise 0 to 1 on
        // an object already being deleted. A failed exchange refreshes n. If n is 0, the search
        // goes on and a new bundle is made beside the dying one.
        while (n > 0 && !b->retainCount.compare_exchange_weak(n, n + 1)) {
        }
        if (n > 0) return b;
    }
    auto* b = new CFBundleObject(path, false);
    b->contents = isDirectory(path + "/Contents");
    const std::string plist = infoPlistPath(path);
    // A folder without an Info.plist still becomes a bundle, with info left null.
    if (!plist.empty()) b->info = readInfoPlist(plist);
    registry().push_back(b);
    return b;
}

// Returns an owned array, empty if nothing qualifies, and null if the directory cannot be opened.
// bundleType is the extension without its dot; null accepts all names.
CFArrayRef CFBundleCreateBundlesFromDirectory(CFAllocatorRef, CFURLRef directoryURL, CFStringRef bundleType) {
    const std::string dir = pathOfURL(directoryURL);
    DIR* d = dir.empty() ? nullptr : ::opendir(dir.c_str());
    if (!d) return nullptr;
    std::vector<std::string> names;
    while (dirent* e = ::readdir(d)) {
        const std::string name = e->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    ::closedir(d);
    // readdir promises no order, so sorting the names keeps the result the same from run to run.
    std::sort(names.begin(), names.end());
    const std::string suffix = bundleType ? "." + cfimpl::utf8Of(bundleType) : std::string();
    CFMutableArrayRef out = CFArrayCreateMutable(nullptr, 0, &kCFTypeArrayCallBacks);
    for (const std::string& name : names) {
        const std::string path = dir + "/" + name;
        // The name must be longer than the suffix, so ".bundle" alone does not count. For
        // "Foo.bundle" and ".bundle" the comparison starts at 10 - 7 = 3.
        if (!suffix.empty() && (name.size() <= suffix.size() || name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0))
            continue;
        // Stricter than CFBundleCreate, which also takes folders without an Info.plist.
        if (!isDirectory(path) || infoPlistPath(path).empty()) continue;
        CFURLRef u = folderURL(path);
        CFBundleRef b = CFBundleCreate(nullptr, u);
        CFRelease(u);
        if (b) CFArrayAppendValue(out, b);
        // The array holds its own reference, so the one from CFBundleCreate is dropped; b may be
        // null if the folder could not be opened.
        CFRelease(b);
    }
    CFArrayRef result = CFArrayCreateCopy(nullptr, out);
    CFRelease(out);
    return result;
}

CFURLRef CFBundleCopyBundleURL(CFBundleRef b) {
    auto* o = bundle(b);
    return o ? folderURL(o->folder) : nullptr;
}

CFURLRef CFBundleCopyExecutableURL(CFBundleRef b) {
    auto* o = bundle(b);
    if (!o) return nullptr;
    const std::string path = executablePath(o);
    return path.empty() ? nullptr : fileURL(path);
}

// Without the Contents layout the resources lie in the bundle folder itself. The path is not
// checked for existence, and the built-in framework has none.
CFURLRef CFBundleCopyResourcesDirectoryURL(CFBundleRef b) {
    auto* o = bundle(b);
    if (!o || o->builtIn) return nullptr;
    return folderURL(o->contents ? o->folder + "/Contents/Resources" : o->folder);
}

CFURLRef CFBundleCopyPrivateFrameworksURL(CFBundleRef b) {
    auto* o = bundle(b);
    if (!o || o->builtIn) return nullptr;
    return folderURL(o->folder + (o->contents ? "/Contents/Frameworks" : "/Frameworks"));
}

CFDictionaryRef CFBundleGetInfoDictionary(CFBundleRef b) {
    auto* o = bundle(b);
    return o ? o->info : nullptr;
}

// The value is borrowed from the info dictionary, so it is valid only as long as the bundle keeps
// it.
CFTypeRef CFBundleGetValueForInfoDictionaryKey(CFBundleRef b, CFStringRef key) {
    return CFDictionaryGetValue(CFBundleGetInfoDictionary(b), key);
}

// Null when the entry is missing or is not a string; like other info values it is not retained.
CFStringRef CFBundleGetIdentifier(CFBundleRef b) {
    const void* v = CFBundleGetValueForInfoDictionaryKey(b, kCFBundleIdentifierKey);
    return CFGetTypeID(v) == cfimpl::kStringID ? static_cast<CFStringRef>(v) : nullptr;
}

Boolean CFBundleLoadExecutable(CFBundleRef b) {
    auto* o = bundle(b);
    if (!o) return false;
    // A second call returns here, so dlopen runs at most once successfully per bundle when calls
    // do not overlap. After a failure handle is still null, and the next call tries again.
    if (o->builtIn || o->handle) return true;
    if (o->staticObject) { // the main bundle: the running program
        // The built-in framework has already returned above, so a static object here is the main
        // bundle. A null path gives a handle whose lookups cover the program and the libraries
        // loaded with it.
        o->handle = ::dlopen(nullptr, RTLD_NOW);
        return o->handle != nullptr;
    }
    const std::string path = executablePath(o);
    if (path.empty()) return false;
    // RTLD_NOW makes unresolved symbols fail the load instead of a later call. RTLD_LOCAL keeps a
    // bundle's symbols from satisfying references in libraries loaded afterwards.
    o->handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    return o->handle != nullptr;
}

// Reports without loading anything. For the main bundle it turns true only after
// CFBundleLoadExecutable or a symbol lookup has set handle.
Boolean CFBundleIsExecutableLoaded(CFBundleRef b) {
    auto* o = bundle(b);
    return o && (o->builtIn || o->handle);
}

// Functions and data share one lookup, so the caller must know what the name refers to and cast
// the pointer accordingly.
void* CFBundleGetFunctionPointerForName(CFBundleRef b, CFStringRef functionName) {
    auto* o = bundle(b);
    return o ? symbolOf(o, functionName) : nullptr;
}

void* CFBundleGetDataPointerForName(CFBundleRef b, CFStringRef symbolName) {
    auto* o = bundle(b);
    return o ? symbolOf(o, symbolName) : nullptr;
}

} // extern "C"
