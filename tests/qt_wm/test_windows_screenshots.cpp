// The preferences window, the process manager (listing test clients of this
// display), About and both quick references on real widgets under openbox,
// each saved as a screenshot with its frame; and the frames of the windows
// that have no zoom button, with the hints the window manager reads.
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
#include <QTimer>
#include <QTreeWidget>
#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "app/App.h"
#include "authorize/Authorize.h"
#include "platform/qt/QtUi.h"
#include "prefs/PreferencesItem.h"
#include "tests/helpers/spawn.h"
#include "tests/qt_wm/QtWmFixture.h"
#include "tests/qt_wm/XTestDisplay.h"
#include "windows/OptionDialog.h"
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

    // The root positions of the buttons openbox drew at the right end of the
    // window's title bar in the screenshot, right to left: runs of columns
    // whose pixels stand out from their column's gradient.
    static std::vector<QPoint> titleButtons(fw::Window& w, const char* name) {
        std::vector<QPoint> out;
        const QImage shot = QImage(QStringLiteral(VELLORAN_BINARY_DIR "/screenshots/") + name)
                                .convertToFormat(QImage::Format_RGB32);
        QWidget* top = widgetOf(w);
        const QRect frame = top->frameGeometry().adjusted(-4, -4, 4, 4);
        const int titleTop = top->frameGeometry().y() - frame.y() + 3;
        const int titleBottom = top->geometry().y() - frame.y() - 3;
        const int right = frame.width() - 4 - 3;
        if (shot.isNull() || titleBottom - titleTop < 6) return out;
        auto stands = [&](int x) {
            const QColor base = shot.pixelColor(x, titleTop);
            for (int y = titleTop; y < titleBottom; ++y) {
                const QColor c = shot.pixelColor(x, y);
                if (std::abs(c.red() - base.red()) + std::abs(c.green() - base.green()) +
                        std::abs(c.blue() - base.blue()) > 120)
                    return true;
            }
            return false;
        };
        int gap = 99, runEnd = 0;
        const QPoint origin = frame.topLeft();
        for (int x = right; x > right - 80 && x > 0; --x) {
            if (stands(x)) {
                if (gap >= 3) runEnd = x;
                gap = 0;
            } else if (++gap == 3) {
                out.push_back(origin + QPoint((runEnd + x + 3) / 2, (titleTop + titleBottom) / 2));
            }
        }
        return out;
    }

    // Presses the frame's maximise button (the second from the right) and
    // tells whether the window then fills more of the screen.
    static bool maximisedByItsButton(fw::Window& w, const char* name) {
        const auto buttons = titleButtons(w, name);
        if (buttons.size() < 3) return false;
        QWidget* top = widgetOf(w);
        const QSize before = top->size();
        clickAt(buttons[1].x(), buttons[1].y(), 1);
        const bool grew = waitFor([&] { return top->width() > before.width() + 100; });
        if (grew) top->showNormal();
        return grew;
    }

    // A window without a zoom button as the server holds it: a fixed size
    // (equal minimum and maximum) when the user cannot resize it, Motif hints
    // without maximise when they can; then its frame's buttons in a screenshot.
    static void expectNoMaximise(fw::Window& w, const char* name) {
        SCOPED_TRACE(name);
        QWidget* top = widgetOf(w);
        ASSERT_TRUE(waitFor([&] { return top->windowHandle() && top->windowHandle()->isExposed(); }));
        const unsigned long id = top->winId();
        ASSERT_TRUE(waitFor([&] { return !allowedActionsOf(id).empty(); })) << "not managed";
        const NormalHints hints = normalHintsOf(id);
        const auto motif = motifHintsOf(id);
        ASSERT_GE(motif.size(), 3u);
        if (w.Resizable()) {
            EXPECT_LT(hints.minWidth, hints.maxWidth);
            EXPECT_TRUE(motif[0] & 1) << "functions given";
            EXPECT_FALSE(motif[1] & 16) << "maximise among the functions";
            EXPECT_TRUE(motif[1] & 2) << "resize not among the functions";
            EXPECT_FALSE((motif[0] & 2) && (motif[2] & 64)) << "maximise among the decorations";
        } else {
            EXPECT_EQ(hints.minWidth, top->width());
            EXPECT_EQ(hints.maxWidth, top->width());
            EXPECT_EQ(hints.minHeight, top->height());
            EXPECT_EQ(hints.maxHeight, top->height());
            const auto actions = allowedActionsOf(id);
            EXPECT_EQ(std::count(actions.begin(), actions.end(), "_NET_WM_ACTION_MAXIMIZE_HORZ"), 0);
        }
        shoot(w, name);
        // Openbox heeds no Motif hint on maximise: a resizable window keeps it.
        if (!w.Resizable()) {
            EXPECT_FALSE(maximisedByItsButton(w, name));
        }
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

TEST_F(WindowsScreenshots, WindowsWithoutAZoomButtonShowNoMaximiseButton) {
    // The measure first: a window that asks for a zoom button grows by it.
    class Zoomable : public fw::Window {
    protected:
        void Layout() override {
            setTitle("Zoom");
            setWidth(250);
            setHeight(100);
            setResizable(true);
            setCloseButton(true);
            setMinimizeButton(true);
            setMaximizeButton(true);
        }
    };
    auto zoomable = fw::Window::create<Zoomable>();
    zoomable->Show();
    QWidget* zoomTop = widgetOf(*zoomable);
    ASSERT_TRUE(waitFor([&] { return zoomTop->windowHandle() && zoomTop->windowHandle()->isExposed(); }));
    shoot(*zoomable, "frame-zoomable.png");
    EXPECT_TRUE(maximisedByItsButton(*zoomable, "frame-zoomable.png"));
    zoomable->Close();

    // Openbox draws a maximise button wherever one lies between the
    // minimise button and the title; on these windows it does nothing.
    auto about = WindowAbout::Instance();
    expectNoMaximise(*about, "frame-about.png");
    about->Close();
    app_->appStoreMode = App::FullMode;
    auto prefs = WindowPreferences::Instance();
    expectNoMaximise(*prefs, "frame-preferences.png");
    prefs->Close();

    // The authorisation window, also with its details open (taller).
    auto auth = Authorize::Instance();
    auth->Show();
    expectNoMaximise(*auth, "frame-authorize.png");
    auth->DisclosureTriangle1()->setValue(true);
    ASSERT_TRUE(waitFor([&] { return widgetOf(*auth)->height() == 225; }));
    expectNoMaximise(*auth, "frame-authorize-details.png");
    auth->DisclosureTriangle1()->setValue(false);
    auth->Hide();

    QTimer::singleShot(0, [&] {
        std::shared_ptr<OptionDialog> d;
        waitFor([&] {
            d = std::dynamic_pointer_cast<OptionDialog>(fw::Window::frontWindow());
            return d && d->isModal();
        });
        ASSERT_TRUE(d);
        expectNoMaximise(*d, "frame-option-dialog.png");
        QTest::keyClick(widgetOf(*d), Qt::Key_Escape);
    });
    EXPECT_EQ(OptionDialog::Instance()->Ask("Quit all applications?", "Note", "D:OK|C:Cancel", "Velloran", false),
              "Cancel");
}
