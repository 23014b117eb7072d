// The one statement the osascript stand-in understands:
//   tell application "System Events" to set visible of
//       application process "NAME" to true|false
// NAME is an AppleScript string literal (backslash escapes \" \\ \n \r \t).
// Header-only so the fuzz target reaches it without the program.
#pragma once

#include <strings.h>

#include <optional>
#include <string>

namespace osascript {

struct Request {
    std::string name;
    bool visible;
};

namespace detail {

// Reads an AppleScript string literal at pos (just after its opening quote).
inline std::optional<std::string> literal(const std::string& s, size_t& pos) {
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

inline bool take(const std::string& s, size_t& pos, const std::string& word) {
    while (pos < s.size() && (s[pos] == ' ' || s[pos] == '\t')) ++pos;
    if (s.size() - pos < word.size() || strncasecmp(s.c_str() + pos, word.c_str(), word.size()) != 0) return false;
    pos += word.size();
    return true;
}

} // namespace detail

// The request a statement makes; none for anything else.
inline std::optional<Request> parseStatement(const std::string& s) {
    using detail::literal;
    using detail::take;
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

} // namespace osascript
