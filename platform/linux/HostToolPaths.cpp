#include "platform/linux/HostToolPaths.h"

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstring>
#include <optional>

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

// One word of a simple command: its characters and what it stands for.
struct Word {
    Text chars;
    std::string value;
    bool quoted = false;
    bool oneQuoting() const {
        return std::all_of(chars.begin(), chars.end(), [&](const Char& ch) { return ch.quoting == chars.front().quoting; });
    }
};

// A command word found at some depth, with the words after it in its simple
// command.
struct CommandWord {
    Word word;
    std::vector<Word> args;
};

std::string baseName(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool isShell(const std::string& w) { return w == "sh" || (w.size() > 3 && w.compare(w.size() - 3, 3, "/sh") == 0); }
bool runsWithOtherRights(const std::string& w) { return baseName(w) == "su" || baseName(w) == "sudo"; }

// sudo's options that take the next word as their value.
bool sudoOptionTakesValue(const std::string& w) { return w.size() == 2 && w[0] == '-' && std::strchr("ugpChrtUDRT", w[1]); }

void scan(const Text& line, std::vector<CommandWord>& out);

// The words of one simple command: its command word (after assignments, and
// for sudo also the command sudo runs, after sudo's own options), and the
// command lines that "sh -c" or "su ... -c" runs, scanned as lines of their own.
void simpleCommand(const std::vector<Word>& words, std::vector<CommandWord>& out) {
    size_t at = 0;
    while (at < words.size() && !words[at].quoted && isAssignment(words[at].value)) ++at;
    size_t su = words.size();
    while (at < words.size()) {
        out.push_back({words[at], {words.begin() + std::ptrdiff_t(at) + 1, words.end()}});
        if (baseName(words[at].value) == "su") su = at;
        if (baseName(words[at].value) != "sudo") break;
        for (++at; at < words.size() && words[at].value.rfind('-', 0) == 0; ++at)
            if (sudoOptionTakesValue(words[at].value)) ++at;
    }
    for (size_t i = 2; i < words.size(); ++i)
        if (words[i - 1].value == "-c" && (isShell(words[i - 2].value) || i - 1 > su)) scan(words[i].chars, out);
}

// Every command word of the line, at every depth.
void scan(const Text& line, std::vector<CommandWord>& out) {
    bool redirectTarget = false;
    // After ")" the words are the enclosing command's arguments: none of them
    // is a command word.
    bool arguments = false;
    std::vector<Word> words; // of the current simple command
    auto endCommand = [&] {
        simpleCommand(words, out);
        words.clear();
        redirectTarget = false;
    };
    size_t i = 0;
    while (i < line.size()) {
        const char c = line[i].c;
        if (isBlank(c)) {
            ++i;
            continue;
        }
        if (startsCommand(c) || c == ')') {
            endCommand();
            arguments = c == ')';
            ++i;
            continue;
        }
        if (c == '<' || c == '>') {
            redirectTarget = true;
            ++i;
            continue;
        }
        if (c == '#' && words.empty()) { // a comment, to the end of the line
            while (i < line.size() && line[i].c != '\n') ++i;
            continue;
        }
        Word word;
        while (i < line.size() && !endsWord(line[i].c)) {
            const char d = line[i].c;
            if (d == '\'') {
                word.quoted = true;
                for (++i; i < line.size() && line[i].c != '\''; ++i) word.chars.push_back(within(line[i], '\''));
                ++i;
            } else if (d == '"') {
                word.quoted = true;
                for (++i; i < line.size() && line[i].c != '"'; ++i) {
                    if (line[i].c == '\\' && i + 1 < line.size() && std::strchr("\"\\$`", line[i + 1].c)) {
                        word.chars.push_back(within(line[i + 1], '"', &line[i]));
                        ++i;
                    } else {
                        word.chars.push_back(within(line[i], '"'));
                    }
                }
                ++i;
            } else if (d == '\\' && i + 1 < line.size()) {
                word.quoted = true;
                word.chars.push_back(within(line[i + 1], 'b', &line[i]));
                i += 2;
            } else {
                word.chars.push_back(within(line[i], 'u'));
                ++i;
            }
        }
        word.value = textOf(word.chars);
        if (redirectTarget) {
            redirectTarget = false;
            continue;
        }
        if (!word.chars.empty() && !arguments) words.push_back(std::move(word));
    }
    endCommand();
}

// Puts text in place of the characters from first to last, all at one depth,
// quoted again for each shell the depth lies inside.
Replacement replaceAt(const Char& first, const Char& last, std::string text) {
    const std::string& marks = first.quoting;
    for (size_t m = marks.size() - 1; m-- > 0;) text = quotedFor(marks[m], text);
    return {first.from, last.to, text};
}

bool isNumber(const std::string& w, bool sign) {
    const size_t at = sign && !w.empty() && (w[0] == '-' || w[0] == '+') ? 1 : 0;
    if (w.size() == at || w.size() - at > 9) return false;
    return std::all_of(w.begin() + std::ptrdiff_t(at), w.end(),
                       [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
}

// "/usr/bin/renice P PID" -> the system's renice for the process, then for
// all of its threads (Linux keeps a nice value per thread). A thread that
// ends meanwhile is no failure. Several process ids ("renice 0 12 34", the
// quit's one run for all) are each reached with all their threads, and each
// that failed is named.
std::optional<Replacement> reniceEveryThread(const CommandWord& c) {
    const std::string renice = "/usr/bin/renice";
    if (c.word.value != renice || c.args.size() < 2 || !isNumber(c.args[0].value, true)) return std::nullopt;
    for (size_t i = 1; i < c.args.size(); ++i)
        if (!isNumber(c.args[i].value, false)) return std::nullopt;
    const Word& value = c.args[0];
    for (const Word* w : {&c.word, &value})
        if (!w->oneQuoting() || w->chars.front().quoting != c.word.chars.front().quoting) return std::nullopt;
    for (size_t i = 1; i < c.args.size(); ++i)
        if (!c.args[i].oneQuoting() || c.args[i].chars.front().quoting != c.word.chars.front().quoting)
            return std::nullopt;
    // One renice for all the threads of a process, named by the glob.
    const auto threadsOf = [&](const std::string& pid) {
        return "( cd /proc/" + pid + "/task && " + renice + " " + value.value + " -p * )";
    };
    std::string loop;
    if (c.args.size() == 2) {
        const std::string& pid = c.args[1].value;
        loop = renice + " " + value.value + " -p " + pid + " && { " + threadsOf(pid) + " >/dev/null 2>&1 || :; }";
    } else {
        // Each process on its own: one that ended meanwhile is named in a
        // line of its own ("renice: PID: failed") and is no failure of the
        // others; the whole fails only when none took the value.
        loop = "{ r=1; for p in";
        for (size_t i = 1; i < c.args.size(); ++i) loop += " " + c.args[i].value;
        loop += "; do if ( cd /proc/$p/task && " + renice + " " + value.value +
                " -p * ) >/dev/null 2>&1; then r=0; else echo renice: $p: failed; fi; done; [ $r = 0 ]; }";
    }
    return replaceAt(c.word.chars.front(), c.args.back().chars.back(), loop);
}

} // namespace

std::string mapHostToolPaths(const std::string& text, const std::string& partsDir,
                             const std::vector<HostToolPath>& table) {
    Text line;
    for (size_t i = 0; i < text.size(); ++i) line.push_back(Char{text[i], i, i + 1, ""});
    std::vector<CommandWord> commands;
    scan(line, commands);
    // Only what runs decides: a path inside quoted data changes nothing.
    const bool privileged = std::any_of(commands.begin(), commands.end(),
                                        [](const CommandWord& c) { return runsWithOtherRights(c.word.value); });
    std::vector<Replacement> found;
    for (const auto& c : commands) {
        if (privileged) {
            if (auto r = reniceEveryThread(c)) found.push_back(*r);
            continue;
        }
        // Characters that reached this depth through different quoting
        // cannot take one replacement: left as they are.
        if (c.word.quoted || !c.word.oneQuoting()) continue;
        const auto entry = std::find_if(table.begin(), table.end(),
                                        [&](const HostToolPath& e) { return c.word.value == e.macPath; });
        if (entry != table.end())
            found.push_back(
                replaceAt(c.word.chars.front(), c.word.chars.back(), ShellQuote(partsDir + "/" + entry->standIn)));
    }
    std::sort(found.begin(), found.end(), [](const Replacement& a, const Replacement& b) { return a.from > b.from; });
    std::string out = text;
    for (const auto& r : found) out.replace(r.from, r.to - r.from, r.text);
    return out;
}

} // namespace fw::linux_backend
