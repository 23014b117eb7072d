#pragma once
// What the shell object needs of the system: running a command line to its
// end, or starting one that the program then polls and talks to.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace fw {

struct ShellRunResult {
    std::string output; // stdout and stderr as one stream
    int exitCode = 0;   // 128 + the signal's number when a signal ended it
};

// A stop or a resume of one process, sent by the shell object itself rather
// than read back out of a command line. commandLine() is the same request as
// text: what the simulated shell records and what a log shows.
struct SignalRequest {
    int signal = 0; // SIGSTOP or SIGCONT
    int32_t pid = 0;
    bool builtin = false; // the shell's own kill ("kill -STOP 12"), not /bin/kill
    std::string commandLine() const;
};

// One started command. Every call returns at once.
class ShellProcess {
public:
    virtual ~ShellProcess() = default;
    // The output that has arrived since the last call.
    virtual std::string read() = 0;
    // False once the command has ended (its output may still wait to be read).
    virtual bool running() = 0;
    // The exit status once ended; -1 while running.
    virtual int exitCode() = 0;
    // A secret (a password) goes to the command exactly as given; anything
    // else may be rewritten on its way (the Linux shell maps tool paths).
    virtual void write(const std::string& bytes, bool secret) = 0;
    // Whether the terminal's echo is off: a password prompt, also one that
    // reads key by key (sudo's pwfeedback); a shell editing its own line
    // turns it off too. False without a terminal.
    virtual bool echoOff() = 0;
    virtual int pid() = 0;
    // A descriptor that becomes readable when output arrives; -1 when there is none.
    virtual int outputFd() = 0;
    // Ends the command and everything it started, and reaps it.
    virtual void close() = 0;
};

class ShellBackend {
public:
    virtual ~ShellBackend() = default;
    // Runs the command line to its end.
    virtual ShellRunResult run(const std::string& commandLine) = 0;
    // Sends the request's signal, with the exit status and the error text
    // its command line would give. By default: runs that command line.
    virtual ShellRunResult signal(const SignalRequest& request) { return run(request.commandLine()); }
    // Starts the command line: on a pseudo-terminal of its own when
    // interactive, else with pipes. With an environment ("NAME=value" each)
    // the command gets exactly that one, nothing of the program's.
    virtual std::unique_ptr<ShellProcess> start(const std::string& commandLine, bool interactive,
                                                const std::vector<std::string>* environment = nullptr) = 0;
};

} // namespace fw
