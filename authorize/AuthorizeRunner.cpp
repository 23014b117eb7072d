// The su and sudo dialogues: the privileged command runner, the administrator
// check and the de-authorisation. A password goes to the terminal only as a
// secret line, and only when su or sudo shows its prompt with the echo off.
//
// Every su session runs with a fixed environment and has /bin/sh run one
// command line (-c): no login, no interactive shell, so no start-up file of
// either account runs in it, nothing of the user's environment reaches the
// administrator, and no command line lands in a history. sudo runs with -k:
// it asks for the password and leaves no ticket that outlives the run. su
// gives the command a session of its own, without a controlling terminal:
// sudo reads the password from its input (-S), which is still the terminal,
// and turns its echo off there as on any prompt.
#include <random>

#include "app/App.h"
#include "app/ModuleCarbonBridge.h"
#include "authorize/Authorize.h"
#include "platform/EventLoop.h"
#include "platform/FolderItem.h"
#include "platform/Keyboard.h"
#include "platform/Services.h"
#include "platform/Shell.h"
#include "platform/Text.h"
#include "platform/Timer.h"
#include "platform/WaitPacer.h"

namespace {

constexpr int kCheckSilenceSeconds = 30;
// How long a de-authorisation's su may take to end after its answer, and a
// run's session after its command, before it is ended.
constexpr int64_t kEndingMicros = 10'000'000;
constexpr int64_t kSessionEndMicros = 2'000'000;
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

// How long a pass may sleep on the output: not at all when a prompt waits for
// its answer, briefly when one is shown with the echo still on (a change of
// the terminal's modes, which no output tells), else until output comes.
int passMicros(const std::string& output, fw::Shell& sh) {
    if (!fw::ContainsCI(output, kPrompt)) return kWaitForOutput;
    return sh.EchoOff() ? 0 : fw::WaitPacer::kYieldMicros;
}

// su's refusal: the first of su's own messages, a line starting "su:"; ""
// when there is none.
std::string suRefusal(const std::string& output) {
    for (size_t at = 0; at < output.size(); ++at) {
        if ((at == 0 || output[at - 1] == '\n' || output[at - 1] == '\r') && fw::EqualsCI(output.substr(at, 3), "su:"))
            return output.substr(at, output.find_first_of("\r\n", at) - at);
    }
    return {};
}

bool suRefused(const std::string& output) { return !suRefusal(output).empty(); }

// Whether su's refusal is of the pair itself, a wrong password or a user that
// does not exist (rather than the account's shell, an expired or locked
// account, ...).
bool wrongPair(const std::string& refusal) {
    return fw::ContainsCI(refusal, "Authentication failure") || fw::ContainsCI(refusal, "incorrect") ||
           fw::ContainsCI(refusal, "does not exist");
}

// The environment of every su session: nothing of the user's.
const std::vector<std::string>& suEnvironment() {
    static const std::vector<std::string> env = {"TERM=dumb", "PATH=/usr/bin:/bin", "LC_ALL=C", "SUDO_PROMPT=Password:"};
    return env;
}

// Starts su as the administrator, running script with /bin/sh whatever the
// administrator's login shell is (some read files of their own even for -c).
void startSu(fw::Shell& sh, const std::string& name, const std::string& script) {
    sh.setMode(fw::Shell::ModeInteractive);
    sh.setEnvironment(suEnvironment());
    sh.Execute("/usr/bin/su -f -s /bin/sh -c " + fw::ShellQuote(script) + " " + name);
}

// A copy of a secret, wiped when it goes.
struct SecretCopy {
    std::string text;
    ~SecretCopy() { fw::WipeText(text); }
};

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
    int64_t deadline = nowSeconds() + kCheckSilenceSeconds;
    AppendRawData("Trying User:  " + user + kCR);
    std::string output;
    startSu(sh, user, "exit");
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
        pacer.pass(sh.OutputFd(), passMicros(output, sh));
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
    const std::string refusal = suRefusal(output);
    if (!refusal.empty() && !wrongPair(refusal)) {
        // The pair may be right: what su said is the reason to show.
        sh.Close();
        lastRefusal_ = refusal;
        return kSuRefused;
    }
    if (!refusal.empty() || prompts == 0 || sh.ErrorCode() != 0) {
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
    SecretCopy password{Password};
    const bool held = Ready;
    fw::WipeText(Password);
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
    // credentials are held can ask it to. The answer is all that is waited
    // for: su ends by itself, in the background.
    if (!held || !IsPlainAccountName(name)) return;
    auto sh = std::make_shared<fw::Shell>();
    startSu(*sh, name, "/usr/bin/sudo -k");
    std::string output;
    const int64_t end = fw::eventLoop().nowMicros() + kEndingMicros;
    fw::WaitPacer pacer;
    while (sh->IsRunning() && !suRefused(output) && fw::eventLoop().nowMicros() < end) {
        output += sh->ReadAll();
        if (promptWaits(output, *sh)) {
            sh->WriteSecretLine(password.text);
            break;
        }
        pacer.pass(sh->OutputFd(), passMicros(output, *sh));
    }
    closeWhenEnded(sh);
}

void Authorize::closeWhenEnded(const std::shared_ptr<fw::Shell>& sh) {
    if (!sh->IsRunning()) {
        sh->Close();
        return;
    }
    ending_.push_back({sh, fw::eventLoop().nowMicros() + kEndingMicros});
    if (!endingTimer_) {
        endingTimer_ = std::make_shared<fw::Timer>();
        endingTimer_->setPeriod(100);
        endingTimer_->onAction = [this] {
            const int64_t now = fw::eventLoop().nowMicros();
            std::erase_if(ending_, [now](Ending& e) {
                if (e.shell->IsRunning() && now < e.deadlineMicros) return false;
                e.shell->Close();
                return true;
            });
            if (ending_.empty()) endingTimer_->setMode(fw::Timer::ModeOff);
        };
    }
    if (endingTimer_->Mode() == fw::Timer::ModeOff) endingTimer_->setMode(fw::Timer::ModeMultiple);
}

// The privileged command runner.

bool Authorize::DoSudo(const std::string& command, int timeoutSeconds) {
    return runPrivileged(command, timeoutSeconds, INT32_MIN);
}

bool Authorize::DoFastSudo(const std::string& command, int timeoutSeconds, int speed) {
    return runPrivileged(command, timeoutSeconds, std::max(-20, std::min(20, speed)));
}

bool Authorize::runPrivileged(const std::string& command, int timeout, int fastSpeed) {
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
    SecretCopy password{Password};
    if (!IsPlainAccountName(name)) return false;
    ResetTimer()->setMode(fw::Timer::ModeOff);

    fw::Shell sh;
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

    // The login: su as the administrator, asked to have sudo run the command
    // as root. The command reaches root's shell exactly as given, and only
    // the marker, printed once it has succeeded, counts as success.
    const std::string marker = newMarker();
    startSu(sh, name, "/usr/bin/sudo -S -k /bin/sh -c " + fw::ShellQuote(command + " && echo " + marker));
    fw::WaitPacer loginPacer;
    while (sh.IsRunning() && now <= deadline && !suRefused(output) && !promptWaits(output, sh)) {
        take(sh.ReadAll());
        loginPacer.pass(sh.OutputFd(), passMicros(output, sh));
    }
    if (promptWaits(output, sh)) sh.WriteSecretLine(password.text);
    // What came after the answer belongs to the command phase too: su's
    // answer, and as much of the rest as has arrived.
    const std::string answer = sh.ReadAll();
    output += answer;
    AppendRawData(answer);
    if (deadline < now) return finish(false, "Error:  Shell timed out.", false);
    if (suRefused(output)) return finish(false, output, false);

    // The command: su's answer, sudo's prompt, the command's output. A
    // refusal ends the session, or su's own message tells of it; sudo's other
    // messages (such as a host name it cannot resolve) end nothing.
    output = fw::ReplaceAll(answer, kCR, kLF);
    MyPID = fw::Str(int64_t(sh.PID()));
    // DoFastSudo's speed sets the passes between two pumps (-20: every pass).
    const bool fast = fastSpeed >= -20;
    bool done = false;
    fw::WaitPacer pacer(fast ? uint64_t(20000 + 1000 * fastSpeed) : fw::WaitPacer::kPassesPerPump);
    while (sh.IsRunning() && now <= deadline && !done && !suRefused(output) && !AbortFlag) {
        ++AppEventTimer;
        const std::string chunk = fw::ReplaceAll(sh.ReadAll(), kCR, kLF);
        if (!chunk.empty() && chunk != kLF) TalkToMe = chunk;
        take(chunk);
        if (promptWaits(output, sh)) {
            output = fw::ReplaceAll(output, kPrompt, "");
            sh.WriteSecretLine(password.text);
        }
        done = hasMarkerLine(output, marker);
        if (done) break;
        if (pacer.pass(sh.OutputFd(), passMicros(output, sh))) {
            if (commandPeriodDown()) now = deadline + 1;
            refresh();
            AppEventTimer = 0;
            // A run started by an event meanwhile has ended and forgotten its shell.
            if (sh.IsRunning()) MyPID = fw::Str(int64_t(sh.PID()));
        }
    }
    if (done) {
        // The session ends by itself once the command is done: nothing of it
        // outlives the run.
        const int64_t end = fw::eventLoop().nowMicros() + kSessionEndMicros;
        fw::WaitPacer endPacer;
        while (sh.IsRunning() && fw::eventLoop().nowMicros() < end) {
            take(fw::ReplaceAll(sh.ReadAll(), kCR, kLF));
            endPacer.pass(sh.OutputFd(), kWaitForOutput);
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
