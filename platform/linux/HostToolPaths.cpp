#include "platform/linux/HostToolPaths.h"

#include <algorithm>
#include <cctype>
#include <cstddef>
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

// One character of a command line as the shell at some depth reads it: where
// it stands in the line given, and the quoting it passed through on the way,
// one mark for each enclosing shell, outermost first ('u' unquoted, 'b' after
// a backslash, '"' or '\'' inside those quotes).
struct Char {
    char c;
    size_t from, to;
    std::string quoting;
};
using Text = std::vector<Char>;

struct Replacement {
    size_t from, to;
    std::string text;
};

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }
// After these a new simple command begins.
bool startsCommand(char c) { return c == ';' || c == '|' || c == '&' || c == '(' || c == '\n'; }
bool endsWord(char c) { return isBlank(c) || startsCommand(c) || c == ')' || c == '<' || c == '>'; }

Char within(const Char& ch, char mark, const Char* escape = nullptr) {
    return Char{ch.c, escape ? escape->from : ch.from, ch.to, ch.quoting + mark};
}

std::string textOf(const Text& t) {
    std::string s;
    for (const auto& ch : t) s += ch.c;
    return s;
}

// NAME=value before the command word.
bool isAssignment(const std::string& w) {
    const size_t eq = w.find('=');
    if (eq == 0 || eq == std::string::npos) return false;
    if (std::isdigit(static_cast<unsigned char>(w[0]))) return false;
    return std::all_of(w.begin(), w.begin() + std::ptrdiff_t(eq),
                       [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; });
}

bool isShell(const std::string& w) { return w == "sh" || (w.size() > 3 && w.compare(w.size() - 3, 3, "/sh") == 0); }

// Writes text so that the shell reading it in the given quoting sees text.
std::string quotedFor(char mark, const std::string& text) {
    std::string out;
    for (char c : text) {
        if (mark == '"' && std::strchr("\"\\$`", c)) out += '\\';
        if (mark == '\'' && c == '\'') {
            out += "'\\''";
            continue;
        }
        if ((mark == 'u' || mark == 'b') && !std::isalnum(static_cast<unsigned char>(c)) && !std::strchr("/._-+,:@%", c))
            out += '\\';
        out += c;
    }
    return out;
}

void scan(const Text& line, const std::vector<HostToolPath>& table, const std::string& partsDir,
          std::vector<Replacement>& out) {
    bool commandStart = true;
    bool redirectTarget = false;
    std::vector<std::string> words; // of the current simple command
    size_t i = 0;
    while (i < line.size()) {
        const char c = line[i].c;
        if (isBlank(c)) {
            ++i;
            continue;
        }
        if (startsCommand(c)) {
            commandStart = true;
            redirectTarget = false;
            words.clear();
            ++i;
            continue;
        }
        if (c == ')') {
            commandStart = false;
            ++i;
            continue;
        }
        if (c == '<' || c == '>') {
            redirectTarget = true;
            ++i;
            continue;
        }
        if (c == '#' && commandStart) { // a comment, to the end of the line
            while (i < line.size() && line[i].c != '\n') ++i;
            continue;
        }
        // One word: what it stands for, character by character.
        Text word;
        bool quoted = false;
        while (i < line.size() && !endsWord(line[i].c)) {
            const char d = line[i].c;
            if (d == '\'') {
                quoted = true;
                for (++i; i < line.size() && line[i].c != '\''; ++i) word.push_back(within(line[i], '\''));
                ++i;
            } else if (d == '"') {
                quoted = true;
                for (++i; i < line.size() && line[i].c != '"'; ++i) {
                    if (line[i].c == '\\' && i + 1 < line.size() && std::strchr("\"\\$`", line[i + 1].c)) {
                        word.push_back(within(line[i + 1], '"', &line[i]));
                        ++i;
                    } else {
                        word.push_back(within(line[i], '"'));
                    }
                }
                ++i;
            } else if (d == '\\' && i + 1 < line.size()) {
                quoted = true;
                word.push_back(within(line[i + 1], 'b', &line[i]));
                i += 2;
            } else {
                word.push_back(within(line[i], 'u'));
                ++i;
            }
        }
        const std::string value = textOf(word);
        if (redirectTarget) {
            redirectTarget = false;
            continue;
        }
        if (commandStart && !quoted && isAssignment(value)) continue;
        if (commandStart && !quoted) {
            const auto entry = std::find_if(table.begin(), table.end(),
                                            [&](const HostToolPath& e) { return value == e.macPath; });
            // Characters that reached this depth through different quoting
            // cannot take one replacement: left as they are.
            const bool oneQuoting = std::all_of(word.begin(), word.end(),
                                                [&](const Char& ch) { return ch.quoting == word.front().quoting; });
            if (entry != table.end() && oneQuoting) {
                std::string text = ShellQuote(partsDir + "/" + entry->standIn);
                const std::string& marks = word.front().quoting;
                for (size_t m = marks.size() - 1; m-- > 0;) text = quotedFor(marks[m], text);
                out.push_back({word.front().from, word.back().to, text});
            }
        }
        commandStart = false;
        words.push_back(value);
        // The text after "sh -c" is a command line of its own.
        if (words.size() >= 3 && words[words.size() - 2] == "-c" && isShell(words[words.size() - 3]))
            scan(word, table, partsDir, out);
    }
}

