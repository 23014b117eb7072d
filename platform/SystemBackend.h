#pragma once
// Services of the operating system that are neither processes nor windows.
#include <cstdint>
#include <string>

namespace fw {

enum class SpecialFolderKind { ApplicationData, Preferences, Temporary, Home };

class SystemBackend {
public:
    virtual ~SystemBackend() = default;

    // The answer to a Gestalt selector ("sysv", "sys1", "sys2", "sys3").
    // Raises RuntimeException when the selector cannot be answered.
    virtual int32_t gestalt(const std::string& selector) = 0;

    // One line on the system console.
    virtual void consoleLine(const std::string& line) = 0;

    // Absolute path of a special folder. Raises IOException when there is none.
    virtual std::string specialFolderPath(SpecialFolderKind which) = 0;

    // The display name of the running program's executable file ("Velloran").
    virtual std::string executableDisplayName() = 0;
};

} // namespace fw
