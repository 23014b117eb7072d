// Velloran under a small limit of open descriptors: more client windows than
// descriptors it may open, on the test's own display with openbox. Each
// windowed process once cost a descriptor for good, and the start-up broke
// off with no window.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/sim/SimWorld.h"
#include "prefs/PrefKeys.h"

#include "tests/helpers/velloran_app.h"
#include "tests/helpers/desktop_session.h"

namespace {

using namespace std::chrono_literals;

// Counts the entries of /proc/<pid>/fd. The error_code overloads keep a process that has gone from
// throwing: the loop ends and the count so far is returned, 0 if the folder could not be opened.
size_t openDescriptors(pid_t pid) {
    std::error_code ec;
    size_t n = 0;
    for (auto it = std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec);
         !ec && it != std::filesystem::directory_iterator(); it.increment(ec))
        ++n;
    return n;
}

// "soft hard" of the process's open-descriptor limit, as /proc shows it.
std::string descriptorLimit(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/limits");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("Max open files", 0) == 0) {
            // 14 is the length of "Max open files"; the columns after it are soft, hard and unit,
            // so a limit of 100 for both gives "100 100".
            std::istringstream fields(line.substr(14));
            std::string soft, hard;
            fields >> soft >> hard;
            return soft + " " + hard;
        }
    return {};
}

class DescriptorLimit : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(session.display().empty()) << "no private display with a window manager";
        home.writePreferences({{PrefKeys::version, "1111"}, {PrefKeys::WindowMainActive, "1"}});
    }

    testhelp::DesktopSession session;
    testhelp::TempHome home;
};

} // namespace

TEST_F(DescriptorLimit, MoreClientWindowsThanDescriptorsLeaveVelloranRunningWithItsWindow) {
    constexpr int kLimit = 100;
    std::vector<pid_t> clients;
    // 130 clients against 100 descriptors: keeping even one for each client would run out before
    // the last.
    for (int i = 0; i < kLimit + 30; ++i) {
        const pid_t pid = session.client("Client" + std::to_string(i));
        ASSERT_GT(pid, 0) << "client " << i;
        clients.push_back(pid);
    }
    testhelp::XView x(session.display());
    ASSERT_TRUE(x.ok());

    // Without -S or -H, ulimit sets the soft and the hard limit together, hence the "100 100"
    // awaited below.
    testhelp::VelloranProcess app(session.display(), "ulimit -n " + std::to_string(kLimit));
    ASSERT_GT(app.pid(), 0);
    EXPECT_TRUE(testhelp::waitUntil([&] { return descriptorLimit(app.pid()) == "100 100"; }, 20s));
    ASSERT_TRUE(app.answerStartUpQuestions(x, true, 30s)) << "the main window did not come up: " << x.describe();
    // Resume Applications (Control-R) walks every client and runs a command
    // for each.
    bool typed = testhelp::waitUntil(
        [&] {
            // Activation is only a request, so success is reported by a later poll that finds
            // Velloran active; the key typed below needs it in front.
            if (x.activePid() == app.pid()) return true;
            for (auto& c : x.clientsOf(app.pid()))
                if (c.mapped && c.title == "Velloran") x.activate(c.window);
            return false;
        },
        20s);
    ASSERT_TRUE(typed) << "Velloran did not come to the front";
    x.typeKey(XK_r, XK_Control_L);
    std::this_thread::sleep_for(5s);
    int status = 0;
    // Checked before the count, since a process that has ended would show 0 descriptors and pass
    // the bound of 75.
    ASSERT_FALSE(app.exited(&status)) << "ended with status " << status;
    EXPECT_LT(openDescriptors(app.pid()), size_t(kLimit) * 3 / 4);
    bool main = false;
    for (auto& c : x.clientsOf(app.pid())) main = main || (c.mapped && c.title == "Velloran");
    EXPECT_TRUE(main);
}

TEST_F(DescriptorLimit, TheSoftLimitIsRaisedToTheHardOne) {
    testhelp::XView x(session.display());
    ASSERT_TRUE(x.ok());
    // The order matters: the first command sets both limits to 300, the second lowers only the
    // soft one, giving "100 300".
    testhelp::VelloranProcess app(session.display(), "ulimit -n 300 && ulimit -Sn 100");
    ASSERT_GT(app.pid(), 0);
    ASSERT_TRUE(testhelp::waitUntil([&] { return descriptorLimit(app.pid()) == "300 300"; }, 20s))
        << descriptorLimit(app.pid());
}
