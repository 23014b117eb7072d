// The monitor for real: the application's world (Linux desktop, shell and
// system, Qt's loop and windows) on this process's own Xvfb with openbox, a
// system reported as 10.8 so that the monitor stops the configured client
// itself, and two test clients. Stop and continue are read back from /proc,
// the lowered priorities from every thread's stat.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <chrono>
#include <filesystem>

#include "app/App.h"
#include "authorize/Authorize.h"
#include "monitor/WindowMain.h"
#include "platform/Services.h"
#include "platform/linux/LinuxDesktop.h"
#include "platform/linux/ProcFs.h"
#include "platform/qt/QtUi.h"
#include "prefs/PreferencesItem.h"
#include "tests/helpers/AuthorizeTestAccess.h"
#include "tests/helpers/priority.h"
#include "tests/helpers/reported_version.h"
#include "tests/helpers/skip_or_fail.h"
#include "tests/helpers/xvfb.h"
#include "tests/qt_wm/QtWmFixture.h"

namespace {

namespace procfs = fw::linux_backend::procfs;

char stateOf(pid_t pid) {
    auto s = procfs::readStat(pid);
    return s ? s->state : '?';
}

// The nice value of every thread of the process.
std::vector<int> nices(pid_t pid) {
    std::vector<int> out;
    for (pid_t tid : procfs::listTasks(pid))
        if (auto s = procfs::readTaskStat(pid, tid)) out.push_back(s->nice);
    return out;
}

class MonitorDesktop : public QtWmFixture {
protected:
    void SetUp() override {
        char templ[] = "/tmp/velloran-monitor-XXXXXX";
        ASSERT_NE(::mkdtemp(templ), nullptr);
        config_ = templ;
        ::setenv("XDG_CONFIG_HOME", config_.c_str(), 1);
        fw::Services s = fw::services();
        s.system = std::make_shared<testhelp::ReportedVersionSystem>(s.system, 10, 8, 5);
        previous_ = fw::installServices(s);
        desktop_ = std::dynamic_pointer_cast<fw::linux_backend::LinuxDesktop>(s.desktop);
        ASSERT_TRUE(desktop_);
        app_ = std::make_unique<App>();
        app_->pref = std::make_shared<PreferencesItem>();
        app_->pref->initApplicationSupportPrefFile("Velloran");
        app_->deniceValue = "16";
    }

