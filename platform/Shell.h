#pragma once
// The framework's shell object: runs one command line through the system
// shell, synchronously (mode 0), asynchronously (1) or interactively on a
// pseudo-terminal (2).
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ShellBackend.h"

namespace fw {

class Shell {
public:
    enum { ModeSynchronous = 0, ModeAsynchronous = 1, ModeInteractive = 2 };

    Shell();
    virtual ~Shell(); // closes a command still running
    Shell(const Shell&) = delete;
    Shell& operator=(const Shell&) = delete;

    int Mode() const { return mode_; }
    void setMode(int mode) { mode_ = mode; }

    // The environment of the commands started from now on in modes 1 and 2:
    // exactly these variables ("NAME=value"), nothing of the program's.
    void setEnvironment(std::vector<std::string> variables) { environment_ = std::move(variables); }

    // Mode 0: runs the command to its end; Result and ErrorCode then hold its
    // output and exit status. Modes 1 and 2: starts it and returns at once
    // (ending a command this shell still runs).
    // A stop or continue typed as a line (see ParseSignalCommand) is run as
    // the request it names.
    void Execute(const std::string& commandLine);
    // A stop or a resume, run to its end as a command would be: the process
    // is remembered before it is stopped, so that every way out of the
    // program resumes it, and forgotten at its resume or a stop that failed.
    // A stop that cannot be remembered is not sent (exit status 1).
    void Execute(const SignalRequest& request);

    // The whole output of a synchronous run; in the other modes the output
    // gathered and not yet taken by ReadAll.
    std::string Result() const { return buffer_; }
    int ErrorCode() const { return errorCode_; }

    bool IsRunning();
    // Gathers the output that has arrived.
    void Poll();
    // Gathers what has arrived and hands over everything not yet read.
    std::string ReadAll();
    void Write(const std::string& text);
    // The text followed by a line end.
    void WriteLine(const std::string& text);
    // A secret (a password) followed by a line end: it reaches the command
    // exactly as given, never rewritten like a command line.
    void WriteSecretLine(const std::string& text);
    // Ends the command and everything it started.
    void Close();
    int PID() const;
    // The terminal's echo is off, as it is while a password prompt waits.
    bool EchoOff();
    // Readable when output arrives, for the waiting loops' yield; -1 if none.
    int OutputFd() const;

private:
    int mode_ = ModeSynchronous;
    std::optional<std::vector<std::string>> environment_;
    std::unique_ptr<ShellProcess> process_;
    std::string buffer_;
    int errorCode_ = 0;
    int pid_ = 0;
};

} // namespace fw
