// The framework's value types the object layer takes and gives.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "platform/CFStringRef.h"
#include "platform/Dictionary.h"
#include "platform/Encodings.h"
#include "platform/Exceptions.h"
#include "platform/ExternalFunction.h"
#include "platform/FolderItem.h"
#include "platform/MemoryBlock.h"
#include "platform/Variant.h"

using fw::Variant;

TEST(Variant, KindsAndConversions) {
    EXPECT_TRUE(Variant().IsNull());
    EXPECT_EQ(Variant(int32_t{7}).type(), Variant::Type::Int32);
    EXPECT_EQ(Variant(int64_t{7}).type(), Variant::Type::Int64);
    EXPECT_EQ(Variant(1.5f).type(), Variant::Type::Single);
    EXPECT_EQ(Variant(1.5).type(), Variant::Type::Double);
    EXPECT_EQ(Variant("x").type(), Variant::Type::Text);
    EXPECT_EQ(Variant(true).type(), Variant::Type::Boolean);
    // The fraction is cut off, not rounded: 2.9 gives 2, not 3.
    EXPECT_EQ(Variant(2.9).IntegerValue(), 2);
    // Five billion does not fit in 32 bits, so the text must be made from the full 64-bit value.
    EXPECT_EQ(Variant(int64_t{5000000000}).StringValue(), "5000000000");
    EXPECT_EQ(Variant("12.5").DoubleValue(), 12.5);
    // 1e300 lies far beyond int64_t, where a plain C++ cast is undefined; the conversion has to
    // clamp to the largest value instead.
    EXPECT_EQ(Variant(1e300).Int64Value(), INT64_MAX);

    auto block = std::make_shared<fw::MemoryBlock>(3);
    const Variant v(block);
    EXPECT_EQ(v.type(), Variant::Type::Object);
    EXPECT_EQ(v.ObjectValue<fw::MemoryBlock>(), block);
    // Asking for the wrong class gives null and does not raise, so a caller must check the
    // pointer.
    EXPECT_EQ(v.ObjectValue<fw::Dictionary>(), nullptr);
    // An empty pointer makes a null Variant, not an Object that holds nothing, so IsNull covers
    // both cases.
    EXPECT_TRUE(Variant(std::shared_ptr<fw::MemoryBlock>()).IsNull());
    auto array = std::make_shared<fw::VariantArray>(fw::VariantArray{Variant(1), Variant("a")});
    EXPECT_EQ(Variant(array).ArrayValue()->size(), 2u);
}

TEST(MemoryBlock, EveryAccessStaysInside) {
    fw::MemoryBlock m(16);
    // With 8-byte pointers, offset 8 is the last that fits in 16 bytes: 8 + 8 = 16, while offset 9
    // below would end at 17.
    m.setPtr(8, &m);
    EXPECT_EQ(m.Ptr(8), &m);
    // Bytes 0 to 4 become a, b, zero, c, d. CString stops at the zero; StringValue goes by its
    // length and can read what lies behind it.
    m.setStringValue(0, std::string("ab\0cd", 5));
    EXPECT_EQ(m.CString(0), "ab");
    EXPECT_EQ(m.StringValue(3, 2), "cd");
    // One past the end is an empty C string, though Byte raises at the same offset.
    EXPECT_EQ(m.CString(16), "");
    EXPECT_THROW(m.Ptr(9), fw::OutOfBoundsException);
    EXPECT_THROW(m.Byte(16), fw::OutOfBoundsException);
    EXPECT_THROW(m.Byte(-1), fw::OutOfBoundsException);
    // Offset and length count together: 10 is inside, but 10 + 7 = 17 passes the end.
    EXPECT_THROW(m.StringValue(10, 7), fw::OutOfBoundsException);
    EXPECT_THROW(m.setStringValue(15, "xy"), fw::OutOfBoundsException);
    EXPECT_THROW(m.setSize(-1), fw::OutOfBoundsException);
    m.setSize(20);
    EXPECT_EQ(m.Byte(19), 0);
    EXPECT_EQ(m.StringValue(0, 2), "ab"); // kept
    EXPECT_EQ(fw::MemoryBlock(0).Data(), nullptr);
}

TEST(Dictionary, KeysCompareAsTheFrameworkDoes) {
    fw::Dictionary d;
    d.setValue("Key", 1);
    d.setValue("KEY", 2); // the same key: text ignores ASCII case
    d.setValue(int32_t{1}, "one");
    d.setValue(1.0, "uno"); // the same number
    d.setValue(int64_t{2}, "two");
    // Five calls leave three entries: the text key, the number 1 and the number 2.
    EXPECT_EQ(d.Count(), 3);
    EXPECT_EQ(d.Value("key").IntegerValue(), 2);
    // The value was stored under an int32_t, overwritten through a double and is found by an
    // int64_t: numbers match by value across types.
    EXPECT_EQ(d.Value(int64_t{1}).StringValue(), "uno");
    EXPECT_TRUE(d.HasKey(2.0));
    EXPECT_FALSE(d.HasKey(2.5));
    EXPECT_THROW(d.Value("absent"), fw::KeyNotFoundException);
    EXPECT_EQ(d.Lookup("absent", "dflt").StringValue(), "dflt");
    // Both arrays are empty, so comparing contents could not tell them apart.
    auto a = std::make_shared<fw::VariantArray>();
    auto b = std::make_shared<fw::VariantArray>();
    d.setValue(Variant(a), "a");
    EXPECT_TRUE(d.HasKey(Variant(a)));
    EXPECT_FALSE(d.HasKey(Variant(b))); // arrays by identity
    d.Remove("KEY");
    // The entry first stored as "Key" is already gone, and removing an absent key raises. The
    // numbers 1 and 2 and the array remain, hence 3 below.
    EXPECT_THROW(d.Remove("KEY"), fw::KeyNotFoundException);
    EXPECT_EQ(d.Keys().size(), 3u);
    d.Clear();
    EXPECT_EQ(d.Count(), 0);
}

