// The Dock tile's menu, its listener and its badge, over the desktop backend.
#include <map>

#include "platform/CarbonApplicationEventsMBS.h"
#include "platform/DesktopBackend.h"
#include "platform/MenuMBS.h"
#include "platform/NSApplicationMBS.h"
#include "platform/Services.h"

namespace fw {

// Packs the first character into the highest byte and pads with spaces: "AB" gives 0x41422020.
// Characters after the fourth are ignored.
int32_t OSTypeFromStringMBS(std::string_view code) {
    uint32_t packed = 0;
    for (size_t i = 0; i < 4; ++i) packed = (packed << 8) | (i < code.size() ? uint8_t(code[i]) : uint8_t(' '));
    return int32_t(packed);
}

namespace {
// Holds plain pointers and owns no menu; the destructor takes a menu out, so FromHandle does not
// return a destroyed one.
std::map<int32_t, MenuMBS*>& liveMenus() {
    static std::map<int32_t, MenuMBS*> menus;
    return menus;
}
} // namespace

MenuMBS::~MenuMBS() {
    if (handle_) liveMenus().erase(handle_);
}

bool MenuMBS::NewMenu(int32_t menuID, const std::string& title) {
    // A menu is made once per object; a second call returns false and changes nothing.
    if (handle_ || !desktopBackend().canMakeMenu()) return false;
    static int32_t lastHandle = 0;
    // Handles start at 1, which leaves 0 to mean that no menu was made.
    handle_ = ++lastHandle;
    liveMenus()[handle_] = this;
    menuID_ = menuID;
    title_ = title;
    return true;
}

MenuMBS* MenuMBS::FromHandle(int32_t handle) {
    auto it = liveMenus().find(handle);
    return it == liveMenus().end() ? nullptr : it->second;
}

void MenuMBS::AppendItem(const std::string& text) {
    if (handle_) items_.push_back({text, 0});
}

// Items count from 1, so index 1 is items_[0]; 0, negative and too large indexes give null, which
// the accessors turn into an empty text or 0.
const MenuMBS::Item* MenuMBS::item(int index) const {
    return index >= 1 && size_t(index) <= items_.size() ? &items_[size_t(index - 1)] : nullptr;
}

std::string MenuMBS::ItemText(int index) const { return item(index) ? item(index)->text : std::string(); }

int32_t MenuMBS::CommandID(int index) const { return item(index) ? item(index)->command : 0; }

void MenuMBS::setCommandID(int index, int32_t command) {
    if (item(index)) items_[size_t(index - 1)].command = command;
}

CarbonApplicationEventsMBS::~CarbonApplicationEventsMBS() {
    // The desktop it listened to may have gone first (a test's world).
    if (auto desktop = listeningTo_.lock()) desktop->stopApplicationEvents(*this);
}

void CarbonApplicationEventsMBS::Listen() {
    if (Listening()) return;
    desktopBackend().listenApplicationEvents(*this); // raises when no desktop is installed
    // Set after the registration, so when that raises, the destructor finds no desktop to stop.
    listeningTo_ = services().desktop;
}

void NSDockTileMBS::setBadgeLabel(const std::string& label) { desktopBackend().setDockBadge(label); }

} // namespace fw
