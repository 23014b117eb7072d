// The top stand-in's command line: the input is its arguments, each ended by
// a NUL (as argv holds them). What parses is then printed as the tool
// prints its rows, for a sample process.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "hosttools/TopFormat.h"
#include "hosttools/TopOptions.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<std::string> args;
    const std::string all(reinterpret_cast<const char*>(data), size);
    for (size_t at = 0; at < all.size();) {
        size_t end = all.find('\0', at);
        if (end == std::string::npos) end = all.size();
        args.push_back(all.substr(at, end - at));
        at = end + 1;
    }
    topoptions::Options o;
    std::string badUser;
    if (topoptions::parse(args, o, badUser) != topoptions::Outcome::Ok) return 0;
    const topformat::Proc p{4194304, "Some Application With A Long Name", 99.9, 123456, 12, 'R'};
    if (o.lineFormat) topformat::formatLine(*o.lineFormat, p);
    if (!o.stats.empty()) {
        topformat::statsHeader(o.stats);
        topformat::statsRow(o.stats, p);
    }
    return 0;
}
