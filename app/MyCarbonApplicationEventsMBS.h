#pragma once
// The Dock menu: built afresh each time the system asks for it, its four
// commands answered by their codes.
#include <memory>

#include "platform/CarbonApplicationEventsMBS.h"
#include "platform/MenuMBS.h"

class MyCarbonApplicationEventsMBS : public fw::CarbonApplicationEventsMBS {
public:
    // The Dock menu built last; null until the system first asks for one.
    std::shared_ptr<fw::MenuMBS> dockmenu;

    bool ProcessCommand(int32_t attributes, int32_t commandID, int32_t menuRef, int32_t menuItem) override {
        return Event_ProcessCommand(attributes, commandID, menuRef, menuItem);
    }
    int32_t ApplicationGetDockTileMenu() override { return Event_ApplicationGetDockTileMenu(); }

    // True when the code is one of the Dock menu's (the command ran); false
    // leaves the command to the system.
    virtual bool Event_ProcessCommand(int32_t attributes, int32_t commandID, int32_t menuRef, int32_t menuItem);
    // The new menu's handle; 0 when no menu could be made.
    virtual int32_t Event_ApplicationGetDockTileMenu();
};
