#pragma once
// The wrapper of the layer's bundles: the running program's main bundle, the
// framework bundle found by identifier, or a bundle folder. It answers the
// folders and the executable as URLs, the information dictionary, and the
// addresses of what the executable exports. The framework bundle
// (CarbonFramework) is how every wrapper reads the layer's constants.
#include <string>

#include "corefoundation/CFType.h"
#include "platform/CFStringRef.h"

namespace CoreFoundation {

class CFArray;
class CFDictionary;
class CFURL;

class CFBundle : public CFType {
public:
    CFBundle(CFTypeRef ref, bool hasOwnership) { Construct(ref, hasOwnership); }
    // The main bundle; an empty wrapper when there is none.
    CFBundle();

    static CFTypeID ClassID();
    // Made on first use and kept: the main bundle, and the framework bundles
    // "com.apple.Carbon" and "com.apple.Cocoa". An empty framework bundle is
    // not kept: the next call looks again.
    static std::shared_ptr<CFBundle> Application();
    static std::shared_ptr<CFBundle> CarbonFramework();
    static std::shared_ptr<CFBundle> CocoaFramework();
    // Always a new wrapper, empty when no bundle has the identifier.
    static std::shared_ptr<CFBundle> NewCFBundleFromID(const std::string& identifier);
    // Nil for a nil URL; otherwise a new wrapper, empty when the URL names no bundle.
    static std::shared_ptr<CFBundle> NewCFBundleFromURL(const std::shared_ptr<CFURL>& url);
    // The bundles in a folder; nil for a nil or empty URL or a missing folder.
    static std::shared_ptr<CFArray> NewCFBundlesFromFolder(const std::shared_ptr<CFURL>& folder);

    // The address of an exported data symbol, not retained; null when missing.
    virtual const void* DataPointerNotRetained(const std::string& symbolName) const;
    virtual std::shared_ptr<CFURL> ExecutableFile() const;
    virtual std::shared_ptr<CFURL> FrameworksDirectory() const;
    virtual void* FunctionPointerForName(const std::string& functionName) const;
    // An empty CFDictionary when the bundle has no information dictionary;
    // nil for an empty wrapper.
    virtual std::shared_ptr<CFDictionary> InfoDictionary() const;
    // An immutable wrapper of the key's value; nil for an empty key or none.
    virtual std::shared_ptr<CFType> InfoDictionaryValue(const std::string& key) const;
    virtual bool Load();
    // Raises RuntimeException: resources are not looked up by name.
    virtual std::string Resource(const std::string& name, const std::string& type, const std::string& subfolder) const;
    virtual std::shared_ptr<CFURL> ResourcesDirectory() const;
    // The string an exported string constant holds, with a retain of its own;
    // the null reference when the symbol is missing or holds none.
    virtual fw::CFStringRef StringPointerRetained(const std::string& symbolName) const;

    std::string Identifier() const;
    std::shared_ptr<CFURL> URL() const;

protected:
    CFTypeID Event_ClassID() const override { return ClassID(); }

private:
    CFBundleRef bundle() const { return static_cast<CFBundleRef>(const_cast<void*>(Reference())); }
};

} // namespace CoreFoundation
