// Writes the preferences file in $XDG_CONFIG_HOME/Velloran through the
// product's store, alternating the two settings sets of prefs_settings.h,
// until it is killed, beginning with the set its argument names (0 or 1).
// "ready" on stdout once the store is open.
#include <cstdio>
#include <cstdlib>

#include "platform/linux/LinuxServices.h"
#include "prefs/PreferencesItem.h"
#include "tests/helpers/prefs_settings.h"

int main(int argc, char** argv) {
    const int first = argc > 1 ? std::atoi(argv[1]) : 0;
    fw::installServices(fw::linux_backend::makeLinuxServicesWithoutHttp());
    PreferencesItem store;
    store.openApplicationSupportPrefFile("Velloran", "Velloran");
    std::printf("ready\n");
    std::fflush(stdout);
    for (int round = 0;; ++round) {
        for (const auto& [key, value] : testhelp::settingsSet((first + round) % 2)) store.SetPrefString(key, value);
        store.WritePrefFile();
    }
}
