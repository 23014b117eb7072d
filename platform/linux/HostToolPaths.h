#pragma once
// The macOS tools that Linux lacks, or whose options differ, and the stand-ins
// in the Parts folder that take their place. The Linux shell applies this one
// table to every command line it runs and to every line typed into an
// interactive shell that is not a secret (never to a password).
#include <string>
#include <vector>

namespace fw::linux_backend {

struct HostToolPath {
    const char* macPath; // as the product writes it, e.g. "/usr/bin/top"
    const char* standIn; // file name in the Parts folder
};

const std::vector<HostToolPath>& hostToolPaths();

// The text with every table path that is the command word of a simple command
// (at the start of the text or of a "sh -c" text, after ;, |, &&, || or a
// newline, or inside ( or $( ), unquoted, replaced by the quoted path of its
// stand-in in partsDir, quoted again for the quotes a "sh -c" text stands in.
// Anywhere else a path is data: an argument, words inside quotes.
//
// A line that runs /usr/bin/su or /usr/bin/sudo runs with another user's
// rights, so no stand-in is put into it: any program of the user could have
// replaced one. There the privileged renice ("/usr/bin/renice PRIORITY PID")
// becomes the system's own renice over every thread of the process instead.
std::string mapHostToolPaths(const std::string& text, const std::string& partsDir,
                             const std::vector<HostToolPath>& table = hostToolPaths());

} // namespace fw::linux_backend
