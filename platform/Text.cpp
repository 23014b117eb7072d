/*
 * Searches, cuts, converts and formats text held as UTF-8 bytes. Searching, replacing and
 * splitting share findFrom, which works in 0-based offsets; inStr turns its result into the
 * 1-based positions callers see. Case folding changes ASCII letters only, so the bytes of
 * multibyte characters stay as they are and lengths do not change. The character-counting
 * functions find their cut points with utf8::charLength and then cut by bytes.
 */
#include "platform/Text.h"

#include <string.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "platform/Utf8.h"

namespace fw {

namespace {
char lower(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }
char upper(char c) { return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c; }

// 0-based position of find in source at or after from; npos when absent.
size_t findFrom(std::string_view source, std::string_view find, size_t from, bool ignoreCase) {
    // The test of from comes before the subtraction, which would otherwise wrap around. Reporting
    // an empty find as absent also lets the loops in replace and Split end, since each match then
    // moves them forward.
    if (find.empty() || from > source.size() || find.size() > source.size() - from) return std::string_view::npos;
    if (!ignoreCase) return source.find(find, from);
    for (size_t i = from; i + find.size() <= source.size(); ++i) {
        size_t j = 0;
        while (j < find.size() && lower(source[i + j]) == lower(find[j])) ++j;
        if (j == find.size()) return i;
    }
    return std::string_view::npos;
}

int inStr(int start, std::string_view source, std::string_view find, bool ignoreCase) {
    if (start < 1) start = 1;
    const size_t at = findFrom(source, find, size_t(start - 1), ignoreCase);
    return at == std::string_view::npos ? 0 : int(at) + 1;
}

std::string replace(std::string_view source, std::string_view find, std::string_view with, bool all) {
    std::string out;
    size_t pos = 0;
    for (;;) {
        // The search goes on in source behind the match, so inserted text is not searched again:
        // ReplaceAll("aaa", "aa", "b") gives "ba".
        const size_t at = findFrom(source, find, pos, true);
        if (at == std::string_view::npos) break;
        out.append(source.substr(pos, at - pos)).append(with);
        pos = at + find.size();
        if (!all) break;
    }
    out.append(source.substr(pos));
    return out;
}

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
} // namespace

std::string Lowercase(std::string_view s) {
    std::string r(s);
    for (auto& c : r) c = lower(c);
    return r;
}

std::string Uppercase(std::string_view s) {
    std::string r(s);
    for (auto& c : r) c = upper(c);
    return r;
}

bool EqualsCI(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (lower(a[i]) != lower(b[i])) return false;
    return true;
}

int InStr(std::string_view source, std::string_view find) { return inStr(1, source, find, true); }
int InStr(int start, std::string_view source, std::string_view find) { return inStr(start, source, find, true); }
int InStrB(std::string_view source, std::string_view find) { return inStr(1, source, find, false); }
int InStrB(int start, std::string_view source, std::string_view find) { return inStr(start, source, find, false); }
// explicit_bzero is used because a compiler may drop an ordinary memset on storage that is not
// read again. The capacity is wiped rather than the size, to reach bytes left by an earlier,
// longer text.
void WipeText(std::string& s) {
    ::explicit_bzero(s.data(), s.capacity());
    s.clear();
}

bool ContainsCI(std::string_view source, std::string_view find) { return InStr(source, find) > 0; }

std::string Replace(std::string_view source, std::string_view find, std::string_view with) {
    return replace(source, find, with, false);
}
std::string ReplaceAll(std::string_view source, std::string_view find, std::string_view with) {
    return replace(source, find, with, true);
}

std::vector<std::string> Split(std::string_view source, std::string_view separator) {
    std::vector<std::string> parts;
    // Without this the code below would return one empty field. Empty fields inside a text are
    // kept: "a,,b" gives three and "a," gives two. An empty separator leaves the whole text as one
    // field.
    if (source.empty()) return parts;
    size_t pos = 0;
    for (;;) {
        const size_t at = findFrom(source, separator, pos, true);
        if (at == std::string_view::npos) break;
        parts.emplace_back(source.substr(pos, at - pos));
        pos = at + separator.size();
    }
    parts.emplace_back(source.substr(pos));
    return parts;
}

int CountFields(std::string_view source, std::string_view separator) { return int(Split(source, separator).size()); }

// Splits the whole text at each call; a loop over many fields is cheaper with a single Split.
std::string NthField(std::string_view source, std::string_view separator, int n) {
    auto parts = Split(source, separator);
    if (n < 1 || size_t(n) > parts.size()) return {};
    return parts[size_t(n - 1)];
}

std::string Join(const std::vector<std::string>& parts, std::string_view separator) {
    std::string out;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i) out.append(separator);
        out.append(parts[i]);
    }
    return out;
}

