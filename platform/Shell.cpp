/*
 * Runs commands through the shell backend, either to their end or as a started process that is
 * polled. Only a started process sets process_; its output gathers in buffer_ until ReadAll takes
 * it. Synchronous runs fill buffer_ and the exit code directly, and stop or continue requests take
 * a path of their own that keeps the record of stopped processes.
 */
#include "platform/Shell.h"

#include <signal.h>

#include "platform/Services.h"
#include "platform/Text.h"
#include "platform/StoppedProcesses.h"

namespace fw {

Shell::Shell() = default;

Shell::~Shell() {
    try {
        // An exception leaving a destructor would end the program.
        Close();
    } catch (...) {
    }
}

void Shell::Execute(const std::string& commandLine) {
    // Must come before the clearing: Close appends the old command's last output and sets its exit
    // code, which would otherwise show up as the new command's.
    Close();
    buffer_.clear();
    errorCode_ = 0;
    if (mode_ == ModeAsynchronous || mode_ == ModeInteractive) {
        // A null environment means none was set, which differs from a set but empty list.
        process_ = shellBackend().start(commandLine, mode_ == ModeInteractive, environment_ ? &*environment_ : nullptr);
        // Copied so that PID() still answers after Close has released the process.
        pid_ = process_->pid();
        return;
    }
    const SignalRequest request = ParseSignalCommand(commandLine);
    if (request.signal) return Execute(request);
    ShellRunResult r = shellBackend().run(commandLine);
    buffer_ = std::move(r.output);
    errorCode_ = r.exitCode;
}

void Shell::Execute(const SignalRequest& request) {
    Close();
    buffer_.clear();
    errorCode_ = 0;
    const bool stop = request.signal == SIGSTOP;
    // Remembered before the signal goes: an end in between still resumes it.
    if (stop && request.pid > 0 && RememberStopped(request.pid) == StopMemory::NoRoom) {
        // Unremembered, it could outlive the program stopped.
        buffer_ = "not stopped: no room left to remember process " + std::to_string(request.pid) + "\n";
        errorCode_ = 1;
        consoleLine("Process " + std::to_string(request.pid) +
                    " not stopped: no room left to remember it for its resume");
        return;
    }
    ShellRunResult r = shellBackend().signal(request);
    buffer_ = std::move(r.output);
    errorCode_ = r.exitCode;
    // A resume is forgotten whatever its outcome: a process that has gone
    // needs none, and one of another user was never ours to stop.
    if (request.pid > 0 && (!stop || errorCode_ != 0))
        if (auto* d = services().desktop.get()) d->forgetStopped(request.pid);
}

void Shell::Poll() {
    if (process_) buffer_ += process_->read();
}

bool Shell::IsRunning() {
    if (!process_) return false;
    if (process_->running()) return true;
    // The process object is kept, so output still waiting can be read after the end is noticed.
    errorCode_ = process_->exitCode();
    return false;
}

std::string Shell::ReadAll() {
    Poll();
    std::string out;
    // The swap empties the buffer, so no output is handed over twice.
    out.swap(buffer_);
    return out;
}

void Shell::Write(const std::string& text) {
    if (process_) process_->write(text, false);
}

void Shell::WriteLine(const std::string& text) { Write(text + "\n"); }

void Shell::WriteSecretLine(const std::string& text) {
    if (!process_) return;
    std::string line = text + "\n";
    process_->write(line, true);
    // Wipes only the copy made here; the caller's text is the caller's to clear.
    WipeText(line);
}

void Shell::Close() {
    if (!process_) return;
    // Output is read before closing, and the exit code after closing but before the object is
    // released.
    buffer_ += process_->read();
    process_->close();
    errorCode_ = process_->exitCode();
    process_.reset();
}

int Shell::PID() const { return pid_; }

bool Shell::EchoOff() { return process_ && process_->echoOff(); }

int Shell::OutputFd() const { return process_ ? process_->outputFd() : -1; }

} // namespace fw
