#pragma once
// The framework's string functions, on std::string holding UTF-8 bytes.
// Comparisons and searches ignore ASCII letter case, as the framework's do;
// the functions ending in B are exact. Positions are 1-based; 0 means absent.
// Left, Mid and Right count bytes; LeftChars and MidChars count characters.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace fw {

std::string Lowercase(std::string_view s);
std::string Uppercase(std::string_view s);

// Equal without regard to ASCII letter case.
bool EqualsCI(std::string_view a, std::string_view b);

// Position of find in source at or after start, ignoring case; 0 when absent
// or when find is empty.
int InStr(std::string_view source, std::string_view find);
int InStr(int start, std::string_view source, std::string_view find);
// The same, exact.
int InStrB(std::string_view source, std::string_view find);
int InStrB(int start, std::string_view source, std::string_view find);

// Overwrites every byte the text's storage holds, then empties it, so that a
// secret leaves no copy behind in memory freed later.
void WipeText(std::string& s);

// InStr(source, find) > 0.
bool ContainsCI(std::string_view source, std::string_view find);

// Replace the first / every occurrence of find (ignoring case) with with.
std::string Replace(std::string_view source, std::string_view find, std::string_view with);
std::string ReplaceAll(std::string_view source, std::string_view find, std::string_view with);

// Fields divided by separator (ignoring case). The empty text has no fields;
// any other text has one more field than separators.
int CountFields(std::string_view source, std::string_view separator);
// Field n (from 1); the empty text when there is no such field.
std::string NthField(std::string_view source, std::string_view separator, int n);
std::vector<std::string> Split(std::string_view source, std::string_view separator);
std::string Join(const std::vector<std::string>& parts, std::string_view separator);

// The decimal number at the start of the text (after blanks), with its sign,
// fraction and exponent; 0 when the text does not start with one.
double Val(std::string_view s);
// Val's number as a 32-bit integer: a fraction cut off toward zero, a number
// beyond 32 bits held to the nearest 32-bit number.
int32_t ValInt32(std::string_view s);

// Decimal text: no plus sign, no leading zeros.
std::string Str(int64_t n);
inline std::string CStr(int64_t n) { return Str(n); }
// The shortest decimal text that reads back as the same double.
std::string Str(double d);

std::string Left(std::string_view s, int count);
std::string Right(std::string_view s, int count);
// From 1-based start to the end, or count bytes from it.
std::string Mid(std::string_view s, int start);
std::string Mid(std::string_view s, int start, int count);

// Removes blanks, tabs and line ends at both ends, or at the start only.
std::string Trim(std::string_view s);
std::string LTrim(std::string_view s);

// Counted in characters (UTF-8 code points; a byte that starts none counts as
// one), never cutting inside a character.
int CharCount(std::string_view s);
std::string LeftChars(std::string_view s, int count);
// From the 1-based character start to the end, or count characters from it.
std::string MidChars(std::string_view s, int start);
std::string MidChars(std::string_view s, int start, int count);
// At most maxBytes bytes, ending before the character that would not fit
// whole (for byte-limited buffers such as length-prefixed strings).
std::string LeftBytesWhole(std::string_view s, int maxBytes);

// A number as a pattern shows it: "0" a digit always shown, "#" one shown
// when needed, "." the decimal point, "," thousands grouped, "%" the value
// times 100; other characters around the digits are copied. Rounded half
// away from zero ("0%": 0.253 gives "25%"; "0.00": 2.5 gives "2.50").
std::string Format(double value, std::string_view pattern);

// The UTF-8 text of one code point, and the code point a text starts with
// (its first byte when that is not valid UTF-8; 0 for the empty text).
std::string Chr(uint32_t code);
uint32_t Asc(std::string_view s);

} // namespace fw