// Lines that run with another user's rights.
// A double quote bounds a word too: the privileged runner hands its command to
// sudo as sh -c "/usr/bin/renice 0 PID".
bool privStartsWord(const std::string& s, size_t at) { return at == 0 || std::strchr(" \t\n;&|(`\"", s[at - 1]); }
bool privEndsWord(const std::string& s, size_t at) { return at == s.size() || std::strchr(" \t\r\n;&|)`\"", s[at]); }

// Where the whole word `word` stands in text at or after from; npos when nowhere.
size_t findWord(const std::string& text, const std::string& word, size_t from = 0) {
    for (size_t at = text.find(word, from); at != std::string::npos; at = text.find(word, at + 1))
        if (privStartsWord(text, at) && privEndsWord(text, at + word.size())) return at;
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
    if (end == digits || !privEndsWord(text, end)) return {};
    return text.substr(at, end - at);
}

// "/usr/bin/renice P PID" -> the system's renice for the process, then for
// each of its threads (Linux keeps a nice value per thread). The line passes
// through a shell inside double quotes first: a "$" in it is escaped. A thread
// that ends meanwhile is no failure.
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
        // More process ids may follow ("renice 0 12 34"): every thread of
        // each (the first thread's id is the process's), in one renice; the
        // threads are listed by the shell's own cd and echo, no program a
        // process.
        std::string more;
        while (p < out.size() && out[p] == ' ') {
            const std::string next = numberAt(out, p + 1, false);
            if (next.empty()) break;
            more += " " + next;
            p += 1 + next.size();
        }
        // "\$" stands for the inner shell's "$": the outer one only takes
        // the backslash away.
        const std::string loop =
            more.empty() ? renice + " " + value + " -p " + pid + " && { /bin/ls /proc/" + pid +
                               "/task | /usr/bin/xargs -n 1 " + renice + " " + value + " -p >/dev/null 2>&1 || :; }"
                         : "for t in " + pid + more + " ; do cd /proc/\\$t/task 2>/dev/null && echo * ; done | " +
                               "/usr/bin/xargs " + renice + " " + value + " -p >/dev/null 2>&1 || :";
        out.replace(at, p - at, loop);
        at += loop.size() - 1;
    }
    return out;
}

} // namespace

std::string mapHostToolPaths(const std::string& text, const std::string& partsDir,
                             const std::vector<HostToolPath>& table) {
    if (runsWithOtherRights(text)) return reniceEveryThread(text);
    Text line;
    for (size_t i = 0; i < text.size(); ++i) line.push_back(Char{text[i], i, i + 1, ""});
    std::vector<Replacement> found;
    scan(line, table, partsDir, found);
    std::sort(found.begin(), found.end(), [](const Replacement& a, const Replacement& b) { return a.from > b.from; });
    std::string out = text;
    for (const auto& r : found) out.replace(r.from, r.to - r.from, r.text);
    return out;
}

} // namespace fw::linux_backend
