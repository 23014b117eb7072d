// Strings: UTF-16 characters; encodings, comparison and case mapping by ICU.
#include <unicode/ucnv.h>
#include <unicode/ucnv_err.h>
#include <unicode/uchar.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "platform/cf/CFInternal.h"

namespace {

// ICU's converter name for the single-byte encodings; null for the others.
const char* converterName(CFStringEncoding e) {
    switch (e) {
    case kCFStringEncodingMacRoman: return "macintosh";
    case kCFStringEncodingASCII: return "US-ASCII";
    case kCFStringEncodingISOLatin1: return "ISO-8859-1";
    default: return nullptr;
    }
}

// Callers test this before decode or openStrict. An encoding outside this set has no converter
// name, and ICU takes a null name as a request for its default converter.
bool knownEncoding(CFStringEncoding e) {
    return e == kCFStringEncodingUTF8 || e == kCFStringEncodingUTF16 || converterName(e);
}

// Lets unique_ptr close the converter on every return path.
struct ConverterCloser {
    void operator()(UConverter* c) const { ucnv_close(c); }
};
using Converter = std::unique_ptr<UConverter, ConverterCloser>;

// A converter that stops at the first byte or character it cannot map.
Converter openStrict(const char* name) {
    UErrorCode err = U_ZERO_ERROR;
    Converter c(ucnv_open(name, &err));
    if (U_FAILURE(err)) return nullptr;
    // ICU's default callbacks substitute another character and go on. With these the conversion
    // fails instead, which decode and encodeChar turn into false. ICU calls do nothing once err
    // holds a failure, so one check after both is enough.
    ucnv_setToUCallBack(c.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &err);
    ucnv_setFromUCallBack(c.get(), UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &err);
    return U_SUCCESS(err) ? std::move(c) : nullptr;
}

bool decodeUTF8(const char* bytes, int32_t n, std::u16string& out) {
    // Never more UTF-16 units than UTF-8 bytes.
    out.resize(static_cast<size_t>(n));
    UErrorCode err = U_ZERO_ERROR;
    int32_t len = 0;
    // Text that fills the buffer exactly, as pure ASCII does, only raises a warning about the
    // missing terminator, not a failure. Malformed input fails, and out then holds nothing usable.
    u_strFromUTF8(out.data(), n, &len, bytes, n, &err);
    if (U_FAILURE(err)) return false;
    // Cuts the spare units: a two-byte character gives one unit, a four-byte one gives two.
    out.resize(static_cast<size_t>(len));
    return true;
}

bool decode(const UInt8* bytes, CFIndex n, CFStringEncoding enc, bool external, std::u16string& out) {
    // ICU takes lengths as int32_t, so this must come before the casts below.
    if (n < 0 || n > INT32_MAX) return false;
    const auto* p = reinterpret_cast<const char*>(bytes);
    if (enc == kCFStringEncodingUTF8) return decodeUTF8(p, static_cast<int32_t>(n), out);
    if (enc == kCFStringEncodingUTF16) {
        if (n % 2) return false;
        out.assign(n / 2, u'\0');
        // The units are taken in the machine's byte order. Copying bytes also works for a source
        // that is not aligned.
        std::memcpy(out.data(), p, static_cast<size_t>(n));
        // A leading byte order mark is dropped only from an external representation; otherwise
        // U+FEFF stays as a character of the text.
        if (external && !out.empty() && out[0] == u'\xFEFF') out.erase(0, 1);
        return true;
    }
    Converter c = openStrict(converterName(enc));
    if (!c) return false;
    UErrorCode err = U_ZERO_ERROR;
    out.resize(static_cast<size_t>(n) * 2 + 2);
    const int32_t len = ucnv_toUChars(c.get(), out.data(), static_cast<int32_t>(out.size()), p,
                                      static_cast<int32_t>(n), &err);
    // A byte with no mapping, such as 0x80 in US-ASCII, ends here, and the whole input is refused.
    if (U_FAILURE(err)) return false;
    out.resize(static_cast<size_t>(len));
    return true;
}

// The bytes of one character (one code point: one or two UTF-16 units) in
// the encoding; false when the encoding has none for it.
bool encodeChar(const char16_t* c, int32_t units, CFStringEncoding enc, UConverter* conv, std::string& out) {
    // The caller reuses out for each character, so bytes of the previous one must not remain.
    out.clear();
    if (enc == kCFStringEncodingUTF16) {
        // UTF-16 takes the units as they are, even a lone surrogate, which the UTF-8 branch below
        // refuses.
        out.assign(reinterpret_cast<const char*>(c), static_cast<size_t>(units) * 2);
        return true;
    }
    UErrorCode err = U_ZERO_ERROR;
    char buf[8];
    int32_t len;
    if (enc == kCFStringEncodingUTF8) {
        u_strToUTF8(buf, sizeof buf, &len, c, units, &err);
    } else {
        // One converter serves all characters of a call; the reset drops any state left by one
        // that failed.
        ucnv_reset(conv);
        len = ucnv_fromUChars(conv, buf, sizeof buf, c, units, &err);
    }
    if (U_FAILURE(err)) return false;
    out.assign(buf, static_cast<size_t>(len));
    return true;
}

// Counts UTF-16 units, not characters, so a range may cut a surrogate pair in two. The subtraction
// avoids overflow for huge values.
bool validRange(const CFStringObject* s, CFRange r) {
    return r.location >= 0 && r.length >= 0 && r.location <= static_cast<CFIndex>(s->chars.size()) &&
           r.length <= static_cast<CFIndex>(s->chars.size()) - r.location;
}

// Maps into a separate buffer and replaces the text only on success, so a failure leaves the
// string as it was.
void mapCase(CFMutableStringRef theString, CFLocaleRef locale, bool upper) {
    auto* s = cfimpl::asMutable<CFStringObject>(theString, cfimpl::kStringID);
    if (!s || s->chars.empty()) return;
    auto* l = cfimpl::as<CFLocaleObject>(locale, cfimpl::kLocaleID);
    // Anything that is not a locale object, null included, selects the root rules. A Turkish
    // locale would turn "i" into a dotted capital I.
    const char* loc = l ? l->icuLocale.c_str() : "";
    const auto n = static_cast<int32_t>(s->chars.size());
    // Mapping can lengthen text, as when a sharp s becomes "SS". The 8 spare units usually avoid a
    // second pass.
    std::u16string out(s->chars.size() + 8, u'\0');
    auto map = [&](UErrorCode& err) {
        return upper ? u_strToUpper(out.data(), static_cast<int32_t>(out.size()), s->chars.data(), n, loc, &err)
                     : u_strToLower(out.data(), static_cast<int32_t>(out.size()), s->chars.data(), n, loc, &err);
    };
    UErrorCode err = U_ZERO_ERROR;
    int32_t len = map(err);
    if (err == U_BUFFER_OVERFLOW_ERROR) { // the mapping made the text longer
        // On overflow ICU still returns the full length needed, so the second pass has exactly
        // enough room.
        out.assign(static_cast<size_t>(len), u'\0');
        err = U_ZERO_ERROR;
        len = map(err);
    }
    if (U_FAILURE(err)) return;
    out.resize(static_cast<size_t>(len));
    s->chars = std::move(out);
}

} // namespace

