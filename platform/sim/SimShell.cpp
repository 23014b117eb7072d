/*
 * Answers command lines from scripted replies, either at once or as a process that lives on the
 * simulated clock. Both run() and start() go through find(), which records the command and picks
 * the reply. A SimShellProcess then moves through the steps in advance(), which its reading,
 * writing and state queries call first or last, so output appears only when someone asks or
 * writes. Replies and the count of open processes are shared with the processes, while the shell
 * itself is held weakly.
 */
#include "platform/sim/SimShell.h"

#include <algorithm>
#include <deque>
#include <stdexcept>

#include "platform/EventLoop.h"
#include "platform/Services.h"

namespace fw::sim {

using Reply = SimShell::Reply;

Reply& Reply::output(std::string text) {
    add(Step::Output).text = std::move(text);
    return *this;
}
Reply& Reply::outputFrom(std::function<std::string()> fn) {
    add(Step::Output).textFrom = std::move(fn);
    return *this;
}
Reply& Reply::echo(bool on) {
    add(Step::Echo).flag = on;
    return *this;
}
Reply& Reply::prompt(std::string text) {
    // The echo goes off before the text is printed, so a reader who sees the prompt already finds
    // echoOff() true on a terminal. It comes back on only after the line was taken.
    echo(false);
    output(std::move(text));
    waitLine();
    return echo(true);
}
Reply& Reply::waitLine(std::function<std::string(const std::string&)> answer) {
    add(Step::WaitLine).answer = std::move(answer);
    return *this;
}
Reply& Reply::exit(int code) {
    add(Step::Exit).code = code;
    return *this;
}
Reply& Reply::forever() {
    add(Step::Forever);
    return *this;
}

Reply& SimShell::on(const std::string& prefix) {
    // The prefix is captured by value because the predicate outlives this call.
    return onMatch([prefix](const std::string& line) { return line.compare(0, prefix.size(), prefix) == 0; });
}

Reply& SimShell::onMatch(std::function<bool(const std::string&)> predicate) {
    auto r = std::make_shared<Reply>();
    r->matches = std::move(predicate);
    replies_.push_back(r);
    return *r;
}

std::shared_ptr<Reply> SimShell::find(const std::string& commandLine, const std::vector<std::string>* environment) {
    // Both lists grow before any matching, so they stay in step by index even when strict makes
    // this throw.
    commands.push_back(commandLine);
    environments.push_back(environment ? *environment : std::vector<std::string>{});
    if (auto r = pickReply(replies_, [&](const Reply& reply) { return reply.matches(commandLine); })) return r;
    unscripted.push_back(commandLine);
    if (strict) throw std::logic_error("SimShell: no scripted reply for: " + commandLine);
    return nullptr;
}

ShellRunResult SimShell::run(const std::string& commandLine) {
    ShellRunResult result;
    auto reply = find(commandLine, nullptr);
    if (!reply) return result;
    // Run to the end at once: no input, no waiting, no time passing.
    for (const auto& s : reply->steps) {
        // A textFrom function wins over fixed text. Echo and WaitLine steps are passed over here,
        // so a WaitLine's answer function is not called.
        if (s.kind == Reply::Step::Output) result.output += s.textFrom ? s.textFrom() : s.text;
        if (s.kind == Reply::Step::Exit) {
            result.exitCode = s.code;
            break;
        }
        // Stops at what was printed so far, with the exit code left at its default.
        if (s.kind == Reply::Step::Forever) break;
    }
    return result;
}

namespace {

class SimShellProcess : public ShellProcess {
public:
    SimShellProcess(std::weak_ptr<SimShell> owner, std::shared_ptr<Reply> reply, bool tty, int pid,
                    std::shared_ptr<int> open)
        : owner_(std::move(owner)), reply_(std::move(reply)), tty_(tty), echoOn_(tty), pid_(pid),
          open_(std::move(open)), lastAt_(eventLoop().nowMicros()) {
        ++*open_;
    }
    ~SimShellProcess() override { close(); }

