#pragma once
// A private Xvfb with openbox and a number of test client windows, for the
// benchmarks that measure the desktop with many applications open. Every
// program started here is killed when it goes.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "tests/helpers/spawn.h"
#include "tests/helpers/xvfb.h"

namespace benchhelp {

class ClientDisplay {
public:
    // display() is empty when Xvfb did not start.
    explicit ClientDisplay(int clients) {
        const testhelp::Xvfb x = testhelp::startXvfb();
        if (x.pid > 0) started_.push_back(x.pid);
        if (x.display.empty()) return;
        display_ = x.display;
        const std::vector<std::string> env{"DISPLAY=" + display_, "PATH=/usr/bin:/bin"};
        started_.push_back(testhelp::spawnQuiet({"/usr/bin/openbox", "--sm-disable"}, env));
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        for (int i = 0; i < clients; ++i)
            started_.push_back(testhelp::spawnQuiet(
                {VELLORAN_BINARY_DIR "/tests/desktop_test_client", "--class", "Client" + std::to_string(i)}, env));
    }
    ~ClientDisplay() {
        for (auto it = started_.rbegin(); it != started_.rend(); ++it) {
            if (*it <= 0) continue;
            ::kill(*it, SIGKILL);
            ::waitpid(*it, nullptr, 0);
        }
    }
    ClientDisplay(const ClientDisplay&) = delete;
    ClientDisplay& operator=(const ClientDisplay&) = delete;

    const std::string& display() const { return display_; }

private:
    std::string display_;
    std::vector<pid_t> started_;
};

// A benchmark program's main: sets up what its benchmarks share (outside
// every measurement), then runs them.
inline int runBenchmarks(int argc, char** argv, const std::function<void()>& setUp) {
    benchmark::Initialize(&argc, argv);
    setUp();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

} // namespace benchhelp
