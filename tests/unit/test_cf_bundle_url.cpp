// The URL and bundle wrappers, on bundle folders the tests build.
#include <gtest/gtest.h>
#include <plist/plist.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "corefoundation/CFArray.h"
#include "corefoundation/CFBundle.h"
#include "corefoundation/CFData.h"
#include "corefoundation/CFDictionary.h"
#include "corefoundation/CFScalars.h"
#include "corefoundation/CFString.h"
#include "corefoundation/CFURL.h"
#include "platform/Dictionary.h"
#include "platform/Exceptions.h"

using namespace CoreFoundation;
namespace fs = std::filesystem;

namespace {

std::shared_ptr<CFURL> U(const std::string& text) { return std::make_shared<CFURL>(text); }

} // namespace

TEST(CFURL, AnEmptyWrapperAnswersEmptyParts) {
    for (const auto& url : {CFURL(std::shared_ptr<fw::FolderItem>()), CFURL("not a url"), CFURL("%zz")}) {
        EXPECT_TRUE(url.IsNULL());
        EXPECT_EQ(url.HostName(), "");
        EXPECT_EQ(url.Scheme(), "");
        EXPECT_EQ(url.Path(true), "");
        EXPECT_EQ(url.StringValue(), "");
        EXPECT_EQ(url.RelativeURL(), "");
        EXPECT_EQ(url.QueryString(""), "");
        EXPECT_EQ(url.Port(), -1);
        EXPECT_FALSE(url.IsDecomposable());
        EXPECT_EQ(url.BaseURL(), nullptr);
        EXPECT_EQ(url.Item(), nullptr);
        auto absolute = url.AbsoluteURL();
        ASSERT_NE(absolute, nullptr);
        EXPECT_TRUE(absolute->IsNULL());
        EXPECT_EQ(url.VariantValue().StringValue(), "");
    }
}

TEST(CFURL, PartsOfAURL) {
    CFURL u("http://us%20er:p%40ss@host.example:8080/a/b?x=1%262&y=%C3%A9#frag");
    EXPECT_EQ(u.Scheme(), "http");
    EXPECT_EQ(u.NetLocation(), "us%20er:p%40ss@host.example:8080");
    EXPECT_EQ(u.HostName(), "host.example");
    EXPECT_EQ(u.UserName(), "us er");
    EXPECT_EQ(u.Password(), "p@ss");
    EXPECT_EQ(u.Port(), 8080);
    EXPECT_TRUE(u.IsDecomposable());
    EXPECT_EQ(u.QueryString(""), "x=1&2&y=\xc3\xa9");
    EXPECT_EQ(u.QueryString("&"), "x=1%262&y=\xc3\xa9"); // another set, another answer
    EXPECT_EQ(u.Path(true), ""); // no local file
    EXPECT_EQ(u.VariantValue().StringValue(), u.StringValue());

    CFURL v6("http://[::1]:81/");
    EXPECT_EQ(v6.HostName(), "::1");
    EXPECT_EQ(v6.Port(), 81);
    CFURL mail("mailto:someone@example.com");
    EXPECT_FALSE(mail.IsDecomposable());
    EXPECT_EQ(mail.HostName(), "");
    EXPECT_EQ(mail.Port(), -1);
}

TEST(CFURL, RelativeToABase) {
    auto base = U("http://a/b/c/d");
    CFURL rel(base, "../g?q");
    EXPECT_EQ(rel.RelativeURL(), "../g?q");
    EXPECT_EQ(rel.StringValue(), "http://a/b/g?q");
    ASSERT_NE(rel.BaseURL(), nullptr);
    EXPECT_EQ(rel.BaseURL()->Operator_Compare(base), 0);
    EXPECT_EQ(rel.HostName(), "a");
    EXPECT_TRUE(rel.IsDecomposable());
    EXPECT_EQ(rel.AbsoluteURL()->BaseURL(), nullptr);

    CFURL alone("http://x/y");
    EXPECT_EQ(alone.BaseURL(), nullptr);
    EXPECT_EQ(alone.RelativeURL(), alone.StringValue());
    EXPECT_TRUE(CFURL(std::shared_ptr<CFURL>(), "http://x/y").Equals(U("http://x/y")));
}

