#pragma once
// What the peers ask of the X server about their own top-level windows
// (internal to platform/qt). Off X11 (Qt's offscreen platform) every window
// counts as on screen and withdrawn at once.
#include <QWidget>
#include <functional>

namespace fw::qt_backend {

// How long a window manager may take to finish a withdrawal: on a busy
// machine a while; past that, a map request is still better than a window
// that never comes back.
constexpr int kWithdrawalLimitMs = 2000;

// Whether the X window is unmapped and no window manager holds it (neither
// Normal nor Iconic): shown by its program but nowhere on the screen. A
// window merely hidden with its frame (another desktop) is not lost.
bool lostByWindowManager(WId window);
// Asks again that the X window be mapped: a fresh map request to the window
// manager, with no unmap before it.
void askToMap(WId window);
// Waits, at most limitMs, until the window manager has finished withdrawing
// the X window after a hide: unmapped, a child of the root again and no
// longer in the Normal or Iconic WM_STATE. Whether it was seen withdrawn.
bool waitUntilWithdrawn(WId window, int limitMs);
// Hides a shown widget, runs whileHidden, and shows it again once the window
// manager let go of it: the way to show a window anew (a new modality, new
// flags) without mapping it again while the window manager still handles the
// unmap, which it may then drop.
void showAgain(QWidget* top, const std::function<void()>& whileHidden = {});

} // namespace fw::qt_backend
