// The status item in a real tray: trayer (an XEmbed tray host) on the test's
// own display docks the icon, a click opens its menu and choosing an entry
// runs the model's action. Without a tray host nothing shows and nothing breaks.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <QApplication>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QMenu>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <QTest>

#include "app/App.h"
#include "app/AppCocoaMenuItem.h"
#include "monitor/WindowMain.h"
#include "platform/NSStatusItemMBS.h"
#include "platform/qt/QtStatusItem.h"
#include "platform/qt/QtUi.h"
#include "prefs/PreferencesItem.h"
#include "tests/helpers/spawn.h"
#include "tests/qt_wm/QtWmFixture.h"
#include "tests/qt_wm/XTestDisplay.h"

namespace {

class StatusItemTray : public QtWmFixture {
protected:
    pid_t trayer = -1;

    ~StatusItemTray() override { stopTrayer(); }

    void startTrayer() {
        trayer = testhelp::spawnQuiet({"/usr/bin/trayer", "--edge", "top", "--align", "right", "--widthtype", "request",
                                       "--height", "32", "--transparent", "false"});
    }
    void stopTrayer() {
        if (trayer <= 0) return;
        ::kill(trayer, SIGTERM);
        ::waitpid(trayer, nullptr, 0);
        trayer = -1;
        waitFor([] { return trayOwner() == 0; });
    }

    // The status menu as the application builds it, with an icon of its own.
    std::shared_ptr<fw::NSStatusItemMBS> makeItem(std::vector<std::string>& chosen) {
        const QString dir = QStringLiteral(VELLORAN_BINARY_DIR "/screenshots");
        QDir().mkpath(dir);
        QImage icon(16, 16, QImage::Format_RGB32);
        icon.fill(QColor(230, 120, 0));
        icon.save(dir + "/tray-icon.png");
        auto item = std::make_shared<fw::NSStatusItemMBS>();
        if (!fw::NSStatusItemMBS::Available()) return item;
        item->CreateMenu();
        item->setHighlightMode(true);
        item->setImage(std::make_shared<fw::NSImageMBS>(fw::Picture::Open((dir + "/tray-icon.png").toStdString())));
        auto menu = std::make_shared<fw::NSMenuMBS>("");
        const std::pair<const char*, int> table[] = {{"Suspend Applications", 1}, {"-", 0}, {"Show Velloran Window", 4}};
        for (auto [title, tag] : table) {
            auto entry = std::make_shared<fw::NSMenuItemMBS>();
            if (tag == 0) entry->CreateSeparator();
            else entry->CreateMenuItem(title);
            entry->setTag(tag);
            entry->onAction = [&chosen, title = std::string(title)] { chosen.push_back(title); };
            menu->addItem(entry);
        }
        item->setMenu(menu);
        return item;
    }

