// Names: the administrator's name proposed when the window becomes active,
// the short name of the account the typed name means, and the folding of
// accented letters.
#include <functional>
#include <utility>
#include <vector>

#include "app/LibraryModule.h"
#include "authorize/Authorize.h"
#include "platform/EventLoop.h"
#include "platform/FrontmostMBS.h"
#include "platform/Services.h"
#include "platform/Shell.h"
#include "platform/Text.h"
#include "platform/WaitPacer.h"

namespace {

const std::string kCR = "\r";

// The lines of a tool's answer, split at CR, LF or CR LF; the text after the
// last line end is no line.
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::string current;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c != '\r' && c != '\n') {
            current += c;
            continue;
        }
        // A moved-from string is valid but its content is unspecified, so the clear that follows
        // is what makes the next line start empty.
        lines.push_back(std::move(current));
        current.clear();
        // CR LF counts as one line end: "a\r\nb\n" gives "a" and "b". Without the skip the LF
        // would add an empty line between them, and realNameIn, which looks at the line right
        // after its label, would read that instead of the name.
        if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    }
    return lines;
}

std::string withoutLineEnds(const std::string& text) {
    std::string out;
    for (char c : text)
        if (c != '\r' && c != '\n') out += c;
    return out;
}

std::string trimLeft(const std::string& s) {
    const size_t at = s.find_first_not_of(" \t");
    return at == std::string::npos ? "" : s.substr(at);
}

// niutil's answer to a realname read, without its first line end.
std::string niutilRealName(fw::Shell& sh, const std::string& name) {
    // The name goes into the command line unquoted, so callers pass names that IsPlainAccountName
    // accepted, or the literal "root".
    sh.Execute("/usr/bin/niutil -readprop . /users/" + name + " realname");
    std::string answer = sh.Result();
    // One character goes, the first line end: "Jane Doe\n" becomes "Jane Doe" and can equal a
    // typed name. Later line ends stay in the text that is compared.
    const size_t at = answer.find_first_of("\r\n");
    if (at != std::string::npos) answer.erase(at, 1);
    return answer;
}

// Lets the framework's other tasks run between two look-ups, handling no events.
void yieldBriefly() { fw::eventLoop().yieldFor(-1, fw::WaitPacer::kYieldMicros); }

} // namespace

// The first line that starts with the label decides; no later one is looked at. The answer gets
// one more LF because linesOf drops text after the last line end: "RealName: Jane" without one
// would yield no line. found is true exactly when the returned name is not empty.
std::string Authorize::realNameIn(const std::string& answer, bool& found) {
    // dscl puts the name after the label, or on the next line when it
    // holds blanks; "No such key: RealName" holds no label.
    std::vector<std::string> lines = linesOf(answer + "\n");
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string line = trimLeft(lines[i]);
        const std::string label = "RealName:";
        if (line.size() < label.size() || !fw::EqualsCI(line.substr(0, label.size()), label)) continue;
        std::string name = fw::Trim(line.substr(label.size()));
        // For "RealName:\n Jane Doe\n" nothing follows the label, so the next line, trimmed, gives
        // "Jane Doe". If that is blank too, the name stays empty and found becomes false.
        if (name.empty() && i + 1 < lines.size()) name = fw::Trim(lines[i + 1]);
        found = !name.empty();
        return name;
    }
    found = false;
    return {};
}

// The name pre-fill.

