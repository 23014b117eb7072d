#pragma once
// A test that cannot run here says why: skipped on a developer's machine,
// failed under CI (CI=true), where every test must really run.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace testhelp {

inline bool underCI() {
    const char* ci = std::getenv("CI");
    return ci && std::strcmp(ci, "true") == 0;
}

} // namespace testhelp

// One statement, safe after an if without braces.
#define VELLORAN_SKIP_OR_FAIL(why)                                                                 \
    do {                                                                                           \
        if (testhelp::underCI()) {                                                                 \
            GTEST_FAIL() << "cannot run under CI: " << why;                                        \
        }                                                                                          \
        GTEST_SKIP() << why;                                                                       \
    } while (false)
