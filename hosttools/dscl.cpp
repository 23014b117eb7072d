// Stand-in for macOS dscl, for the two look-ups Velloran makes, from the
// passwd database:
//   dscl . -list /Users
//   dscl . -read /Users/NAME RealName
#include <pwd.h>

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    const std::string usersPrefix = "/Users/";
    if (argc == 4 && std::string(argv[1]) == "." && std::string(argv[2]) == "-list" &&
        std::string(argv[3]) == "/Users") {
        ::setpwent();
        while (passwd* pw = ::getpwent()) std::printf("%s\n", pw->pw_name);
        ::endpwent();
        return 0;
    }
    if (argc == 5 && std::string(argv[1]) == "." && std::string(argv[2]) == "-read" &&
        std::string(argv[3]).rfind(usersPrefix, 0) == 0 && std::string(argv[4]) == "RealName") {
        std::string name = std::string(argv[3]).substr(usersPrefix.size());
        passwd* pw = name.empty() ? nullptr : ::getpwnam(name.c_str());
        if (!pw) {
            std::fprintf(stderr, "<main> attribute status: eDSRecordNotFound\n"
                                 "<dscl_cmd> DS Error: -14136 (eDSRecordNotFound)\n");
            return 56;
        }
        std::string real = pw->pw_gecos ? pw->pw_gecos : "";
        real = real.substr(0, real.find(','));
        if (real.empty()) {
            std::fprintf(stderr, "No such key: RealName\n");
            return 0;
        }
        // dscl puts a value with blanks on a line of its own.
        if (real.find(' ') != std::string::npos)
            std::printf("RealName:\n %s\n", real.c_str());
        else
            std::printf("RealName: %s\n", real.c_str());
        return 0;
    }
    std::fprintf(stderr, "dscl: only \". -list /Users\" and \". -read /Users/NAME RealName\" are offered here\n");
    return 1;
}
