// The update check for real: libcurl against the test's own https server on
// 127.0.0.1, whose self-signed certificate the test trusts through the
// backend; what the user is told goes to the simulated UI.
#include <gtest/gtest.h>

#include <chrono>

#include "app/App.h"
#include "app/UpdateCheck.h"
#include "platform/Services.h"
#include "platform/linux/LinuxHttp.h"
#include "platform/linux/PollEventLoop.h"
#include "platform/sim/SimUi.h"
#include "tests/helpers/https_server.h"
#include "windows/OptionDialog.h"

namespace {

using Strings = std::vector<std::string>;
using namespace std::chrono;

// Runs UpdateCheck::Run against real sockets while a simulated UI answers what it asks. SetUp
// installs the Poll loop, the HTTP client and the SimUi as the current services, then creates the
// App. A test starts a server or a bare listener, calls Run, and reads the outcome from asked_
// (question texts) and from the messages and urls that ui_ collects. TearDown undoes this in
// reverse and puts the earlier services back.
class UpdateCheckLinux : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(server_.makeCertificate("update", "127.0.0.1", true).empty()) << "openssl made no certificate";
        // The certificate has to be made first: this line hands its file to the client.
        http_->trustCertificatesOf(server_.pem("update"));
        fw::Services s;
        s.loop = std::make_shared<fw::linux_backend::PollEventLoop>();
        s.http = http_;
        s.ui = ui_;
        previous_ = fw::installServices(std::move(s));
        app_ = std::make_unique<App>();
        ui_->onModal = [this](fw::Window& w) {
            // A modal window of another class fails the cast and leaves no entry in asked_.
            if (auto* d = dynamic_cast<OptionDialog*>(&w)) asked_.push_back(d->MessageText()->Text());
        };
    }
    void TearDown() override {
        // The App goes while the services it was created under are still installed.
        app_.reset();
        ui_->discardWindows();
        server_.stop();
        fw::installServices(std::move(previous_));
    }

    testhelp::HttpsServer server_{"update"};
    std::shared_ptr<fw::linux_backend::LinuxHttp> http_ = std::make_shared<fw::linux_backend::LinuxHttp>();
    std::shared_ptr<fw::sim::SimUi> ui_ = std::make_shared<fw::sim::SimUi>();
    std::unique_ptr<App> app_;
    Strings asked_;
    fw::Services previous_;
};

} // namespace

TEST_F(UpdateCheckLinux, NewerSameAndUnusableReplies) {
    const int port = server_.start("update");
    const std::string address = testhelp::HttpsServer::versionFile(port);

    server_.setVersionFile("velloranVersion#1.1.12#1112\n");
    // Set before Run, because the question comes up inside that call. Choosing this button is what
    // puts the product page into ui_->urls.
    ui_->answerButton("Get Update");
    UpdateCheck::Run(address, App::kVersion);
    EXPECT_EQ(asked_, Strings{"An update for Velloran is available (1.1.12)"});
    EXPECT_EQ(ui_->urls, Strings{VELLORAN_PRODUCT_PAGE});

    server_.setVersionFile("velloranVersion#1.1.11#1111\n");
    UpdateCheck::Run(address, App::kVersion);
    EXPECT_EQ(ui_->messages, Strings{"You are using the current version of Velloran (1.1.11)."});

    // A page that is no version file, and a file that is not there (the
    // server's error page).
    ui_->messages.clear();
    server_.setVersionFile("<html>Moved</html>");
    UpdateCheck::Run(address, App::kVersion);
    UpdateCheck::Run("127.0.0.1:" + std::to_string(port) + "/versioning/missing.txt", App::kVersion);
    EXPECT_EQ(ui_->messages, (Strings{"An error occurred.  Try again later.", "An error occurred.  Try again later."}));
    // asked_ is not cleared between the replies, so the one entry is still the question about
    // 1.1.12.
    EXPECT_EQ(asked_.size(), 1u);
}

TEST_F(UpdateCheckLinux, NoAnswerIsAnErrorAfterTenSeconds) {
    int port = 0;
    const int listener = testhelp::listenLocal(port); // takes the connection, never speaks
    const auto start = steady_clock::now();
    UpdateCheck::Run(testhelp::HttpsServer::versionFile(port), App::kVersion);
    const double waited = duration<double>(steady_clock::now() - start).count();
    EXPECT_EQ(ui_->messages, Strings{"An error occurred.  Try again later."});
    // The lower bound shows that Run waited out its limit instead of failing early; the upper one
    // leaves two seconds for a slow machine.
    EXPECT_GE(waited, 10.0);
    EXPECT_LT(waited, 12.0);
    ::close(listener);

    // Nobody there at all: at once.
    ui_->messages.clear();
    // With the listener closed, loopback refuses the connection, so there is no silent peer to
    // wait for.
    UpdateCheck::Run(testhelp::HttpsServer::versionFile(port), App::kVersion);
    EXPECT_EQ(ui_->messages, Strings{"An error occurred.  Try again later."});
}
