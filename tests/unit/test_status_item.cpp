/*
 * Checks the status item in the tray and its menu against the simulated desktop. The helper builds
 * an item whose entries append their titles to the caller's list, and the tests choose entries by
 * tag through world.ui. An item is shown from its creation until it is closed or its last owner
 * lets go of it. Without a tray the same calls must be accepted and show nothing.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "platform/NSStatusItemMBS.h"
#include "platform/sim/SimWorld.h"

using fw::NSMenuItemMBS;
using fw::NSMenuMBS;
using fw::NSStatusItemMBS;

namespace {

// A status item built the way the application builds its status menu:
// entries with tags, separators with none.
std::shared_ptr<NSStatusItemMBS> makeStatusItem(std::vector<std::string>& chosen) {
    auto item = std::make_shared<NSStatusItemMBS>();
    // Without a tray the item is returned bare, with no menu or entries.
    if (!NSStatusItemMBS::Available()) return item;
    item->CreateMenu();
    item->setHighlightMode(true);
    item->setImage(std::make_shared<fw::NSImageMBS>(nullptr));
    auto menu = std::make_shared<NSMenuMBS>("");
    const std::pair<const char*, int> table[] = {{"Suspend Applications", 1}, {"-", 0}, {"Show Velloran Window", 4},
                                                 {"-", 0}, {"Quit Velloran", 6}};
    for (auto [title, tag] : table) {
        auto entry = std::make_shared<NSMenuItemMBS>();
        if (std::string(title) == "-") entry->CreateSeparator();
        else {
            entry->CreateMenuItem(title, "");
            entry->setTag(tag);
        }
        // The action holds a plain pointer to its own entry. A shared pointer would make the entry
        // own itself and never be freed.
        entry->onAction = [&chosen, entry = entry.get()] {
            // Tag 6 throws instead of recording its title, to show what becomes of an exception
            // from an action.
            if (entry->tag() == 6) throw std::runtime_error("quit failed");
            chosen.push_back(entry->Title());
        };
        menu->addItem(entry);
    }
    item->setMenu(menu);
    return item;
}

} // namespace

TEST(StatusItem, InTheTrayItsEntriesAreChosenByTag) {
    fw::sim::SimWorld world;
    std::vector<std::string> chosen;
    auto item = makeStatusItem(chosen);
    ASSERT_TRUE(item->isShown());
    EXPECT_EQ(world.ui->statusItems(), std::vector<std::shared_ptr<NSStatusItemMBS>>{item});
    EXPECT_EQ(item->Menu()->count(), 5);
    EXPECT_TRUE(item->HighlightMode());

    EXPECT_TRUE(world.ui->chooseStatusMenuItem(4));
    EXPECT_TRUE(world.ui->chooseStatusMenuItem(1));
    EXPECT_EQ(chosen, (std::vector<std::string>{"Show Velloran Window", "Suspend Applications"}));
    // Separators carry tag 0 but cannot be chosen; unknown tags reach nothing.
    EXPECT_FALSE(world.ui->chooseStatusMenuItem(0));
    EXPECT_FALSE(world.ui->chooseStatusMenuItem(9));
    // What escapes an entry's action is one console line, no further.
    EXPECT_TRUE(world.ui->chooseStatusMenuItem(6));
    ASSERT_FALSE(world.system->consoleLines.empty());
    EXPECT_NE(world.system->consoleLines.back().find("quit failed"), std::string::npos);
    // A disabled entry does nothing.
    item->itemWithTag(1)->setEnabled(false);
    // The count stays at the two titles recorded before, so the disabled entry's action did not
    // run.
    world.ui->chooseStatusMenuItem(1);
    EXPECT_EQ(chosen.size(), 2u);
}

TEST(StatusItem, CloseOrReleaseTakesItOutAndANewOneComesFresh) {
    fw::sim::SimWorld world;
    std::vector<std::string> chosen;
    auto item = makeStatusItem(chosen);
    item->Close();
    EXPECT_FALSE(item->isShown());
    EXPECT_TRUE(world.ui->statusItems().empty());
    EXPECT_FALSE(world.ui->chooseStatusMenuItem(4));
    item->Close(); // twice: nothing

    // The new item is built before the assignment releases the closed one, so the old item's end
    // must not take the new one out of the tray.
    item = makeStatusItem(chosen); // switched on again: a fresh item
    EXPECT_TRUE(world.ui->chooseStatusMenuItem(4));
    EXPECT_EQ(chosen, std::vector<std::string>{"Show Velloran Window"});
    // No Close here: releasing the last owner is enough. The tray therefore does not keep the item
    // alive.
    item.reset();
    EXPECT_TRUE(world.ui->statusItems().empty());
}

TEST(StatusItem, WithoutATrayNothingIsShown) {
    fw::sim::SimWorld world;
    world.ui->trayAvailable = false;
    EXPECT_FALSE(NSStatusItemMBS::Available());
    std::vector<std::string> chosen;
    auto item = makeStatusItem(chosen);
    EXPECT_FALSE(item->CreateMenu());
    EXPECT_FALSE(item->isShown());
    EXPECT_TRUE(world.ui->statusItems().empty());
    EXPECT_FALSE(world.ui->chooseStatusMenuItem(4));
    // Closing an item that was never shown must be accepted too.
    item->Close();
}