TEST(CFURL, PathsAndFolderItems) {
    auto folder = CFURL::CreateFromPOSIXPath("/tmp/with space", true);
    EXPECT_EQ(folder->StringValue(), "file:///tmp/with%20space/");
    EXPECT_EQ(folder->Path(true), "/tmp/with space");
    EXPECT_TRUE(CFURL::CreateFromHFSPath("Volume:tmp:x", false)->IsNULL());
    EXPECT_TRUE(CFURL::CreateFromPOSIXPath("", false)->IsNULL());
    auto relative = CFURL::CreateFromPOSIXPath("sub/file", false);
    EXPECT_EQ(relative->RelativeURL(), "sub/file");
    EXPECT_EQ(relative->Path(true), fs::current_path().string() + "/sub/file");
    EXPECT_EQ(relative->Path(false), "sub/file");

    auto item = std::make_shared<fw::FolderItem>(fs::temp_directory_path().string() + "/it's 100%");
    CFURL fromItem(item);
    ASSERT_NE(fromItem.Item(), nullptr);
    EXPECT_EQ(fromItem.Item()->NativePath(), item->NativePath());
    EXPECT_EQ(CFURL("http://host/x").Item(), nullptr);

    // The path buffer grows by doubling: 1,024 bytes fail, 2,048 serve.
    const std::string mid = "/" + std::string(1500, 'm');
    EXPECT_EQ(CFURL("file://" + mid).Path(true), mid);
    const std::string large = "/" + std::string(65000, 'l');
    EXPECT_EQ(CFURL("file://" + large).Path(true), large);
    // Longer than the largest buffer (65,536 bytes): the empty text, not
    // whatever a refused call left in the buffer.
    EXPECT_EQ(CFURL("file:///" + std::string(70000, 'x')).Path(true), "");
}