TEST(FrameworkText, SystemDefaultEncodingIsUTF8AndStringsRoundTrip) {
    EXPECT_EQ(fw::Encodings::SystemDefault().InternetName(), "UTF-8");
    // The explicit length 10 keeps the text behind the embedded zero, which a plain literal would
    // lose.
    const std::string texts[] = {"", "plain", "h\xc3\xa9llo \xf0\x9f\x98\x80", std::string("nul\0inside", 10)};
    for (const std::string& t : texts) EXPECT_EQ(fw::CFStringToText(fw::TextToCFString(t)), t);
    // Bytes that are not UTF-8 are read as Latin 1, never lost as a whole.
    EXPECT_EQ(fw::CFStringToText(fw::TextToCFString("caf\xe9")), "caf\xc3\xa9");
    EXPECT_EQ(fw::CFStringToText(nullptr), "");

    fw::CFStringRef a = fw::TextToCFString("x");
    EXPECT_EQ(CFGetRetainCount(a.get()), 1);
    {
        // The copy retains once; the move hands that reference on without another retain, so the
        // count is 2, not 3.
        fw::CFStringRef b = a;
        fw::CFStringRef c = std::move(b);
        EXPECT_EQ(CFGetRetainCount(a.get()), 2);
    }
    // Only c gives a reference back at the end of the block. If the moved-from b released too, the
    // string would be freed while a still holds it.
    EXPECT_EQ(CFGetRetainCount(a.get()), 1);
}

TEST(FrameworkExternal, FunctionsResolveByNameOrRaise) {
    auto length = fw::ExternalFunction<decltype(CFStringGetLength)>("Carbon.framework", "CFStringGetLength");
    EXPECT_EQ(length(fw::TextToCFString("abc").get()), 3);
    try {
        // The name is looked up on construction, so the exception comes before any call is made.
        fw::ExternalFunction<void()>("Carbon.framework", "CFNoSuchFunction");
        FAIL() << "resolved a function that does not exist";
    } catch (const fw::FunctionNotFoundException& e) {
        EXPECT_NE(std::string(e.what()).find("CFNoSuchFunction"), std::string::npos);
        EXPECT_NE(std::string(e.what()).find("Carbon.framework"), std::string::npos);
    }
    EXPECT_EQ(fw::ExternalSymbol("libc.so.6", "printf"), nullptr); // only the layer's libraries
}

TEST(FolderItemURL, URLPathAndBackForAwkwardNames) {
    namespace fs = std::filesystem;
    // The process id keeps test runs going on at the same time out of each other's folder.
    const fs::path dir = fs::temp_directory_path() / ("velloran-url-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    // Left unescaped, "%" would start an escape and "?" or "#" would end the path; "raw\xff" is
    // not valid UTF-8 and must still come back byte for byte.
    const std::string names[] = {"plain", "with space", "it's", "100%", "h\xc3\xa9", "raw\xff", "q?#"};
    for (const std::string& name : names) {
        // Only the folder is created, none of these items: the round trip works on paths that do
        // not exist.
        const fw::FolderItem item((dir / name).string());
        const std::string url = item.URLPath();
        EXPECT_EQ(url.rfind("file://" + dir.string(), 0), 0u) << url;
        EXPECT_EQ(url.find(' '), std::string::npos) << url;
        auto back = fw::GetFolderItem(url, 2);
        ASSERT_NE(back, nullptr) << url;
        EXPECT_EQ(back->NativePath(), item.NativePath());
    }
    // The path is given without a slash, so the one at the end depends on the folder being on
    // disk; remove_all has to stay after this.
    EXPECT_TRUE(fw::FolderItem(dir.string()).URLPath().ends_with('/')); // a folder
    auto folder = fw::GetFolderItem("file:///tmp/x/", 2);
    ASSERT_NE(folder, nullptr);
    EXPECT_EQ(folder->NativePath(), "/tmp/x");
    // What is no local file URL gives null, not an exception. "%00" would decode to a zero byte,
    // which would cut the path to "/a" in system calls.
    for (const char* notLocal : {"http://host/x", "file://otherhost/x", "relative/x", "not a url", "file:///a%00b"})
        EXPECT_EQ(fw::GetFolderItem(notLocal, 2), nullptr) << notLocal;
    // With 3 the text is taken as a native path, which must be absolute.
    auto native = fw::GetFolderItem("/tmp/x", 3);
    ASSERT_NE(native, nullptr);
    EXPECT_EQ(native->NativePath(), "/tmp/x");
    EXPECT_EQ(fw::GetFolderItem("relative", 3), nullptr);
    EXPECT_EQ(fw::GetFolderItem("Volume:x", 0), nullptr);
    fs::remove_all(dir);
}
