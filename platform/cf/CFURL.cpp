// URLs: a checked string, relative to an optional base, taken apart and
// resolved by the rules of RFC 3986.
#include <unistd.h>

#include <cstring>
#include <optional>

#include "platform/cf/CFInternal.h"

namespace {

// Checks, splits, resolves and rebuilds URL text. A CFURLObject keeps its text as given and an
// optional base; the functions that need a part parse the text again on each call, and
// absoluteParts first resolves it against the chain of bases. Authority, user, host and port come
// from a second split of the resolved authority. File paths are escaped on the way in and
// unescaped on the way out. An optional part that is absent differs from one that is present but
// empty: "a?" has an empty query, "a" has none, and resolving and composing depend on this.
struct Parts {
    std::optional<std::string> scheme;
    std::optional<std::string> authority;
    std::string path;
    std::optional<std::string> query;
    std::optional<std::string> fragment;
};

bool isAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isHex(char c) { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
// Expects a character that isHex accepts. Setting bit 0x20 turns an upper-case letter into lower
// case, so 'F' becomes 'f' and gives 5 + 10 = 15.
int hexValue(char c) { return isDigit(c) ? c - '0' : (c | 0x20) - 'a' + 10; }

// Characters a URL may hold; a percent sign must start an escape.
bool validURLText(const std::string& s) {
    static const char* const allowed = "-._~:/?#[]@!$&'()*+,;=";
    for (size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        if (c == '%') {
            // Both digits must lie inside the string, so "%4" at the end is refused before s[i +
            // 2] is read.
            if (i + 2 >= s.size() || !isHex(s[i + 1]) || !isHex(s[i + 2])) return false;
            i += 2;
        } else if (!isAlpha(c) && !isDigit(c) && !std::strchr(allowed, c)) {
            return false;
        }
    }
    return true;
}

Parts parse(const std::string& s) {
    Parts p;
    size_t i = 0;
    size_t colon = s.find(':');
    // A scheme starts with a letter, so "12:30" is a path and not a scheme "12".
    if (colon != std::string::npos && colon > 0 && isAlpha(s[0])) {
        bool ok = true;
        for (size_t k = 1; k < colon; ++k)
            if (!isAlpha(s[k]) && !isDigit(s[k]) && s[k] != '+' && s[k] != '-' && s[k] != '.') ok = false;
        if (ok && s.find_first_of("/?#") > colon) {
            p.scheme = s.substr(0, colon);
            i = colon + 1;
        }
    }
    if (s.compare(i, 2, "//") == 0) {
        const size_t end = s.find_first_of("/?#", i + 2);
        p.authority = s.substr(i + 2, end == std::string::npos ? std::string::npos : end - i - 2);
        i = end == std::string::npos ? s.size() : end;
    }
    const size_t pathEnd = s.find_first_of("?#", i);
    p.path = s.substr(i, pathEnd == std::string::npos ? std::string::npos : pathEnd - i);
    i = pathEnd == std::string::npos ? s.size() : pathEnd;
    if (i < s.size() && s[i] == '?') {
        // Only '#' ends a query; '/' and '?' may stand inside it.
        const size_t end = s.find('#', i);
        p.query = s.substr(i + 1, end == std::string::npos ? std::string::npos : end - i - 1);
        i = end == std::string::npos ? s.size() : end;
    }
    if (i < s.size() && s[i] == '#') p.fragment = s.substr(i + 1);
    return p;
}

// Moves segments from in to out, dropping "." and letting ".." take back the last one moved. For
// "/a/b/../c", out grows to "/a/b", shrinks to "/a" and ends as "/a/c".
std::string removeDotSegments(std::string in) {
    std::string out;
    while (!in.empty()) {
        if (in.rfind("../", 0) == 0) in.erase(0, 3);
        else if (in.rfind("./", 0) == 0) in.erase(0, 2);
        else if (in.rfind("/./", 0) == 0) in.erase(0, 2);
        else if (in == "/.") in = "/";
        else if (in.rfind("/../", 0) == 0 || in == "/..") {
            in = in == "/.." ? "/" : in.substr(3);
            // Removes the last segment together with its slash. With nothing left to remove, out
            // stays empty, so "/../x" becomes "/x" and cannot climb above the root.
            const size_t slash = out.rfind('/');
            out.erase(slash == std::string::npos ? 0 : slash);
        } else if (in == "." || in == "..") in.clear();
        else {
            // Takes one segment with its leading slash but leaves the next slash in place, since
            // the tests above look for it at the front.
            const size_t next = in.find('/', in[0] == '/' ? 1 : 0);
            out += in.substr(0, next);
            in.erase(0, next == std::string::npos ? in.size() : next);
        }
    }
    return out;
}

// Puts back the delimiters that parse took off, and only for parts that are present, so an empty
// query still gets its '?'.
std::string compose(const Parts& p) {
    std::string s;
    if (p.scheme) s += *p.scheme + ":";
    if (p.authority) s += "//" + *p.authority;
    s += p.path;
    if (p.query) s += "?" + *p.query;
    if (p.fragment) s += "#" + *p.fragment;
    return s;
}

// RFC 3986, 5.2.2.
Parts resolve(const Parts& base, const Parts& r) {
    Parts t;
    if (r.scheme) {
        t = r;
        t.path = removeDotSegments(r.path);
        return t;
    }
    t.scheme = base.scheme;
    if (r.authority) {
        t.authority = r.authority;
        t.path = removeDotSegments(r.path);
        t.query = r.query;
    } else {
        t.authority = base.authority;
        if (r.path.empty()) {
            t.path = base.path;
            t.query = r.query ? r.query : base.query;
        } else {
            if (r.path[0] == '/') {
                t.path = removeDotSegments(r.path);
            } else {
                std::string merged;
                if (base.authority && base.path.empty()) merged = "/" + r.path;
                else {
                    // The reference replaces whatever follows the base's last slash: "/a/b" with
                    // "c" gives "/a/c", while "/a/b/" with "c" gives "/a/b/c".
                    const size_t slash = base.path.rfind('/');
                    merged = (slash == std::string::npos ? std::string() : base.path.substr(0, slash + 1)) + r.path;
                }
                t.path = removeDotSegments(merged);
            }
            t.query = r.query;
        }
    }
    t.fragment = r.fragment;
    return t;
}

const CFURLObject* url(CFURLRef u) { return cfimpl::as<CFURLObject>(u, cfimpl::kURLID); }

// The parts of the URL resolved against its base (each base in turn).
Parts absoluteParts(const CFURLObject* u) {
    Parts p = parse(u->text);
    // The base is made absolute first, because it may be relative to a base of its own. Without a
    // base the parts stay as parsed, dot segments included.
    if (u->base) p = resolve(absoluteParts(url(u->base)), p);
    return p;
}

std::string absoluteText(const CFURLObject* u) { return u->base ? compose(absoluteParts(u)) : u->text; }

// Percent escapes replaced, except those of characters in keep; nothing
// when the result is not UTF-8 text (unless raw bytes are asked for).
std::optional<std::string> unescape(const std::string& s, const std::u16string* keep, bool bytes = false) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '%' && i + 2 < s.size() && isHex(s[i + 1]) && isHex(s[i + 2])) {
            // "%41" gives 4 * 16 + 1 = 65, the letter 'A'. The result is not scanned again, so
            // "%2541" becomes "%41" and no more.
            const char c = static_cast<char>(hexValue(s[i + 1]) * 16 + hexValue(s[i + 2]));
            // Only a byte below 0x80 is a character by itself; higher bytes are pieces of a UTF-8
            // sequence and are decoded without looking at keep.
            const bool stays = keep && static_cast<unsigned char>(c) < 0x80 && keep->find(static_cast<char16_t>(c)) != std::u16string::npos;
            if (stays) out.append(s, i, 3);
            else out += c;
            i += 2;
        } else {
            out += s[i];
        }
    }
    if (bytes) return out;
    CFStringRef check = cfimpl::makeString(out);
    if (!check) return std::nullopt;
    CFRelease(check);
    return out;
}

