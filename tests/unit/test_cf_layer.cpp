// The Core-Foundation-like C library under the object layer.
#include <gtest/gtest.h>
#include <unicode/uloc.h>

#include <cmath>
#include <cstring>
#include <string>

#include "platform/CFStringRef.h"
#include "platform/cf/CoreFoundation.h"

namespace {

std::string text(CFStringRef s) { return fw::CFStringToText(s); }

// Owns one reference for the length of a test.
struct Owned {
    explicit Owned(CFTypeRef r) : ref(r) {}
    ~Owned() { CFRelease(ref); }
    CFTypeRef ref;
    template <class T>
    T as() const {
        return static_cast<T>(ref);
    }
};

CFStringRef str(const char* s) { return CFStringCreateWithCString(nullptr, s, kCFStringEncodingUTF8); }

} // namespace

TEST(CFLayer, CountsTypesAndIdentity) {
    Owned s(str("abc"));
    EXPECT_EQ(CFGetRetainCount(s.ref), 1);
    CFRetain(s.ref);
    EXPECT_EQ(CFGetRetainCount(s.ref), 2);
    CFRelease(s.ref);
    EXPECT_EQ(CFGetTypeID(s.ref), CFStringGetTypeID());
    EXPECT_EQ(CFGetTypeID(nullptr), 0u);
    EXPECT_EQ(CFGetRetainCount(nullptr), 0);
    CFRelease(nullptr); // refused, no crash

    Owned desc(CFCopyTypeIDDescription(CFNumberGetTypeID()));
    EXPECT_EQ(text(desc.as<CFStringRef>()), "CFNumber");
    EXPECT_EQ(CFCopyTypeIDDescription(9999), nullptr);

    // A constant is counted, and an unbalanced release cannot free it.
    const CFIndex before = CFGetRetainCount(kCFBooleanTrue);
    for (int i = 0; i < 3; ++i) CFRelease(kCFBooleanTrue);
    EXPECT_GE(CFGetRetainCount(kCFBooleanTrue), 1);
    for (CFIndex i = CFGetRetainCount(kCFBooleanTrue); i < before; ++i) CFRetain(kCFBooleanTrue);
    EXPECT_TRUE(CFBooleanGetValue(kCFBooleanTrue));
    EXPECT_FALSE(CFBooleanGetValue(kCFBooleanFalse));
}

TEST(CFLayer, EqualityAndHashFollowValues) {
    const int32_t i2 = 2;
    const double d2 = 2.0;
    Owned a(CFNumberCreate(nullptr, kCFNumberSInt32Type, &i2));
    Owned b(CFNumberCreate(nullptr, kCFNumberFloat64Type, &d2));
    EXPECT_TRUE(CFEqual(a.ref, b.ref));
    EXPECT_EQ(CFHash(a.ref), CFHash(b.ref));
    Owned s1(str("x")), s2(str("x")), s3(str("y"));
    EXPECT_TRUE(CFEqual(s1.ref, s2.ref));
    EXPECT_EQ(CFHash(s1.ref), CFHash(s2.ref));
    EXPECT_FALSE(CFEqual(s1.ref, s3.ref));
    EXPECT_FALSE(CFEqual(s1.ref, a.ref)); // other kinds never equal
    EXPECT_FALSE(CFEqual(s1.ref, nullptr));
    EXPECT_TRUE(CFEqual(kCFNumberNaN, kCFNumberNaN));
}

TEST(CFLayer, NumbersConvertAndReportExactness) {
    const int64_t big = 5000000000;
    Owned n(CFNumberCreate(nullptr, kCFNumberLongType, &big));
    EXPECT_EQ(CFNumberGetType(n.as<CFNumberRef>()), kCFNumberLongType);
    int32_t i32 = 0;
    EXPECT_FALSE(CFNumberGetValue(n.as<CFNumberRef>(), kCFNumberSInt32Type, &i32));
    int64_t i64 = 0;
    EXPECT_TRUE(CFNumberGetValue(n.as<CFNumberRef>(), kCFNumberSInt64Type, &i64));
    EXPECT_EQ(i64, big);

    const double half = 2.5;
    Owned r(CFNumberCreate(nullptr, kCFNumberDoubleType, &half));
    EXPECT_TRUE(CFNumberIsFloatType(r.as<CFNumberRef>()));
    EXPECT_FALSE(CFNumberGetValue(r.as<CFNumberRef>(), kCFNumberSInt32Type, &i32));
    EXPECT_EQ(i32, 2);
    float f = 0;
    EXPECT_TRUE(CFNumberGetValue(r.as<CFNumberRef>(), kCFNumberFloat32Type, &f));
    EXPECT_EQ(f, 2.5f);

    double d = 0;
    EXPECT_TRUE(CFNumberGetValue(kCFNumberPositiveInfinity, kCFNumberFloat64Type, &d));
    EXPECT_TRUE(std::isinf(d) && d > 0);
    EXPECT_EQ(CFNumberCreate(nullptr, static_cast<CFNumberType>(99), &d), nullptr);
    EXPECT_EQ(CFNumberCreate(nullptr, kCFNumberSInt32Type, nullptr), nullptr);
}

