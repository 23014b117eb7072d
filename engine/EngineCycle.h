#pragma once
// The engine's monitor cycle: every 500 ms (the main window's timer, single
// shot, armed again at the end of each tick) the watchdog, the keep-awake step
// while Caps Lock is on, the front rules and the breathing.
#include <cstdint>

class WindowMain;

namespace EngineCycle {

// Binds the main window's timer to the tick and arms it: the first tick
// comes one period later.
void Start(WindowMain& main);

// One tick. An exception in the front rules quits the engine (status 1);
// one in any other step escapes to the event loop, the timer stays off, and
// the engine quits through the unhandled-exception path.
void Tick(WindowMain& main);

// On a change of front process: the new one is resumed and leaves the record
// when it is configured; the one left behind, when configured and the Shift
// key is up, is hidden (while hiding is on), stopped and moved to the end of
// the record.
void FrontAppChange(WindowMain& main);

// Ticks counted since the last breath; at the 21st (hiding on) or 36th tick
// every process is resumed and, when any application is configured, the
// recorded ones (but the front one) are suspended again.
void BreatheCycle(WindowMain& main);
int32_t breatheCounter();

} // namespace EngineCycle
