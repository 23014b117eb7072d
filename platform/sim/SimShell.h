#pragma once
// The simulated shell: records every command line and every line written to a
// command, and answers from a script the test gives. Maps no path: tests see
// the product's own command lines.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ShellBackend.h"
#include "platform/sim/ScriptedReply.h"

namespace fw::sim {

class SimShell : public ShellBackend, public std::enable_shared_from_this<SimShell> {
public:
    struct Step {
        enum Kind { Output, Echo, WaitLine, Exit, Forever } kind;
        int64_t delayMicros = 0;
        std::string text;
        bool flag = false;
        int code = 0;
        std::function<std::string(const std::string&)> answer;
        std::function<std::string()> textFrom; // output known only when the step comes
    };
    // What a scripted command does, step by step, on the simulated clock
    // (after(ms) delays the next step; once() answers one command only).
    class Reply : public ScriptedReply<Reply, Step> {
    public:
        // Prints text (after the delay set by the last after()).
        Reply& output(std::string text);
        // Prints what fn gives when the step comes (text known only then).
        Reply& outputFrom(std::function<std::string()> fn);
        // Turns the terminal's echo on or off.
        Reply& echo(bool on);
        // Prints the prompt with the echo off, then waits for a written line.
        Reply& prompt(std::string text);
        // Waits for a written line; the answer, if given, makes the text printed next.
        Reply& waitLine(std::function<std::string(const std::string& line)> answer = nullptr);
        // Ends with this status (the default is 0 once the steps run out).
        Reply& exit(int code);
        // Never ends by itself, only through Close.
        Reply& forever();

        std::function<bool(const std::string&)> matches;
    };

    // The reply to every command line starting with prefix (or matching the
    // predicate). The first reply registered that matches answers.
    Reply& on(const std::string& prefix);
    Reply& onMatch(std::function<bool(const std::string&)> predicate);

    // Every command line given to Execute, in order.
    std::vector<std::string> commands;
    // The environment each of them was given, in the same order: empty when
    // it inherits the program's own.
    std::vector<std::vector<std::string>> environments;
    // Every text written to a running command (WriteLine's without its line end).
    std::vector<std::string> written;
    // Those of them written as secrets (WriteSecretLine), in order.
    std::vector<std::string> secrets;
    // The stops and resumes sent as requests (their command lines, which are
    // in commands too).
    std::vector<std::string> signalled;
    // Commands that no reply matched.
    std::vector<std::string> unscripted;
    // When set, a command that no reply matches raises std::logic_error.
    bool strict = false;
    // How many started commands are still open (not yet closed).
    int openProcesses() const { return *open_; }

    ShellRunResult run(const std::string& commandLine) override;
    ShellRunResult signal(const SignalRequest& request) override;
    std::unique_ptr<ShellProcess> start(const std::string& commandLine, bool interactive,
                                        const std::vector<std::string>* environment = nullptr) override;

private:
    std::shared_ptr<Reply> find(const std::string& commandLine, const std::vector<std::string>* environment);
    std::vector<std::shared_ptr<Reply>> replies_;
    int nextPid_ = 5001;
    std::shared_ptr<int> open_ = std::make_shared<int>(0);
};

} // namespace fw::sim
