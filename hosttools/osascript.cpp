// Stand-in for osascript, for the one statement Velloran sends:
//   osascript -e 'tell application "System Events" to set visible of
//                 application process "NAME" to true|false'
// NAME is an AppleScript string literal (backslash escapes \" and \\). Every
// application of that name is shown (without being brought to the front) or
// hidden; the process holding the active window is never hidden. Anything
// else is an error, as osascript reports one: a message on stderr, status 1.
#include <cstdio>
#include <optional>
#include <string>
#include <strings.h>

#include "platform/linux/LinuxDesktop.h"

namespace {

struct Request {
    std::string name;
    bool visible;
};

// Reads an AppleScript string literal at pos (just after its opening quote).
std::optional<std::string> literal(const std::string& s, size_t& pos) {
    std::string out;
    while (pos < s.size()) {
        char c = s[pos++];
        if (c == '"') return out;
        if (c == '\\') {
            if (pos >= s.size()) return std::nullopt;
            char e = s[pos++];
            switch (e) {
            case '"':
            case '\\': out += e; break;
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 't': out += '\t'; break;
            default: return std::nullopt;
            }
        } else {
            out += c;
        }
    }
    return std::nullopt;
}

bool take(const std::string& s, size_t& pos, const std::string& word) {
    while (pos < s.size() && (s[pos] == ' ' || s[pos] == '\t')) ++pos;
    if (s.size() - pos < word.size() || strncasecmp(s.c_str() + pos, word.c_str(), word.size()) != 0) return false;
    pos += word.size();
    return true;
}

std::optional<Request> parse(const std::string& s) {
    size_t pos = 0;
    if (!take(s, pos, "tell application \"")) return std::nullopt;
    auto app = literal(s, pos);
    if (!app || strcasecmp(app->c_str(), "System Events") != 0) return std::nullopt;
    if (!take(s, pos, "to set visible of application process \"")) return std::nullopt;
    auto name = literal(s, pos);
    if (!name || !take(s, pos, "to")) return std::nullopt;
    Request r{*name, false};
    if (take(s, pos, "true"))
        r.visible = true;
    else if (!take(s, pos, "false"))
        return std::nullopt;
    while (pos < s.size() && (s[pos] == ' ' || s[pos] == '\t' || s[pos] == '\n')) ++pos;
    if (pos != s.size()) return std::nullopt;
    return r;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3 || std::string(argv[1]) != "-e") {
        std::fprintf(stderr, "usage: osascript -e statement\n");
        return 1;
    }
    auto request = parse(argv[2]);
    if (!request) {
        std::fprintf(stderr, "%s: execution error: this statement is not understood here. (-2741)\n", argv[0]);
        return 1;
    }
    fw::linux_backend::LinuxDesktop desktop;
    if (!desktop.hasDisplay()) {
        std::fprintf(stderr, "osascript: no X display\n");
        return 1;
    }
    const int32_t own = desktop.ownProcess();
    const int32_t active = desktop.activeWindowProcess();
    for (const auto& app : desktop.applications()) {
        if (app.pid == own || strcasecmp(app.name.c_str(), request->name.c_str()) != 0) continue;
        if (request->visible)
            desktop.showProcess(app.pid, false);
        else if (app.pid != active)
            desktop.hideProcess(app.pid);
    }
    return 0;
}
