#pragma once
// Small helpers every part of the application uses.
#include <cstdint>
#include <string>

namespace LibraryModule {

// The system version as one comparable number: major*1000 + minor*100 +
// bugfix (10.9.0 is 10900, 10.10.1 is 11001); the four-digit number itself
// before 10.3.9 (1038); -1 when the version cannot be read. Asks every time.
int32_t GetSystemVersion();

// The carriage-return (13) and line-feed (10) characters as texts.
std::string CR();
std::string LF();

} // namespace LibraryModule