namespace {

// Bundle folders in a temporary folder, removed afterwards.
class BundleFolders : public ::testing::Test {
protected:
    void SetUp() override {
        root = fs::temp_directory_path() / ("velloran-bundles-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root);
        fs::create_directories(root / "Plugin.bundle/Contents/MacOS");
        writeFile(root / "Plugin.bundle/Contents/Info.plist", R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0"><dict>
  <key>CFBundleIdentifier</key><string>org.velloran.test.xml</string>
  <key>CFBundleExecutable</key><string>Plugin</string>
  <key>CFBundleVersion</key><string>1.2</string>
  <key>Count</key><integer>-5</integer>
  <key>Ratio</key><real>0.5</real>
  <key>Enabled</key><true/>
  <key>Built</key><date>2001-01-02T00:00:00Z</date>
  <key>Blob</key><data>AAEC</data>
  <key>Items</key><array><string>a</string><dict><key>k</key><string>v</string></dict></array>
</dict></plist>)");
        fs::copy_file(VELLORAN_CF_BUNDLE_EXECUTABLE, root / "Plugin.bundle/Contents/MacOS/Plugin");

        // A flat bundle with a binary Info.plist, its executable beside it.
        fs::create_directories(root / "Flat.bundle");
        plist_t dict = plist_new_dict();
        plist_dict_set_item(dict, "CFBundleIdentifier", plist_new_string("org.velloran.test.binary"));
        plist_dict_set_item(dict, "CFBundleExecutable", plist_new_string("flat.so"));
        char* bin = nullptr;
        uint32_t length = 0;
        plist_to_bin(dict, &bin, &length);
        writeFile(root / "Flat.bundle/Info.plist", std::string(bin, length));
        plist_to_bin_free(bin);
        plist_free(dict);
        fs::copy_file(VELLORAN_CF_BUNDLE_EXECUTABLE, root / "Flat.bundle/flat.so");

        // Hostile ones: no Info.plist, a garbage one, a FIFO in its place, an
        // executable name that leads out of the bundle.
        fs::create_directories(root / "NoInfo.bundle");
        fs::create_directories(root / "Garbage.bundle");
        writeFile(root / "Garbage.bundle/Info.plist", "<plist><dict><key>unterminated");
        fs::create_directories(root / "Fifo.bundle");
        ::mkfifo((root / "Fifo.bundle/Info.plist").c_str(), 0600);
        fs::create_directories(root / "Escape.bundle/Contents/MacOS");
        writeFile(root / "Escape.bundle/Contents/Info.plist",
                  "<plist><dict><key>CFBundleExecutable</key><string>../../../Flat.bundle/flat.so</string></dict></plist>");
    }
    void TearDown() override { fs::remove_all(root); }

    static void writeFile(const fs::path& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

    std::shared_ptr<CFBundle> bundleAt(const std::string& name) {
        return CFBundle::NewCFBundleFromURL(CFURL::CreateFromPOSIXPath((root / name).string(), true));
    }

    fs::path root;
};

} // namespace

TEST_F(BundleFolders, XMLInfoPlistAndExportedSymbols) {
    auto b = bundleAt("Plugin.bundle");
    ASSERT_FALSE(b->IsNULL());
    EXPECT_EQ(b->Identifier(), "org.velloran.test.xml");
    auto version = b->InfoDictionaryValue("CFBundleVersion");
    EXPECT_EQ(typeid(*version), typeid(CFString));
    EXPECT_EQ(std::static_pointer_cast<CFString>(version)->StringValue(), "1.2");
    EXPECT_EQ(std::static_pointer_cast<CFNumber>(b->InfoDictionaryValue("Count"))->IntegerValue(), -5);
    EXPECT_EQ(b->InfoDictionaryValue("Enabled"), CFBoolean::GetTrue());
    EXPECT_EQ(b->InfoDictionaryValue(""), nullptr);
    EXPECT_EQ(b->InfoDictionaryValue("Absent"), nullptr);

    auto info = b->InfoDictionary()->VariantValue().ObjectValue<fw::Dictionary>();
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->Count(), 9);
    EXPECT_EQ(info->Value("Ratio").DoubleValue(), 0.5);
    EXPECT_EQ(info->Value("Blob").ObjectValue<fw::MemoryBlock>()->StringValue(0, 3), std::string("\0\1\2", 3));
    EXPECT_EQ(info->Value("Built").ObjectValue<Date>()->TotalSeconds(), 3061152000.0 + 86400);
    EXPECT_EQ(info->Value("Items").ArrayValue()->size(), 2u);

    const std::string folder = fs::canonical(root / "Plugin.bundle").string();
    EXPECT_EQ(b->URL()->Path(true), folder);
    EXPECT_EQ(b->ExecutableFile()->Path(true), folder + "/Contents/MacOS/Plugin");
    EXPECT_EQ(b->ResourcesDirectory()->Path(true), folder + "/Contents/Resources");
    EXPECT_EQ(b->FrameworksDirectory()->Path(true), folder + "/Contents/Frameworks");

    EXPECT_TRUE(b->Load());
    auto add = reinterpret_cast<int (*)(int, int)>(b->FunctionPointerForName("velloran_bundle_add"));
    ASSERT_NE(add, nullptr);
    EXPECT_EQ(add(2, 3), 5);
    auto answer = static_cast<const int*>(b->DataPointerNotRetained("velloran_bundle_answer"));
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(*answer, 42);
    EXPECT_EQ(b->FunctionPointerForName("velloran_no_such_function"), nullptr);
    EXPECT_TRUE(b->StringPointerRetained("velloran_no_such_datum").IsNull());
    EXPECT_THROW(b->Resource("x", "png", ""), fw::RuntimeException);

