// The framework's keyboard, idle, CPU-tick and user-name calls over the desktop backend.
#include "platform/DarwinVMStatisticsMBS.h"
#include "platform/DesktopBackend.h"
#include "platform/DisplayName.h"
#include "platform/FrontmostMBS.h"
#include "platform/Keyboard.h"
#include "platform/MacGlobalIdleTimeMBS.h"
#include "platform/Services.h"

namespace fw {

// An empty DISPLAY becomes the key "-", so a process without a display matches when this program
// has none either.
bool DesktopBackend::onOwnDisplay(int32_t pid) {
    const auto display = processDisplay(pid);
    return display && displayKey(*display) == displayKey(ownDisplay());
}

bool Keyboard::AsyncShiftKey() { return desktopBackend().keyboard().shift; }

bool Keyboard::AsyncCommandKey() { return desktopBackend().keyboard().command; }

// Each call queries the desktop afresh. Two codes share the Shift answer and two the Command
// answer, since the backend does not tell the keys of a pair apart; an unlisted code reads as up.
bool Keyboard::AsyncKeyDown(int keyCode) {
    switch (keyCode) {
    case 0x39: return desktopBackend().keyboard().capsLock;
    case 0x2F: return desktopBackend().periodKeyDown();
    case 0x38:
    case 0x3C: return desktopBackend().keyboard().shift;
    case 0x37:
    case 0x36: return desktopBackend().keyboard().command;
    default: return false;
    }
}

std::shared_ptr<DarwinVMStatisticsMBS> GetDarwinVMStatisticsMBS() {
    // All four counters come from one query, so they belong to the same moment. A count of
    // 4294967295 is handed on as -1 and 4294967297 as 1.
    auto ticks = desktopBackend().cpuTicks();
    if (!ticks) return nullptr;
    // Keep the low 32 bits: the counters wrap as the plug-in's do.
    auto low = [](uint64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(v)); };
    return std::make_shared<DarwinVMStatisticsMBS>(low(ticks->user), low(ticks->system), low(ticks->idle),
                                                   low(ticks->nice));
}

uint64_t MacGlobalIdleTimeMBS() { return desktopBackend().idleNanoseconds(); }

// The activity argument is ignored, and the result is 0 whatever the backend does.
int16_t UpdateSystemActivity(uint8_t) {
    desktopBackend().keepAwake();
    return 0;
}

bool FrontmostMBS() { return desktopBackend().ownFrontmost(); }

void setFrontmostMBS(bool front) { desktopBackend().setOwnFrontmost(front); }

std::string CSCopyUserName(bool shortName) {
    auto& desktop = desktopBackend();
    return shortName ? desktop.userShortName() : desktop.userLongName();
}

} // namespace fw
