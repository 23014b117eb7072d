#pragma once
// The check for a newer version: the version file on the maker's server
// holds "velloranVersion#<version shown>#<version number>".
#include <cstdint>
#include <string>

namespace UpdateCheck {

// Where the version file lies.
std::string VersionFileAddress();

// Fetches the version file at address (https, 10 seconds from the last
// progress, events running meanwhile) and tells the user whether a version
// newer than runningVersion exists, offering its page when one does.
void Run(const std::string& address, int32_t runningVersion);

// The version the server names, fit to be shown: digits separated by single
// dots ("1.1.12"); anything else is not shown.
bool IsPlainVersion(const std::string& text);

} // namespace UpdateCheck
