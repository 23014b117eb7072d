#pragma once
// The real system: the version the program believes it runs on, syslog as the
// console, the XDG folders.
#include <string>

#include "platform/SystemBackend.h"

namespace fw::linux_backend {

class LinuxSystem : public SystemBackend {
public:
    LinuxSystem();
    ~LinuxSystem() override;
    int32_t gestalt(const std::string& selector) override;
    void consoleLine(const std::string& line) override;
    std::string specialFolderPath(SpecialFolderKind which) override;
    std::string executableDisplayName() override;

private:
    std::string ident_; // openlog keeps the pointer
};

} // namespace fw::linux_backend