TEST(CFLayer, StringsEncodeCompareAndMapCase) {
    // Invalid UTF-8 is refused; Latin 1 takes every byte.
    const UInt8 bad[] = {'a', 0xff, 'b'};
    EXPECT_EQ(CFStringCreateWithBytes(nullptr, bad, 3, kCFStringEncodingUTF8, false), nullptr);
    Owned latin(CFStringCreateWithBytes(nullptr, bad, 3, kCFStringEncodingISOLatin1, false));
    EXPECT_EQ(text(latin.as<CFStringRef>()), "a\xc3\xbf" "b");
    EXPECT_EQ(CFStringCreateWithBytes(nullptr, bad, 3, 0x7777, false), nullptr); // unknown encoding

    Owned s(str("h\xc3\xa9llo \xf0\x9f\x98\x80")); // é and an emoji (a surrogate pair)
    EXPECT_EQ(CFStringGetLength(s.as<CFStringRef>()), 8); // the emoji counts two units
    char ascii[32];
    EXPECT_FALSE(CFStringGetCString(s.as<CFStringRef>(), ascii, sizeof ascii, kCFStringEncodingASCII));
    char small[4];
    EXPECT_FALSE(CFStringGetCString(s.as<CFStringRef>(), small, sizeof small, kCFStringEncodingUTF8));
    CFIndex used = 0;
    UInt8 buf[32];
    EXPECT_EQ(CFStringGetBytes(s.as<CFStringRef>(), CFRangeMake(0, 8), kCFStringEncodingASCII, '?', false, buf,
                               sizeof buf, &used), 8);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), static_cast<size_t>(used)), "h?llo ?");
    EXPECT_EQ(CFStringGetBytes(s.as<CFStringRef>(), CFRangeMake(5, 9), kCFStringEncodingUTF8, 0, false, buf,
                               sizeof buf, &used), 0); // range outside the string

    Owned upper(str("ABC")), lower(str("abc"));
    EXPECT_EQ(CFStringCompare(upper.as<CFStringRef>(), lower.as<CFStringRef>(), kCFCompareCaseInsensitive),
              kCFCompareEqualTo);
    EXPECT_EQ(CFStringCompare(upper.as<CFStringRef>(), lower.as<CFStringRef>(), 0), kCFCompareLessThan);

    // The system locale's rules hold whatever the user's language is.
    UErrorCode err = U_ZERO_ERROR;
    const std::string saved = uloc_getDefault();
    uloc_setDefault("tr_TR", &err);
    CFMutableStringRef m = CFStringCreateMutable(nullptr, 0);
    Owned mOwner(m);
    CFStringAppend(m, lower.as<CFStringRef>());
    CFStringUppercase(m, CFLocaleGetSystem());
    EXPECT_EQ(text(m), "ABC");
    CFMutableStringRef stretch = CFStringCreateMutable(nullptr, 1);
    Owned stretchOwner(stretch);
    Owned sharp(str("stra\xc3\x9f" "e"));
    CFStringAppend(stretch, sharp.as<CFStringRef>());
    CFStringUppercase(stretch, CFLocaleGetSystem()); // ß becomes SS: longer than before
    EXPECT_EQ(text(stretch), "STRASSE");
    uloc_setDefault(saved.c_str(), &err);

    // Changing an immutable string is refused.
    CFStringAppend(const_cast<CFMutableStringRef>(lower.as<CFStringRef>()), upper.as<CFStringRef>());
    EXPECT_EQ(text(lower.as<CFStringRef>()), "abc");
}

