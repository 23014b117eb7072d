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
// The top-level X windows (mapped or not) whose property (a CARDINAL,
// _NET_WM_PID unless named) holds pid, each with its WM_CLASS class name.
std::vector<std::string> windowClassesOfProcess(long pid, const char* property = "_NET_WM_PID");