// Gives the caller a new string, NULL for an absent part and also NULL when the decoded bytes are
// not UTF-8.
CFStringRef copyPart(const std::optional<std::string>& part, bool decode) {
    if (!part) return nullptr;
    if (!decode) return cfimpl::makeString(*part);
    auto text = unescape(*part, nullptr);
    return text ? cfimpl::makeString(*text) : nullptr;
}

struct Authority {
    std::optional<std::string> user, password;
    std::string host;
    std::optional<std::string> port;
};

// "u:p@h:80" gives user "u", password "p", host "h" and port "80". Escapes are left alone here, so
// an escaped '@' or ':' does not act as a delimiter.
Authority splitAuthority(const std::string& a) {
    Authority out;
    std::string hostPort = a;
    const size_t at = a.rfind('@');
    if (at != std::string::npos) {
        const std::string info = a.substr(0, at);
        hostPort = a.substr(at + 1);
        // The first colon divides, so a password may itself hold colons.
        const size_t colon = info.find(':');
        out.user = info.substr(0, colon);
        if (colon != std::string::npos) out.password = info.substr(colon + 1);
    }
    const size_t bracket = hostPort.rfind(']');
    const size_t colon = hostPort.rfind(':');
    // Colons inside brackets belong to an IPv6 address: "[::1]" has no port, while in "[::1]:80"
    // the last colon follows the bracket and starts one.
    if (colon != std::string::npos && (bracket == std::string::npos || colon > bracket)) {
        out.port = hostPort.substr(colon + 1);
        hostPort.erase(colon);
    }
    if (hostPort.size() >= 2 && hostPort.front() == '[' && hostPort.back() == ']')
        hostPort = hostPort.substr(1, hostPort.size() - 2);
    out.host = hostPort;
    return out;
}

