#pragma once
// For integration tests: the real system backend, reporting another system
// version, so that the paths before 10.9 (no engine, the breathing cycle) run
// on the real desktop. A test installs it in its own services; the product
// has no such switch.
#include <memory>
#include <string>

#include "platform/SystemBackend.h"
#include "platform/sim/SimSystem.h"

namespace testhelp {

class ReportedVersionSystem : public fw::SystemBackend {
public:
    ReportedVersionSystem(std::shared_ptr<fw::SystemBackend> real, int major, int minor, int bugfix)
        : real_(std::move(real)), major_(major), minor_(minor), bugfix_(bugfix) {}

    int32_t gestalt(const std::string& selector) override {
        if (selector == "sysv") return fw::sim::SimSystem::sysvFor(major_, minor_, bugfix_);
        if (selector == "sys1") return major_;
        if (selector == "sys2") return minor_;
        if (selector == "sys3") return bugfix_;
        return real_->gestalt(selector);
    }
    void consoleLine(const std::string& line) override { real_->consoleLine(line); }
    std::string specialFolderPath(fw::SpecialFolderKind which) override { return real_->specialFolderPath(which); }
    std::string executableDisplayName() override { return real_->executableDisplayName(); }
    double wallClock() override { return real_->wallClock(); }
    std::string shortTime(double wall) override { return real_->shortTime(wall); }
    std::string abbreviatedDate(double wall) override { return real_->abbreviatedDate(wall); }
    std::string bundleResourcesPath() override { return real_->bundleResourcesPath(); }
    void protectMemory() override { real_->protectMemory(); }
    int32_t launch(const std::string& executablePath, bool activate) override { return real_->launch(executablePath, activate); }
    bool launchedRunning(int32_t pid) override { return real_->launchedRunning(pid); }
    bool signalLaunched(int32_t pid, fw::LaunchedSignal which) override { return real_->signalLaunched(pid, which); }

private:
    std::shared_ptr<fw::SystemBackend> real_;
    int major_, minor_, bugfix_;
};

} // namespace testhelp
