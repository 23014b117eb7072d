// The su and sudo dialogues: the privileged command runner, the administrator
// check and the de-authorisation. A password goes to the terminal only as a
// secret line, and only when su or sudo shows its prompt with the echo off.
#include <random>

#include "app/App.h"
#include "app/ModuleCarbonBridge.h"
#include "authorize/Authorize.h"
#include "platform/EventLoop.h"
#include "platform/Keyboard.h"
#include "platform/Services.h"
#include "platform/Shell.h"
#include "platform/Text.h"
#include "platform/WaitPacer.h"

namespace {

constexpr int kCheckSilenceSeconds = 30;
constexpr int64_t kDeAuthorizeMicros = 10'000'000;
// The shell's output descriptor tells of every answer and of its end: a pass
// sleeps on it until the next pump instead of polling every few microseconds.
constexpr int kWaitForOutput = fw::WaitPacer::kUntilPumpMicros;
const std::string kCR = "\r";
const std::string kLF = "\n";
const std::string kPrompt = "Password:";

// Whole seconds on the loop's clock.
int64_t nowSeconds() { return fw::eventLoop().nowMicros() / 1'000'000; }

// su or sudo waits for its password: the prompt is shown and the echo is off.
bool promptWaits(const std::string& output, fw::Shell& sh) { return fw::ContainsCI(output, kPrompt) && sh.EchoOff(); }

// A word the command's output cannot hold by chance, printed only when the
// command succeeded.
std::string newMarker() {
    std::random_device rd;
    char buf[40];
    std::snprintf(buf, sizeof buf, "VELLORAN-DONE-%08x%08x", unsigned(rd()), unsigned(rd()));
    return buf;
}

// Whether the marker stands as a whole line of the output (whose line ends
// are LF).
bool hasMarkerLine(const std::string& output, const std::string& marker) {
    for (size_t at = output.find(marker); at != std::string::npos; at = output.find(marker, at + 1)) {
        const size_t end = at + marker.size();
        if ((at == 0 || output[at - 1] == '\n') && (end == output.size() || output[end] == '\n')) return true;
    }
    return false;
}

std::string withoutMarkerLine(std::string output, const std::string& marker) {
    for (size_t at = output.find(marker); at != std::string::npos; at = output.find(marker, at)) {
        const size_t end = at + marker.size();
        if ((at == 0 || output[at - 1] == '\n') && (end == output.size() || output[end] == '\n'))
            output.erase(at, end - at + (end < output.size() ? 1 : 0));
        else
            at = end;
    }
    return output;
}

bool commandPeriodDown() {
    return fw::Keyboard::AsyncCommandKey() && fw::Keyboard::AsyncKeyDown(0x2F) &&
           ModuleCarbonBridge::GetIsAppFrontmost();
}

// Lets the pending events run: the application object's pump, or the
// framework's own where there is no application object.
void refresh() {
    if (auto* app = dynamic_cast<App*>(fw::Application::current())) app->AuthorizeRefresh();
    else fw::DoEvents();
}

} // namespace

// The administrator check.

int32_t Authorize::ValidatePassword(const std::string& user, const std::string& password) {
    return checkAttempt(user, password, false);
}

int32_t Authorize::ValidatePasswordAgain(const std::string& user, const std::string& password) {
    return checkAttempt(user, password, true);
}

