// Stand-in for macOS id: prints what id prints here, and adds macOS's
// administrators' group, 80(admin), when the user is an administrator here
// (a member of sudo, wheel or admin).
#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// Prints one line of user and group ids, for the named user or for the calling process. main first
// collects the numeric ids and the group list, from the user database or the process's own
// credentials, then builds the line from them. The lookup helpers fall back to the number as text,
// so an id without a name shows as 1234(1234).
std::string groupName(gid_t g) {
    group* gr = ::getgrgid(g);
    return gr ? gr->gr_name : std::to_string(g);
}

std::string userName(uid_t u) {
    passwd* pw = ::getpwuid(u);
    return pw ? pw->pw_name : std::to_string(u);
}

std::string item(unsigned id, const std::string& name) { return std::to_string(id) + "(" + name + ")"; }

} // namespace

int main(int argc, char** argv) {
    if (argc > 2 || (argc == 2 && argv[1][0] == '-')) {
        std::fprintf(stderr, "usage: id [user]\n");
        return 1;
    }
    uid_t uid, euid;
    gid_t gid, egid;
    std::vector<gid_t> groups;
    if (argc == 2) {
        passwd* pw = ::getpwnam(argv[1]);
        if (!pw) {
            std::fprintf(stderr, "id: %s: no such user\n", argv[1]);
            return 1;
        }
        uid = euid = pw->pw_uid;
        gid = egid = pw->pw_gid;
        std::string name = pw->pw_name;
        // With more than 64 groups the call returns -1 and puts the needed count in n, so the loop
        // enlarges the buffer and asks again. On success n is the real count, to which the list is
        // then cut.
        int n = 64;
        groups.resize(static_cast<size_t>(n));
        while (::getgrouplist(name.c_str(), gid, groups.data(), &n) < 0) groups.resize(static_cast<size_t>(n));
        groups.resize(static_cast<size_t>(n));
    } else {
        uid = ::getuid();
        euid = ::geteuid();
        gid = ::getgid();
        egid = ::getegid();
        int n = ::getgroups(0, nullptr);
        groups.resize(static_cast<size_t>(std::max(n, 0)));
        n = ::getgroups(n, groups.data());
        groups.resize(static_cast<size_t>(std::max(n, 0)));
        // getgroups may leave out the effective group. Adding it also keeps the list from being
        // empty, so ",80(admin)" below follows an entry.
        if (std::find(groups.begin(), groups.end(), egid) == groups.end()) groups.insert(groups.begin(), egid);
    }
    std::string out = "uid=" + item(uid, userName(uid)) + " gid=" + item(gid, groupName(gid));
    if (euid != uid) out += " euid=" + item(euid, userName(euid));
    if (egid != gid) out += " egid=" + item(egid, groupName(egid));
    out += " groups=";
    bool admin = false, first = true;
    for (gid_t g : groups) {
        std::string name = groupName(g);
        if (name == "sudo" || name == "wheel" || name == "admin") admin = true;
        if (!first) out += ',';
        out += item(g, name);
        first = false;
    }
    if (admin) out += ",80(admin)";
    std::printf("%s\n", out.c_str());
    return 0;
}
