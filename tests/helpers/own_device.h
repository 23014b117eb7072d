#pragma once
// A character device of the test's own, so that a test never links to (and
// a faulty product never writes through to) a node of the machine.
#include <sys/stat.h>

#include <string>

namespace testhelp {

// As root, the zero device made anew at path; otherwise a FIFO nobody may
// write, with nothing to read. False when no node could be made.
inline bool makeZeroDevice(const std::string& path) {
    struct stat zero {};
    if (::stat("/dev/zero", &zero) == 0 && ::mknod(path.c_str(), S_IFCHR | 0666, zero.st_rdev) == 0) return true;
    return ::mknod(path.c_str(), S_IFIFO | 0400, 0) == 0;
}

} // namespace testhelp