TEST(CFLayer, DataRefusesRangesOutsideAndImmutableChanges) {
    const UInt8 bytes[] = {1, 2, 3, 4, 5};
    Owned d(CFDataCreateMutable(nullptr, 0));
    auto m = static_cast<CFMutableDataRef>(const_cast<void*>(d.ref));
    CFDataAppendBytes(m, bytes, 5);
    CFDataReplaceBytes(m, CFRangeMake(4, 2), bytes, 1); // past the end: refused
    CFDataDeleteBytes(m, CFRangeMake(-1, 1));
    CFDataReplaceBytes(m, CFRangeMake(1, 2), CFDataGetBytePtr(m), 4); // from the data itself
    EXPECT_EQ(CFDataGetLength(m), 7);
    UInt8 out[7];
    CFDataGetBytes(m, CFRangeMake(0, 7), out);
    EXPECT_EQ(std::string(out, out + 7), std::string("\x01\x01\x02\x03\x04\x04\x05", 7));

    Owned fixed(CFDataCreate(nullptr, bytes, 5));
    CFDataAppendBytes(static_cast<CFMutableDataRef>(const_cast<void*>(fixed.ref)), bytes, 5);
    EXPECT_EQ(CFDataGetLength(fixed.as<CFDataRef>()), 5);
    EXPECT_FALSE(FWCFIsMutable(fixed.ref));
    EXPECT_TRUE(FWCFIsMutable(d.ref));
}

TEST(CFLayer, ContainersHoldValuesThroughTheirTables) {
    Owned key(str("k")), value(str("v"));
    const void* keys[] = {key.ref};
    const void* values[] = {value.ref};
    {
        Owned retaining(CFDictionaryCreate(nullptr, keys, values, 1, &kCFTypeDictionaryKeyCallBacks,
                                           &kCFTypeDictionaryValueCallBacks));
        EXPECT_EQ(CFGetRetainCount(value.ref), 2);
        Owned plain(CFArrayCreate(nullptr, values, 1, nullptr)); // no table: plain pointers
        EXPECT_EQ(CFGetRetainCount(value.ref), 2);
        Owned copy(CFDictionaryCreateMutableCopy(nullptr, 0, retaining.as<CFDictionaryRef>()));
        Owned lookup(str("k"));
        EXPECT_EQ(CFDictionaryGetValue(copy.as<CFDictionaryRef>(), lookup.ref), value.ref); // found by equality
        CFDictionaryRemoveAllValues(static_cast<CFMutableDictionaryRef>(const_cast<void*>(copy.ref)));
        EXPECT_EQ(CFDictionaryGetCount(copy.as<CFDictionaryRef>()), 0);
        CFDictionaryRemoveAllValues(static_cast<CFMutableDictionaryRef>(const_cast<void*>(retaining.ref)));
        EXPECT_EQ(CFDictionaryGetCount(retaining.as<CFDictionaryRef>()), 1); // immutable
    }
    EXPECT_EQ(CFGetRetainCount(value.ref), 1);

    Owned array(CFArrayCreateMutable(nullptr, 0, &kCFTypeArrayCallBacks));
    auto m = static_cast<CFMutableArrayRef>(const_cast<void*>(array.ref));
    CFArraySetValueAtIndex(m, 0, value.ref); // the count: appends
    CFArraySetValueAtIndex(m, 5, value.ref); // beyond: refused
    CFArraySetValueAtIndex(m, 0, key.ref);
    EXPECT_EQ(CFArrayGetCount(m), 1);
    EXPECT_EQ(CFGetRetainCount(value.ref), 1);
    EXPECT_EQ(CFArrayGetValueAtIndex(m, 1), nullptr);
    Owned desc(CFCopyDescription(array.ref));
    EXPECT_EQ(text(desc.as<CFStringRef>()), "(\n    k\n)");
}

