#pragma once
// Whether the application is the frontmost one, and making it so.
namespace ModuleCarbonBridge {

bool GetIsAppFrontmost();
void SetAppToFrontmost();

} // namespace ModuleCarbonBridge
