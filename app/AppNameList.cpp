/*
 * Splits a separator-delimited text into entries for lookup, removal and listing, so that these
 * three agree on where an entry starts and ends. Appending works on the raw text and looks only at
 * its tail. Nothing is kept between calls.
 */
#include "app/AppNameList.h"

#include "platform/Text.h"

namespace AppNameList {

namespace {
// The entries of a list, in order, each with the separator that follows it
// ("" for a last entry written without one).
template <class Fn>
void forEachEntry(const std::string& list, Fn&& fn) {
    const std::string sep = kSeparator;
    size_t at = 0;
    while (at < list.size()) {
        const size_t end = list.find(sep, at);
        if (end == std::string::npos) {
            fn(list.substr(at), std::string());
            return;
        }
        fn(list.substr(at, end - at), sep);
        // Two separators in a row yield an empty entry ("a<|><|>b" gives "a", "" and "b"), which
        // lookup and listing skip and removal keeps.
        at = end + sep.size();
    }
}
} // namespace

bool Contains(const std::string& list, const std::string& name) {
    if (name.empty() || name.find(kSeparator) != std::string::npos) return false;
    bool found = false;
    forEachEntry(list, [&](const std::string& entry, const std::string&) {
        if (!entry.empty() && fw::EqualsCI(entry, name)) found = true;
    });
    return found;
}

std::string Remove(const std::string& list, const std::string& name) {
    if (name.empty()) return list;
    std::string out;
    forEachEntry(list, [&](const std::string& entry, const std::string& sep) {
        if (!fw::EqualsCI(entry, name)) out += entry + sep;
    });
    return out;
}

std::string Append(const std::string& list, const std::string& name) {
    const std::string sep = kSeparator;
    // The length test comes first because the subtraction would wrap on a list shorter than the
    // separator. "Mail" plus "Notes" gives "Mail<|>Notes<|>".
    const bool open = !list.empty() && (list.size() < sep.size() || list.compare(list.size() - sep.size(), sep.size(), sep) != 0);
    return list + (open ? sep : std::string()) + name + sep;
}

std::vector<std::string> Entries(const std::string& list) {
    std::vector<std::string> out;
    forEachEntry(list, [&](const std::string& entry, const std::string&) {
        if (!entry.empty()) out.push_back(entry);
    });
    return out;
}

} // namespace AppNameList