double Val(std::string_view s) {
    size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
    const size_t begin = i;
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) ++i;
    // Counts digits on both sides of the point, so "-.5" and "5." are numbers while "-" and "."
    // give 0.
    size_t digits = 0;
    while (i < s.size() && isDigit(s[i])) ++i, ++digits;
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && isDigit(s[i])) ++i, ++digits;
    }
    if (digits == 0) return 0;
    // An exponent counts only when digits follow it ("12e" is 12).
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        size_t j = i + 1;
        if (j < s.size() && (s[j] == '-' || s[j] == '+')) ++j;
        if (j < s.size() && isDigit(s[j])) {
            while (j < s.size() && isDigit(s[j])) ++j;
            i = j;
        }
    }
    std::string_view num = s.substr(begin, i - begin);
    // from_chars accepts a minus sign but no plus sign.
    if (!num.empty() && num[0] == '+') num.remove_prefix(1);
    double d = 0;
    auto [p, ec] = std::from_chars(num.data(), num.data() + num.size(), d);
    if (ec == std::errc::result_out_of_range) {
        // from_chars leaves d alone on overflow or underflow: decide by the exponent's sign.
        const bool tiny = num.find("e-") != std::string_view::npos || num.find("E-") != std::string_view::npos;
        d = tiny ? 0.0 : HUGE_VAL;
        if (num[0] == '-') d = -d;
    }
    (void)p;
    return d;
}

int32_t ValInt32(std::string_view s) {
    // The limits are tested before the cast, because converting a double outside the range of
    // int32_t is undefined. "-2.9" gives -2, and "3000000000" gives 2147483647.
    const double d = std::trunc(Val(s));
    if (d >= double(INT32_MAX)) return INT32_MAX;
    if (d <= double(INT32_MIN)) return INT32_MIN;
    return int32_t(d);
}

std::string Str(int64_t n) { return std::to_string(n); }

std::string Str(double d) {
    char buf[64];
    // to_chars picks the shorter of plain and exponent notation, so 1e100 becomes "1e+100". The
    // shortest form of a double fits easily in 64 bytes.
    auto [p, ec] = std::to_chars(buf, buf + sizeof buf, d);
    (void)ec;
    return std::string(buf, p);
}

std::string Left(std::string_view s, int count) {
    if (count <= 0) return {};
    return std::string(s.substr(0, size_t(count)));
}

std::string Right(std::string_view s, int count) {
    if (count <= 0) return {};
    // Limiting n to the size keeps the subtraction below from wrapping when count exceeds the
    // text.
    const size_t n = std::min(size_t(count), s.size());
    return std::string(s.substr(s.size() - n));
}

std::string Mid(std::string_view s, int start) {
    if (start < 1) start = 1;
    // substr throws for a position beyond the end, so such a start is answered here with the empty
    // text.
    if (size_t(start - 1) >= s.size()) return {};
    return std::string(s.substr(size_t(start - 1)));
}

std::string Mid(std::string_view s, int start, int count) {
    if (count <= 0) return {};
    return Left(Mid(s, start), count);
}

std::string Trim(std::string_view s) {
    size_t b = 0, e = s.size();
    while (b < e && isBlank(s[b])) ++b;
    while (e > b && isBlank(s[e - 1])) --e;
    return std::string(s.substr(b, e - b));
}

std::string LTrim(std::string_view s) {
    size_t b = 0;
    while (b < s.size() && isBlank(s[b])) ++b;
    return std::string(s.substr(b));
}

namespace {
// Byte offset of the character after the first count characters (the size
// when the text has fewer).
size_t charOffset(std::string_view s, int count) {
    size_t i = 0;
    for (int n = 0; n < count && i < s.size(); ++n) i += utf8::charLength(s, i);
    return i;
}
} // namespace

int CharCount(std::string_view s) { return int(utf8::count(s)); }

std::string LeftChars(std::string_view s, int count) {
    if (count <= 0) return {};
    return std::string(s.substr(0, charOffset(s, count)));
}

std::string MidChars(std::string_view s, int start) {
    if (start < 1) start = 1;
    // charOffset stops at the end of the text, so a start beyond the last character gives the
    // empty text.
    return std::string(s.substr(charOffset(s, start - 1)));
}

std::string MidChars(std::string_view s, int start, int count) {
    if (count <= 0) return {};
    return LeftChars(MidChars(s, start), count);
}

std::string LeftBytesWhole(std::string_view s, int maxBytes) {
    size_t end = 0;
    while (end < s.size()) {
        const size_t next = end + utf8::charLength(s, end);
        // The negative case is tested first, since the cast would turn it into a huge limit. With
        // maxBytes 2, "a" followed by a two-byte character gives just "a", because next would be
        // 3.
        if (maxBytes < 0 || next > size_t(maxBytes)) break;
        end = next;
    }
    return std::string(s.substr(0, end));
}