    std::string read() override {
        advance();
        std::string out;
        // The swap empties the buffer, so each piece of output is handed out once.
        out.swap(out_);
        return out;
    }
    bool running() override {
        advance();
        return !ended_;
    }
    // running() advances the script first, so an exit that is due by now already gives its code
    // and not -1.
    int exitCode() override { return running() ? -1 : code_; }
    void write(const std::string& bytes, bool secret) override {
        if (closed_) return;
        std::string line = bytes;
        // Takes off one line end at most. Each call queues one line, whatever other line ends the
        // bytes hold.
        if (!line.empty() && line.back() == '\n') line.pop_back();
        // The shell may be gone before its process; the text then goes unrecorded but still
        // reaches the script. Text written after the command ended, but before close(), is
        // recorded too.
        if (auto o = owner_.lock()) {
            o->written.push_back(line);
            if (secret) o->secrets.push_back(line);
        }
        if (ended_) return;
        // A terminal echoes what is typed, its line end as CR LF.
        if (echoOn_) out_ += line + (bytes.size() > line.size() ? "\r\n" : "");
        // Queued after the echo was printed, so the echoed line comes before any answer that
        // advance() adds.
        lines_.push_back(line);
        advance();
    }
    bool echoOff() override {
        advance();
        // Without a terminal this is false, although echoOn_ starts out false there as well.
        return tty_ && !echoOn_;
    }
    int pid() override { return pid_; }
    int outputFd() override { return -1; }
    void close() override {
        // The destructor calls this again after an explicit close; the flag keeps the open count
        // from dropping twice. A command that had already ended keeps its own exit code.
        if (closed_) return;
        closed_ = true;
        if (!ended_) {
            ended_ = true;
            code_ = 129; // ended by the hang-up
        }
        --*open_;
    }

private:
    void advance() {
        // A command without a reply ends here at the first call, with no output and code 0.
        if (ended_ || !reply_) {
            ended_ = true;
            return;
        }
        const int64_t now = eventLoop().nowMicros();
        const auto& steps = reply_->steps;
        while (!ended_) {
            if (step_ >= steps.size()) {
                ended_ = true;
                break;
            }
            const auto& s = steps[step_];
            const int64_t due = lastAt_ + s.delayMicros;
            if (due > now) break;
            switch (s.kind) {
            case Reply::Step::Output: out_ += s.textFrom ? s.textFrom() : s.text; break;
            case Reply::Step::Echo: echoOn_ = s.flag; break;
            case Reply::Step::WaitLine:
                // Returning without moving step_ makes the next call try this same step again.
                if (lines_.empty()) return;
                if (s.answer) out_ += s.answer(lines_.front());
                lines_.pop_front();
                break;
            case Reply::Step::Exit:
                ended_ = true;
                code_ = s.code;
                break;
            case Reply::Step::Forever: return;
            }
            // After a wait, time counts from when the line was taken. If a wait due at 10 ms gets
            // its line at 50 ms, an output delayed by 5 ms comes at 55 ms; counted from the due
            // time, it would come at once. Other steps count from their due time, so late calls do
            // not stretch the script.
            lastAt_ = s.kind == Reply::Step::WaitLine ? now : due;
            ++step_;
        }
    }

    std::weak_ptr<SimShell> owner_;
    std::shared_ptr<Reply> reply_;
    bool tty_;
    bool echoOn_;
    int pid_;
    std::shared_ptr<int> open_;
    int64_t lastAt_;
    size_t step_ = 0;
    std::string out_;
    std::deque<std::string> lines_;
    bool ended_ = false;
    bool closed_ = false;
    int code_ = 0;
};

} // namespace

ShellRunResult SimShell::signal(const SignalRequest& request) {
    signalled.push_back(request.commandLine());
    return run(request.commandLine());
}

std::unique_ptr<ShellProcess> SimShell::start(const std::string& commandLine, bool interactive,
                                              const std::vector<std::string>* environment) {
    // When strict makes this throw, no pid is used up and no process is opened. Otherwise a
    // process is returned even without a reply.
    auto reply = find(commandLine, environment);
    return std::make_unique<SimShellProcess>(weak_from_this(), std::move(reply), interactive, nextPid_++, open_);
}

} // namespace fw::sim