void Authorize::Event_Activate() {
    const int32_t v = LibraryModule::GetSystemVersion();
    fw::Shell sh;
    // This runs on the same shell as the other commands and replaces its result, so the answer of
    // id has to be tested before the call.
    auto shortName = [&] {
        sh.Execute("/usr/bin/whoami");
        return withoutLineEnds(sh.Result());
    };
    // Both branches propose a name only when the answer of id lists the admin group, and otherwise
    // leave the name field as it is; the password field is emptied either way. They differ in the
    // source of the long name: dscl here, CSCopyUserName below.
    if (v >= 10500) {
        sh.Execute("/usr/bin/id");
        if (fw::ContainsCI(sh.Result(), "80(admin)")) {
            // The short name first, so that only a plain name reaches dscl.
            const std::string login = shortName();
            std::string name;
            if (IsPlainAccountName(login)) {
                sh.Execute("/usr/bin/dscl . -read /Users/" + login + " RealName");
                bool found = false;
                if (!fw::ContainsCI(sh.Result(), "<dscl_cmd> DS Error:")) name = realNameIn(sh.Result(), found);
            }
            // A long name that folding would change gives way to the short one: "José" folds to
            // "Jose", so the login is shown, while "Jane Doe" is shown as it is. When no real name
            // was read, name is empty, equals its own folding, and the field is emptied.
            Namefield()->setText(name != RemoveInternationalCharacters(name) ? login : name);
            PasswordField()->SetFocus();
        }
        PasswordField()->setText("");
        return;
    }
    const std::string longName = fw::CSCopyUserName(false);
    sh.Execute("/usr/bin/id");
    if (fw::ContainsCI(sh.Result(), "80(admin)")) {
        Namefield()->setText(longName != RemoveInternationalCharacters(longName) ? shortName() : longName);
        PasswordField()->SetFocus();
    }
    PasswordField()->setText("");
}

// Text without a letter of the table comes back unchanged, which is how Event_Activate tells
// whether a name holds one. A letter may become two: "Ægir" gives "AEgir".
std::string Authorize::RemoveInternationalCharacters(const std::string& text) {
    static const std::vector<std::pair<std::string, std::string>> table = {
    {"À", "A"}, {"Á", "A"}, {"Â", "A"}, {"Ã", "A"}, {"Ä", "A"}, {"Å", "A"}, {"Ā", "A"}, {"Ą", "A"},
    {"Ă", "A"}, {"Æ", "AE"}, {"Ç", "C"}, {"Ć", "C"}, {"Č", "C"}, {"Ĉ", "C"}, {"Ċ", "C"}, {"Ď", "D"},
    {"Đ", "D"}, {"È", "E"}, {"É", "E"}, {"Ê", "E"}, {"Ë", "E"}, {"Ē", "E"}, {"Ę", "E"}, {"Ě", "E"},
    {"Ĕ", "E"}, {"Ė", "E"}, {"Ĝ", "G"}, {"Ğ", "G"}, {"Ġ", "G"}, {"Ģ", "G"}, {"Ĥ", "H"}, {"Ħ", "H"},
    {"Ì", "I"}, {"Í", "I"}, {"Î", "I"}, {"Ï", "I"}, {"Ī", "I"}, {"Ĩ", "I"}, {"Ĭ", "I"}, {"Į", "I"},
    {"İ", "I"}, {"Ĳ", "IJ"}, {"Ĵ", "J"}, {"Ķ", "K"}, {"Ł", "L"}, {"Ľ", "L"}, {"Ĺ", "L"}, {"Ļ", "L"},
    {"Ŀ", "L"}, {"Ñ", "N"}, {"Ń", "N"}, {"Ň", "N"}, {"Ņ", "N"}, {"Ŋ", "NJ"}, {"Ò", "O"}, {"Ó", "O"},
    {"Ô", "O"}, {"Õ", "O"}, {"Ö", "O"}, {"Ø", "O"}, {"Ō", "O"}, {"Ő", "O"}, {"Ŏ", "O"}, {"Œ", "OE"},
    {"Ŕ", "R"}, {"Ř", "R"}, {"Ŗ", "R"}, {"Ś", "S"}, {"Š", "S"}, {"Ş", "S"}, {"Ŝ", "S"}, {"Ș", "S"},
    {"Ť", "T"}, {"Ţ", "T"}, {"Ŧ", "T"}, {"Ț", "T"}, {"Ù", "U"}, {"Ú", "U"}, {"Û", "U"}, {"Ü", "U"},
    {"Ū", "U"}, {"Ů", "U"}, {"Ű", "U"}, {"Ŭ", "U"}, {"Ũ", "U"}, {"Ų", "U"}, {"Ŵ", "W"}, {"Ý", "Y"},
    {"Ŷ", "Y"}, {"Ÿ", "Y"}, {"Ź", "Z"}, {"Ž", "Z"}, {"Ż", "Z"},
    {"à", "a"}, {"á", "a"}, {"â", "a"}, {"ã", "a"}, {"ä", "a"}, {"å", "a"}, {"ā", "a"}, {"ą", "a"},
    {"ă", "a"}, {"æ", "ae"}, {"ç", "c"}, {"ć", "c"}, {"č", "c"}, {"ĉ", "c"}, {"ċ", "c"}, {"ď", "d"},
    {"đ", "d"}, {"è", "e"}, {"é", "e"}, {"ê", "e"}, {"ë", "e"}, {"ē", "e"}, {"ę", "e"}, {"ě", "e"},
    {"ĕ", "e"}, {"ė", "e"}, {"ƒ", "f"}, {"ĝ", "g"}, {"ğ", "g"}, {"ġ", "g"}, {"ģ", "g"}, {"ĥ", "h"},
    {"ħ", "h"}, {"ì", "i"}, {"í", "i"}, {"î", "i"}, {"ï", "i"}, {"ī", "i"}, {"ĩ", "i"}, {"ĭ", "i"},
    {"į", "i"}, {"ı", "i"}, {"ĳ", "ij"}, {"ĵ", "j"}, {"ķ", "k"}, {"ĸ", "k"}, {"ł", "l"}, {"ľ", "l"},
    {"ĺ", "l"}, {"ļ", "l"}, {"ŀ", "l"}, {"ñ", "n"}, {"ń", "n"}, {"ň", "n"}, {"ņ", "n"}, {"ŉ", "n"},
    {"ŋ", "n"}, {"ò", "o"}, {"ó", "o"}, {"ô", "o"}, {"õ", "o"}, {"ö", "o"}, {"ø", "o"}, {"ō", "o"},
    {"ő", "o"}, {"ŏ", "o"}, {"œ", "oe"}, {"ŕ", "r"}, {"ř", "r"}, {"ŗ", "r"}, {"ś", "s"}, {"š", "s"},
    {"ş", "s"}, {"ŝ", "s"}, {"ș", "s"}, {"ť", "t"}, {"ţ", "t"}, {"ŧ", "t"}, {"ț", "t"}, {"ù", "u"},
    {"ú", "u"}, {"û", "u"}, {"ü", "u"}, {"ū", "u"}, {"ů", "u"}, {"ű", "u"}, {"ŭ", "u"}, {"ũ", "u"},
    {"ų", "u"}, {"ŵ", "w"}, {"ý", "y"}, {"ÿ", "y"}, {"ŷ", "y"}, {"ž", "z"}, {"ż", "z"}, {"ź", "z"},
    };
    std::string out = text;
    // The search resumes behind the inserted text. The replacements are plain ASCII and no key is,
    // so one pair's output can't match another and the order of the pairs doesn't matter.
    for (const auto& [from, to] : table)
        for (size_t at = out.find(from); at != std::string::npos; at = out.find(from, at + to.size()))
            out.replace(at, from.size(), to);
    return out;
}