    void TearDown() override {
        if (auto main = fw::Window::find<WindowMain>()) main->Close();
        QApplication::processEvents();
        for (pid_t pid : clients_) {
            ::kill(pid, SIGCONT);
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
        app_.reset();
        fw::installServices(previous_);
        std::filesystem::remove_all(config_);
    }

    // A test client with that window class, listed once the window manager
    // has taken its window in; -1 when it never came.
    pid_t client(const std::string& cls, int threads) {
        int out = -1;
        const pid_t pid = testhelp::spawnOnDisplay(
            {VELLORAN_TEST_CLIENT, "--class", cls, "--threads", std::to_string(threads)}, ::getenv("DISPLAY"), &out);
        if (pid <= 0) return -1;
        clients_.push_back(pid);
        std::string line;
        char c;
        pollfd p{out, POLLIN, 0};
        while (::poll(&p, 1, 30000) > 0 && ::read(out, &c, 1) == 1 && c != '\n') line += c;
        ::close(out);
        if (line != "ready") return -1;
        return waitFor([&] { return desktop_->application(pid).has_value(); }) ? pid : -1;
    }

    // Brings the client's window to the front as a task bar does, and waits
    // until the X server reports it the active one. A window manager still
    // busy taking a new window in may pass over a request: like a user, the
    // test asks again, each second, within the bound.
    bool activate(pid_t pid) {
        QElapsedTimer clock;
        clock.start();
        do {
            desktop_->showProcess(pid, true);
            if (waitFor([&] { return desktop_->activeWindowProcess() == pid; }, 1000)) return true;
        } while (clock.elapsed() < 30000);
        return false;
    }

    std::vector<std::string> log() const {
        std::vector<std::string> rows;
        auto list = WindowMain::Instance()->ListboxMessages();
        for (int i = 0; i < list->ListCount(); ++i) rows.push_back(list->List(i));
        return rows;
    }
    bool logged(const std::string& text) const {
        for (const auto& row : log())
            if (row.size() > text.size() && row.compare(row.size() - text.size(), text.size(), text) == 0 &&
                row[row.size() - text.size() - 1] == ' ')
                return true;
        return false;
    }

    testhelp::NormalPriority priority_; // the clients, and this program, at nice 0
    std::string config_;
    fw::Services previous_;
    std::shared_ptr<fw::linux_backend::LinuxDesktop> desktop_;
    std::unique_ptr<App> app_;
    std::vector<pid_t> clients_;
};

} // namespace

TEST_F(MonitorDesktop, TheConfiguredClientIsStoppedWhenLeftAndResumedWithinATickAndClientsLeftAreLowered) {
    if (!priority_.ok()) VELLORAN_SKIP_OR_FAIL("runs above nice 0 without the right to lower it");
    const pid_t sleeper = client("Sleeper", 2);
    const pid_t worker = client("Worker", 1);
    ASSERT_GT(sleeper, 0);
    ASSERT_GT(worker, 0);
    app_->appStoreMode = App::FullMode;
    app_->suspendedApps = "Sleeper<|>";
    app_->excludedApps = "Velloran<|>"; // this test program
    // Credentials held for an account that does not exist: each restore
    // through the privileged runner fails at once in su (as root su asks
    // no password, so no real run could be tried here) and is logged all
    // the same; the lowering is the unprivileged renice, checked for real.
    auto auth = Authorize::Instance();
    AuthorizeTestAccess::LoginName(*auth) = "vlrnoaccount";
    AuthorizeTestAccess::Password(*auth) = "none";
    auth->Ready = true;
    auto main = WindowMain::Instance();
    // Ticks counted, and the first after which the configured client runs
    // again, once the test watches for it.
    int ticks = 0, resumedAt = -1;
    bool watch = false;
    main->TimerMain()->onAction = [&] {
        main->TimerMain_Action();
        ++ticks;
        if (watch && resumedAt < 0 && stateOf(sleeper) != 'T') resumedAt = ticks;
    };
    // The new window takes the focus once the window manager maps it.
    ASSERT_TRUE(waitFor([&] { return desktop_->activeWindowProcess() == ::getpid(); }));

    ASSERT_TRUE(activate(sleeper));
    ASSERT_TRUE(waitFor([&] { return app_->lastPID == sleeper; }));
    // Left behind: lowered on every thread, then stopped by the monitor.
    ASSERT_TRUE(activate(worker));
    ASSERT_TRUE(waitFor([&] { return stateOf(sleeper) == 'T'; }));
    EXPECT_EQ(nices(sleeper), std::vector<int>(3, 16));
    EXPECT_EQ(app_->currentSuspendedApps, "Sleeper<|>");

    // Back to the front: running again after the next tick at the latest
    // (or the tick that already saw the change while the test waited).
    ASSERT_TRUE(activate(sleeper));
    QElapsedTimer clock;
    clock.start();
    const int seenAt = ticks;
    watch = true;
    ASSERT_TRUE(waitFor([&] { return resumedAt >= 0; }));
    EXPECT_LE(resumedAt - seenAt, 1);
    std::printf("resumed at the %d. tick after the change was seen, %lld ms after\n", resumedAt - seenAt,
                static_cast<long long>(clock.elapsed()));
    ASSERT_TRUE(waitFor([&] { return nices(worker) == std::vector<int>(2, 16); }));
    EXPECT_EQ(nices(::getpid()).front(), 0) << "the program itself is excluded";

    const std::string s = std::to_string(sleeper), w = std::to_string(worker);
    for (const std::string& line : {"Renice Sleeper (" + s + ") 16", "Suspend Sleeper (" + s + ")",
                                   "Renice Worker (" + w + ") 0", "Resume Sleeper (" + s + ")",
                                   "Renice Worker (" + w + ") 16", "Renice Sleeper (" + s + ") 0"})
        EXPECT_TRUE(logged(line)) << line;

    // The user comes to the main window: the application is the active one,
    // so the busiest processes are fetched, and the client left is stopped.
    main->Show();
    ASSERT_TRUE(waitFor([&] { return desktop_->activeWindowProcess() == ::getpid(); }));
    ASSERT_TRUE(waitFor([&] { return stateOf(sleeper) == 'T'; }));
    ASSERT_TRUE(waitFor([&] { return main->TextAreaTop()->Text().find('\r') != std::string::npos; }));
    EXPECT_TRUE(waitFor([&] { return main->TextAreaSuspendedApplications()->Text().find("Sleeper") != std::string::npos; }))
        << main->TextAreaSuspendedApplications()->Text();
    EXPECT_TRUE(waitFor([&] { return main->LabelCPULoad()->Text() != "0 %"; }));

    QWidget* widget = fw::qt_backend::widgetOf(*main);
    ASSERT_NE(widget, nullptr);
    const QString dir = QStringLiteral(VELLORAN_BINARY_DIR "/screenshots");
    QDir().mkpath(dir);
    const QRect frame = widget->frameGeometry();
    EXPECT_TRUE(QGuiApplication::primaryScreen()
                    ->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height())
                    .save(dir + "/main-window.png"));
}
