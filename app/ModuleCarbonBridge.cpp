/*
 * Forwards both calls straight to the platform layer and keeps no state.
 */
#include "app/ModuleCarbonBridge.h"

#include "platform/FrontmostMBS.h"

namespace ModuleCarbonBridge {

bool GetIsAppFrontmost() { return fw::FrontmostMBS(); }

void SetAppToFrontmost() { fw::setFrontmostMBS(true); }

} // namespace ModuleCarbonBridge
