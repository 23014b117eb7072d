/*
 * Pins down the string helpers of platform/Text.h by exact expected values: searching, splitting,
 * parsing and printing numbers, cutting by bytes or by characters, format patterns and case
 * folding. Where a test walks a table, the failing row is named by SCOPED_TRACE or by the text
 * streamed after the check. Positions and field numbers count from 1, and a search returns 0 for
 * not found. Non-ASCII input is written as UTF-8 byte escapes, so the expectations do not depend
 * on the encoding of the source. The tests share no state.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <string>
#include <vector>

#include "platform/Text.h"

using namespace fw;

TEST(Text, SearchIgnoresCaseUnlessExact) {
    struct Case {
        const char* source;
        const char* find;
        int start;
        // The position InStr must return; the next member is the one for InStrB, which respects
        // case. "world" in "Hello World" gives 7 and 0. A later start skips matches but does not
        // shift the count: "bc" in "abcabc" from 3 gives 5, not 3.
        int ci;
        int exact;
    } cases[] = {
        {"Hello World", "world", 1, 7, 0},
        {"Hello World", "World", 1, 7, 7},
        {"abcabc", "BC", 3, 5, 0},
        {"abcabc", "bc", 3, 5, 5},
        {"abc", "", 1, 0, 0},      // the empty text is found nowhere
        {"", "a", 1, 0, 0},
        {"abc", "abcd", 1, 0, 0},
        {"abc", "c", 9, 0, 0},     // start past the end
        {"abc", "a", -3, 1, 1},    // start before the first counts from 1
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.source) + " / " + c.find);
        EXPECT_EQ(InStr(c.start, c.source, c.find), c.ci);
        EXPECT_EQ(InStrB(c.start, c.source, c.find), c.exact);
    }
    EXPECT_TRUE(EqualsCI("Version", "vERSION"));
    // A common prefix is not enough, the lengths must agree too.
    EXPECT_FALSE(EqualsCI("Version", "Versio"));
    EXPECT_FALSE(EqualsCI("\xC3\xA9", "\xC3\x89")); // non-ASCII letters are compared as they are
}

TEST(Text, ReplaceAndFields) {
    EXPECT_EQ(ReplaceAll("Safari<|>safari<|>Mail<|>", "SAFARI<|>", ""), "Mail<|>");
    // Replace changes the first match alone, here the X at 2, found without regard to case; the x
    // at 4 stays.
    EXPECT_EQ(Replace("aXbxc", "x", "-"), "a-bxc");
    // An empty search text leaves the source as it is.
    EXPECT_EQ(ReplaceAll("abc", "", "-"), "abc");
    EXPECT_EQ(ReplaceAll("aaa", "a", "aa"), "aaaaaa"); // replacements are not searched again

    struct Case {
        const char* source;
        const char* sep;
        // One more than the number of separators, so a trailing separator adds an empty last
        // field. The empty source is the exception, with 0 fields instead of 1.
        int count;
        std::vector<std::string> fields;
    } cases[] = {
        {"", "<|>", 0, {}},
        {"Safari", "<|>", 1, {"Safari"}},
        {"Safari<|>", "<|>", 2, {"Safari", ""}},
        {"a<|>b<|>c<|>", "<|>", 4, {"a", "b", "c", ""}},
        {"x EXIT y exit z", "exit", 3, {"x ", " y ", " z"}},
        {",,", ",", 3, {"", "", ""}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source);
        EXPECT_EQ(CountFields(c.source, c.sep), c.count);
        EXPECT_EQ(Split(c.source, c.sep), c.fields);
        for (int i = 0; i < c.count; ++i) EXPECT_EQ(NthField(c.source, c.sep, i + 1), c.fields[size_t(i)]);
        // One past the last field and field 0 both give the empty text, so only CountFields tells
        // a missing field from an empty one.
        EXPECT_EQ(NthField(c.source, c.sep, c.count + 1), "");
        EXPECT_EQ(NthField(c.source, c.sep, 0), "");
    }
    EXPECT_EQ(Join({"a", "b"}, "<|>"), "a<|>b");
}

TEST(Text, ValReadsTheLeadingNumber) {
    struct Case {
        const char* text;
        double value;
    } cases[] = {
        {"12", 12},     {"12abc", 12},  {"abc", 0},    {"", 0},       {"-5", -5},     {"1.5", 1.5},
        {"  7 ", 7},    {"+3", 3},      {"-", 0},      {".5", 0.5},   {"1e3", 1000},  {"12e", 12},
        {"2147483647", 2147483647.0},   {"-2147483648", -2147483648.0}, {"0x1F", 0}, {"1e999", HUGE_VAL},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // Compared exactly, without tolerance. Parsing stops at the first character that cannot
        // continue the number: "12e" keeps 12 because no digits follow the e, and "0x1F" ends
        // after its 0. Overflow gives HUGE_VAL.
        EXPECT_EQ(Val(c.text), c.value);
    }
}

TEST(Text, NumbersAndPiecesAsText) {
    EXPECT_EQ(Str(int64_t(-5)), "-5");
    EXPECT_EQ(Str(int64_t(0)), "0");
    EXPECT_EQ(CStr(INT32_MIN), "-2147483648");
    EXPECT_EQ(Str(0.1), "0.1");
    // A third has no finite decimal form, so Str must write enough digits for Val to get the same
    // double back.
    EXPECT_EQ(Val(Str(1.0 / 3.0)), 1.0 / 3.0);

    EXPECT_EQ(Left("abcdef", 2), "ab");
    EXPECT_EQ(Left("ab", 5), "ab");
    EXPECT_EQ(Right("abcdef", 2), "ef");
    EXPECT_EQ(Right("ab", 5), "ab");
    EXPECT_EQ(Mid("abcdef", 3), "cdef");
    EXPECT_EQ(Mid("abcdef", 3, 2), "cd");
    EXPECT_EQ(Mid("abc", 9), "");
    EXPECT_EQ(Trim(" \t a b \r\n"), "a b");
    EXPECT_EQ(Uppercase("abC1"), "ABC1");
    EXPECT_EQ(Lowercase("AbC1"), "abc1");

    EXPECT_EQ(Chr(13), "\r");
    // Chr takes a code point and writes it as UTF-8: two bytes here, three for 0x20AC.
    EXPECT_EQ(Chr(0xE9), "\xC3\xA9");
    EXPECT_EQ(Chr(0x20AC), "\xE2\x82\xAC");
    EXPECT_EQ(Asc("\xE2\x82\xAC" "x"), 0x20ACu);
    EXPECT_EQ(Asc("A"), 65u);
    EXPECT_EQ(Asc(""), 0u);
    // 0xFF can never begin a UTF-8 character, so the byte's own value comes back.
    EXPECT_EQ(Asc("\xFF"), 0xFFu);
    EXPECT_EQ(Asc("\xC3"), 0xC3u); // cut short: the byte itself
}

TEST(Text, CutsByCharactersNeverInsideOne) {
    const std::string name = "Caf\xC3\xA9 \xE2\x82\xAC\xF0\x9F\x98\x80!"; // "Café €😀!": 8 characters, 14 bytes
    EXPECT_EQ(CharCount(name), 8);
    EXPECT_EQ(CharCount(""), 0);
    EXPECT_EQ(CharCount("\xC3"), 1); // a byte that starts no character counts as one
    struct Case {
        int count;
        const char* left;
    } lefts[] = {{0, ""}, {-1, ""}, {4, "Caf\xC3\xA9"}, {7, "Caf\xC3\xA9 \xE2\x82\xAC\xF0\x9F\x98\x80"}, {99, name.c_str()}};
    for (const auto& c : lefts) EXPECT_EQ(LeftChars(name, c.count), c.left) << c.count;
    // Characters 4 to 6 are the é, the space and the euro sign, 2 + 1 + 3 bytes.
    EXPECT_EQ(MidChars(name, 4, 3), "\xC3\xA9 \xE2\x82\xAC");
    EXPECT_EQ(MidChars(name, 7), "\xF0\x9F\x98\x80!");
    // A start of 0 is moved up to 1 without shortening the length, so one character still comes
    // back.
    EXPECT_EQ(MidChars(name, 0, 1), "C");
    EXPECT_EQ(MidChars(name, 20), "");
    // A byte limit ends before the character that would not fit whole.
    struct ByteCase {
        // The characters end at bytes 3, 5, 6, 9, 13 and 14 after the plain start. A limit of 8
        // therefore falls back to 6, and 12 falls back to 9.
        int max;
        const char* cut;
    } bytes[] = {{3, "Caf"}, {4, "Caf"}, {5, "Caf\xC3\xA9"}, {8, "Caf\xC3\xA9 "}, {9, "Caf\xC3\xA9 \xE2\x82\xAC"},
                 {12, "Caf\xC3\xA9 \xE2\x82\xAC"}, {13, "Caf\xC3\xA9 \xE2\x82\xAC\xF0\x9F\x98\x80"}, {0, ""}, {-5, ""}, {100, name.c_str()}};
    for (const auto& c : bytes) EXPECT_EQ(LeftBytesWhole(name, c.max), c.cut) << c.max;
    EXPECT_EQ(LeftBytesWhole("ab\xC3", 3), "ab\xC3"); // stray bytes are kept one by one

    EXPECT_EQ(LTrim(" \t\r\n  x y  "), "x y  ");
    EXPECT_EQ(LTrim("   "), "");
}

TEST(Text, FormatShowsNumbersAsThePatternSays) {
    struct Case {
        double value;
        // A percent sign multiplies by 100, and other text such as "Load: " is copied. A 0 forces
        // a digit, so 7 under "000" is "007"; a # drops a needless zero, so 0.5 under "#.##" is
        // ".5".
        const char* pattern;
        // Halves round away from zero: 0.125 becomes 12.5 and then "13%". A negative value that
        // rounds to zero loses its sign, as -0.004 does.
        const char* text;
    } cases[] = {
        {0.253, "0%", "25%"},   {0.125, "0%", "13%"},     {0.0, "0%", "0%"},        {1.0, "0%", "100%"},
        {-0.004, "0%", "0%"},   {1.5, "0%", "150%"},      {0.9999, "0%", "100%"},   {2.5, "0.00", "2.50"},
        {0.0, "0.00", "0.00"},  {0.999, "0.00", "1.00"},  {12345.678, "0.00", "12345.68"},
        {-0.001, "0.00", "0.00"}, {-1.234, "0.00", "-1.23"}, {0.125, "0.00", "0.13"}, {1e20, "0.00", "100000000000000000000.00"},
        {1234567.891, "#,##0.00", "1,234,567.89"}, {999.0, "#,##0", "999"}, {0.5, "#.##", ".5"}, {3.0, "#.##", "3"},
        {7.0, "000", "007"}, {42.0, "Load: 0%", "Load: 4200%"},
    };
    for (const auto& c : cases) EXPECT_EQ(Format(c.value, c.pattern), c.text) << c.value << " " << c.pattern;
    // No number at all still gives a text, never undefined arithmetic.
    EXPECT_EQ(Format(std::nan(""), "0%"), "NaN%");
    EXPECT_EQ(Format(-HUGE_VAL, "0.00"), "-INF");
    // The value is finite, but times 100 it exceeds the range of a double.
    EXPECT_EQ(Format(1e308, "0%"), "INF%");
}

TEST(Text, CaseFoldingTakesExactlyTheLettersAToZ) {
    // The letters at both ends of the alphabet, and the characters just
    // outside it: '@' and '[' before and after the capitals, '`' and '{'
    // around the small letters, 32 apart like the letters.
    struct Case {
        const char* a;
        const char* b;
        bool equal;
    } cases[] = {
        {"AZ", "az", true}, {"az", "AZ", true}, {"@", "`", false}, {"[", "{", false},
        {"`", "@", false},  {"{", "[", false},  {"Mz", "mZ", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " / " + c.b);
        EXPECT_EQ(EqualsCI(c.a, c.b), c.equal);
        // Both texts of a row have the same length, so a match at 1 covers the whole text and must
        // agree with EqualsCI.
        EXPECT_EQ(InStr(c.a, c.b) == 1, c.equal);
    }
    // '@' and '`' differ only in the bit that separates capitals from small letters, so folding by
    // that bit without a range check would change them.
    EXPECT_EQ(Lowercase("@AZ[`az{"), "@az[`az{");
    EXPECT_EQ(Uppercase("@AZ[`az{"), "@AZ[`AZ{");
}
