#include "platform/linux/HostToolPaths.h"

#include <cctype>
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

// Where the whole word `word` stands in text at or after from; npos when nowhere.
size_t findWord(const std::string& text, const std::string& word, size_t from = 0) {
    for (size_t at = text.find(word, from); at != std::string::npos; at = text.find(word, at + 1))
        if (startsWord(text, at) && endsWord(text, at + word.size())) return at;
    return std::string::npos;
}

// Whether su or sudo runs anywhere in the line (a single quote bounds the
// word here too: su -c '/usr/bin/sudo -k').
bool runsWithOtherRights(const std::string& text) {
    for (const std::string tool : {"/usr/bin/sudo", "/usr/bin/su"})
        for (size_t at = text.find(tool); at != std::string::npos; at = text.find(tool, at + 1)) {
            const size_t end = at + tool.size();
            if ((at == 0 || std::strchr(" \t\n;&|(`\"'", text[at - 1])) &&
                (end == text.size() || std::strchr(" \t\r\n;&|)`\"'", text[end])))
                return true;
        }
    return false;
}

// The digits (with an optional sign) at text[at]; empty when none stand there.
std::string numberAt(const std::string& text, size_t at, bool sign) {
    size_t end = at;
    if (sign && end < text.size() && (text[end] == '-' || text[end] == '+')) ++end;
    const size_t digits = end;
    while (end < text.size() && end - digits < 9 && std::isdigit(static_cast<unsigned char>(text[end]))) ++end;
    if (end == digits || !endsWord(text, end)) return {};
    return text.substr(at, end - at);
}

// "/usr/bin/renice P PID" -> the system's renice for the process, then for
// each of its threads (Linux keeps a nice value per thread). No "$" in it: the
// line passes through a shell inside double quotes first. A thread that ends
// meanwhile is no failure.
std::string reniceEveryThread(const std::string& text) {
    const std::string renice = "/usr/bin/renice";
    std::string out = text;
    for (size_t at = findWord(out, renice); at != std::string::npos; at = findWord(out, renice, at + 1)) {
        size_t p = at + renice.size();
        if (p >= out.size() || out[p] != ' ') continue;
        const std::string value = numberAt(out, p + 1, true);
        if (value.empty()) continue;
        p += 1 + value.size();
        if (p >= out.size() || out[p] != ' ') continue;
        const std::string pid = numberAt(out, p + 1, false);
        if (pid.empty()) continue;
        p += 1 + pid.size();
        const std::string loop = renice + " " + value + " -p " + pid + " && { /bin/ls /proc/" + pid +
                                 "/task | /usr/bin/xargs -n 1 " + renice + " " + value +
                                 " -p >/dev/null 2>&1 || :; }";
        out.replace(at, p - at, loop);
        at += loop.size() - 1;
    }
    return out;
}

} // namespace

std::string mapHostToolPaths(const std::string& text, const std::string& partsDir,
                             const std::vector<HostToolPath>& table) {
    if (runsWithOtherRights(text)) return reniceEveryThread(text);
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