    // The X window of the tray icon Qt made for the item.
    static unsigned long iconWindow() {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (QString(w->metaObject()->className()) == "QSystemTrayIconSys") return w->winId();
        return 0;
    }
};

TEST_F(StatusItemTray, WithoutATrayHostNothingShowsAndNothingBreaks) {
    stopTrayer();
    ASSERT_EQ(trayOwner(), 0u);
    std::vector<std::string> chosen;
    auto item = makeItem(chosen);
    EXPECT_FALSE(fw::NSStatusItemMBS::Available());
    EXPECT_FALSE(item->CreateMenu());
    EXPECT_EQ(fw::qt_backend::trayIconOf(*item), nullptr);
    EXPECT_EQ(iconWindow(), 0u);
    item->Close();
}

TEST_F(StatusItemTray, TheIconDocksInTheTrayAndItsMenuRunsTheChosenEntry) {
    startTrayer();
    ASSERT_TRUE(waitFor([] { return trayOwner() != 0 && QSystemTrayIcon::isSystemTrayAvailable(); }))
        << "trayer gave no tray";
    std::vector<std::string> chosen;
    auto item = makeItem(chosen);
    ASSERT_TRUE(item->isShown());

    // Docked: the icon's window now lies inside trayer's panel.
    QTest::qWait(300); // settled and drawn
    unsigned long icon = 0, panel = 0;
    ASSERT_TRUE(waitFor([&] {
        icon = iconWindow();
        for (unsigned long w : icon ? ancestorsOf(icon) : std::vector<unsigned long>{})
            if (windowPid(w) == long(trayer)) panel = w;
        return panel != 0;
    })) << "the icon was not embedded in the tray";
    int x = 0, y = 0;
    centreOf(icon, x, y);
    const QString shot = QStringLiteral(VELLORAN_BINARY_DIR "/screenshots/status-item-tray.png");
    QScreen* screen = QGuiApplication::primaryScreen();
    EXPECT_TRUE(screen->grabWindow(0, screen->geometry().width() - 200, 0, 200, 40).save(shot));
    EXPECT_EQ(screen->grabWindow(0, x, y, 1, 1).toImage().pixelColor(0, 0), QColor(230, 120, 0));

    // A click opens the menu; choosing an entry runs its action.
    QMenu* menu = fw::qt_backend::trayIconOf(*item)->contextMenu();
    clickAt(x, y, 1);
    ASSERT_TRUE(waitFor([&] { return menu->isVisible(); })) << "no menu on a click";
    ASSERT_EQ(menu->actions().size(), 3);
    QAction* show = menu->actions()[2];
    EXPECT_EQ(show->text(), "Show Velloran Window");
    QTest::qWait(200);
    const QRect open = menu->geometry().united(QRect(x - 20, 0, 40, 40)).adjusted(-10, -10, 10, 10);
    EXPECT_TRUE(screen->grabWindow(0, open.x(), open.y(), open.width(), open.height())
                    .save(QStringLiteral(VELLORAN_BINARY_DIR "/screenshots/status-item-menu.png")));
    const QPoint at = menu->mapToGlobal(menu->actionGeometry(show).center());
    clickAt(at.x(), at.y(), 1);
    ASSERT_TRUE(waitFor([&] { return !chosen.empty(); })) << "the entry's action did not run";
    EXPECT_EQ(chosen, std::vector<std::string>{"Show Velloran Window"});

    // Closed, it leaves the tray.
    item->Close();
    EXPECT_TRUE(waitFor([&] { return !windowExists(icon); }));
    EXPECT_TRUE(windowExists(panel));
}

// The application's own status menu, as the setting builds it. Its quit
// ends with the close event, whose clean-up is tested elsewhere: here it
// must not stop other tests' engines.
class TrayApp : public App {
public:
    void CloseEvent() override {}
};

class AppStatusMenuTray : public StatusItemTray {
protected:
    QTemporaryDir config;
    std::unique_ptr<App> app;

    void SetUp() override {
        ::setenv("XDG_CONFIG_HOME", config.path().toUtf8().constData(), 1);
        app = std::make_unique<TrayApp>();
        app->pref = std::make_shared<PreferencesItem>();
        app->pref->initApplicationSupportPrefFile("Velloran");
        // The main window's monitor runs here too: without administrator
        // rights it changes no priority, so it asks for none.
        app->appStoreMode = App::SuspendOnlyMode;
    }
    void TearDown() override {
        if (app && app->AppEngineMenu) app->AppMenuKill();
        app.reset();
    }

    // The icon's window once it sits in trayer's panel and stays there (Qt
    // makes it afresh while the tray settles); 0 when it never does.
    unsigned long dockedIcon() {
        unsigned long icon = 0, seen = 0;
        int steady = 0;
        waitFor([&] {
            icon = iconWindow();
            bool docked = false;
            for (unsigned long w : icon ? ancestorsOf(icon) : std::vector<unsigned long>{})
                if (windowPid(w) == long(trayer)) docked = true;
            steady = docked && icon == seen ? steady + 1 : 0;
            seen = docked ? icon : 0;
            QTest::qWait(50);
            return steady >= 6;
        });
        return steady >= 6 ? icon : 0;
    }

