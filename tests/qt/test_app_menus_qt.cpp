// The application's menu bar on the Qt peers: the menus as the user sees
// them on the main window, and each item and shortcut reaching its handler.
// The simulated world first: Qt defines "forever" as a macro.
#include "platform/sim/SimWorld.h"

#include <QMenu>
#include <QMenuBar>
#include <QTest>

#include "app/App.h"
#include "app/MenuBar1.h"
#include "monitor/WindowMain.h"
#include "prefs/PreferencesItem.h"
#include "tests/qt/QtFixture.h"
#include "windows/OptionDialog.h"

using fw::qt_backend::widgetOf;

namespace {

using Strings = std::vector<std::string>;

// The application object with every handler recorded; the two that only show
// or ask run for real, the rest (web, shell, other programs) stop at the record.
class RecordingApp : public App {
public:
    Strings ran;
#define VELLORAN_RECORD(handler)                                                                                       \
    bool handler() override {                                                                                          \
        ran.push_back(#handler);                                                                                       \
        return false;                                                                                                  \
    }
    VELLORAN_RECORD(_EditPreferences_Action)
    VELLORAN_RECORD(_HelpVisitourWebsite_Action)
    VELLORAN_RECORD(_HelpFollowusonTwitter_Action)
    VELLORAN_RECORD(_HelpAboutVelloran_Action)
    VELLORAN_RECORD(_HelpVelloranHelp_Action)
    VELLORAN_RECORD(_HelpCheckforUpdate_Action)
    VELLORAN_RECORD(_SpecialResumeApplications_Action)
    VELLORAN_RECORD(_SpecialSuspendApplications_Action)
    VELLORAN_RECORD(_SpecialOptimizeFreeRAM_Action)
    VELLORAN_RECORD(_SpecialProcesses_Action)
    VELLORAN_RECORD(_SpecialQuitAllApplications_Action)
#undef VELLORAN_RECORD
    bool _FileShowVelloranWindow_Action() override {
        ran.push_back("_FileShowVelloranWindow_Action");
        return App::_FileShowVelloranWindow_Action();
    }
    bool _HelpAutoConfigure_Action() override {
        ran.push_back("_HelpAutoConfigure_Action");
        return App::_HelpAutoConfigure_Action();
    }
};

// The simulated world for everything but the windows and the loop, which are Qt's.
class AppMenusQt : public QtFixture {
protected:
    fw::sim::SimWorld world;
    fw::Services previous;
    std::unique_ptr<RecordingApp> app;
    std::shared_ptr<WindowMain> main;

    AppMenusQt() {
        fw::Services s = fw::services();
        s.ui = ui;
        s.loop = loop;
        previous = fw::installServices(s);
        app = std::make_unique<RecordingApp>();
        fw::MenuBar::install(MenuBar1::Instance());
        app->_ApplicationAddMenuHandlers();
        app->pref = std::make_shared<PreferencesItem>();
        app->pref->initApplicationSupportPrefFile("Velloran");
        main = WindowMain::Instance();
        settle();
    }
    ~AppMenusQt() override {
        main.reset();
        ui->discardWindows();
        QApplication::processEvents();
        app.reset();
        fw::installServices(previous);
    }

