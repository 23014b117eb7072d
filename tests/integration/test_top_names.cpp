// The top stand-in for real, with a process of the test's that renamed
// itself with a newline and what looks like a row of its own: the name stays
// in its row, its control characters shown as '?'.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>


TEST(TopNames, ANameWithANewlineMakesNoRowOfItsOwn) {
    // Only a process itself can set its name: a child of ours does, and waits.
    const pid_t sleeper = ::fork();
    ASSERT_GE(sleeper, 0);
    if (sleeper == 0) {
        ::prctl(PR_SET_NAME, "x\n4194303 fake");
        for (;;) ::pause();
    }
    std::string comm;
    for (int i = 0; i < 200 && comm.find('\n') == std::string::npos; ++i) {
        std::ifstream in("/proc/" + std::to_string(sleeper) + "/comm");
        std::getline(in, comm, '\0');
        if (comm.find("fake") == std::string::npos) comm.clear(), usleep(5000);
    }
    ASSERT_NE(comm.find("fake"), std::string::npos) << comm;
    const std::string top = std::string(VELLORAN_PARTS_DIR) + "/top";
    std::string out;
    for (const char* args : {" -l 2 -n 1000 -o cpu -stats pid,command,cpu", " -l 1 -n 1000"}) {
        FILE* p = ::popen(("'" + top + "'" + std::string(args)).c_str(), "r");
        ASSERT_NE(p, nullptr);
        char buf[4096];
        for (size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
        EXPECT_EQ(::pclose(p), 0) << args;
    }
    ::kill(sleeper, SIGKILL);
    ::waitpid(sleeper, nullptr, 0);
    EXPECT_NE(out.find("x?4194303 "), std::string::npos) << "the renamed process is listed";
    EXPECT_EQ(out.find("\n4194303"), std::string::npos) << out;
}
