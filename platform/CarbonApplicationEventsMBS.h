#pragma once
// The plug-ins' listener for the application's events from the system: the
// Dock asking for the Dock tile's menu, and the commands of that menu. Linux
// has no Dock, so there the listener hears nothing; the simulated desktop
// delivers the events (sim::SimDesktop::openDockMenu, sendCommand).
#include <cstdint>
#include <functional>
#include <memory>

namespace fw {

class DesktopBackend;

class CarbonApplicationEventsMBS {
public:
    CarbonApplicationEventsMBS() = default;
    virtual ~CarbonApplicationEventsMBS();
    CarbonApplicationEventsMBS(const CarbonApplicationEventsMBS&) = delete;
    CarbonApplicationEventsMBS& operator=(const CarbonApplicationEventsMBS&) = delete;

    // Starts delivering the events to this object, until it goes.
    void Listen();
    bool Listening() const { return !listeningTo_.expired(); }

    // A command the system delivers (its attributes, command code, menu and
    // item); true when it was handled here, false to leave it to the system.
    virtual bool ProcessCommand(int32_t attributes, int32_t commandID, int32_t menuRef, int32_t menuItem) {
        return onProcessCommand ? onProcessCommand(attributes, commandID, menuRef, menuItem) : false;
    }
    std::function<bool(int32_t, int32_t, int32_t, int32_t)> onProcessCommand;

    // The system asks for the Dock tile's menu: its handle (MenuMBS::Handle),
    // 0 for none.
    virtual int32_t ApplicationGetDockTileMenu() {
        return onApplicationGetDockTileMenu ? onApplicationGetDockTileMenu() : 0;
    }
    std::function<int32_t()> onApplicationGetDockTileMenu;

private:
    std::weak_ptr<DesktopBackend> listeningTo_;
};

} // namespace fw
