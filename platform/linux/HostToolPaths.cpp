#include "platform/linux/HostToolPaths.h"

#include <cstring>

#include "platform/FolderItem.h"

namespace fw::linux_backend {

const std::vector<HostToolPath>& hostToolPaths() {
    // No niutil: the system the program believes it runs on has none.
    static const std::vector<HostToolPath> table = {
        {"/usr/bin/top", "top"},   {"/usr/bin/osascript", "osascript"}, {"/usr/bin/open", "open"},
        {"/usr/bin/id", "id"},     {"/usr/bin/dscl", "dscl"},           {"/usr/bin/renice", "renice"},
    };
    return table;
}

namespace {
// A double quote bounds a word too: the privileged runner hands its command to
// sudo as sh -c "/usr/bin/renice 0 PID".
bool startsWord(const std::string& s, size_t at) { return at == 0 || std::strchr(" \t\n;&|(`\"", s[at - 1]); }
bool endsWord(const std::string& s, size_t at) { return at == s.size() || std::strchr(" \t\r\n;&|)`\"", s[at]); }
} // namespace

std::string mapHostToolPaths(const std::string& text, const std::string& partsDir,
                             const std::vector<HostToolPath>& table) {
    std::string out = text;
    for (const auto& entry : table) {
        const std::string from = entry.macPath;
        const std::string to = ShellQuote(partsDir + "/" + entry.standIn);
        for (size_t at = out.find(from); at != std::string::npos; at = out.find(from, at)) {
            if (startsWord(out, at) && endsWord(out, at + from.size())) {
                out.replace(at, from.size(), to);
                at += to.size();
            } else {
                at += from.size();
            }
        }
    }
    return out;
}

} // namespace fw::linux_backend