namespace cfimpl {

// The size is tested before the cast to int32_t. The caller owns the new object.
CFStringRef makeString(std::string_view utf8, bool isMutable) {
    std::u16string chars;
    if (utf8.size() > INT32_MAX || !decodeUTF8(utf8.data(), static_cast<int32_t>(utf8.size()), chars)) return nullptr;
    return new CFStringObject(std::move(chars), isMutable);
}

std::string utf8Of(CFStringRef str) {
    auto* s = as<CFStringObject>(str, kStringID);
    // Something that is not a string gives the same empty result as an empty string.
    if (!s || s->chars.empty()) return {};
    UErrorCode err = U_ZERO_ERROR;
    int32_t len = 0;
    const auto n = static_cast<int32_t>(s->chars.size());
    // A lone surrogate has no UTF-8 form: it becomes U+FFFD.
    u_strToUTF8WithSub(nullptr, 0, &len, s->chars.data(), n, 0xFFFD, nullptr, &err);
    std::string out(static_cast<size_t>(len), '\0');
    // The first call had no buffer and only measured, which leaves an overflow error in err.
    // Without this reset the second call would return at once and out would stay all zeros.
    err = U_ZERO_ERROR;
    u_strToUTF8WithSub(out.data(), len, &len, s->chars.data(), n, 0xFFFD, nullptr, &err);
    return out;
}

} // namespace cfimpl

// Compares units without normalization: an accented letter stored as one character differs from
// the same letter with a combining accent.
bool CFStringObject::equals(const CFObject& other) const {
    return chars == static_cast<const CFStringObject&>(other).chars;
}

// Unlike data, which hash a prefix, all units count here.
CFHashCode CFStringObject::hash() const { return cfimpl::hashBytes(chars.data(), chars.size() * 2); }

std::string CFStringObject::describe() const { return cfimpl::utf8Of(this); }

