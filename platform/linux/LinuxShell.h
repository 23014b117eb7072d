#pragma once
// The shell object's commands on Linux: /bin/sh -c with the command line, the
// macOS tool paths mapped to the stand-ins, LC_ALL=C so that tools answer in
// English; interactive commands on a pseudo-terminal in a session of their own.
// Stop and continue requests go in-process with kill(2), with the tool's exit
// status and error text.
#include <string>

#include "platform/ShellBackend.h"

namespace fw::linux_backend {

class LinuxShell : public ShellBackend {
public:
    // partsDir: the folder holding the stand-ins of the host tools.
    explicit LinuxShell(std::string partsDir);
    ShellRunResult run(const std::string& commandLine) override;
    ShellRunResult signal(const SignalRequest& request) override;
    std::unique_ptr<ShellProcess> start(const std::string& commandLine, bool interactive,
                                        const std::vector<std::string>* environment = nullptr) override;

    // Columns of the pseudo-terminal: wide, so that echoed lines never wrap.
    static constexpr int kTerminalColumns = 1000;

private:
    std::string partsDir_;
};

} // namespace fw::linux_backend