    QMenuBar* bar() { return widgetOf(*main)->findChild<QMenuBar*>(); }
    // The texts of a menu's entries as the user sees them ("-" a separator),
    // after the menu's enabling has run.
    Strings entries(QMenu* menu) {
        emit menu->aboutToShow();
        Strings out;
        for (QAction* a : menu->actions())
            out.push_back(a->isSeparator() ? "-" : a->text().toStdString() + (a->isEnabled() ? "" : " (off)"));
        return out;
    }
    QMenu* menu(int index) { return bar()->actions()[index]->menu(); }
    void trigger(QMenu* menu, const QString& text) {
        emit menu->aboutToShow();
        for (QAction* a : menu->actions())
            if (a->text().startsWith(text)) {
                ASSERT_TRUE(a->isEnabled()) << text.toStdString();
                a->trigger();
                settle();
                return;
            }
        FAIL() << "no entry " << text.toStdString();
    }
};

} // namespace

TEST_F(AppMenusQt, TheMainWindowCarriesTheApplicationMenuAndTheFourMenus) {
    ASSERT_NE(bar(), nullptr);
    Strings titles;
    for (QAction* a : bar()->actions()) titles.push_back(a->text().toStdString());
    EXPECT_EQ(titles, (Strings{"Velloran", "&File", "&Edit", "Special", "Help"}));
    EXPECT_EQ(entries(menu(0)), (Strings{"About Velloran", "Check for Update...", "Follow us on Twitter",
                                         "Visit our Website", "Auto Configure...", "-", "Preferences\tCtrl+,",
                                         "-", "&Quit\tCtrl+Q"}));
    // While the main window shows, Show Velloran Window is off.
    EXPECT_EQ(entries(menu(1)).at(0), "Show Velloran Window\tCtrl+K (off)");
    EXPECT_EQ(entries(menu(2)), (Strings{"&Undo\tCtrl+Z (off)", "-", "Cu&t\tCtrl+X (off)", "&Copy\tCtrl+C (off)",
                                         "&Paste\tCtrl+V (off)", "&Delete (off)", "-", "Select &All\tCtrl+A (off)"}));
    EXPECT_EQ(entries(menu(3)), (Strings{"Suspend Applications\tCtrl+U", "Resume Applications\tCtrl+R", "-",
                                         "Optimize Free RAM\tCtrl+M", "-", "Processes...",
                                         "Quit All Applications..."}));
    EXPECT_EQ(entries(menu(4)), Strings{"Velloran Help"});
}

TEST_F(AppMenusQt, EveryItemAndShortcutReachesItsHandler) {
    const std::pair<int, const char*> items[] = {
        {0, "About Velloran"},       {0, "Check for Update..."}, {0, "Follow us on Twitter"},
        {0, "Visit our Website"},    {0, "Preferences"},         {3, "Suspend Applications"},
        {3, "Resume Applications"},  {3, "Optimize Free RAM"},   {3, "Processes..."},
        {3, "Quit All Applications..."}, {4, "Velloran Help"},
    };
    for (auto [index, text] : items) trigger(menu(index), text);
    EXPECT_EQ(app->ran, (Strings{"_HelpAboutVelloran_Action", "_HelpCheckforUpdate_Action",
                                 "_HelpFollowusonTwitter_Action", "_HelpVisitourWebsite_Action",
                                 "_EditPreferences_Action", "_SpecialSuspendApplications_Action",
                                 "_SpecialResumeApplications_Action", "_SpecialOptimizeFreeRAM_Action",
                                 "_SpecialProcesses_Action", "_SpecialQuitAllApplications_Action",
                                 "_HelpVelloranHelp_Action"}));

    // The shortcuts, Control standing for Command.
    app->ran.clear();
    QWidget* w = widgetOf(*main);
    for (Qt::Key key : {Qt::Key_U, Qt::Key_R, Qt::Key_M, Qt::Key_Comma, Qt::Key_K}) QTest::keyClick(w, key, Qt::ControlModifier);
    settle();
    // Control-K does nothing while the window shows.
    EXPECT_EQ(app->ran, (Strings{"_SpecialSuspendApplications_Action", "_SpecialResumeApplications_Action",
                                 "_SpecialOptimizeFreeRAM_Action", "_EditPreferences_Action"}));
}

TEST_F(AppMenusQt, AutoConfigureAsksInARealDialogAndShowVelloranWindowShowsIt) {
    whenModal<OptionDialog>([](OptionDialog& d) {
        EXPECT_EQ(d.MessageText()->Text(),
                  "Velloran needs to be configured with applications to suspend.  Would you like to do this now?");
        QTest::keyClick(widgetOf(d), Qt::Key_Escape);
    });
    trigger(menu(0), "Auto Configure...");
    EXPECT_EQ(app->suspendedApps, "");

    // Closed by the user, the window comes back through the File menu.
    main->Hide();
    settle();
    EXPECT_FALSE(widgetOf(*main)->isVisible());
    app->ran.clear();
    // With the main window hidden no window carries the menu bar; the
    // framework's choice is what its shortcut and item reach.
    EXPECT_TRUE(fw::MenuBar::installed()->userChoose("FileShowVelloranWindow"));
    settle();
    EXPECT_EQ(app->ran, Strings{"_FileShowVelloranWindow_Action"});
    EXPECT_TRUE(widgetOf(*main)->isVisible());
    EXPECT_EQ(entries(menu(1)).at(0), "Show Velloran Window\tCtrl+K (off)");
}