std::optional<Authority> authorityOf(CFURLRef anURL) {
    auto* u = url(anURL);
    if (!u) return std::nullopt;
    const Parts p = absoluteParts(u);
    if (!p.authority || p.authority->empty()) return std::nullopt;
    return splitAuthority(*p.authority);
}

// A path quoted for a file URL: bytes outside the unreserved set and the
// path's own delimiters become escapes.
std::string escapePath(const std::string& path) {
    static const char* const keep = "-._~/!$&'()*+,;=:@";
    std::string out;
    char buf[4];
    for (unsigned char c : path) {
        // strchr also finds the terminating zero, so the test of c makes a zero byte become "%00".
        // '%', '?' and '#' are not in keep; escaping them lets unescape give back the same path
        // and stops them from ending it.
        if (isAlpha(static_cast<char>(c)) || isDigit(static_cast<char>(c)) || (c && std::strchr(keep, c))) {
            out += static_cast<char>(c);
        } else {
            // c is unsigned, so it prints as exactly two digits, and buf holds '%', both digits
            // and the zero.
            std::snprintf(buf, sizeof buf, "%%%02X", c);
            out += buf;
        }
    }
    return out;
}

CFURLRef fileURLFromPath(const std::string& path, bool isDirectory) {
    if (path.empty()) return nullptr;
    std::string text = escapePath(path);
    if (isDirectory && text.back() != '/') text += '/';
    CFURLRef base = nullptr;
    if (path[0] == '/') {
        text = "file://" + text;
    } else {
        char cwd[4096];
        if (!::getcwd(cwd, sizeof cwd)) return nullptr;
        // The base needs its closing slash: resolving "a" against "/x/y/" gives "/x/y/a", but
        // against "/x/y" it would give "/x/a". getcwd answers an absolute path, so this recursion
        // goes one level deep.
        base = fileURLFromPath(cwd, true);
    }
    CFStringRef s = cfimpl::makeString(text);
    CFURLRef u = CFURLCreateWithString(nullptr, s, base);
    // The new URL retains its string and base itself, so the references made here are given back.
    CFRelease(s);
    CFRelease(base);
    return u;
}