TEST(CFLayer, URLsResolveAgainstTheirBase) {
    Owned baseText(str("http://a/b/c/d;p?q"));
    Owned base(CFURLCreateWithString(nullptr, baseText.as<CFStringRef>(), nullptr));
    const std::pair<const char*, const char*> cases[] = {
        {"g", "http://a/b/c/g"},         {"./g", "http://a/b/c/g"},  {"g/", "http://a/b/c/g/"},
        {"/g", "http://a/g"},            {"//g", "http://g"},        {"?y", "http://a/b/c/d;p?y"},
        {"#s", "http://a/b/c/d;p?q#s"},  {"..", "http://a/b/"},      {"../g", "http://a/b/g"},
        {"../../../g", "http://a/g"},    {"/./g", "http://a/g"},     {"g;x=1/../y", "http://a/b/c/y"},
        {"", "http://a/b/c/d;p?q"},      {"ftp://x/y", "ftp://x/y"},
    };
    for (auto [relative, absolute] : cases) {
        Owned rel(str(relative));
        Owned u(CFURLCreateWithString(nullptr, rel.as<CFStringRef>(), base.as<CFURLRef>()));
        ASSERT_NE(u.ref, nullptr) << relative;
        Owned abs(CFURLCopyAbsoluteURL(u.as<CFURLRef>()));
        EXPECT_EQ(text(CFURLGetString(abs.as<CFURLRef>())), absolute) << relative;
    }
    for (const char* bad : {"http://a b", "http://a/%zz", "http://a/%4", "http://\xc3\xa9t\xc3\xa9"}) {
        Owned t(str(bad));
        EXPECT_EQ(CFURLCreateWithString(nullptr, t.as<CFStringRef>(), nullptr), nullptr) << bad;
    }
}

namespace {

constexpr char kGuard = 0x5a;

// A buffer of the given size with guard bytes after it.
struct Guarded {
    explicit Guarded(size_t size) : size(size), bytes(size + 8, kGuard) {}
    char* data() { return bytes.data(); }
    UInt8* udata() { return reinterpret_cast<UInt8*>(bytes.data()); }
    bool guardIntact() const {
        for (size_t i = size; i < bytes.size(); ++i)
            if (bytes[i] != kGuard) return false;
        return true;
    }
    size_t size;
    std::string bytes;
};

} // namespace

TEST(CFLayer, CStringCopyStopsAtTheBufferWhateverTheEncoding) {
    struct Case {
        const char* utf8;
        CFStringEncoding encoding;
        const char* expected; // the bytes of the C string, without its NUL
    };
    // ASCII and Latin 1 go character by character; UTF-8 converts at once.
    const Case cases[] = {
        {"abcd", kCFStringEncodingASCII, "abcd"},
        {"h\xc3\xa9llo", kCFStringEncodingISOLatin1, "h\xe9llo"},
        {"h\xc3\xa9llo", kCFStringEncodingUTF8, "h\xc3\xa9llo"},
        {"a\xf0\x9f\x98\x80", kCFStringEncodingUTF8, "a\xf0\x9f\x98\x80"},
        {"", kCFStringEncodingUTF8, ""},
    };
    for (const auto& c : cases) {
        Owned s(str(c.utf8));
        const size_t fitting = std::strlen(c.expected) + 1;
        for (size_t size : {fitting - 1, fitting, fitting + 1}) {
            if (size == 0) continue;
            Guarded buf(size);
            const bool ok = CFStringGetCString(s.as<CFStringRef>(), buf.data(), CFIndex(size), c.encoding);
            EXPECT_EQ(ok, size >= fitting) << c.utf8 << " in " << size;
            if (ok) {
                EXPECT_STREQ(buf.data(), c.expected) << c.utf8 << " in " << size;
            }
            EXPECT_TRUE(buf.guardIntact()) << c.utf8 << " in " << size;
        }
    }
}

