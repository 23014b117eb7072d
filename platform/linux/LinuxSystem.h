#pragma once
// The real system: the version the program believes it runs on, syslog as the
// console, the XDG folders, the real clock and the user's locale (LC_TIME).
#include <locale.h>

#include <map>
#include <string>

#include "platform/SystemBackend.h"

namespace fw::linux_backend {

// The folder an XDG variable names (absolute paths only), else fallback.
std::string envOr(const char* name, const std::string& fallback);
// $HOME, else the passwd entry's home; IOException when there is none.
std::string homeFolder();

class LinuxSystem : public SystemBackend {
public:
    LinuxSystem();
    ~LinuxSystem() override;
    int32_t gestalt(const std::string& selector) override;
    void consoleLine(const std::string& line) override;
    void protectMemory() override;
    std::string specialFolderPath(SpecialFolderKind which) override;
    std::string executableDisplayName() override;
    double wallClock() override;
    std::string shortTime(double wall) override;
    std::string abbreviatedDate(double wall) override;
    std::string bundleResourcesPath() override;
    // Linux has no request to bring a program to the front: a program that
    // shows a window gets the focus from the window manager as it maps it.
    // An abstract local socket per program, user and display (InstanceSocket.h).
    std::unique_ptr<InstanceClaim> claimInstance(const std::string& role, std::function<bool()> onReopen) override;
    int32_t launch(const std::string& executablePath, bool activate) override;
    // Through a pidfd opened as the program started; each launch closes
    // those of the programs that have ended since.
    bool launchedRunning(int32_t pid) override;
    // Through the same pidfd; HandOver is kHandOverSignal (StopGuard.h).
    bool signalLaunched(int32_t pid, LaunchedSignal which) override;

private:
    std::string format(double wall, const std::string& pattern);
    std::map<int32_t, int> launched_; // pid -> pidfd
    std::string ident_; // openlog keeps the pointer
    locale_t time_;     // the user's time formats, whatever the process's own locale
    std::string shortTimePattern_, abbreviatedDatePattern_;
};

// strftime patterns built from the locale's own: its time without the
// seconds (from T_FMT, with T_FMT_AMPM for "%r"), and its date's order of
// day, month and year (from D_FMT) with the abbreviated month name.
std::string hoursAndMinutesPattern(const std::string& timeFormat, const std::string& amPmFormat);
std::string abbreviatedDatePattern(const std::string& dateFormat);

} // namespace fw::linux_backend
