#pragma once
// A ButtonSpec names the buttons of a question, left to right, separated by
// "|": "D:OK|Auto Configure|C:Cancel". Each caption may carry prefixes of
// one character and a colon: "C:" marks the cancel button, "D:" the default
// one (any case); any other such prefix is dropped.
#include <string>
#include <vector>

struct ButtonSpecEntry {
    std::string caption;
    bool cancel = false;
    bool isDefault = false;
};

// One entry per field; none for the empty spec.
std::vector<ButtonSpecEntry> ParseButtonSpec(const std::string& spec);
