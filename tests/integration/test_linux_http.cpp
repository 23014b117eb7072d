// The https client for real, against servers the test runs on 127.0.0.1: an
// openssl s_server with a certificate the test makes, a listener that never
// answers, and a port where nothing listens.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/HTTPSocket.h"
#include "platform/Services.h"
#include "platform/Timer.h"
#include "platform/linux/LinuxHttp.h"
#include "platform/linux/PollEventLoop.h"
#include "tests/helpers/https_server.h"

using fw::HttpFailure;
using fw::HTTPSocket;
using namespace std::chrono;
namespace fs = std::filesystem;

namespace {

using testhelp::listenLocal;

double cpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

class LinuxHttpTest : public ::testing::Test {
protected:
    void SetUp() override {
        server_.setVersionFile("velloranVersion#1.1.12#1112\n");
        http_ = std::make_shared<fw::linux_backend::LinuxHttp>();
        fw::Services s;
        s.loop = loop_;
        s.http = http_;
        previous_ = fw::installServices(std::move(s));
    }
    void TearDown() override {
        server_.stop();
        fw::installServices(std::move(previous_));
    }

    std::string makeCertificate(const std::string& base, const std::string& name, bool isAddress) {
        const std::string made = server_.makeCertificate(base, name, isAddress);
        EXPECT_FALSE(made.empty()) << "openssl made no certificate";
        return made;
    }
    int startServer(const std::string& base) { return server_.start(base); }
    std::string url(int port) { return testhelp::HttpsServer::versionFile(port); }

    testhelp::HttpsServer server_{"http"};
    fs::path dir_ = server_.dir();
    std::shared_ptr<fw::linux_backend::PollEventLoop> loop_ = std::make_shared<fw::linux_backend::PollEventLoop>();
    std::shared_ptr<fw::linux_backend::LinuxHttp> http_;

private:
    fw::Services previous_;
};

TEST_F(LinuxHttpTest, ReplyFromATrustedServer) {
    http_->trustCertificatesOf((dir_ / (makeCertificate("ok", "127.0.0.1", true) + ".pem")).string());
    const int port = startServer("ok");
    HTTPSocket s;
    s.setYield(true);
    // Without a scheme, as the update check asks: https.
    EXPECT_EQ(s.Get(url(port), 10), "velloranVersion#1.1.12#1112\n");
    EXPECT_EQ(s.failure(), HttpFailure::None);
    EXPECT_EQ(s.HTTPStatusCode(), 200);
    // The same server asked in plain http is refused before any connection.
    EXPECT_EQ(s.Get("http://" + url(port), 10), "");
    EXPECT_EQ(s.failure(), HttpFailure::Scheme);
}

TEST_F(LinuxHttpTest, UntrustedCertificatesAreRefused) {
    makeCertificate("self", "127.0.0.1", true);
    const std::string other = makeCertificate("other", "other.example", false);
    const int port = startServer("self");
    HTTPSocket s;
    // Not trusted: the system's authorities do not know it.
    EXPECT_EQ(s.Get(url(port), 10), "");
    EXPECT_EQ(s.failure(), HttpFailure::Certificate);
    // Trusted, but made out for another host.
    server_.stop();
    const int port2 = startServer(other);
    http_->trustCertificatesOf((dir_ / (other + ".pem")).string());
    EXPECT_EQ(s.Get(url(port2), 10), "");
    EXPECT_EQ(s.failure(), HttpFailure::Certificate);
}

TEST_F(LinuxHttpTest, RefusedConnection) {
    int port = 0;
    ::close(listenLocal(port)); // nothing listens there now
    HTTPSocket s;
    const auto start = steady_clock::now();
    EXPECT_EQ(s.Get(url(port), 10), "");
    EXPECT_EQ(s.failure(), HttpFailure::Connect);
    EXPECT_LT(steady_clock::now() - start, seconds(2));
}

TEST_F(LinuxHttpTest, SilentServerTimesOutWhileEventsRunWithoutSpinning) {
    int port = 0;
    const int listener = listenLocal(port); // takes connections, never speaks
    // One certificate to trust instead of the system's store: parsing that
    // store happens inside one step of the transfer, and on a loaded,
    // sanitized run it can take the whole time-out without a pump.
    http_->trustCertificatesOf((dir_ / (makeCertificate("silent", "127.0.0.1", true) + ".pem")).string());
    fw::Timer tick;
    int ticks = 0;
    tick.onAction = [&] { ++ticks; };
    tick.setPeriod(100);
    tick.setMode(fw::Timer::ModeMultiple);
    HTTPSocket s;
    s.setYield(true);
    const auto start = steady_clock::now();
    const double cpu = cpuSeconds();
    EXPECT_EQ(s.Get(url(port), 2), "");
    const double wall = duration<double>(steady_clock::now() - start).count();
    const double used = cpuSeconds() - cpu;
    EXPECT_EQ(s.failure(), HttpFailure::TimedOut);
    EXPECT_GE(wall, 2.0);
    EXPECT_LT(wall, 3.0);
    EXPECT_GE(ticks, 8); // the timer kept going (20 due; a loaded, sanitized run gets fewer)
    std::printf("silent wait: %.3f s of CPU in %.3f s\n", used, wall);
    // A spinning wait takes a whole core; loading TLS under the sanitizers alone takes about 0.4 s.
    EXPECT_LT(used, wall * 0.6) << "the wait spins: " << used << " s of CPU in " << wall << " s";
    ::close(listener);
}

} // namespace
