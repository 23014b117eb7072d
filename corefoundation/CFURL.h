#pragma once
// The wrapper of the layer's URLs: made from a text (alone or against a base
// URL), a file-system path or a folder item, and taken apart into texts. A
// text or path the layer does not take gives an empty wrapper, whose parts
// are all empty (Port -1).
#include <functional>
#include <memory>
#include <string>

#include "corefoundation/CFType.h"
#include "platform/CFStringRef.h"
#include "platform/FolderItem.h"

namespace CoreFoundation {

class CFURL : public CFType {
public:
    // A copy function: the string the layer copied for the URL, with its retain.
    using CopyStringValueDelegate = std::function<fw::CFStringRef(const CFURL&)>;

    CFURL(CFTypeRef ref, bool hasOwnership) { Construct(ref, hasOwnership); }
    CFURL(const std::shared_ptr<CFURL>& base, const std::string& text);
    // Keeps a text literal from reading as the ownership flag above.
    CFURL(const std::shared_ptr<CFURL>& base, const char* text) : CFURL(base, std::string(text)) {}
    explicit CFURL(const std::string& text) : CFURL(nullptr, text) {}
    // The item's URL path; a nil item gives an empty wrapper.
    explicit CFURL(const std::shared_ptr<fw::FolderItem>& item);

    static CFTypeID ClassID();
    // Always a new wrapper, empty when the path cannot become a URL. HFS paths
    // name nothing on this system: they give an empty wrapper.
    static std::shared_ptr<CFURL> CreateFromHFSPath(const std::string& path, bool isFolder);
    static std::shared_ptr<CFURL> CreateFromPOSIXPath(const std::string& path, bool isFolder);

    // Never nil: an empty wrapper for an empty one.
    virtual std::shared_ptr<CFURL> AbsoluteURL() const;
    virtual std::string HostName() const;
    virtual bool IsDecomposable() const;
    virtual std::string NetLocation() const;
    virtual std::string Password() const;
    // The file-system path, resolved against the base when asked; "" when the
    // URL names no local file or the path is longer than 65,535 bytes.
    virtual std::string Path(bool resolveAgainstBase) const;
    virtual int32_t Port() const;
    // The query with its escapes replaced, except those of the characters in
    // charactersLeftEscaped.
    virtual std::string QueryString(const std::string& charactersLeftEscaped) const;
    virtual std::string Scheme() const;
    virtual std::string UserName() const;

    std::shared_ptr<CFURL> BaseURL() const;
    std::shared_ptr<fw::FolderItem> Item() const;
    // The URL's string as given, relative to its base.
    std::string RelativeURL() const;
    // The complete URL.
    std::string StringValue() const;

protected:
    CFTypeID Event_ClassID() const override { return ClassID(); }
    fw::Variant Event_VariantValue() const override { return fw::Variant(StringValue()); }

private:
    static std::shared_ptr<CFURL> CreateFromFilesystemPath(const std::string& path, int32_t pathStyle, bool isFolder);
    static fw::CFStringRef CopyHostName(const CFURL& url);
    static fw::CFStringRef CopyNetLocation(const CFURL& url);
    static fw::CFStringRef CopyPassword(const CFURL& url);
    static fw::CFStringRef CopyQueryString(const CFURL& url, const std::string& charactersLeftEscaped);
    static fw::CFStringRef CopyScheme(const CFURL& url);
    static fw::CFStringRef CopyUserName(const CFURL& url);
    std::string StringValue(const CopyStringValueDelegate& copy) const;
    void CreateWithString(const std::shared_ptr<CFURL>& base, const std::string& text);
    CFURLRef url() const { return static_cast<CFURLRef>(Reference()); }
};

} // namespace CoreFoundation
