#pragma once
// The plug-ins' view of the application's Dock tile: its badge label. Linux
// has no Dock, so there the badge goes nowhere; the simulated desktop records
// it (sim::SimDesktop::dockBadge).
#include <string>

namespace fw {

class NSDockTileMBS {
public:
    // The text drawn on the tile; the empty text shows no badge.
    void setBadgeLabel(const std::string& label);
};

class NSApplicationMBS {
public:
    NSDockTileMBS dockTile() const { return {}; }
};

} // namespace fw
