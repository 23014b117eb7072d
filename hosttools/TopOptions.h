// The options the top stand-in takes (the product's command lines):
//   -l SAMPLES  -n COUNT  -o cpu  -stats KEY[,KEY...] (pid, command, cpu)
//   -user NAME  -P LEGEND  -p LINEFORMAT
// Header-only so the fuzz target reaches it without the program.
#pragma once

#include <pwd.h>
#include <sys/types.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace topoptions {

struct Options {
    int samples = 0;
    int count = -1;
    std::vector<std::string> stats;        // -stats keys, in order
    std::optional<uid_t> user;             // -user
    std::optional<std::string> legend;     // -P
    std::optional<std::string> lineFormat; // -p
};

enum class Outcome {
    Ok,
    Usage,       // an unknown option, a missing or wrong value
    InvalidUser, // -user names no user; badUser holds the name
};

inline bool wholeNumber(const std::string& s, int& out) {
    if (s.empty() || s.size() > 9 || s.find_first_not_of("0123456789") != std::string::npos) return false;
    out = std::atoi(s.c_str());
    return true;
}

// Reads the arguments after the program's name into o, up to the first fault.
inline Outcome parse(const std::vector<std::string>& args, Options& o, std::string& badUser) {
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        auto value = [&](std::string& out) {
            if (i + 1 >= args.size()) return false;
            out = args[++i];
            return true;
        };
        std::string v;
        if (a == "-l") {
            if (!value(v) || !wholeNumber(v, o.samples)) return Outcome::Usage;
        } else if (a == "-n") {
            if (!value(v) || !wholeNumber(v, o.count)) return Outcome::Usage;
        } else if (a == "-o") {
            if (!value(v) || v != "cpu") return Outcome::Usage;
        } else if (a == "-stats") {
            if (!value(v)) return Outcome::Usage;
            o.stats.clear();
            for (size_t p = 0; p <= v.size();) {
                size_t q = v.find(',', p);
                if (q == std::string::npos) q = v.size();
                std::string k = v.substr(p, q - p);
                if (k != "pid" && k != "command" && k != "cpu") return Outcome::Usage;
                o.stats.push_back(k);
                p = q + 1;
            }
        } else if (a == "-user") {
            if (!value(v)) return Outcome::Usage;
            passwd* pw = getpwnam(v.c_str());
            if (!pw) {
                badUser = v;
                return Outcome::InvalidUser;
            }
            o.user = pw->pw_uid;
        } else if (a == "-P") {
            if (!value(v)) return Outcome::Usage;
            o.legend = v;
        } else if (a == "-p") {
            if (!value(v)) return Outcome::Usage;
            o.lineFormat = v;
        } else {
            return Outcome::Usage;
        }
    }
    return Outcome::Ok;
}

} // namespace topoptions
