// The preferences file as the store reads it: any bytes give entries, every
// getter answers, and the entries written back read as the same entries.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "prefs/PreferencesItem.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    PreferencesItem store;
    store.readEntries(std::string(reinterpret_cast<const char*>(data), size));
    // Each lookup walks the store: the first names are enough.
    for (size_t i = 0; i < store.prefNames.size() && i < 16; ++i) {
        const std::string name = store.prefNames[i];
        store.GetPrefString(name, "");
        store.GetPrefBoolean(name, false);
        store.GetPrefNumber(name, 0);
        store.GetPrefDouble(name, 0);
    }

    // Entries without a name are never written (the file's closing return
    // reads as one): the named ones come back as they were.
    PreferencesItem again;
    again.readEntries(store.entryBytes());
    auto named = [](const PreferencesItem& p) {
        std::vector<std::pair<std::string, std::string>> out;
        for (size_t i = 0; i < p.prefNames.size(); ++i)
            if (!p.prefNames[i].empty()) out.emplace_back(p.prefNames[i], p.prefItems[i]);
        return out;
    };
    if (named(store) != named(again)) std::abort();
    return 0;
}
