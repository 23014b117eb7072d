#pragma once
// What the window-manager tests ask of the X server directly (Xlib stays out
// of the test sources: its macros collide with Qt's and ours).
#include <string>
#include <vector>

// Waits (a few seconds at most) until a window manager runs on the display.
bool waitForWindowManager(const std::string& display);
// Asks the window manager to close the window, as its close button does.
void askWindowManagerToClose(unsigned long window);
// Asks the window manager to activate the window, as a pager or task bar does.
void askWindowManagerToActivate(unsigned long window);
// Asks again that a window its program showed be mapped: a window manager
// still starting up may pass over the first request.
void askToMapAgain(unsigned long window);
// The top-level X windows (mapped or not) whose property (a CARDINAL,
// _NET_WM_PID unless named) holds pid, each with its WM_CLASS class name.
std::vector<std::string> windowClassesOfProcess(long pid, const char* property = "_NET_WM_PID");

// The window that owns the screen's system tray selection; 0 when no tray runs.
unsigned long trayOwner();
// The windows that hold window, from its parent up to a child of the root.
std::vector<unsigned long> ancestorsOf(unsigned long window);
// The _NET_WM_PID of a window; 0 when it carries none.
long windowPid(unsigned long window);
// Whether the window manager lists the window among its clients
// (_NET_CLIENT_LIST of the root).
bool listedByWindowManager(unsigned long window);
// Whether the window still exists on the server.
bool windowExists(unsigned long window);
// The window's centre in root coordinates.
void centreOf(unsigned long window, int& x, int& y);
// A click of the mouse button at a root position, as a user makes it (XTest).
void clickAt(int x, int y, int button);

// The window's WM_NORMAL_HINTS as the server holds them; -1 for a size the
// hints leave out.
struct NormalHints {
    int minWidth = -1, minHeight = -1, maxWidth = -1, maxHeight = -1;
};
NormalHints normalHintsOf(unsigned long window);
// The window's _MOTIF_WM_HINTS (flags, functions, decorations, ...); empty when absent.
std::vector<unsigned long> motifHintsOf(unsigned long window);
// The names of the actions the window manager allows on the window
// (_NET_WM_ALLOWED_ACTIONS).
std::vector<std::string> allowedActionsOf(unsigned long window);
