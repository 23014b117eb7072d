#pragma once
// Runs one shell command to its end on the main thread while the program
// stays responsive: the command is polled with a short yield per pass (no
// spinning core), pending events run at least every 100 ms, and Command-period
// while the application is frontmost sends the command Control-C.
#include <cstdint>
#include <string>

class ThreadedShell {
public:
    virtual ~ThreadedShell() = default;

    // The whole output of the latest run.
    std::string result;
    // The last non-empty piece of output read while a command ran.
    std::string TalkToMe;

    // Runs command to its end; there is no time-out.
    virtual void execute(const std::string& command);
    // The same, except that events run after more than speed * 1000 + 10000
    // passes (and still at least every 100 ms).
    virtual void FastExecute(const std::string& command, int32_t speed);

private:
    void run(const std::string& command, int64_t passLimit);
};
