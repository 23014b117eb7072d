#pragma once
// Two sets of the same settings, as the preferences writer of the kill test
// alternates them: each value of one differs from the other's, and the two
// files differ in length, so a file torn between them matches neither.
#include <string>
#include <utility>
#include <vector>

namespace testhelp {

using SettingsSet = std::vector<std::pair<std::string, std::string>>;

inline SettingsSet settingsSet(int which) {
    const bool a = which == 0;
    return {
        {"suspendedApps", a ? "Mail<|>Notes<|>" : "Sleeper<|>Other<|>Third<|>"},
        {"excludedApps", a ? "" : "Finder<|>"},
        {"deniceValue", a ? "16" : "20"},
        {"hideSuspendedApps", a ? "true" : "false"},
        // Long enough that a write takes a while: a kill lands in it often.
        {"padding", std::string(a ? 48 * 1024 : 160 * 1024, a ? 'a' : 'b')},
        {"version", a ? "1" : "2"},
    };
}

} // namespace testhelp
