/*
 * Builds the menu bar on request, menu by menu: each builder adds its menu first and then the
 * items, which look that menu up by name. Menus and items are appended in the order of the calls,
 * so moving a line moves the entry. Callers share the built bar for as long as one of them holds
 * it.
 */
#include "app/MenuBar1.h"

std::shared_ptr<MenuBar1> MenuBar1::Instance() {
    // A weak reference does not keep the bar alive: once the last holder lets go, lock() gives
    // null and the next call builds a new bar with new items.
    static std::weak_ptr<MenuBar1> built;
    if (auto bar = built.lock()) return bar;
    auto bar = std::make_shared<MenuBar1>();
    bar->Constructor();
    // Stored only after the build, so one that throws leaves nothing behind and the next call
    // starts afresh.
    built = bar;
    return bar;
}

void MenuBar1::Constructor() {
    Untitled0();
    Untitled1();
    Untitled2();
    Untitled3();
}

void MenuBar1::addMenu(const std::string& name, const std::string& text) {
    auto menu = std::make_shared<fw::MenuItem>();
    menu->setName(name);
    menu->setText(text);
    menu->setAutoEnable(true);
    Append(menu);
}

void MenuBar1::addItem(const std::string& menu, const std::string& name, const std::string& text,
                       const std::string& shortcut, fw::MenuItem::Kind kind, bool autoEnable) {
    auto item = std::make_shared<fw::MenuItem>(kind);
    item->setName(name);
    item->setAutoEnable(autoEnable);
    item->setText(text);
    // Asked only once the text is set, since the text is what makes an item a separator.
    if (!item->isSeparator()) item->setKeyboardShortcut(shortcut);
    // The lookup uses the name given to addMenu, not the visible text, so the menu must have been
    // added before.
    Child(menu)->Append(item);
}

void MenuBar1::Untitled0() {
    addMenu("FileMenu", "&File");
    addItem("FileMenu", "FileQuit", "&Quit", "Cmd+Q", fw::MenuItem::QuitItem);
    // Enabled by the application only while the main window is hidden.
    addItem("FileMenu", "FileShowVelloranWindow", "Show Velloran Window", "Cmd+K", fw::MenuItem::Normal, false);
    addItem("FileMenu", "FileClose", "Close", "Cmd+W");
}

void MenuBar1::Untitled1() {
    addMenu("EditMenu", "&Edit");
    addItem("EditMenu", "EditUndo", "&Undo", "Cmd+Z");
    // Separators get distinct names too, because items are found by name.
    addItem("EditMenu", "UntitledMenu1", "-");
    addItem("EditMenu", "EditCut", "Cu&t", "Cmd+X");
    addItem("EditMenu", "EditCopy", "&Copy", "Cmd+C");
    addItem("EditMenu", "EditPaste", "&Paste", "Cmd+V");
    addItem("EditMenu", "EditClear", "&Delete");
    addItem("EditMenu", "UntitledMenu0", "-");
    addItem("EditMenu", "EditSelectAll", "Select &All", "Cmd+A");
    addItem("EditMenu", "EditPreferences", "Preferences", "Cmd+,", fw::MenuItem::PrefsItem);
}

void MenuBar1::Untitled2() {
    addMenu("SpecialMenu", "Special");
    addItem("SpecialMenu", "SpecialSuspendApplications", "Suspend Applications", "Cmd+U");
    addItem("SpecialMenu", "SpecialResumeApplications", "Resume Applications", "Cmd+R");
    addItem("SpecialMenu", "UntitledSeparator", "-");
    addItem("SpecialMenu", "SpecialOptimizeFreeRAM", "Optimize Free RAM", "Cmd+M");
    addItem("SpecialMenu", "UntitledSeparator0", "-");
    addItem("SpecialMenu", "SpecialProcesses", "Processes...");
    addItem("SpecialMenu", "SpecialQuitAllApplications", "Quit All Applications...");
}

void MenuBar1::Untitled3() {
    addMenu("HelpMenu", "Help");
    // Left at the Normal kind, so it stays in the Help menu while the items below go elsewhere.
    addItem("HelpMenu", "HelpVelloranHelp", "Velloran Help");
    // Shown in the application menu, in this order, "About Velloran" first.
    addItem("HelpMenu", "HelpAboutVelloran", "About Velloran", "", fw::MenuItem::AppleMenuItem);
    addItem("HelpMenu", "HelpCheckforUpdate", "Check for Update...", "", fw::MenuItem::AppleMenuItem);
    addItem("HelpMenu", "HelpFollowusonTwitter", "Follow us on Twitter", "", fw::MenuItem::AppleMenuItem);
    addItem("HelpMenu", "HelpVisitourWebsite", "Visit our Website", "", fw::MenuItem::AppleMenuItem);
    addItem("HelpMenu", "HelpAutoConfigure", "Auto Configure...", "", fw::MenuItem::AppleMenuItem);
}
