// The writer of the preferences kill test: for each line "0" or "1" read on
// stdin it forks a child that writes the preferences file in
// $XDG_CONFIG_HOME/Velloran through the product's store, alternating the two
// settings sets of prefs_settings.h (the one named first), until it is
// killed. The child prints its pid once the store is open, the writer
// "ended" once the child is gone.
// Forked, not started afresh: a thousand starts of an instrumented program
// would take minutes.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/linux/LinuxServices.h"
#include "prefs/PreferencesItem.h"
#include "tests/helpers/prefs_settings.h"

int main() {
    fw::installServices(fw::linux_backend::makeLinuxServicesWithoutHttp());
    char line[16];
    while (std::fgets(line, sizeof line, stdin)) {
        const int first = std::atoi(line);
        std::fflush(stdout);
        const pid_t child = ::fork();
        if (child < 0) return 1;
        if (child == 0) {
            PreferencesItem store;
            store.openApplicationSupportPrefFile("Velloran", "Velloran");
            std::printf("%d\n", int(::getpid()));
            std::fflush(stdout);
            for (int round = 0;; ++round) {
                for (const auto& [key, value] : testhelp::settingsSet((first + round) % 2))
                    store.SetPrefString(key, value);
                store.WritePrefFile();
            }
        }
        ::waitpid(child, nullptr, 0);
        std::printf("ended\n");
        std::fflush(stdout);
    }
    return 0;
}
