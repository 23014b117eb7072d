// Application names built to break commands and lists: quotes, backslashes,
// $(...), backquotes, ";", the list separator, a newline, bytes that are no
// UTF-8 and 300 characters. Each goes through every path that puts a name
// into a command or a list. Every command line recorded is handed to a real
// /bin/sh with printf in front: it must split into exactly the words meant,
// and the payload's marker file must never appear.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "app/AppNameList.h"
#include "monitor/WindowMain.h"
#include "platform/ProcessMBS.h"
#include "prefs/PrefKeys.h"
#include "tests/unit/AppFixture.h"
#include "windows/WindowPreferences.h"
#include "windows/WindowProcessManager.h"

namespace {

namespace fs = std::filesystem;
using Strings = std::vector<std::string>;

// The words /bin/sh makes of a command line, as the program it names would
// get them in its argv.
Strings shellWords(const std::string& commandLine) {
    FILE* p = ::popen(("printf '%s\\0' " + commandLine).c_str(), "r");
    if (!p) return {"<popen failed>"};
    std::string out;
    char buf[4096];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
    const int status = ::pclose(p);
    Strings words;
    for (size_t at = 0, end; (end = out.find('\0', at)) != std::string::npos; at = end + 1)
        words.push_back(out.substr(at, end - at));
    if (status != 0) words.push_back("<status " + std::to_string(status) + ">");
    return words;
}

// The statement the osascript stand-in takes, with the name as an
// AppleScript string literal.
std::string visibleStatement(const std::string& name, bool visible) {
    std::string literal;
    for (char c : name) {
        if (c == '"' || c == '\\') literal += '\\';
        literal += c;
    }
    return "tell application \"System Events\" to set visible of application process \"" + literal + "\" to " +
           (visible ? "true" : "false");
}

std::string printable(const std::string& s) {
    std::string out;
    for (unsigned char c : s) {
        if (c >= 32 && c < 127) out += char(c);
        else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02x", c);
            out += hex;
        }
    }
    return out;
}

class HostileNames : public ::testing::Test {
protected:
    void SetUp() override {
        char templ[] = "/tmp/velloran-pwned-XXXXXX";
        ASSERT_NE(::mkdtemp(templ), nullptr);
        markers_ = templ;
    }
    void TearDown() override { fs::remove_all(markers_); }

    // The names, each payload aimed at a marker file of its own.
    Strings names() const {
        const std::string m = markers_ + "/";
        return {
            "It's \"quoted\"",
            "back\\slash\\\" \\n",
            "x$(touch " + m + "dollar)",
            "x`touch " + m + "backquote`",
            "a; touch " + m + "semicolon #",
            "'$(touch " + m + "quote)'\"$(touch " + m + "dquote)\"",
            "Split<|>x$(touch " + m + "separator)",
            "new\nline; touch " + m + "newline",
            std::string("bad\xfb\xfe\xc3(utf8\xff", 12),
            std::string(300 - 13 - m.size(), 'L') + "$(touch " + m + "long)",
            "%n%s\\\"$(touch " + m + "format)",
        };
    }
    std::vector<std::string> markersLeft() const {
        std::vector<std::string> out;
        for (const auto& e : fs::directory_iterator(markers_)) out.push_back(e.path().filename());
        return out;
    }

    std::string markers_;
};

// Whether a name can stand as one entry of a list: the Add menus offer only those.
bool listable(const std::string& name) {
    if (name.find(AppNameList::kSeparator) != std::string::npos || name.find(',') != std::string::npos) return false;
    if (name.find('\xfb') != std::string::npos) return false;  // no UTF-8: the file could not keep it
    for (unsigned char c : name)
        if (c < 32 || c == 127) return false;
    return true;
}

Strings rows(const fw::Listbox& box) {
    Strings out;
    for (int r = 0; r < box.ListCount(); ++r) out.push_back(box.List(r));
    return out;
}

} // namespace