TEST(CFLayer, BytesCopyFillsTheBufferWithWholeCharactersOnly) {
    Owned s(str("ab\xc3\xa9" "c")); // a b é c: 5 bytes in UTF-8
    struct Case {
        CFStringEncoding encoding;
        CFIndex room;
        CFIndex converted, used;
    };
    const Case cases[] = {
        {kCFStringEncodingUTF8, 5, 4, 5}, {kCFStringEncodingUTF8, 4, 3, 4}, {kCFStringEncodingUTF8, 3, 2, 2},
        {kCFStringEncodingUTF8, 2, 2, 2}, {kCFStringEncodingUTF8, 0, 0, 0}, {kCFStringEncodingISOLatin1, 4, 4, 4},
        {kCFStringEncodingISOLatin1, 3, 3, 3}, {kCFStringEncodingUTF16, 8, 4, 8}, {kCFStringEncodingUTF16, 7, 3, 6},
    };
    for (const auto& c : cases) {
        Guarded buf(size_t(c.room));
        CFIndex used = -1;
        EXPECT_EQ(CFStringGetBytes(s.as<CFStringRef>(), CFRangeMake(0, 4), c.encoding, 0, false, buf.udata(), c.room,
                                   &used),
                  c.converted)
            << c.encoding << " in " << c.room;
        EXPECT_EQ(used, c.used) << c.encoding << " in " << c.room;
        EXPECT_TRUE(buf.guardIntact()) << c.encoding << " in " << c.room;
    }
    // With the byte-order mark: two bytes more, and none when it does not fit.
    Guarded one(1);
    CFIndex used = -1;
    EXPECT_EQ(CFStringGetBytes(s.as<CFStringRef>(), CFRangeMake(0, 1), kCFStringEncodingUTF16, 0, true, one.udata(), 1,
                               &used),
              0);
    EXPECT_TRUE(one.guardIntact());
    Guarded four(4);
    EXPECT_EQ(CFStringGetBytes(s.as<CFStringRef>(), CFRangeMake(0, 1), kCFStringEncodingUTF16, 0, true, four.udata(),
                               4, &used),
              1);
    EXPECT_EQ(used, 4);
    EXPECT_TRUE(four.guardIntact());
}

TEST(CFLayer, RangesMayReachTheEndAndNoFurther) {
    Owned s(str("abcde"));
    UniChar chars[8] = {};
    CFStringGetCharacters(s.as<CFStringRef>(), CFRangeMake(3, 2), chars);
    EXPECT_EQ(chars[0], u'd');
    EXPECT_EQ(chars[1], u'e');
    UniChar untouched[2] = {u'x', u'x'};
    CFStringGetCharacters(s.as<CFStringRef>(), CFRangeMake(4, 2), untouched);
    EXPECT_EQ(untouched[0], u'x');
    CFIndex used = -1;
    EXPECT_EQ(CFStringGetBytes(s.as<CFStringRef>(), CFRangeMake(5, 0), kCFStringEncodingUTF8, 0, false, nullptr, 0,
                               &used),
              0);

    struct Case {
        CFIndex location, length;
        const char* after; // nullptr: refused, the data unchanged
    };
    // Each replaces the range with "XY" in 12345.
    const Case cases[] = {{3, 2, "123XY"}, {4, 1, "1234XY"}, {5, 0, "12345XY"}, {0, 5, "XY"},
                          {5, 1, nullptr}, {4, 2, nullptr},  {6, 0, nullptr},   {0, 6, nullptr}};
    for (const auto& c : cases) {
        Owned d(CFDataCreateMutable(nullptr, 0));
        auto m = static_cast<CFMutableDataRef>(const_cast<void*>(d.ref));
        CFDataAppendBytes(m, reinterpret_cast<const UInt8*>("12345"), 5);
        CFDataReplaceBytes(m, CFRangeMake(c.location, c.length), reinterpret_cast<const UInt8*>("XY"), 2);
        const std::string expected = c.after ? c.after : "12345";
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(CFDataGetBytePtr(m)), size_t(CFDataGetLength(m))),
                  expected)
            << c.location << "," << c.length;
    }
    Owned d(CFDataCreateMutable(nullptr, 0));
    auto m = static_cast<CFMutableDataRef>(const_cast<void*>(d.ref));
    CFDataAppendBytes(m, reinterpret_cast<const UInt8*>("12345"), 5);
    CFDataDeleteBytes(m, CFRangeMake(4, 1)); // the last byte
    EXPECT_EQ(CFDataGetLength(m), 4);
    Guarded all(4);
    CFDataGetBytes(m, CFRangeMake(0, 4), all.udata());
    EXPECT_EQ(std::string(all.data(), 4), "1234");
    EXPECT_TRUE(all.guardIntact());
    Guarded beyond(4);
    CFDataGetBytes(m, CFRangeMake(1, 4), beyond.udata()); // one past the end: nothing copied
    EXPECT_EQ(beyond.bytes, std::string(12, kGuard));
}

