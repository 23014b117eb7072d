// Stand-in for macOS open: "open PATH" starts an application bundle (a folder
// ending in ".app": its executable in Contents/MacOS) or an executable file,
// detached and with no arguments, and returns once it has started; a URL goes
// to xdg-open. The path is only ever an argument, never shell text.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <regex>
#include <string>
#include <vector>

#include "platform/Exceptions.h"
#include "platform/FolderItem.h"
#include "platform/linux/Spawn.h"

namespace {

bool launch(const std::vector<std::string>& argv) {
    if (const int err = fw::linux_backend::launchDetached(argv)) {
        std::fprintf(stderr, "open: %s: %s\n", argv[0].c_str(), std::strerror(err));
        return false;
    }
    return true;
}

bool isFolder(const std::string& p) { return fw::FolderItem(p).Directory(); }

// The program a path starts (a bundle's executable, or the executable file
// itself); empty when it starts none.
std::string programOf(const std::string& path) {
    try {
        return fw::FolderItem(path).LaunchExecutable();
    } catch (const fw::IOException&) {
        return {};
    }
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2 || argv[1][0] == '\0') {
        std::fprintf(stderr, "Usage: open <path or URL>\n");
        return 1;
    }
    // The shell that runs open speaks C to read the tools; the program
    // started here is the user's and speaks the user's language.
    fw::linux_backend::restoreUserLocale();
    const std::string target = argv[1];
    static const std::regex url("^[A-Za-z][A-Za-z0-9+.-]*:.+");
    std::string program;
    std::string pathForm = target;
    while (pathForm.size() > 1 && pathForm.back() == '/') pathForm.pop_back();
    if (pathForm.size() > 4 && pathForm.compare(pathForm.size() - 4, 4, ".app") == 0 && isFolder(pathForm)) {
        program = programOf(pathForm);
        if (program.empty()) {
            std::fprintf(stderr, "LSOpenURLsWithRole() failed for the application %s with error -10827.\n",
                         target.c_str());
            return 1;
        }
    } else {
        program = isFolder(target) ? std::string() : programOf(target);
        if (program.empty() && target[0] != '/' && std::regex_match(target, url))
            return launch({"/usr/bin/xdg-open", target}) ? 0 : 1;
        if (program.empty()) {
            std::fprintf(stderr, "The file %s does not exist.\n", target.c_str());
            return 1;
        }
    }
    return launch({program}) ? 0 : 1;
}