TEST_F(HostileNames, NoNameChangesACommandOrCorruptsAList) {
    for (const std::string& name : names()) {
        SCOPED_TRACE(printable(name));
        AppWorld t;
        const std::string bundle = "/Applications/" + name + ".app";
        const int32_t hostile = t.world.desktop->addProcess(name, bundle + "/Contents/MacOS/" + name);
        const int32_t mail = t.world.desktop->addProcess("Mail");
        t.world.desktop->setFront(mail);
        t.app->suspendedApps = "Mail<|>";
        t.app->excludedApps = "Finder<|>";
        t.app->pref->SetPrefBoolean(PrefKeys::hideSuspendedApps, true);
        t.app->pref->SetPrefString(PrefKeys::suspendedApps, t.app->suspendedApps);
        t.app->pref->SetPrefString(PrefKeys::excludedApps, t.app->excludedApps);
        const std::string p = AppWorld::pid(hostile);
        const Strings hide{"/usr/bin/osascript", "-e", visibleStatement(name, false)};
        const Strings show{"/usr/bin/osascript", "-e", visibleStatement(name, true)};
        std::vector<Strings> meant;

        // The Add menus: offered and added whole, or not offered at all.
        auto prefs = WindowPreferences::Instance();
        WindowMain::Instance()->TimerMain()->setMode(fw::Timer::ModeOff);
        const bool offered = listable(name);
        const auto& entries = prefs->BevelButtonAddSuspendedApps()->entries();
        EXPECT_EQ(std::count(entries.begin(), entries.end(), name), offered ? 1 : 0);
        t.clearCommands();
        prefs->BevelButtonAddSuspendedApps()->userChooseEntry(name);
        t.app->pref->WritePrefFile();
        const Strings suspended = offered ? Strings{"Mail", name} : Strings{"Mail"};
        EXPECT_EQ(AppNameList::Entries(t.app->suspendedApps), suspended);
        EXPECT_EQ(rows(*prefs->ListboxSuspendedApps()), suspended);
        // The lists in the file read back as they were written.
        EXPECT_EQ(AppNameList::Entries(t.storedPreference(PrefKeys::suspendedApps)), suspended);
        if (offered) {
            EXPECT_TRUE(AppNameList::Contains(t.app->currentSuspendedApps, name));
            meant.push_back(hide);
            meant.push_back({"/bin/kill", "-STOP", p});
        }

        // Excluded: added whole; the application leaves the suspended list
        // and is resumed.
        prefs->BevelButtonAddExcludedApps()->userChooseEntry(name);
        t.app->pref->WritePrefFile();
        const Strings excluded = offered ? Strings{"Finder", name} : Strings{"Finder"};
        EXPECT_EQ(AppNameList::Entries(t.app->excludedApps), excluded);
        EXPECT_EQ(rows(*prefs->ListboxExcludedApps()), excluded);
        EXPECT_EQ(AppNameList::Entries(t.storedPreference(PrefKeys::excludedApps)), excluded);
        EXPECT_EQ(AppNameList::Entries(t.app->suspendedApps), Strings{"Mail"});
        meant.push_back({"/bin/kill", "-CONT", p});
        meant.push_back({"/bin/kill", "-CONT", AppWorld::pid(t.own)});
        meant.push_back({"/bin/kill", "-CONT", AppWorld::pid(mail)});
        prefs->Close();

        // Show again what was hidden (it stays stopped), as the application
        // does when it is brought back.
        if (offered) {
            t.app->currentSuspendedApps = AppNameList::Append("Mail<|>", name);
            t.app->UnHideSuspendedApps();
            EXPECT_EQ(AppNameList::Entries(t.app->currentSuspendedApps), (Strings{"Mail", name}));
            meant.push_back(show);
            meant.push_back({"/bin/kill", "-STOP", p});
        }

        // The monitor's front rules (the engine's too): left, it is hidden and
        // stopped; back in front, it is resumed and leaves the record.
        if (offered) {
            t.app->appStoreMode = App::SuspendOnlyMode;
            t.app->suspendedApps = AppNameList::Append("Mail<|>", name);
            t.app->currentSuspendedApps = "";
            auto main = WindowMain::Instance();
            t.world.desktop->setFront(hostile);
            main->RefreshProcessList();
            t.world.desktop->setFront(mail);
            main->RefreshProcessList();
            EXPECT_EQ(AppNameList::Entries(t.app->currentSuspendedApps), Strings{name});
            t.world.desktop->setFront(hostile);
            main->RefreshProcessList();
            EXPECT_EQ(AppNameList::Entries(t.app->currentSuspendedApps), Strings{"Mail"});
            meant.push_back({"/bin/kill", "-CONT", AppWorld::pid(mail)});
            meant.push_back({"/usr/bin/osascript", "-e", visibleStatement("Mail", false)});
            meant.push_back({"/bin/kill", "-STOP", AppWorld::pid(mail)});
        }

        // The process manager's buttons, Relaunch last: it ends the process
        // and opens its bundle.
        auto manager = WindowProcessManager::Instance();
        auto list = manager->ListBoxproc();
        int row = -1;
        for (int r = 0; r < list->ListCount(); ++r)
            if (list->Cell(r, 0) == p) row = r;
        ASSERT_GE(row, 0);
        EXPECT_EQ(list->Cell(row, 1), name);
        t.world.desktop->requests.clear();
        for (const auto& button : {manager->ButtonHide(), manager->ButtonShow(), manager->ButtonSuspend(),
                                   manager->ButtonResume()}) {
            list->userSelectRow(row);
            button->userClick();
        }
        meant.push_back({"kill", "-STOP", p});
        meant.push_back({"kill", "-CONT", p});
        list->userSelectRow(row);
        t.world.desktop->onCursorStep = [&](int) {
            if (t.world.desktop->hasProcess(hostile) && !t.commands("/bin/kill " + p).empty())
                t.world.desktop->removeProcess(hostile);
        };
        t.world.ui->answerButton("OK");
        manager->PushButtonRelaunch()->userClick();
        meant.push_back({"/bin/kill", p});
        meant.push_back({"/usr/bin/open", bundle});
        for (const auto& r : t.world.desktop->requests) EXPECT_EQ(r.pid, hostile) << r.kind;
        EXPECT_EQ(t.world.desktop->requests.size(), 2u);
        manager->Close();

        // Every command line splits into the words meant, and only those
        // meant were given.
        for (const auto& command : t.commands()) {
            const Strings words = shellWords(command);
            EXPECT_NE(std::find(meant.begin(), meant.end(), words), meant.end())
                << printable(command) << " split into " << words.size() << " words";
        }
        EXPECT_EQ(markersLeft(), std::vector<std::string>{});
        fw::uiBackend().discardWindows();
    }
}