    // One bundle per folder; found by its identifier while it lives.
    EXPECT_EQ(bundleAt("Plugin.bundle")->Operator_Compare(b), 0);
    EXPECT_EQ(CFBundle::NewCFBundleFromID("org.velloran.test.xml")->Operator_Compare(b), 0);
}

TEST_F(BundleFolders, BinaryInfoPlistFlatBundle) {
    auto b = bundleAt("Flat.bundle");
    EXPECT_EQ(b->Identifier(), "org.velloran.test.binary");
    const std::string folder = fs::canonical(root / "Flat.bundle").string();
    EXPECT_EQ(b->ExecutableFile()->Path(true), folder + "/flat.so");
    EXPECT_EQ(b->ResourcesDirectory()->Path(true), folder);
    auto add = reinterpret_cast<int (*)(int, int)>(b->FunctionPointerForName("velloran_bundle_add")); // loads it
    ASSERT_NE(add, nullptr);
    EXPECT_EQ(add(40, 2), 42);
}

TEST_F(BundleFolders, NulInsideInfoPlistTexts) {
    // libplist aborts the program when a text holding a NUL is copied out of
    // it: a string or a key (a binary file's UTF-16 "K\0é") is read up to
    // its first NUL.
    fs::create_directories(root / "nul/Binary.bundle");
    writeFile(root / "nul/Binary.bundle/Info.plist",
              std::string("bplist00\xd2\x01\x02\x03\x04\x5f\x10\x12" "CFBundleIdentifier\x63\x00\x4b\x00\x00\x00\xe9"
                          "\x5f\x10\x15org.velloran.test.nul\x51x\x08\x0d\x22\x29\x41\x00\x00\x00\x00\x00\x00\x01"
                          "\x01\x00\x00\x00\x00\x00\x00\x00\x05\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00"
                          "\x00\x00\x43",
                          104));
    fs::create_directories(root / "nul/Xml.bundle");
    writeFile(root / "nul/Xml.bundle/Info.plist",
              std::string("<plist><dict><key>CFBundleIdentifier</key><string>org.velloran.test.xmlnul</string>"
                          "<key>Name</key><string>a\0b</string></dict></plist>",
                          133));

    auto binary = bundleAt("nul/Binary.bundle");
    EXPECT_EQ(binary->Identifier(), "org.velloran.test.nul");
    ASSERT_NE(binary->InfoDictionaryValue("K"), nullptr);
    EXPECT_EQ(std::static_pointer_cast<CFString>(binary->InfoDictionaryValue("K"))->StringValue(), "x");

    auto xml = bundleAt("nul/Xml.bundle");
    EXPECT_EQ(xml->Identifier(), "org.velloran.test.xmlnul");
    ASSERT_NE(xml->InfoDictionaryValue("Name"), nullptr);
    EXPECT_EQ(std::static_pointer_cast<CFString>(xml->InfoDictionaryValue("Name"))->StringValue(), "a");
}

TEST_F(BundleFolders, BundlesWithoutUsableInformation) {
    for (const char* name : {"NoInfo.bundle", "Garbage.bundle", "Fifo.bundle"}) {
        auto b = bundleAt(name);
        ASSERT_FALSE(b->IsNULL()) << name;
        auto info = b->InfoDictionary();
        ASSERT_NE(info, nullptr) << name;
        EXPECT_TRUE(info->IsNULL()) << name;
        EXPECT_EQ(b->ExecutableFile(), nullptr) << name;
        EXPECT_FALSE(b->Load()) << name;
        EXPECT_EQ(b->Identifier(), "") << name;
    }
    EXPECT_EQ(bundleAt("Escape.bundle")->ExecutableFile(), nullptr);
    EXPECT_TRUE(bundleAt("Missing.bundle")->IsNULL());
    EXPECT_TRUE(bundleAt("Plugin.bundle/Contents/Info.plist")->IsNULL()); // a file
    EXPECT_TRUE(bundleAt("Fifo.bundle/Info.plist")->IsNULL());

    auto list = CFBundle::NewCFBundlesFromFolder(CFURL::CreateFromPOSIXPath(root.string(), true));
    ASSERT_NE(list, nullptr);
    std::vector<std::string> found;
    for (int32_t i = 0; i < list->Count(); ++i)
        found.push_back(std::static_pointer_cast<CFBundle>(list->Value(i))->URL()->Path(true));
    const std::vector<std::string> expected = {fs::canonical(root / "Escape.bundle").string(),
                                               fs::canonical(root / "Flat.bundle").string(),
                                               fs::canonical(root / "Garbage.bundle").string(),
                                               fs::canonical(root / "Plugin.bundle").string()};
    EXPECT_EQ(found, expected); // those with an Info.plist file, by name
    EXPECT_EQ(CFBundle::NewCFBundlesFromFolder(nullptr), nullptr);
    EXPECT_EQ(CFBundle::NewCFBundlesFromFolder(U("not a url")), nullptr);
    EXPECT_EQ(CFBundle::NewCFBundlesFromFolder(CFURL::CreateFromPOSIXPath((root / "absent").string(), true)), nullptr);
    EXPECT_EQ(CFBundle::NewCFBundleFromURL(nullptr), nullptr);
    auto fromEmpty = CFBundle::NewCFBundleFromURL(U("%zz"));
    ASSERT_NE(fromEmpty, nullptr);
    EXPECT_TRUE(fromEmpty->IsNULL());
}

TEST(CFBundle, SharedBundlesAndTheLayersConstants) {
    EXPECT_EQ(CFBundle::CarbonFramework(), CFBundle::CarbonFramework());
    EXPECT_EQ(CFBundle::Application(), CFBundle::Application());
    EXPECT_EQ(CFBundle::CocoaFramework(), CFBundle::CocoaFramework());
    EXPECT_TRUE(CFBundle::CocoaFramework()->IsNULL()); // no such framework here
    EXPECT_EQ(CFBundle::CarbonFramework()->Identifier(), "com.apple.Carbon");

    auto carbon = CFBundle::CarbonFramework();
    const CFIndex before = CFGetRetainCount(kCFBooleanTrue);
    const void* address = carbon->DataPointerNotRetained("kCFBooleanTrue");
    EXPECT_EQ(address, &kCFBooleanTrue);
    EXPECT_EQ(*static_cast<const CFBooleanRef*>(address), kCFBooleanTrue);
    EXPECT_EQ(CFGetRetainCount(kCFBooleanTrue), before);
    EXPECT_EQ(carbon->DataPointerNotRetained("kCFNoSuchConstant"), nullptr);
    EXPECT_NE(carbon->FunctionPointerForName("CFRetain"), nullptr);
    EXPECT_TRUE(carbon->Load());

    const CFIndex keyCount = CFGetRetainCount(kCFBundleIdentifierKey);
    {
        fw::CFStringRef key = carbon->StringPointerRetained("kCFBundleIdentifierKey");
        EXPECT_EQ(key.get(), kCFBundleIdentifierKey);
        EXPECT_EQ(CFGetRetainCount(kCFBundleIdentifierKey), keyCount + 1);
    }
    EXPECT_EQ(CFGetRetainCount(kCFBundleIdentifierKey), keyCount);

    // The main bundle: the folder of the running program, one retain per wrapper.
    CFBundleRef main = CFBundleGetMainBundle();
    const CFIndex mainCount = CFGetRetainCount(main);
    {
        CFBundle app;
        EXPECT_EQ(CFGetRetainCount(main), mainCount + 1);
        char exe[4096] = {};
        ASSERT_GT(::readlink("/proc/self/exe", exe, sizeof exe - 1), 0);
        EXPECT_EQ(app.ExecutableFile()->Path(true), exe);
        EXPECT_EQ(app.URL()->Path(true), fs::path(exe).parent_path().string());
    }
    EXPECT_EQ(CFGetRetainCount(main), mainCount);
}

TEST(CFBundle, AnUnknownIdentifierGivesAnEmptyBundle) {
    auto none = CFBundle::NewCFBundleFromID("org.velloran.nobody");
    ASSERT_NE(none, nullptr);
    EXPECT_TRUE(none->IsNULL());
    EXPECT_EQ(none->URL(), nullptr);
    EXPECT_FALSE(none->Load());
    EXPECT_EQ(none->FunctionPointerForName("CFRetain"), nullptr);
    EXPECT_EQ(none->Identifier(), "");
    EXPECT_EQ(none->InfoDictionary(), nullptr);
    EXPECT_TRUE(none->StringPointerRetained("kCFBundleIdentifierKey").IsNull());
    EXPECT_THROW(none->Resource("a", "b", "c"), fw::RuntimeException);
}