TEST(CFLayer, PortsFromZeroTo65535) {
    const std::pair<const char*, int32_t> cases[] = {
        {"http://h:65535/", 65535}, {"http://h:65536/", -1}, {"http://h:0/", 0},       {"http://h:00080/", 80},
        {"http://h:99999/", -1},    {"http://h:100000/", -1}, {"http://h:/", -1},      {"http://h/", -1},
        {"http://h:8a/", -1},       {"http://h:-1/", -1},     {"http://[::1]:65535", 65535}};
    for (const auto& [text, port] : cases) {
        Owned t(str(text));
        Owned u(CFURLCreateWithString(nullptr, t.as<CFStringRef>(), nullptr));
        ASSERT_TRUE(u.ref) << text;
        EXPECT_EQ(CFURLGetPortNumber(u.as<CFURLRef>()), port) << text;
    }
}

TEST(CFLayer, FileSystemPathNeedsRoomForItsTerminator) {
    Owned t(str("file:///tmp/abc"));
    Owned u(CFURLCreateWithString(nullptr, t.as<CFStringRef>(), nullptr));
    ASSERT_TRUE(u.ref);
    for (size_t size : {size_t(8), size_t(9), size_t(10)}) {
        Guarded buf(size);
        const bool ok = CFURLGetFileSystemRepresentation(u.as<CFURLRef>(), true, buf.udata(), CFIndex(size));
        EXPECT_EQ(ok, size >= 9) << size;
        if (ok) {
            EXPECT_STREQ(buf.data(), "/tmp/abc");
        }
        EXPECT_TRUE(buf.guardIntact()) << size;
    }
    // A percent escape that ends the text is whole; one cut short is refused.
    Owned whole(str("file:///tmp/%41"));
    Owned wholeURL(CFURLCreateWithString(nullptr, whole.as<CFStringRef>(), nullptr));
    ASSERT_TRUE(wholeURL.ref);
    Guarded buf(16);
    EXPECT_TRUE(CFURLGetFileSystemRepresentation(wholeURL.as<CFURLRef>(), true, buf.udata(), 16));
    EXPECT_STREQ(buf.data(), "/tmp/A");
    Owned cut(str("file:///tmp/%4"));
    EXPECT_EQ(CFURLCreateWithString(nullptr, cut.as<CFStringRef>(), nullptr), nullptr);
}

TEST(CFLayer, IntegersFitTheirTypeUpToBothLimits) {
    struct Case {
        int64_t value;
        CFNumberType type;
        bool exact;
    };
    const Case cases[] = {
        {127, kCFNumberSInt8Type, true},           {128, kCFNumberSInt8Type, false},
        {-128, kCFNumberSInt8Type, true},          {-129, kCFNumberSInt8Type, false},
        {32767, kCFNumberSInt16Type, true},        {32768, kCFNumberSInt16Type, false},
        {-32768, kCFNumberSInt16Type, true},       {-32769, kCFNumberSInt16Type, false},
        {INT32_MAX, kCFNumberSInt32Type, true},    {int64_t(INT32_MAX) + 1, kCFNumberSInt32Type, false},
        {INT32_MIN, kCFNumberSInt32Type, true},    {int64_t(INT32_MIN) - 1, kCFNumberSInt32Type, false},
    };
    for (const auto& c : cases) {
        Owned n(CFNumberCreate(nullptr, kCFNumberSInt64Type, &c.value));
        int64_t out = 0;
        EXPECT_EQ(bool(CFNumberGetValue(n.as<CFNumberRef>(), c.type, &out)), c.exact) << c.value;
    }
}

TEST(CFLayer, ArraysSetAtTheCountAndNoFurther) {
    Owned value(str("v"));
    Owned array(CFArrayCreateMutable(nullptr, 0, &kCFTypeArrayCallBacks));
    auto m = static_cast<CFMutableArrayRef>(const_cast<void*>(array.ref));
    CFArraySetValueAtIndex(m, 0, value.ref);
    CFArraySetValueAtIndex(m, 2, value.ref); // one past the count
    EXPECT_EQ(CFArrayGetCount(m), 1);
    CFArraySetValueAtIndex(m, 1, value.ref);
    EXPECT_EQ(CFArrayGetCount(m), 2);
    EXPECT_EQ(CFArrayGetValueAtIndex(m, 1), value.ref);
    EXPECT_EQ(CFArrayGetValueAtIndex(m, 2), nullptr);
    EXPECT_EQ(CFArrayGetValueAtIndex(m, -1), nullptr);
}
