/*
 * Checks how PreferencesItem stores colours, folder items, windows, popup menus and list boxes as
 * name and value strings and rebuilds them. Each control is spread over several keys that start
 * with the name given by the caller, such as "m Items" and "m Item 0". The first test goes through
 * a file: one object fills and writes it, and a second object opened on the same name reads it
 * back into fresh controls. The other tests stay in memory and look at defaults, the removal of
 * outdated keys, and reading into controls that already hold rows.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "platform/Exceptions.h"
#include "platform/Listbox.h"
#include "platform/PopupMenu.h"
#include "platform/Window.h"
#include "platform/sim/SimWorld.h"
#include "prefs/PreferencesItem.h"

namespace fs = std::filesystem;

namespace {

using Entries = std::vector<std::pair<std::string, std::string>>;

// GoogleTest builds a new fixture for each test, so no preferences or controls carry over. Members
// are constructed in declaration order and destroyed in reverse, so the simulated world exists
// before the window is created and outlives it.
class ControlPreferences : public ::testing::Test {
protected:
    fw::sim::SimWorld world;
    std::shared_ptr<fw::Window> window = fw::Window::create<fw::Window>();

    std::string prefsDir() { return world.system->specialFolderPath(fw::SpecialFolderKind::Preferences); }

    // Two calls with the default name work on the same file, which is what lets a test write with
    // one object and read back with another.
    std::unique_ptr<PreferencesItem> open(const std::string& file = "Controls") {
        auto p = std::make_unique<PreferencesItem>();
        p->InitPrefFile(file);
        return p;
    }

    // Pairs the parallel arrays prefNames and prefItems by index, keeping their order, so
    // comparisons also catch a key that moved. It relies on prefItems being at least as long as
    // prefNames.
    static Entries entriesOf(const PreferencesItem& p) {
        Entries e;
        for (size_t i = 0; i < p.prefNames.size(); ++i) e.emplace_back(p.prefNames[i], p.prefItems[i]);
        return e;
    }

    // The first row alone decides the column count, so all rows should have the same length.
    // Multiple selection is switched on because a test selects two rows at once.
    std::shared_ptr<fw::Listbox> listbox(const std::string& name, const std::vector<std::vector<std::string>>& rows) {
        auto l = window->addControl<fw::Listbox>(name);
        l->setSelectionType(fw::Listbox::SelectionMultiple);
        if (!rows.empty()) l->setColumnCount(int(rows[0].size()));
        for (const auto& r : rows) l->AddRow(r);
        return l;
    }
};

TEST_F(ControlPreferences, EveryKindRoundTripsThroughARealPreferencesFile) {
    // A lock file left by someone else is neither waited for nor kept.
    fs::create_directories(prefsDir());
    // The lock has to exist before open() runs, so that InitPrefFile is what meets it and removes
    // it.
    fw::FolderItem(prefsDir() + "/Controls.lock").CreateEmptyFile();
    auto prefs = open();
    EXPECT_TRUE(fs::exists(prefsDir() + "/Controls"));
    EXPECT_FALSE(fs::exists(prefsDir() + "/Controls.lock"));

    prefs->SetPrefColor("tint", fw::RGB(24, 34, 205));
    prefs->SetPrefFolderItem("folder", std::make_shared<fw::FolderItem>("/tmp/some folder/file.txt"));
    window->setLeft(11);
    window->setTop(22);
    window->setWidth(333);
    window->setHeight(244);
    prefs->SetPrefWindow("win", window.get());
    auto menu = window->addControl<fw::PopupMenu>("Menu");
    for (const char* item : {"Red", "Green", "Blue"}) menu->AddRow(item);
    menu->setListIndex(2);
    prefs->SetPrefPopupMenu("menu", menu.get());
    auto list = listbox("List", {{"1", "launchd"}, {"2", "Finder"}, {"3", "Mail"}});
    list->setColumnWidths("25%,75%");
    list->setSelected(0, true);
    // Rows 0 and 2 are selected with a gap between them, so a reader that restored a range or just
    // one row would fail the check at the end.
    list->setSelected(2, true);
    prefs->SetPrefListbox("list", list.get());
    // The second object sees only what is on disk, so the write has to come before the next
    // open().
    prefs->WritePrefFile();

    auto again = open();
    // A file read back ends in one entry with an empty name (every written file
    // ends with the record separator).
    Entries expected = entriesOf(*prefs);
    expected.emplace_back("", "");
    EXPECT_EQ(entriesOf(*again), expected);
    EXPECT_EQ(again->GetPrefColor("tint", fw::Black), fw::RGB(24, 34, 205));
    auto folder = again->getPrefFolderItem("folder", nullptr);
    // A fatal check, because the next line dereferences the pointer.
    ASSERT_NE(folder, nullptr);
    EXPECT_EQ(folder->NativePath(), "/tmp/some folder/file.txt");
    auto other = fw::Window::create<fw::Window>();
    again->GetPrefWindow("win", other.get());
    EXPECT_EQ((std::vector<int>{other->Left(), other->Top(), other->Width(), other->Height()}),
              (std::vector<int>{11, 22, 333, 244}));
    auto menu2 = other->addControl<fw::PopupMenu>("Menu");
    again->GetPrefPopupmenu("menu", menu2.get());
    EXPECT_EQ(menu2->rows(), menu->rows());
    EXPECT_EQ(menu2->ListIndex(), 2);
    auto list2 = other->addControl<fw::Listbox>("List");
    // Two rows will be selected again by the read, so the new list box must allow multiple
    // selection beforehand.
    list2->setSelectionType(fw::Listbox::SelectionMultiple);
    again->GetPrefListbox("list", list2.get());
    ASSERT_EQ(list2->ListCount(), 3);
    EXPECT_EQ(list2->ColumnCount(), 2);
    EXPECT_EQ(list2->ColumnWidths(), "25%,75%");
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 2; ++c) EXPECT_EQ(list2->Cell(r, c), list->Cell(r, c));
    EXPECT_EQ((std::vector<bool>{list2->Selected(0), list2->Selected(1), list2->Selected(2)}),
              (std::vector<bool>{true, false, true}));
}

TEST_F(ControlPreferences, ColoursFolderItemsAndWindowsFallBackAsTheirDefaultsSay) {
    PreferencesItem p;
    EXPECT_EQ(p.GetPrefColor("c", fw::RGB(1, 2, 3)), fw::RGB(1, 2, 3));
    // A missing component counts as 0 and does not bring back the default: "10,20" gives (10, 20,
    // 0), not white.
    p.SetPrefString("c", "10,20");
    EXPECT_EQ(p.GetPrefColor("c", fw::White), fw::RGB(10, 20, 0));
    // Each component is handled alone: "x" is no number and gives 0, 300 is cut to 255, and -4 is
    // raised to 0.
    p.SetPrefString("c", "x,300,-4");
    EXPECT_EQ(p.GetPrefColor("c", fw::White), fw::RGB(0, 255, 0));

    auto fallback = std::make_shared<fw::FolderItem>("/etc/hosts");
    EXPECT_EQ(p.getPrefFolderItem("f", fallback)->NativePath(), "/etc/hosts");
    EXPECT_EQ(p.getPrefFolderItem("f", nullptr), nullptr);
    p.SetPrefFolderItem("f", fallback);
    p.SetPrefFolderItem("f", nullptr); // removes the key
    EXPECT_EQ(p.GetPrefString("f", "gone"), "gone");
    // An empty stored value differs from a missing key. The missing key gave the fallback above,
    // while the empty value gives null even though a fallback is passed.
    p.SetPrefString("f", "");
    EXPECT_EQ(p.getPrefFolderItem("f", fallback), nullptr);

    window->setWidth(300);
    p.GetPrefWindow("w", window.get()); // nothing stored: bounds stay
    EXPECT_EQ(window->Width(), 300);
    p.SetPrefWindow("w", window.get());
    // Saving a null window removes the stored bounds, as with folder items. The text "gone" can
    // only come back if the key is absent.
    p.SetPrefWindow("w", nullptr);
    EXPECT_EQ(p.GetPrefString("w", "gone"), "gone");
    // Nothing is stored under "w" by now, so the null control itself causes the exception, not a
    // failed lookup of its data.
    EXPECT_THROW(p.GetPrefWindow("w", nullptr), fw::NilObjectException);
    EXPECT_THROW(p.SetPrefPopupMenu("m", nullptr), fw::NilObjectException);
    EXPECT_THROW(p.GetPrefListbox("l", nullptr), fw::NilObjectException);
}

// Saving a shorter control under the same name must leave no keys from the longer one. The menu
// shrinks from three items to one, so "m Item 1" and "m Item 2" must vanish, and with nothing
// chosen the selection is stored as -1.
TEST_F(ControlPreferences, SavingAgainRemovesTheKeysOfItemsAndRowsThatAreGone) {
    PreferencesItem p;
    auto menu = window->addControl<fw::PopupMenu>("Menu");
    for (const char* item : {"A", "B", "C"}) menu->AddRow(item);
    p.SetPrefPopupMenu("m", menu.get());
    menu->DeleteAllRows();
    menu->AddRow("Z");
    p.SetPrefPopupMenu("m", menu.get());
    EXPECT_EQ(entriesOf(p), (Entries{{"m Items", "1"}, {"m Item 0", "Z"}, {"m Selection", "-1"}}));

    PreferencesItem q;
    q.SetPrefString("before", "x");
    auto list = listbox("List", {{"a0", "a1"}, {"b0", "b1"}, {"c0", "c1"}});
    list->setColumnWidths("40,*");
    list->setSelected(1, true);
    q.SetPrefListbox("L", list.get());
    EXPECT_EQ(entriesOf(q), (Entries{{"before", "x"},
                                     {"L NRows", "3"},
                                     {"L NCols", "2"},
                                     {"L CWidths", "40,*"},
                                     {"L Cell(0,0)", "a0"},
                                     {"L Cell(0,1)", "a1"},
                                     {"L Cell(1,0)", "b0"},
                                     {"L Cell(1,1)", "b1"},
                                     {"L Cell(2,0)", "c0"},
                                     {"L Cell(2,1)", "c1"},
                                     {"L Sel 1", "true"}}));
    // This key shows where a second save puts its entries: the old "L" keys are dropped and new
    // ones appended, so "after" ends up ahead of them.
    q.SetPrefString("after", "y");
    // The higher row goes first, since removing row 1 would shift row 2 down. Row 1 was the
    // selected one, so "L Sel 1" has to disappear with it.
    list->RemoveRow(2);
    list->RemoveRow(1);
    q.SetPrefListbox("L", list.get());
    EXPECT_EQ(entriesOf(q), (Entries{{"before", "x"},
                                     {"after", "y"},
                                     {"L NRows", "1"},
                                     {"L NCols", "2"},
                                     {"L CWidths", "40,*"},
                                     {"L Cell(0,0)", "a0"},
                                     {"L Cell(0,1)", "a1"}}));
}

TEST_F(ControlPreferences, ReadingAddsAfterWhatAMenuOrListAlreadyHolds) {
    PreferencesItem p;
    auto menu = window->addControl<fw::PopupMenu>("Menu");
    menu->AddRow("Stored");
    menu->setListIndex(0);
    p.SetPrefPopupMenu("m", menu.get());
    // Leaves the items stored but no selection, so the read has no index to apply.
    p.DeletePref("m Selection");
    menu->DeleteAllRows();
    menu->AddRow("Own");
    menu->setListIndex(0);
    p.GetPrefPopupmenu("m", menu.get());
    EXPECT_EQ(menu->rows(), (std::vector<std::string>{"Own", "Stored"}));
    EXPECT_EQ(menu->ListIndex(), 0); // no stored choice: the current one stays

    auto stored = listbox("Stored", {{"s0"}, {"s1"}});
    stored->setSelected(1, true);
    p.SetPrefListbox("l", stored.get());
    // One row is already present, so stored row r lands on row r + 1: the selected stored row 1
    // becomes row 2 of three.
    auto target = listbox("Target", {{"own"}});
    p.GetPrefListbox("l", target.get());
    ASSERT_EQ(target->ListCount(), 3);
    // Decided, not an accident: the stored rows, cells and selection land on
    // the new rows; the row the list box had keeps its text and stays
    // unselected. (Taken word for word, the stored cells and selection would
    // go over the first rows and leave the added rows empty.)
    EXPECT_EQ(target->Cell(0, 0), "own");
    EXPECT_EQ(target->Cell(1, 0), "s0");
    EXPECT_EQ(target->Cell(2, 0), "s1");
    EXPECT_EQ((std::vector<bool>{target->Selected(0), target->Selected(1), target->Selected(2)}),
              (std::vector<bool>{false, false, true}));
}

} // namespace