int32_t Authorize::checkAttempt(const std::string& user, const std::string& password, bool again) {
    // Nothing else may reach a command line; a line end in the password
    // would type a command after it.
    if (!IsPlainAccountName(user) || password.find_first_of("\r\n") != std::string::npos) return kLoginIncorrect;

    fw::Shell sh;
    for (const char* tool : {"ls /usr/bin/su", "ls /usr/bin/id"}) {
        sh.Execute(tool);
        if (fw::ContainsCI(sh.Result(), "No such file or directory")) {
            sh.Close();
            return kCommandsMissing;
        }
    }
    sh.setMode(fw::Shell::ModeInteractive);
    int64_t deadline = nowSeconds() + kCheckSilenceSeconds;
    AppendRawData("Trying User:  " + user + kCR);
    std::string output;
    sh.Execute("/usr/bin/su -f " + user + " -c exit");
    int64_t now = 0;
    int prompts = 0;
    fw::WaitPacer pacer;
    while (sh.IsRunning() && now < deadline) {
        const std::string before = output;
        const std::string chunk = sh.ReadAll();
        output += chunk;
        AppendRawData(chunk);
        if (output != before) deadline = nowSeconds() + kCheckSilenceSeconds;
        now = nowSeconds();
        if (promptWaits(output, sh)) {
            output = fw::Replace(output, kPrompt, "");
            sh.WriteSecretLine(password);
            ++prompts;
        }
        pacer.pass(sh.OutputFd(), kWaitForOutput);
    }
    const std::string chunk = sh.ReadAll();
    output += chunk;
    AppendRawData(chunk);
    if (now >= deadline) {
        sh.Close();
        return again ? kTimedOut : ValidatePasswordAgain(user, password);
    }
    // su must have asked for the password and taken it: for root, or an
    // account without a password, it asks none, which proves nothing.
    if (fw::ContainsCI(output, "su:") || prompts == 0 || sh.ErrorCode() != 0) {
        sh.Close();
        return kLoginIncorrect;
    }
    sh.setMode(fw::Shell::ModeSynchronous);
    sh.Execute("/usr/bin/id " + user);
    AppendRawData(sh.Result());
    sh.Close();
    return fw::ContainsCI(sh.Result(), "80(admin)") ? kAccepted : kNotAdmin;
}

// The de-authorisation.

void Authorize::DeAuthorize() {
    const std::string name = LoginName;
    const std::string password = Password;
    const bool held = Ready;
    LoginName = "*";
    Password = "*";
    Ready = false;
    Namefield()->setText("");
    PasswordField()->setText("");
    SudoResult.clear();
    ResetTimer()->setMode(fw::Timer::ModeOff);
    MyPID.clear();
    DisclosureTriangle1()->setValue(false);

    // sudo forgets its remembered authorisation; only an administrator whose
    // credentials are held can ask it to.
    if (!held || !IsPlainAccountName(name)) return;
    fw::Shell sh;
    sh.setMode(fw::Shell::ModeInteractive);
    sh.Execute("/usr/bin/su -f " + name + " -c '/usr/bin/sudo -k' ; exit");
    std::string output;
    bool answered = false;
    const int64_t end = fw::eventLoop().nowMicros() + kDeAuthorizeMicros;
    fw::WaitPacer pacer;
    while (sh.IsRunning() && !fw::ContainsCI(output, "su:") && fw::eventLoop().nowMicros() < end) {
        output += sh.ReadAll();
        if (!answered && promptWaits(output, sh)) {
            output = fw::Replace(output, kPrompt, "");
            sh.WriteSecretLine(password);
            answered = true;
        }
        pacer.pass(sh.OutputFd(), kWaitForOutput);
    }
    sh.Close();
}

// The privileged command runner.

bool Authorize::DoSudo(const std::string& command, int timeoutSeconds) {
    return runPrivileged(command, timeoutSeconds, INT32_MIN, true);
}

bool Authorize::DoFastSudo(const std::string& command, int timeoutSeconds, int speed) {
    return runPrivileged(command, timeoutSeconds, std::max(-20, std::min(20, speed)), false);
}

