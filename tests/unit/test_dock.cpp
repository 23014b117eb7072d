// The Dock tile's model: command codes, menus, the listener and the badge, as
// the simulated desktop delivers and records them.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/CarbonApplicationEventsMBS.h"
#include "platform/MenuMBS.h"
#include "platform/NSApplicationMBS.h"
#include "platform/sim/SimWorld.h"

using fw::MenuMBS;
using fw::OSTypeFromStringMBS;

namespace {

// A listener as an application writes one: a fresh menu at every request,
// the last one kept; its commands counted.
class Listener : public fw::CarbonApplicationEventsMBS {
public:
    std::unique_ptr<MenuMBS> menu;
    std::vector<std::string> ran;
    int32_t ApplicationGetDockTileMenu() override {
        auto m = std::make_unique<MenuMBS>();
        if (!m->NewMenu(1000, "Dockmenu")) return 0;
        m->AppendItem("Suspend Applications");
        m->AppendItem("Quit All Applications...");
        m->setCommandID(1, OSTypeFromStringMBS("Test"));
        m->setCommandID(2, OSTypeFromStringMBS("Tes3"));
        menu = std::move(m);
        return menu->Handle();
    }
    bool ProcessCommand(int32_t, int32_t command, int32_t, int32_t) override {
        if (!menu) return false;
        if (command == OSTypeFromStringMBS("Test")) ran.push_back("suspend");
        else if (command == OSTypeFromStringMBS("Tes3")) ran.push_back("quit all");
        else if (command == OSTypeFromStringMBS("Boom")) throw std::runtime_error("boom");
        else return false;
        return true;
    }
};

} // namespace

TEST(Dock, FourCharacterCodesPackAsAnOSType) {
    struct Case {
        std::string code;
        uint32_t packed;
    } cases[] = {
        {"Test", 0x54657374u}, {"Tes1", 0x54657331u}, {"Tes3", 0x54657333u},
        {"ab", 0x61622020u},   {"", 0x20202020u},     {"Toolong", 0x546F6F6Cu}, // "Tool"
        {std::string("\xFF\xFE\x00\x01", 4), 0xFFFE0001u}, // bytes as they are, the high bit too
    };
    for (const auto& c : cases) EXPECT_EQ(uint32_t(OSTypeFromStringMBS(c.code)), c.packed) << c.code;
}

TEST(Dock, MenuItemsCarryCommandCodesAndTheHandleFindsALiveMenu) {
    fw::sim::SimWorld world;
    int32_t handle = 0;
    {
        MenuMBS m;
        m.AppendItem("ignored"); // no menu made yet
        EXPECT_EQ(m.Handle(), 0);
        ASSERT_TRUE(m.NewMenu(1000, "Dockmenu"));
        EXPECT_FALSE(m.NewMenu(1001, "again")); // one menu per object
        m.AppendItem("Resume Applications");
        m.AppendItem("Processes...");
        m.setCommandID(2, OSTypeFromStringMBS("Tes2"));
        m.setCommandID(3, 42); // no such item: nothing happens
        EXPECT_EQ(m.CountItems(), 2);
        EXPECT_EQ(m.ItemText(2), "Processes...");
        EXPECT_EQ(m.CommandID(2), OSTypeFromStringMBS("Tes2"));
        EXPECT_EQ(m.CommandID(1), 0);
        EXPECT_EQ(m.ItemText(0), "");
        EXPECT_EQ(m.MenuID(), 1000);
        EXPECT_EQ(m.Title(), "Dockmenu");
        handle = m.Handle();
        EXPECT_NE(handle, 0);
        EXPECT_EQ(MenuMBS::FromHandle(handle), &m);
    }
    EXPECT_EQ(MenuMBS::FromHandle(handle), nullptr); // gone with its object
    world.desktop->menusFail = true;
    MenuMBS refused;
    EXPECT_FALSE(refused.NewMenu(1000, "Dockmenu"));
    EXPECT_EQ(refused.Handle(), 0);
}

TEST(Dock, TheSimulatedDockDeliversEventsOnlyToAListeningListener) {
    fw::sim::SimWorld world;
    auto listener = std::make_unique<Listener>();
    EXPECT_TRUE(world.desktop->openDockMenu().empty()); // not listening yet
    EXPECT_FALSE(world.desktop->sendCommand(OSTypeFromStringMBS("Test")));
    listener->Listen();
    EXPECT_FALSE(world.desktop->sendCommand(OSTypeFromStringMBS("Test"))); // no menu asked for yet

    auto items = world.desktop->openDockMenu();
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].text, "Suspend Applications");
    EXPECT_EQ(items[1].command, OSTypeFromStringMBS("Tes3"));
    EXPECT_TRUE(world.desktop->chooseDockMenuItem("Quit All Applications..."));
    EXPECT_FALSE(world.desktop->sendCommand(OSTypeFromStringMBS("Tes9"))); // left to the system
    EXPECT_EQ(listener->ran, std::vector<std::string>{"quit all"});

    // An exception in a command is the event loop's: one console line.
    EXPECT_FALSE(world.desktop->sendCommand(OSTypeFromStringMBS("Boom")));
    ASSERT_FALSE(world.system->consoleLines.empty());
    EXPECT_NE(world.system->consoleLines.back().find("boom"), std::string::npos);

    // A menu that cannot be made is no menu.
    world.desktop->menusFail = true;
    EXPECT_TRUE(world.desktop->openDockMenu().empty());
    world.desktop->menusFail = false;

    listener.reset(); // stops listening as it goes
    EXPECT_TRUE(world.desktop->openDockMenu().empty());
}

TEST(Dock, TheBadgeIsRecordedAndAListenerMayOutliveTheDesktop) {
    auto listener = std::make_unique<Listener>();
    {
        fw::sim::SimWorld world;
        fw::NSApplicationMBS app;
        app.dockTile().setBadgeLabel("2");
        EXPECT_EQ(world.desktop->dockBadge, "2");
        app.dockTile().setBadgeLabel("");
        EXPECT_EQ(world.desktop->dockBadge, "");
        EXPECT_EQ(world.desktop->dockBadgeSets, 2);
        listener->Listen();
    }
    listener.reset(); // its desktop went first: nothing to tell
}
