#pragma once
// The real desktop: an X11 display (Xlib, the X-Resource and XScreenSaver
// extensions) and /proc. An application is a process of this user owning a
// top-level window that the window manager manages (WM_STATE Normal or
// Iconic; with no window manager, a mapped one), or an application's marker
// window, and the program's own process; dock, desktop and override-redirect
// windows make no application. A window's process is the one the X server
// names for its client, _NET_WM_PID where the server cannot tell. Without a
// display only the own process is listed, the front never changes, and every
// other call quietly does nothing.
#include <memory>

#include "platform/DesktopBackend.h"

namespace fw::linux_backend {

// The property (CARDINAL: the owner's pid) that marks an application's
// marker window, so that other programs find the application while all its
// windows are hidden.
inline constexpr const char* kApplicationMarkerProperty = "_VELLORAN_APPLICATION";

class LinuxDesktop : public DesktopBackend {
public:
    // displayName: an X display name; empty means $DISPLAY.
    explicit LinuxDesktop(const std::string& displayName = "");
    ~LinuxDesktop() override;
    LinuxDesktop(const LinuxDesktop&) = delete;
    LinuxDesktop& operator=(const LinuxDesktop&) = delete;

    bool hasDisplay() const override;
    // The process owning _NET_ACTIVE_WINDOW right now; 0 when none.
    int32_t activeWindowProcess();

    std::vector<DesktopProcess> applications() override;
    // The process-wide guard of linux/StopGuard.h.
    StopMemory rememberStopped(int32_t pid) override;
    void forgetStopped(int32_t pid) override;
    std::vector<int32_t> rememberedStopped() override;
    void resumeRemembered() override;
    std::optional<DesktopProcess> application(int32_t pid) override;
    bool isRunning(int32_t pid) override;
    std::vector<int32_t> userProcessesNamed(const std::string& name) override;
    // From /proc/<pid>/environ: readable for the process's own user and root.
    std::optional<std::string> processDisplay(int32_t pid) override;
    // From the same environment: the variable the engine's owner sets.
    std::optional<int32_t> handOverOwner(int32_t pid) override;
    // The display name given, else $DISPLAY as the desktop opened.
    std::string ownDisplay() const override;
    int32_t frontProcess() override;
    int32_t ownProcess() override;
    bool isVisible(int32_t pid) override;
    void hideProcess(int32_t pid) override;
    // Without activation the front application stays as it was.
    void showProcess(int32_t pid, bool activate) override;
    bool requestQuit(int32_t pid) override;
    bool ownFrontmost() override;
    void setOwnFrontmost(bool front) override;
    KeyboardState keyboard() override;
    bool periodKeyDown() override;
    uint64_t idleNanoseconds() override;
    void keepAwake() override;
    std::optional<CpuTicks> cpuTicks() override;
    std::string userLongName() override;
    std::string userShortName() override;
    void createApplicationMarker(const std::string& windowClass) override;

private:
    struct Impl;
    std::unique_ptr<Impl> d_;
    std::string ownDisplay_;
};

} // namespace fw::linux_backend
