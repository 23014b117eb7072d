/*
 * Cuts a spec into fields and peels the prefixes off the front of each one; what is left is the
 * caption.
 */
#include "windows/OptionButtons.h"

#include <cctype>

#include "platform/Text.h"
#include "platform/Utf8.h"

namespace {

// Bytes of the first character, so that a prefix such as "é:" loses its
// whole first character.
size_t firstCharLength(const std::string& s) { return s.empty() ? 0 : fw::utf8::charLength(s, 0); }

} // namespace

std::vector<ButtonSpecEntry> ParseButtonSpec(const std::string& spec) {
    std::vector<ButtonSpecEntry> entries;
    for (std::string field : fw::Split(spec, "|")) {
        ButtonSpecEntry entry;
        for (;;) {
            const size_t n = firstCharLength(field);
            // An empty field stops here with n at 0. "c:D:Stop" goes round twice, setting cancel
            // and then isDefault, and leaves "Stop".
            if (field.size() <= n || field[n] != ':') break;
            const char role = char(std::toupper(static_cast<unsigned char>(field[0])));
            if (n == 1 && role == 'C') entry.cancel = true;
            if (n == 1 && role == 'D') entry.isDefault = true;
            field.erase(0, n + 1);
        }
        entry.caption = std::move(field);
        entries.push_back(std::move(entry));
    }
    return entries;
}
