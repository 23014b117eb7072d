#pragma once
// The macOS tools that Linux lacks, or whose options differ, and the stand-ins
// in the Parts folder that take their place. The Linux shell applies this one
// table to every command line it runs and to every line typed into an
// interactive shell while its terminal echoes (never to a password).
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
std::string mapHostToolPaths(const std::string& text, const std::string& partsDir,
                             const std::vector<HostToolPath>& table = hostToolPaths());

} // namespace fw::linux_backend