extern "C" {

CFTypeID CFStringGetTypeID(void) { return cfimpl::kStringID; }

CFStringRef CFStringCreateWithBytes(CFAllocatorRef, const UInt8* bytes, CFIndex numBytes, CFStringEncoding encoding,
                                    Boolean isExternalRepresentation) {
    if ((!bytes && numBytes) || !knownEncoding(encoding)) return nullptr;
    std::u16string chars;
    // With no bytes decode is skipped, so every known encoding gives an empty string.
    if (numBytes && !decode(bytes, numBytes, encoding, isExternalRepresentation, chars)) return nullptr;
    return new CFStringObject(std::move(chars), false);
}

CFStringRef CFStringCreateWithCString(CFAllocatorRef allocator, const char* cStr, CFStringEncoding encoding) {
    // In UTF-16 each ASCII character contains a zero byte, at which strlen would stop.
    if (!cStr || encoding == kCFStringEncodingUTF16) return nullptr;
    return CFStringCreateWithBytes(allocator, reinterpret_cast<const UInt8*>(cStr),
                                   static_cast<CFIndex>(std::strlen(cStr)), encoding, false);
}

CFStringRef CFStringCreateWithCharacters(CFAllocatorRef, const UniChar* chars, CFIndex numChars) {
    if ((!chars && numChars) || numChars < 0) return nullptr;
    // The units are copied unchecked, so lone surrogates can enter a string here.
    return new CFStringObject(std::u16string(reinterpret_cast<const char16_t*>(chars), static_cast<size_t>(numChars)),
                              false);
}

CFMutableStringRef CFStringCreateMutable(CFAllocatorRef, CFIndex maxLength) {
    auto* s = new CFStringObject(std::u16string(), true);
    // The length is only a hint for reserving memory, not a limit: the string may grow past it.
    // Larger hints are ignored rather than reserved up front.
    if (maxLength > 0 && maxLength < (1 << 20)) s->chars.reserve(static_cast<size_t>(maxLength));
    return s;
}

CFMutableStringRef CFStringCreateMutableCopy(CFAllocatorRef allocator, CFIndex maxLength, CFStringRef theString) {
    auto* src = cfimpl::as<CFStringObject>(theString, cfimpl::kStringID);
    if (!src) return nullptr;
    CFMutableStringRef s = CFStringCreateMutable(allocator, maxLength);
    s->chars = src->chars;
    return s;
}

CFIndex CFStringGetLength(CFStringRef theString) {
    auto* s = cfimpl::as<CFStringObject>(theString, cfimpl::kStringID);
    return s ? static_cast<CFIndex>(s->chars.size()) : 0;
}

void CFStringGetCharacters(CFStringRef theString, CFRange range, UniChar* buffer) {
    auto* s = cfimpl::as<CFStringObject>(theString, cfimpl::kStringID);
    if (!s || !buffer || !validRange(s, range)) return;
    // No terminator is written; the buffer needs room for range.length units.
    std::memcpy(buffer, s->chars.data() + range.location, static_cast<size_t>(range.length) * 2);
}

// Returns how many UTF-16 units were converted, while usedBufLen receives the bytes. When the
// buffer is too small, the caller can go on from range.location plus the result. A null buffer
// only measures, and maxBufLen then sets no limit.
CFIndex CFStringGetBytes(CFStringRef theString, CFRange range, CFStringEncoding encoding, UInt8 lossByte,
                         Boolean isExternalRepresentation, UInt8* buffer, CFIndex maxBufLen, CFIndex* usedBufLen) {
    // Set first so that each early return reports 0 bytes.
    if (usedBufLen) *usedBufLen = 0;
    auto* s = cfimpl::as<CFStringObject>(theString, cfimpl::kStringID);
    if (!s || !knownEncoding(encoding) || !validRange(s, range) || maxBufLen < 0) return 0;
    Converter conv;
    if (const char* name = converterName(encoding)) {
        conv = openStrict(name);
        if (!conv) return 0;
    }
    CFIndex used = 0;
    std::string bytes;
    if (isExternalRepresentation && encoding == kCFStringEncodingUTF16) {
        const char16_t bom = u'\xFEFF';
        if (buffer && maxBufLen < 2) return 0;
        if (buffer) std::memcpy(buffer, &bom, 2);
        // The mark counts as bytes used but not in the returned number of units.
        used = 2;
    }
    CFIndex i = range.location;
    const CFIndex end = range.location + range.length;
    if (encoding == kCFStringEncodingUTF8 && buffer && range.length <= INT32_MAX) {
        // The whole range at once when it is valid and fits; else by character.
        UErrorCode err = U_ZERO_ERROR;
        int32_t len = 0;
        const auto room = static_cast<int32_t>(std::min<CFIndex>(maxBufLen - used, INT32_MAX));
        u_strToUTF8(reinterpret_cast<char*>(buffer + used), room, &len, s->chars.data() + i,
                    static_cast<int32_t>(range.length), &err);
        // An exact fit without a terminator is only a warning and counts as success. After a
        // failure the buffer may be partly written; the loop below starts again at the same place
        // and overwrites it.
        if (U_SUCCESS(err)) {
            if (usedBufLen) *usedBufLen = used + len;
            return range.length;
        }
    }
    while (i < end) {
        int32_t units = 1;
        // A pair is taken whole only if both halves lie within the range. A half cut off by the
        // range is handled as a lone surrogate.
        if (U16_IS_LEAD(s->chars[i]) && i + 1 < end && U16_IS_TRAIL(s->chars[i + 1])) units = 2;
        if (!encodeChar(s->chars.data() + i, units, encoding, conv.get(), bytes)) {
            // Loss byte 0 means stop at the first character that cannot be encoded. Otherwise one
            // loss byte stands for the whole character: a surrogate pair in ASCII with '?' gives
            // one byte and counts two units.
            if (!lossByte) break;
            bytes.assign(1, static_cast<char>(lossByte));
        }
        // A character is never split. For "a" and a two-byte character with room for 2 bytes, only
        // "a" is written and the result is 1.
        if (buffer && used + static_cast<CFIndex>(bytes.size()) > maxBufLen) break;
        if (buffer) std::memcpy(buffer + used, bytes.data(), bytes.size());
        used += static_cast<CFIndex>(bytes.size());
        i += units;
    }
    if (usedBufLen) *usedBufLen = used;
    return i - range.location;
}

Boolean CFStringGetCString(CFStringRef theString, char* buffer, CFIndex bufferSize, CFStringEncoding encoding) {
    auto* s = cfimpl::as<CFStringObject>(theString, cfimpl::kStringID);
    if (!s || !buffer || bufferSize < 1 || encoding == kCFStringEncodingUTF16) return false;
    const auto length = static_cast<CFIndex>(s->chars.size());
    CFIndex used = 0;
    // One byte is held back for the terminator, so "abc" needs a buffer of 4. Loss byte 0 makes a
    // character that cannot be encoded end the conversion early.
    const CFIndex converted = CFStringGetBytes(theString, CFRangeMake(0, length), encoding, 0, false,
                                               reinterpret_cast<UInt8*>(buffer), bufferSize - 1, &used);
    // Text that is too long or cannot be encoded fails here, and the buffer may then hold a part
    // without a terminator.
    if (converted != length) return false;
    buffer[used] = '\0';
    return true;
}

CFIndex CFStringGetMaximumSizeForEncoding(CFIndex length, CFStringEncoding encoding) {
    if (length < 0 || !knownEncoding(encoding)) return 0;
    // One unit needs at most 3 bytes; a pair needs 4 for its two units, below the 6 counted here.
    // Room for a terminator is not included.
    if (encoding == kCFStringEncodingUTF8) return length * 3;
    if (encoding == kCFStringEncodingUTF16) return length * 2;
    return length;
}

CFComparisonResult CFStringCompare(CFStringRef theString1, CFStringRef theString2, CFOptionFlags compareOptions) {
    auto* a = cfimpl::as<CFStringObject>(theString1, cfimpl::kStringID);
    auto* b = cfimpl::as<CFStringObject>(theString2, cfimpl::kStringID);
    // Anything that is not a string sorts before every string, and two such arguments compare
    // equal.
    if (!a || !b) return a ? kCFCompareGreaterThan : b ? kCFCompareLessThan : kCFCompareEqualTo;
    const auto na = static_cast<int32_t>(a->chars.size());
    const auto nb = static_cast<int32_t>(b->chars.size());
    int32_t r;
    if (compareOptions & kCFCompareCaseInsensitive) {
        UErrorCode err = U_ZERO_ERROR;
        // Full case folding without a locale, so "STRASSE" matches the spelling with a sharp s.
        r = u_strCaseCompare(a->chars.data(), na, b->chars.data(), nb, U_FOLD_CASE_DEFAULT, &err);
    } else {
        // True asks for code point order. By plain units a surrogate pair would sort before
        // U+FFFD, although its code point is higher.
        r = u_strCompare(a->chars.data(), na, b->chars.data(), nb, true);
    }
    return r < 0 ? kCFCompareLessThan : r > 0 ? kCFCompareGreaterThan : kCFCompareEqualTo;
}

void CFStringAppend(CFMutableStringRef theString, CFStringRef appendedString) {
    auto* s = cfimpl::asMutable<CFStringObject>(theString, cfimpl::kStringID);
    auto* a = cfimpl::as<CFStringObject>(appendedString, cfimpl::kStringID);
    if (!s || !a) return;
    // Appending a string to itself reads from a copy, so the source does not change underway: "ab"
    // becomes "abab".
    if (s == a) {
        const std::u16string copy = a->chars;
        s->chars += copy;
    } else {
        s->chars += a->chars;
    }
}

// Both directions edit the string in place and do nothing to an immutable one.
void CFStringLowercase(CFMutableStringRef theString, CFLocaleRef locale) { mapCase(theString, locale, false); }
void CFStringUppercase(CFMutableStringRef theString, CFLocaleRef locale) { mapCase(theString, locale, true); }

} // extern "C"