std::string Format(double value, std::string_view pattern) {
    // The digits' part of the pattern, and the text around it.
    const size_t begin = pattern.find_first_of("0#.,");
    // With no digit placeholder the pattern is returned unchanged and the value is not shown.
    if (begin == std::string_view::npos) return std::string(pattern);
    size_t end = pattern.find_first_not_of("0#.,", begin);
    if (end == std::string_view::npos) end = pattern.size();
    const std::string_view prefix = pattern.substr(0, begin), digits = pattern.substr(begin, end - begin),
                           suffix = pattern.substr(end);
    // The scaling comes before the rounding, so the decimals in the pattern apply to the
    // percentage.
    if (prefix.find('%') != std::string_view::npos || suffix.find('%') != std::string_view::npos) value *= 100;
    const size_t point = digits.find('.');
    const std::string_view intPart = digits.substr(0, point);
    const std::string_view fracPart = point == std::string_view::npos ? std::string_view{} : digits.substr(point + 1);
    // For "#,##0.00" this gives minInt 1, grouped true, and both maxFrac and minFrac 2.
    const auto minInt = size_t(std::count(intPart.begin(), intPart.end(), '0'));
    const bool grouped = intPart.find(',') != std::string_view::npos;
    const int maxFrac = int(std::count_if(fracPart.begin(), fracPart.end(), [](char c) { return c == '0' || c == '#'; }));
    const auto minFrac = size_t(std::count(fracPart.begin(), fracPart.end(), '0'));

    if (std::isnan(value)) return std::string(prefix) + "NaN" + std::string(suffix);
    if (std::isinf(value)) return std::string(prefix) + (value < 0 ? "-INF" : "INF") + std::string(suffix);
    // Half away from zero; printf alone rounds the binary value, half to even.
    const double scale = std::pow(10.0, maxFrac);
    // 0.125 with two decimals becomes 12.5, then 13, then 0.13, where printf alone gives 0.12.
    // From 1e15 on, a double has little or no room left for a fraction, so the step is skipped.
    if (std::fabs(value) * scale < 1e15) value = std::round(value * scale) / scale;
    // The largest double has 309 digits before the point, which leaves room for 89 decimals.
    char buf[400];
    // Formatted without its sign, which is put in front of the prefix at the end.
    std::snprintf(buf, sizeof buf, "%.*f", maxFrac, std::fabs(value));
    std::string text = buf;
    const size_t dot = text.find('.');
    // Trailing zeros beyond the required decimals are then dropped: 2.5 with "0.0#" goes from
    // "2.50" to "2.5".
    std::string whole = text.substr(0, dot), frac = dot == std::string::npos ? "" : text.substr(dot + 1);
    while (frac.size() > minFrac && frac.back() == '0') frac.pop_back();
    // With no "0" before the point, 0.5 under "#.##" shows as ".5".
    if (whole == "0" && minInt == 0) whole.clear();
    if (whole.size() < minInt) whole.insert(0, minInt - whole.size(), '0');
    // Runs after the padding, so filled-in zeros are grouped too. Commas go in from the right:
    // 1234567 becomes "1234,567", then "1,234,567".
    if (grouped)
        for (size_t at = whole.size(); at > 3; at -= 3) whole.insert(at - 3, 1, ',');
    // Judged by the rounded digits, so -0.001 under "0.00" shows "0.00" without a minus sign.
    // Otherwise the sign precedes the prefix: -5 under "$0" gives "-$5".
    const bool zero = text.find_first_not_of("0.") == std::string::npos;
    std::string out = (value < 0 && !zero) ? "-" : "";
    out.append(prefix).append(whole);
    if (!frac.empty()) out.append(".").append(frac);
    return out.append(suffix);
}

// The lead byte tells the length and each following byte carries six bits: 0xE9 becomes C3 A9. A
// value above 0x10FFFF gives the empty text.
std::string Chr(uint32_t c) {
    std::string r;
    if (c < 0x80) {
        r += char(c);
    } else if (c < 0x800) {
        r += char(0xC0 | (c >> 6));
        r += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        r += char(0xE0 | (c >> 12));
        r += char(0x80 | ((c >> 6) & 0x3F));
        r += char(0x80 | (c & 0x3F));
    } else if (c < 0x110000) {
        r += char(0xF0 | (c >> 18));
        r += char(0x80 | ((c >> 12) & 0x3F));
        r += char(0x80 | ((c >> 6) & 0x3F));
        r += char(0x80 | (c & 0x3F));
    }
    return r;
}

uint32_t Asc(std::string_view s) {
    if (s.empty()) return 0;
    const auto b0 = uint8_t(s[0]);
    const size_t len = utf8::charLength(s, 0); // 1 for a stray or cut-short byte
    if (len == 1) return b0;
    // The shift leaves just the lead byte's payload bits. For C3 A9 the mask is 0x1F, so c starts
    // as 3, and adding the six bits 0x29 gives 0xE9.
    uint32_t c = b0 & (0x7F >> len);
    for (size_t i = 1; i < len; ++i) c = (c << 6) | (uint8_t(s[i]) & 0x3F);
    return c;
}

} // namespace fw