// The short-name lookup.

std::string Authorize::lGetShortname() {
    // The sources are tried in turn, NetInfo, Directory Service, home folders, then root, and the
    // first match wins. Comparisons are exact, including case. The result is a matched account
    // name or, failing that, the typed text escaped.
    const std::string typed = Namefield()->Text();
    // An empty name matches no account (nor an account without a real name).
    if (typed.empty()) return EscapeMetaCharacters(typed);

    // The account whose short or real name the typed text is, in a list of a
    // directory (where its tool exists): nameOf gives a line's account,
    // realNameOf reads that account's real name (empty when it has none).
    auto searchList = [&](fw::Shell& sh, const std::string& tool, const std::string& listCommand,
                          const std::function<std::string(const std::string&, const std::string&)>& nameOf,
                          const std::function<std::string(const std::string&)>& realNameOf) -> std::string {
        // For a missing tool ls answers with a message of its own that starts "ls:"; for a present
        // one it answers with the path, which doesn't contain that. An empty return sends the
        // caller on to the next source.
        sh.Execute("/bin/ls " + tool);
        if (fw::ContainsCI(sh.Result(), "ls:")) return {};
        sh.Execute(listCommand);
        // The list is kept apart from the shell because realNameOf runs further commands on the
        // same shell while the loop still walks the lines.
        const std::string list = sh.Result();
        AppendRawData("NameField:  " + typed + kCR);
        AppendRawData(list + kCR);
        for (const auto& line : linesOf(list)) {
            const std::string word = fw::NthField(line, " ", 1);
            const std::string name = nameOf(line, word);
            // This check has to precede realNameOf, which puts the name into a command line.
            if (!IsPlainAccountName(name)) continue;
            if (word == typed) return name;
            // Each account that gets this far costs one more command, so the cheaper comparison of
            // the word comes first.
            if (const std::string realName = realNameOf(name); !realName.empty() && realName == typed) return name;
            yieldBriefly();
        }
        return {};
    };

    // NetInfo's list: an id and a name on each line.
    {
        fw::Shell sh;
        const std::string found = searchList(
            sh, "/usr/bin/niutil", "/usr/bin/niutil -list . /users",
            [](const std::string& line, const std::string& word) {
                // For "501 jane" the word is "501"; erasing it leaves " jane", and erasing the
                // first blank leaves "jane".
                std::string rest = line;
                if (const size_t at = rest.find(word); at != std::string::npos) rest.erase(at, word.size());
                if (const size_t blank = rest.find(' '); blank != std::string::npos) rest.erase(blank, 1);
                return rest;
            },
            [&](const std::string& name) {
                const std::string answer = niutilRealName(sh, name);
                AppendRawData(name + kCR + answer + kCR + kCR);
                return answer;
            });
        if (!found.empty()) return found;
    }

    fw::Shell sh;
    // Directory Service's list: a name on each line.
    const std::string found = searchList(
        sh, "/usr/bin/dscl", "/usr/bin/dscl . -list /Users",
        [](const std::string& line, const std::string&) {
            // On a line holding just "jane", word and name are the same, so a typed short name
            // matches before any real name is read.
            std::string name = line;
            if (const size_t blank = name.find(' '); blank != std::string::npos) name.erase(blank, 1);
            return name;
        },
        [&](const std::string& name) {
            sh.Execute("/usr/bin/dscl . -read /Users/" + name + " RealName");
            const std::string answer = sh.Result();
            AppendRawData(name + kCR + answer + kCR + kCR);
            // realNameIn requires the flag, but searchList needs no more than the name: an empty
            // one already means there is none.
            bool labelled = false;
            return realNameIn(answer, labelled);
        });
    if (!found.empty()) return found;

    // The home folders.
    sh.Execute("ls -1 ~/..");
    // The names beside the user's own home folder are taken as account names, and the Shared
    // folder is dropped, whether a CR or an LF ends its line.
    std::string list = fw::ReplaceAll(sh.Result(), "Shared\r", "");
    list = fw::ReplaceAll(list, "Shared\n", "");
    for (const auto& line : linesOf(list)) {
        if (!IsPlainAccountName(line)) continue;
        if (line == typed) return line;
        if (niutilRealName(sh, line) == typed) return line;
        yieldBriefly();
    }

    // Root is tried by name, so it can be found even when neither a list nor a home folder gave
    // it.
    if (typed == "root") return "root";
    if (niutilRealName(sh, "root") == typed) return "root";
    return EscapeMetaCharacters(typed);
}

std::string Authorize::EscapeMetaCharacters(const std::string& text) {
    static const std::vector<std::pair<std::string, std::string>> table = {
        {"\\", "\\\\"}, {"\"", "\\\""}, {"'", "\\'"}, {"$", "\\$"}, {" ", "\\ "},  {"<", "\\<"},
        {">", "\\>"},   {"(", "\\("},   {")", "\\)"}, {"{", "\\{"}, {"}", "\\}"},  {"[", "\\["},
        {"]", "\\]"},   {";", "\\;"},   {"|", "\\|"}, {"?", "\\?"}, {"`", "\\`"},  {"#", "\\#"},
        {"&", "\\&"},   {"\n", "\\n"},  {"\r", "\\r"}, {"\t", "\\t"},
    };
    std::string out = text;
    for (const auto& [from, to] : table) out = fw::ReplaceAll(out, from, to);
    return out;
}
