/*
 * Builds URLs from texts, paths and folder items, and reads their parts back as texts. Creation
 * hands the layer's result to a wrapper that owns it; a null result passes the type check and
 * leaves the wrapper empty. Text parts such as the host name share one route: the public getter
 * passes its copy function to the private StringValue, which answers "" for an empty wrapper
 * before that function is called.
 */
#include "corefoundation/CFURL.h"

#include "corefoundation/CFStatics.h"
#include "corefoundation/CFString.h"
#include "platform/Encodings.h"
#include "platform/MemoryBlock.h"

namespace CoreFoundation {

CFTypeID CFURL::ClassID() {
    static OnceValue<CFTypeID> id;
    return id.get([] { return CFTypeID(static_cast<uint32_t>(CFURLGetTypeID())); });
}

void CFURL::CreateWithString(const std::shared_ptr<CFURL>& base, const std::string& text) {
    // A nil base and an empty base wrapper both give a null baseRef, so the text is then taken
    // alone.
    CFURLRef baseRef = base ? base->url() : nullptr;
    Construct(CF_BY_NAME(CFURLCreateWithString)(nullptr, fw::TextToCFString(text).get(), baseRef), true);
}

CFURL::CFURL(const std::shared_ptr<CFURL>& base, const std::string& text) { CreateWithString(base, text); }

CFURL::CFURL(const std::shared_ptr<fw::FolderItem>& item) {
    if (item) CreateWithString(nullptr, item->URLPath());
}

std::shared_ptr<CFURL> CFURL::CreateFromFilesystemPath(const std::string& path, int32_t pathStyle, bool isFolder) {
    CFURLRef made = CF_BY_NAME(CFURLCreateWithFileSystemPath)(nullptr, fw::TextToCFString(path).get(),
                                                              static_cast<CFURLPathStyle>(pathStyle), isFolder);
    return std::make_shared<CFURL>(made, true);
}

std::shared_ptr<CFURL> CFURL::CreateFromPOSIXPath(const std::string& path, bool isFolder) {
    return CreateFromFilesystemPath(path, kCFURLPOSIXPathStyle, isFolder);
}

std::shared_ptr<CFURL> CFURL::CreateFromHFSPath(const std::string& path, bool isFolder) {
    return CreateFromFilesystemPath(path, kCFURLHFSPathStyle, isFolder);
}

std::shared_ptr<CFURL> CFURL::AbsoluteURL() const {
    if (IsNULL()) return std::make_shared<CFURL>(nullptr, false);
    return std::make_shared<CFURL>(CF_BY_NAME(CFURLCopyAbsoluteURL)(url()), true);
}

std::shared_ptr<CFURL> CFURL::BaseURL() const {
    CFURLRef base = IsNULL() ? nullptr : CF_BY_NAME(CFURLGetBaseURL)(url());
    // The base comes from a Get function and is not owned, so the wrapper takes its own retain.
    // Unlike AbsoluteURL, this answers nil when there is nothing to wrap.
    return base ? std::make_shared<CFURL>(base, false) : nullptr;
}

std::string CFURL::StringValue(const CopyStringValueDelegate& copy) const {
    if (Operator_Compare(nullptr) == 0) return {};
    return fw::CFStringToText(copy(*this));
}

// A Copy function's result already carries a retain, and Adopt takes it over without adding one.
fw::CFStringRef CFURL::CopyHostName(const CFURL& u) { return fw::CFStringRef::Adopt(CF_BY_NAME(CFURLCopyHostName)(u.url())); }
fw::CFStringRef CFURL::CopyNetLocation(const CFURL& u) {
    return fw::CFStringRef::Adopt(CF_BY_NAME(CFURLCopyNetLocation)(u.url()));
}
fw::CFStringRef CFURL::CopyPassword(const CFURL& u) { return fw::CFStringRef::Adopt(CF_BY_NAME(CFURLCopyPassword)(u.url())); }
fw::CFStringRef CFURL::CopyScheme(const CFURL& u) { return fw::CFStringRef::Adopt(CF_BY_NAME(CFURLCopyScheme)(u.url())); }
fw::CFStringRef CFURL::CopyUserName(const CFURL& u) { return fw::CFStringRef::Adopt(CF_BY_NAME(CFURLCopyUserName)(u.url())); }
fw::CFStringRef CFURL::CopyQueryString(const CFURL& u, const std::string& charactersLeftEscaped) {
    return fw::CFStringRef::Adopt(
        CF_BY_NAME(CFURLCopyQueryString)(u.url(), fw::TextToCFString(charactersLeftEscaped).get()));
}

std::string CFURL::HostName() const { return StringValue(CopyHostName); }
std::string CFURL::NetLocation() const { return StringValue(CopyNetLocation); }
std::string CFURL::Password() const { return StringValue(CopyPassword); }
std::string CFURL::Scheme() const { return StringValue(CopyScheme); }
std::string CFURL::UserName() const { return StringValue(CopyUserName); }

std::string CFURL::QueryString(const std::string& charactersLeftEscaped) const {
    // The delegate takes only the URL, so the extra argument travels in the capture.
    return StringValue([charactersLeftEscaped](const CFURL& u) { return CopyQueryString(u, charactersLeftEscaped); });
}

int32_t CFURL::Port() const { return IsNULL() ? -1 : CF_BY_NAME(CFURLGetPortNumber)(url()); }

bool CFURL::IsDecomposable() const { return !IsNULL() && CF_BY_NAME(CFURLCanBeDecomposed)(url()); }

std::string CFURL::Path(bool resolveAgainstBase) const {
    if (IsNULL()) return {};
    // 1,024 bytes, doubled after each refusal up to 65,536: seven tries.
    fw::MemoryBlock buffer(1024);
    for (;;) {
        // The call tells only success or refusal, so a URL without a file-system form also goes
        // through all the sizes before the result is "".
        if (CF_BY_NAME(CFURLGetFileSystemRepresentation)(url(), resolveAgainstBase, buffer.Data(), buffer.Size()))
            return fw::DefineEncoding(buffer.CString(0), fw::Encodings::SystemDefault());
        buffer.setSize(buffer.Size() * 2);
        // Tested after doubling: 65,536 is still tried, and 131,072 ends the loop.
        if (buffer.Size() > 65536) return {};
    }
}

std::string CFURL::RelativeURL() const {
    if (IsNULL()) return {};
    return CFString(CF_BY_NAME(CFURLGetString)(url()), false).StringValue();
}

// For the text b against a base ending in /a/, RelativeURL gives b and this gives the base
// followed by b. AbsoluteURL does not answer nil, so the chained call also works for an empty
// wrapper and gives "".
std::string CFURL::StringValue() const { return AbsoluteURL()->RelativeURL(); }

std::shared_ptr<fw::FolderItem> CFURL::Item() const {
    if (IsNULL()) return nullptr;
    return fw::GetFolderItem(StringValue(), 2);
}

} // namespace CoreFoundation
