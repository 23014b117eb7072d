#include "app/ThreadedShell.h"

#include "app/App.h"
#include "app/ModuleCarbonBridge.h"
#include "platform/Keyboard.h"
#include "platform/Shell.h"
#include "platform/Text.h"
#include "platform/WaitPacer.h"

namespace {
constexpr int kPeriodKey = 0x2F;
} // namespace

void ThreadedShell::execute(const std::string& command) { run(command, 10000); }

void ThreadedShell::FastExecute(const std::string& command, int32_t speed) {
    // In 64 bits: a large speed must not wrap round to a negative limit.
    run(command, int64_t(speed) * 1000 + 10000);
}

void ThreadedShell::run(const std::string& command, int64_t passLimit) {
    fw::Shell shell;
    shell.setMode(fw::Shell::ModeInteractive);
    std::string accumulated;
    bool interrupted = false;
    shell.Execute(command);
    // Events run once more than passLimit passes went by (or 100 ms did).
    fw::WaitPacer pacer(passLimit < 0 ? 1 : uint64_t(passLimit) + 1);
    while (shell.IsRunning()) {
        // ReadAll below gathers the output: no separate Poll, one system call
        // fewer in every pass.
        // While the command's terminal is open, output and the terminal's
        // hang-up as the command ends both wake the wait: it may last until
        // the next pump. Without it, the end is polled every short pass.
        const int fd = shell.OutputFd();
        if (pacer.pass(fd, fd >= 0 ? fw::WaitPacer::kUntilPumpMicros : fw::WaitPacer::kYieldMicros)) {
            if (interrupted || (fw::Keyboard::AsyncCommandKey() && fw::Keyboard::AsyncKeyDown(kPeriodKey) &&
                                ModuleCarbonBridge::GetIsAppFrontmost())) {
                shell.WriteLine(fw::Chr(3));
                interrupted = true;
            }
            App::Instance().AuthorizeRefresh();
        }
        const std::string chunk = shell.ReadAll();
        accumulated += chunk;
        result = accumulated;
        if (!chunk.empty()) TalkToMe = chunk;
    }
    accumulated += shell.ReadAll();
    result = accumulated;
    shell.Close();
}