bool equalsIgnoringCase(const std::string& a, const char* b) {
    // The length test keeps a mere prefix such as "fil" from matching "file".
    return a.size() == std::strlen(b) && strncasecmp(a.c_str(), b, a.size()) == 0;
}

} // namespace

CFURLObject::CFURLObject(CFStringRef str, CFURLRef b)
    : CFObject(cfimpl::kURLID, false), string(str), base(b), text(cfimpl::utf8Of(str)) {
    CFRetain(string);
    CFRetain(base);
}

CFURLObject::~CFURLObject() {
    CFRelease(string);
    CFRelease(base);
}

bool CFURLObject::equals(const CFObject& other) const {
    auto& o = static_cast<const CFURLObject&>(other);
    return text == o.text && (base == o.base || CFEqual(base, o.base));
}

// Leaves the base out. Equal URLs have equal text and so equal hashes, as hashing requires; the
// same text on different bases merely collides.
CFHashCode CFURLObject::hash() const { return cfimpl::hashBytes(text.data(), text.size()); }

std::string CFURLObject::describe() const {
    return base ? text + " -- " + base->describe() : text;
}

extern "C" {

CFTypeID CFURLGetTypeID(void) { return cfimpl::kURLID; }

CFURLRef CFURLCreateWithString(CFAllocatorRef, CFStringRef URLString, CFURLRef baseURL) {
    if (!cfimpl::as<CFStringObject>(URLString, cfimpl::kStringID)) return nullptr;
    // A base of the wrong type is refused here, which lets absoluteParts use u->base without
    // testing its type again.
    if (baseURL && !url(baseURL)) return nullptr;
    const std::string text = cfimpl::utf8Of(URLString);
    if (!validURLText(text)) return nullptr;
    // An absolute URL keeps no base.
    if (parse(text).scheme) baseURL = nullptr;
    return new CFURLObject(URLString, baseURL);
}

CFURLRef CFURLCreateWithFileSystemPath(CFAllocatorRef, CFStringRef filePath, CFURLPathStyle pathStyle,
                                       Boolean isDirectory) {
    if (pathStyle != kCFURLPOSIXPathStyle || !cfimpl::as<CFStringObject>(filePath, cfimpl::kStringID)) return nullptr;
    return fileURLFromPath(cfimpl::utf8Of(filePath), isDirectory);
}

CFURLRef CFURLCreateFromFileSystemRepresentation(CFAllocatorRef, const UInt8* buffer, CFIndex bufLen,
                                                 Boolean isDirectory) {
    // A negative length must stop here, since the cast to size_t would turn it into a huge one.
    if (!buffer || bufLen <= 0) return nullptr;
    return fileURLFromPath(std::string(reinterpret_cast<const char*>(buffer), static_cast<size_t>(bufLen)), isDirectory);
}

CFURLRef CFURLCopyAbsoluteURL(CFURLRef relativeURL) {
    auto* u = url(relativeURL);
    if (!u) return nullptr;
    // Nothing to resolve, so the same object is returned with one more reference; the caller
    // releases it just like a new one.
    if (!u->base) return static_cast<CFURLRef>(CFRetain(relativeURL));
    CFStringRef s = cfimpl::makeString(absoluteText(u));
    CFURLRef out = s ? new CFURLObject(s, nullptr) : nullptr;
    CFRelease(s);
    return out;
}

CFURLRef CFURLGetBaseURL(CFURLRef anURL) {
    auto* u = url(anURL);
    return u ? u->base : nullptr;
}

CFStringRef CFURLGetString(CFURLRef anURL) {
    auto* u = url(anURL);
    return u ? u->string : nullptr;
}

Boolean CFURLCanBeDecomposed(CFURLRef anURL) {
    auto* u = url(anURL);
    if (!u) return false;
    const Parts p = parse(u->text);
    // A relative URL is judged by its base. With a scheme, an authority or a path from the root is
    // needed: "file:/x" passes, "mailto:a@b" does not.
    if (!p.scheme) return u->base ? CFURLCanBeDecomposed(u->base) : true;
    return p.authority.has_value() || (!p.path.empty() && p.path[0] == '/');
}

CFStringRef CFURLCopyScheme(CFURLRef anURL) {
    auto* u = url(anURL);
    return u ? copyPart(absoluteParts(u).scheme, false) : nullptr;
}

CFStringRef CFURLCopyNetLocation(CFURLRef anURL) {
    auto* u = url(anURL);
    if (!u) return nullptr;
    const Parts p = absoluteParts(u);
    return (p.authority && !p.authority->empty()) ? copyPart(p.authority, false) : nullptr;
}

CFStringRef CFURLCopyHostName(CFURLRef anURL) {
    auto a = authorityOf(anURL);
    return (a && !a->host.empty()) ? copyPart(a->host, true) : nullptr;
}

CFStringRef CFURLCopyUserName(CFURLRef anURL) {
    auto a = authorityOf(anURL);
    return a ? copyPart(a->user, true) : nullptr;
}

CFStringRef CFURLCopyPassword(CFURLRef anURL) {
    auto a = authorityOf(anURL);
    return a ? copyPart(a->password, true) : nullptr;
}

CFStringRef CFURLCopyQueryString(CFURLRef anURL, CFStringRef charactersToLeaveEscaped) {
    auto* u = url(anURL);
    if (!u) return nullptr;
    const Parts p = absoluteParts(u);
    if (!p.query) return nullptr;
    auto* keep = cfimpl::as<CFStringObject>(charactersToLeaveEscaped, cfimpl::kStringID);
    if (!keep) return cfimpl::makeString(*p.query);
    // An empty but non-null set keeps no escape, so all are decoded. With "&" in the set,
    // "a%20b%26c" becomes "a b%26c".
    auto text = unescape(*p.query, &keep->chars);
    return text ? cfimpl::makeString(*text) : nullptr;
}

int32_t CFURLGetPortNumber(CFURLRef anURL) {
    auto a = authorityOf(anURL);
    // Five digits at most keep atoi within range; "99999" still reaches the limit below and gives
    // -1. "h:" has an empty port and also gives -1.
    if (!a || !a->port || a->port->empty() || a->port->size() > 5) return -1;
    for (char c : *a->port)
        if (!isDigit(c)) return -1;
    const int port = std::atoi(a->port->c_str());
    return port <= 65535 ? port : -1;
}

Boolean CFURLGetFileSystemRepresentation(CFURLRef anURL, Boolean resolveAgainstBase, UInt8* buffer, CFIndex maxBufLen) {
    auto* u = url(anURL);
    if (!u || !buffer || maxBufLen <= 0) return false;
    // Without resolving, a URL that has no scheme is accepted and yields its relative path.
    const Parts p = resolveAgainstBase ? absoluteParts(u) : parse(u->text);
    if (p.scheme && !equalsIgnoringCase(*p.scheme, "file")) return false;
    if (!p.scheme && resolveAgainstBase) return false; // relative to nothing: no file
    if (p.authority && !p.authority->empty() && !equalsIgnoringCase(*p.authority, "localhost")) return false;
    auto path = unescape(p.path, nullptr, true);
    // An escaped zero byte would end the C string early and name another file.
    if (!path || path->empty() || path->find('\0') != std::string::npos) return false;
    while (path->size() > 1 && path->back() == '/') path->pop_back();
    // One byte more for the terminating zero: "/ab" needs 4. The buffer is written only after this
    // test, so a refused call leaves it untouched.
    if (static_cast<CFIndex>(path->size()) + 1 > maxBufLen) return false;
    std::memcpy(buffer, path->c_str(), path->size() + 1);
    return true;
}

} // extern "C"
