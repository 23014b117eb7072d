// The preferences window, the process manager (listing test clients of this
// display), About and both quick references on real widgets under openbox,
// each saved as a screenshot with its frame.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <QDir>
#include <QGuiApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <QTreeWidget>
#include <filesystem>

#include "app/App.h"
#include "platform/qt/QtUi.h"
#include "prefs/PreferencesItem.h"
#include "tests/helpers/spawn.h"
#include "tests/qt_wm/QtWmFixture.h"
#include "windows/WindowAbout.h"
#include "windows/WindowHelp.h"
#include "windows/WindowPreferences.h"
#include "windows/WindowProcessManager.h"

using fw::qt_backend::widgetOf;

namespace {

class WindowsScreenshots : public QtWmFixture {
protected:
    void SetUp() override {
        char templ[] = "/tmp/velloran-shots-XXXXXX";
        ASSERT_NE(::mkdtemp(templ), nullptr);
        config_ = templ;
        ::setenv("XDG_CONFIG_HOME", config_.c_str(), 1);
        app_ = std::make_unique<App>();
        app_->pref = std::make_shared<PreferencesItem>();
        app_->pref->initApplicationSupportPrefFile("Velloran");
        app_->deniceValue = "16";
        QDir().mkpath(QStringLiteral(VELLORAN_BINARY_DIR "/screenshots"));
    }
    void TearDown() override {
        for (pid_t pid : clients_) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
        session.ui().discardWindows();
        app_.reset();
        std::filesystem::remove_all(config_);
    }

    pid_t client(const std::string& cls) {
        const pid_t pid = testhelp::spawnQuiet({VELLORAN_TEST_CLIENT, "--class", cls});
        if (pid > 0) clients_.push_back(pid);
        return pid;
    }

    // The window with its frame, as the screen shows it.
    static void shoot(fw::Window& w, const char* name) {
        QWidget* top = widgetOf(w);
        ASSERT_TRUE(waitFor([&] { return top->windowHandle() && top->windowHandle()->isExposed(); }));
        QTest::qWait(300); // the frame's decorations and the first paint
        const QRect frame = top->frameGeometry().adjusted(-4, -4, 4, 4);
        const QString path = QStringLiteral(VELLORAN_BINARY_DIR "/screenshots/") + name;
        QFile::remove(path);
        EXPECT_TRUE(QGuiApplication::primaryScreen()
                        ->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height())
                        .save(path));
    }

    std::string config_;
    std::unique_ptr<App> app_;
    std::vector<pid_t> clients_;
};

} // namespace

TEST_F(WindowsScreenshots, PreferencesWindowWithItsListsAndTheBusiestProcesses) {
    app_->appStoreMode = App::FullMode;
    app_->suspendedApps = "Mail<|>Safari<|>Busy<|>";
    app_->excludedApps = "Terminal<|>";
    app_->iAmActive = 1;
    client("Busy");
    auto w = WindowPreferences::Instance();
    EXPECT_EQ(widgetOf(*w)->size(), QSize(320, 435));
    // The first tick fills the CPU list from the top stand-in.
    ASSERT_TRUE(waitFor([&] { return w->TextAreaTop()->Text().rfind(WindowPreferences::kTopHeader, 0) == 0; }));
    auto* top = static_cast<QPlainTextEdit*>(widgetOf(*w->TextAreaTop()));
    EXPECT_TRUE(top->toPlainText().startsWith(QStringLiteral("PID    Process")));
    shoot(*w, "preferences.png");
    // Made taller, the window shows the exclusion list too; nothing moved.
    w->userResize(320, 590);
    EXPECT_EQ(widgetOf(*w->ListboxExcludedApps())->geometry(), QRect(20, 467, 218, 100));
    shoot(*w, "preferences-tall.png");
    w->Close();
}

TEST_F(WindowsScreenshots, ProcessManagerListingTheTestClients) {
    const pid_t alpha = client("Alpha");
    const pid_t beta = client("Beta Client");
    auto w = WindowProcessManager::Instance();
    auto list = w->ListBoxproc();
    auto rowOf = [&](pid_t pid) {
        for (int r = 0; r < list->ListCount(); ++r)
            if (list->Cell(r, 0) == std::to_string(pid)) return r;
        return -1;
    };
    ASSERT_TRUE(waitFor([&] {
        w->RefreshProcessList();
        return rowOf(alpha) >= 0 && rowOf(beta) >= 0;
    }));
    EXPECT_EQ(list->Cell(rowOf(alpha), 1), "Alpha");
    EXPECT_EQ(list->Cell(rowOf(beta), 1), "Beta Client");
    list->userSelectRow(rowOf(beta));
    auto* tree = static_cast<QTreeWidget*>(widgetOf(*list));
    EXPECT_EQ(tree->headerItem()->text(0), "PID");
    ASSERT_EQ(tree->selectedItems().size(), 1);
    EXPECT_EQ(tree->selectedItems()[0]->text(1), "Beta Client");
    shoot(*w, "process-manager.png");
    w->Close();
}

TEST_F(WindowsScreenshots, AboutWithTheHomePageLinkUnderThePointer) {
    auto w = WindowAbout::Instance();
    w->webtext()->userMouseEnter();
    EXPECT_TRUE(static_cast<QLabel*>(widgetOf(*w->webtext()))->font().underline());
    shoot(*w, "about.png");
    w->Close();
}

TEST_F(WindowsScreenshots, BothQuickReferences) {
    auto full = WindowHelp::Instance();
    EXPECT_EQ(static_cast<QPlainTextEdit*>(widgetOf(*full->EditField1()))->toPlainText().count("\n\n"), 7);
    shoot(*full, "help.png");
    full->Close();
    auto store = WindowHelpAppStore::Instance();
    auto* text = static_cast<QPlainTextEdit*>(widgetOf(*store->EditField1()));
    QTest::qWait(100);
    // A new window shows the guide from its top.
    EXPECT_EQ(text->verticalScrollBar()->value(), 0);
    EXPECT_GT(text->verticalScrollBar()->maximum(), 0);
    shoot(*store, "help-appstore.png");
    store->Close();
}
