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
#include <QTest>

#include "platform/NSStatusItemMBS.h"
#include "platform/qt/QtStatusItem.h"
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

} // namespace
