// Stand-in for macOS open: "open PATH" starts an application bundle (a folder
// ending in ".app": its executable in Contents/MacOS) or an executable file,
// detached and with no arguments, and returns once it has started; a URL goes
// to xdg-open. The path is only ever an argument, never shell text.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <regex>
#include <string>

namespace {

bool isExecutableFile(const std::string& p) {
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(p.c_str(), X_OK) == 0;
}

bool isFolder(const std::string& p) {
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The bundle's executable: Contents/MacOS/<bundle name>, else the only
// executable file in Contents/MacOS.
std::string bundleExecutable(std::string bundle) {
    while (bundle.size() > 1 && bundle.back() == '/') bundle.pop_back();
    std::string name = bundle.substr(bundle.rfind('/') + 1);
    name.resize(name.size() - 4); // ".app"
    std::string dir = bundle + "/Contents/MacOS";
    if (isExecutableFile(dir + "/" + name)) return dir + "/" + name;
    std::string only;
    int found = 0;
    if (DIR* d = ::opendir(dir.c_str())) {
        while (dirent* e = ::readdir(d)) {
            std::string p = dir + "/" + e->d_name;
            if (e->d_name[0] != '.' && isExecutableFile(p)) {
                only = p;
                ++found;
            }
        }
        ::closedir(d);
    }
    return found == 1 ? only : std::string();
}

// Starts argv detached (its own session, no terminal, reparented away from
// us, standard streams on /dev/null) and waits only until exec succeeded.
bool launch(const char* const argv[]) {
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) return false;
    pid_t child = ::fork();
    if (child < 0) return false;
    if (child == 0) {
        ::setsid();
        if (::fork() != 0) ::_exit(0);
        int null = ::open("/dev/null", O_RDWR);
        if (null >= 0) {
            ::dup2(null, 0);
            ::dup2(null, 1);
            ::dup2(null, 2);
            if (null > 2) ::close(null);
        }
        if (::chdir("/") != 0) {
        }
        ::execv(argv[0], const_cast<char* const*>(argv));
        int err = errno;
        if (::write(report[1], &err, sizeof err) < 0) {
        }
        ::_exit(127);
    }
    ::close(report[1]);
    int err = 0;
    ssize_t n;
    do n = ::read(report[0], &err, sizeof err);
    while (n < 0 && errno == EINTR);
    ::close(report[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (n > 0) {
        std::fprintf(stderr, "open: %s: %s\n", argv[0], std::strerror(err));
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2 || argv[1][0] == '\0') {
        std::fprintf(stderr, "Usage: open <path or URL>\n");
        return 1;
    }
    const std::string target = argv[1];
    static const std::regex url("^[A-Za-z][A-Za-z0-9+.-]*:.+");
    std::string program;
    std::string pathForm = target;
    while (pathForm.size() > 1 && pathForm.back() == '/') pathForm.pop_back();
    if (pathForm.size() > 4 && pathForm.compare(pathForm.size() - 4, 4, ".app") == 0 && isFolder(pathForm)) {
        program = bundleExecutable(pathForm);
        if (program.empty()) {
            std::fprintf(stderr, "LSOpenURLsWithRole() failed for the application %s with error -10827.\n",
                         target.c_str());
            return 1;
        }
    } else if (isExecutableFile(target)) {
        program = target;
    } else if (target[0] != '/' && std::regex_match(target, url)) {
        const char* const args[] = {"/usr/bin/xdg-open", target.c_str(), nullptr};
        return launch(args) ? 0 : 1;
    } else {
        std::fprintf(stderr, "The file %s does not exist.\n", target.c_str());
        return 1;
    }
    // The program starts in "/": a path relative to our folder would miss it there.
    std::error_code ec;
    if (auto absolute = std::filesystem::absolute(program, ec); !ec) program = absolute.string();
    const char* const args[] = {program.c_str(), nullptr};
    return launch(args) ? 0 : 1;
}
