#pragma once
// Every key under which the application keeps a setting, with the default its
// readers pass. Keys match without regard to letter case; these spellings are
// the ones written to the file.
#include <cstdint>

namespace PrefKeys {

inline constexpr const char* excludedApps = "excludedApps";               // AppNameList text
inline constexpr const char* suspendedApps = "suspendedApps";             // AppNameList text
inline constexpr const char* deniceValue = "deniceValue";                 // decimal text, text operations only
inline constexpr const char* version = "version";                         // number
inline constexpr const char* WindowMainActive = "WindowMainActive";       // number: 1 shown at start, 0 hidden
inline constexpr const char* currentSuspendedApps = "currentSuspendedApps"; // AppNameList text for the engine
inline constexpr const char* showAppMenu = "showAppMenu";                 // boolean
inline constexpr const char* hideSuspendedApps = "hideSuspendedApps";     // boolean
inline constexpr const char* AutoUser = "AutoUser";                       // credential envelope, "*" for none
inline constexpr const char* AutoPswd = "AutoPswd";                       // credential envelope, "*" for none

} // namespace PrefKeys

namespace PrefDefaults {

inline constexpr const char* excludedApps = "";
inline constexpr const char* suspendedApps = "";
inline constexpr const char* currentSuspendedApps = "";
inline constexpr const char* deniceValue = "16";
inline constexpr int32_t version = 0;
inline constexpr int32_t WindowMainActive = 1;
inline constexpr bool showAppMenu = false;
inline constexpr bool hideSuspendedApps = false;
inline constexpr const char* AutoUser = "*";
inline constexpr const char* AutoPswd = "*";

} // namespace PrefDefaults