bool Authorize::runPrivileged(const std::string& command, int timeout, int fastSpeed, bool answerExit) {
    ResetTimer()->setMode(fw::Timer::ModeOff);
    AppEventTimer = 0;
    AbortFlag = false;
    DetailsCommand = command;
    if (!Ready) {
        GetLogin();
        if (!Ready) return false;
    }
    // The pair of this run, whatever the events handled while it waits do
    // to what the window holds.
    const std::string name = LoginName;
    const std::string password = Password;
    if (!IsPlainAccountName(name)) return false;
    ResetTimer()->setMode(fw::Timer::ModeOff);

    fw::Shell sh;
    sh.setMode(fw::Shell::ModeInteractive);
    // Whichever way the run ends, MyPID names no process afterwards.
    struct ForgetPid {
        std::string& pid;
        ~ForgetPid() { pid.clear(); }
    } forgetPid{MyPID};
    auto finish = [&](bool result, const std::string& sudoResult, bool clearTalk) {
        if (clearTalk) TalkToMe.clear();
        SudoResult = sudoResult;
        sh.Close();
        SetResetTimer();
        return result;
    };

    AppendRawData("Trying User:  " + name + kCR);
    AppendRawData("Trying Command:  " + command + kCR);
    std::string output;
    int64_t deadline = nowSeconds() + timeout;
    int64_t now = 0;
    auto take = [&](const std::string& chunk) {
        const std::string before = output;
        output += chunk;
        AppendRawData(chunk);
        if (output != before) deadline = nowSeconds() + timeout;
        if (timeout != 0) now = nowSeconds();
    };

    // The login: su as the administrator.
    sh.Execute("/usr/bin/su -f " + name);
    fw::WaitPacer loginPacer;
    while (sh.IsRunning() && now <= deadline && !fw::ContainsCI(output, "su:") && !promptWaits(output, sh)) {
        take(sh.ReadAll());
        loginPacer.pass(sh.OutputFd(), kWaitForOutput);
    }
    if (promptWaits(output, sh)) {
        sh.WriteSecretLine(password);
        // su throws away whatever is typed before it has taken the password
        // in: the command line waits for su's answer.
        const size_t answeredAt = output.size();
        while (sh.IsRunning() && now <= deadline && output.size() == answeredAt) {
            take(sh.ReadAll());
            loginPacer.pass(sh.OutputFd(), kWaitForOutput);
        }
    }
    {
        const std::string chunk = sh.ReadAll();
        output += chunk;
        AppendRawData(chunk);
    }
    if (deadline < now) return finish(false, "Error:  Shell timed out.", false);
    if (fw::ContainsCI(output, "su:") || fw::ContainsCI(output, "sudo:")) return finish(false, output, false);

    // The command, through sudo, in the administrator's shell. Only the
    // marker, printed once the command has succeeded, counts as success; a
    // refusal of su or sudo, however late, ends the wait.
    output.clear();
    MyPID = fw::Str(int64_t(sh.PID()));
    const std::string marker = newMarker();
    sh.WriteLine("/usr/bin/sudo /bin/sh -c \"" + command + " && echo " + marker + "\" ; exit ; exit");
    // DoFastSudo's speed sets the passes between two pumps (-20: every pass).
    const bool fast = fastSpeed >= -20;
    bool done = false;
    auto refused = [&] { return fw::ContainsCI(output, "su:") || fw::ContainsCI(output, "sudo:"); };
    fw::WaitPacer pacer(fast ? uint64_t(20000 + 1000 * fastSpeed) : fw::WaitPacer::kPassesPerPump);
    while (sh.IsRunning() && now <= deadline && !done && !refused() && !AbortFlag) {
        ++AppEventTimer;
        const std::string chunk = fw::ReplaceAll(sh.ReadAll(), kCR, kLF);
        if (!chunk.empty() && chunk != kLF) TalkToMe = chunk;
        take(chunk);
        if (promptWaits(output, sh)) {
            output = fw::ReplaceAll(output, kPrompt, "");
            sh.WriteSecretLine(password);
            if (answerExit) sh.WriteLine("exit");
        }
        done = hasMarkerLine(output, marker);
        if (pacer.pass(sh.OutputFd(), kWaitForOutput)) {
            if (commandPeriodDown()) now = deadline + 1;
            refresh();
            AppEventTimer = 0;
            // A run started by an event meanwhile has ended and forgotten its shell.
            if (sh.IsRunning()) MyPID = fw::Str(int64_t(sh.PID()));
        }
    }
    {
        const std::string chunk = sh.ReadAll();
        output += chunk;
        AppendRawData(chunk);
        done = done || hasMarkerLine(fw::ReplaceAll(output, kCR, kLF), marker);
    }
    if (AbortFlag) {
        AbortFlag = false;
        return finish(false, "Error:  Process aborted.", true);
    }
    AbortFlag = false;
    if (done) {
        lWritetoConsole("sudo " + command);
        return finish(true, withoutMarkerLine(fw::ReplaceAll(output, kCR, kLF), marker), false);
    }
    if (deadline < now) return finish(false, "Error:  Shell timed out.", true);
    return finish(false, output, false);
}
