#include "platform/Shell.h"

#include "platform/Services.h"
#include "platform/Text.h"
#include "platform/StoppedProcesses.h"

namespace fw {

Shell::Shell() = default;

Shell::~Shell() {
    try {
        Close();
    } catch (...) {
    }
}

void Shell::Execute(const std::string& commandLine) {
    Close();
    buffer_.clear();
    errorCode_ = 0;
    if (mode_ == ModeAsynchronous || mode_ == ModeInteractive) {
        process_ = shellBackend().start(commandLine, mode_ == ModeInteractive, environment_ ? &*environment_ : nullptr);
        pid_ = process_->pid();
        return;
    }
    BeforeSignalCommand(commandLine);
    ShellRunResult r = shellBackend().run(commandLine);
    buffer_ = std::move(r.output);
    errorCode_ = r.exitCode;
    AfterSignalCommand(commandLine, errorCode_);
}

void Shell::Poll() {
    if (process_) buffer_ += process_->read();
}

bool Shell::IsRunning() {
    if (!process_) return false;
    if (process_->running()) return true;
    errorCode_ = process_->exitCode();
    return false;
}

std::string Shell::ReadAll() {
    Poll();
    std::string out;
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
    WipeText(line);
}

void Shell::Close() {
    if (!process_) return;
    buffer_ += process_->read();
    process_->close();
    errorCode_ = process_->exitCode();
    process_.reset();
}

int Shell::PID() const { return pid_; }

bool Shell::EchoOff() { return process_ && process_->echoOff(); }

int Shell::OutputFd() const { return process_ ? process_->outputFd() : -1; }

} // namespace fw