    // Opens the icon's menu with a click and chooses the entry of that text.
    void chooseFromTray(unsigned long icon, const QString& text, const char* shot = nullptr) {
        int x = 0, y = 0;
        centreOf(icon, x, y);
        QMenu* menu = fw::qt_backend::trayIconOf(*app->AppEngineMenu)->contextMenu();
        clickAt(x, y, 1);
        ASSERT_TRUE(waitFor([&] { return menu->isVisible(); })) << "no menu on a click";
        QTest::qWait(200);
        if (shot) {
            QScreen* screen = QGuiApplication::primaryScreen();
            const QRect open = menu->geometry().united(QRect(x - 20, 0, 40, 40)).adjusted(-10, -10, 10, 10);
            EXPECT_TRUE(screen->grabWindow(0, open.x(), open.y(), open.width(), open.height())
                            .save(QStringLiteral(VELLORAN_BINARY_DIR "/screenshots/") + shot));
        }
        for (QAction* a : menu->actions())
            if (a->text() == text) {
                const QPoint at = menu->mapToGlobal(menu->actionGeometry(a).center());
                clickAt(at.x(), at.y(), 1);
                return;
            }
        FAIL() << "no entry " << text.toStdString();
    }
};

TEST_F(AppStatusMenuTray, TheIconDocksAndItsEntriesRunTheirCommands) {
    startTrayer();
    ASSERT_TRUE(waitFor([] { return trayOwner() != 0 && QSystemTrayIcon::isSystemTrayAvailable(); }))
        << "trayer gave no tray";
    app->AppMenuInit();
    ASSERT_TRUE(app->AppEngineMenu->isShown());
    const unsigned long icon = dockedIcon();
    ASSERT_NE(icon, 0u) << "the icon was not embedded in the tray";
    QScreen* screen = QGuiApplication::primaryScreen();
    EXPECT_TRUE(screen->grabWindow(0, screen->geometry().width() - 200, 0, 200, 40)
                    .save(QStringLiteral(VELLORAN_BINARY_DIR "/screenshots/status-menu-icon.png")));
    // The icon's disc shows where its mask is black, the panel where it is white.
    int x = 0, y = 0;
    centreOf(icon, x, y);
    const QImage around = screen->grabWindow(0, x - 12, y - 12, 24, 24).toImage();
    int disc = 0, panelShows = 0;
    const QColor panelColour = around.pixelColor(0, 0);
    for (int i = 0; i < 24; ++i)
        for (int j = 0; j < 24; ++j) {
            const QColor c = around.pixelColor(i, j);
            if (c == QColor(24, 110, 130)) ++disc;
            else if (c == panelColour) ++panelShows;
        }
    EXPECT_GT(disc, 100);
    EXPECT_GT(panelShows, 100);

    // Show Velloran Window: the main window comes back after a close.
    auto main = WindowMain::Instance();
    ASSERT_TRUE(waitFor([&] { return fw::qt_backend::widgetOf(*main)->isVisible(); }));
    main->Hide();
    ASSERT_TRUE(waitFor([&] { return !fw::qt_backend::widgetOf(*main)->isVisible(); }));
    QTest::qWait(300);
    chooseFromTray(icon, "Show Velloran Window", "status-menu-open.png");
    EXPECT_TRUE(waitFor([&] { return main->Visible() && fw::qt_backend::widgetOf(*main)->isVisible(); }));
    QMenu* menu = fw::qt_backend::trayIconOf(*app->AppEngineMenu)->contextMenu();
    ASSERT_EQ(menu->actions().size(), 11);
    EXPECT_EQ(menu->actions()[0]->text(), "Suspend Applications");
    EXPECT_TRUE(menu->actions()[4]->isSeparator());
    EXPECT_EQ(menu->actions()[10]->text(), "Quit Velloran");

    // Quit Velloran: the application's quit.
    chooseFromTray(icon, "Quit Velloran");
    EXPECT_TRUE(waitFor([&] { return app->quitPending() || app->hasQuit(); }));
}

TEST_F(AppStatusMenuTray, WithoutATrayHostTheApplicationRunsWithoutIt) {
    stopTrayer();
    ASSERT_EQ(trayOwner(), 0u);
    app->AppMenuInit();
    ASSERT_TRUE(app->AppEngineMenu);
    EXPECT_FALSE(app->AppEngineMenu->isShown());
    EXPECT_EQ(iconWindow(), 0u);
    auto main = WindowMain::Instance();
    main->Show();
    EXPECT_TRUE(waitFor([&] { return fw::qt_backend::widgetOf(*main)->isVisible(); }));
    app->AppMenuKill();
}

} // namespace
