#pragma once
// File > Close ("FileClose", Command-W) of the secondary windows: each binds
// the item to its own close handler; while it is in front the item is enabled.

// Enables the installed menu bar's FileClose item (nothing without a menu bar).
void EnableFileClose();
