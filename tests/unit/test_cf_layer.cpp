// The Core-Foundation-like C library under the object layer.
#include <gtest/gtest.h>
#include <unicode/uloc.h>

#include <cmath>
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
