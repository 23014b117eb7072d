#include "platform/linux/InstanceSocket.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <thread>

#include "platform/DisplayName.h"
#include "platform/EventLoop.h"
#include "platform/Services.h"

namespace fw::linux_backend {

namespace {

const char kRequest[] = "reopen\n";
const char kAnswer[] = "ok\n";
// Connections of this user waiting to say what they want; more are refused.
constexpr size_t kMaxPending = 8;

sockaddr_un addressOf(const std::string& name, socklen_t& length) {
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    // Abstract: a leading NUL, the name's bytes, no terminator.
    const size_t n = std::min(name.size(), sizeof a.sun_path - 1);
    std::memcpy(a.sun_path + 1, name.data(), n);
    length = socklen_t(offsetof(sockaddr_un, sun_path) + 1 + n);
    return a;
}

bool peerIsUs(int fd) {
    ucred cred{};
    socklen_t len = sizeof cred;
    return getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && cred.uid == geteuid();
}

void closeFd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

// The running copy's side: the listener and the connections it accepted.
class ListeningClaim : public InstanceClaim {
public:
    ListeningClaim(int fd, std::function<bool()> onReopen)
        : fd_(fd), onReopen_(std::move(onReopen)), loop_(services().loop) {
        if (loop_) loop_->watchReadable(fd_, [this] { accept(); });
    }
    ~ListeningClaim() override {
        for (auto& [fd, buffer] : pending_) {
            if (loop_) loop_->unwatch(fd);
            ::close(fd);
        }
        if (loop_) loop_->unwatch(fd_);
        closeFd(fd_);
    }

private:
    void accept() {
        for (;;) {
            int c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
            if (c < 0) return;
            // Another account may find the name, never drive this program.
            if (!peerIsUs(c) || pending_.size() >= kMaxPending || !loop_) {
                ::close(c);
                continue;
            }
            pending_[c];
            loop_->watchReadable(c, [this, c] { read(c); });
        }
    }

    void read(int c) {
        auto it = pending_.find(c);
        if (it == pending_.end()) return;
        char buf[32];
        const ssize_t n = ::recv(c, buf, sizeof buf, 0);
        if (n < 0 && (errno == EAGAIN || errno == EINTR)) return;
        if (n > 0) it->second.append(buf, size_t(n));
        const bool asked = it->second == kRequest;
        // Done: asked, ended, or saying something else.
        if (asked || n <= 0 || it->second.find('\n') != std::string::npos || it->second.size() >= sizeof kRequest) {
            loop_->unwatch(c);
            pending_.erase(it);
            // Declined (quitting): closed unanswered, the asker takes over.
            // The call may end this claim: nothing of it is used after.
            if (asked && onReopen_ && onReopen_()) ::send(c, kAnswer, sizeof kAnswer - 1, MSG_NOSIGNAL);
            ::close(c);
        }
    }

    int fd_;
    std::function<bool()> onReopen_;
    std::shared_ptr<EventLoop> loop_;
    std::map<int, std::string> pending_;
};

enum class Asked { Answered, Gone, Busy };

// Asks the copy behind a connected socket to reopen.
Asked askToReopen(int fd, std::chrono::steady_clock::time_point deadline) {
    if (::send(fd, kRequest, sizeof kRequest - 1, MSG_NOSIGNAL) != ssize_t(sizeof kRequest - 1)) return Asked::Gone;
    std::string answer;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return Asked::Busy;
        pollfd p{fd, POLLIN, 0};
        const int r = ::poll(&p, 1, int(left.count()));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return Asked::Busy;
        char buf[8];
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
        if (n <= 0) return Asked::Gone; // it closed without taking the request: it is ending
        answer.append(buf, size_t(n));
        if (answer == kAnswer) return Asked::Answered;
        if (answer.size() >= sizeof kAnswer) return Asked::Gone;
    }
}

} // namespace

std::string instanceSocketName(const std::string& role, uid_t uid, const std::string& display) {
    return "velloran/" + nameKey(role, 32) + "/" + std::to_string(uid) + "/" +
           displayKey(display);
}

std::unique_ptr<InstanceClaim> claimInstanceSocket(const std::string& role, std::function<bool()> onReopen,
                                                   std::chrono::milliseconds wait) {
    const char* display = std::getenv("DISPLAY");
    const std::string name = instanceSocketName(role, geteuid(), display ? display : "");
    socklen_t length = 0;
    const sockaddr_un address = addressOf(name, length);
    const auto deadline = std::chrono::steady_clock::now() + wait;
    // The holder closed without answering: it is quitting (or ended).
    bool declined = false;
    for (;;) {
        // Close-on-exec: a program it starts must not keep the name alive.
        int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (fd < 0) break;
        if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), length) == 0) {
            if (::listen(fd, 16) == 0) return std::make_unique<ListeningClaim>(fd, std::move(onReopen));
            closeFd(fd);
            break;
        }
        const int bindError = errno;
        closeFd(fd);
        if (bindError != EADDRINUSE) {
            errno = bindError;
            break;
        }
        // Another copy holds the name: ask it.
        fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (fd < 0) break;
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), length) == 0) {
            if (!peerIsUs(fd)) {
                closeFd(fd);
                consoleLine("Another account holds the name of " + role + " for this display: it runs unclaimed");
                return std::make_unique<InstanceClaim>();
            }
            const Asked asked = askToReopen(fd, deadline);
            closeFd(fd);
            if (asked == Asked::Answered) return nullptr;
            // Busy: the request stays queued for it, unless it had declined
            // one already: a copy on its way out takes none.
            if (asked == Asked::Busy && !declined) return nullptr;
            if (asked == Asked::Gone) declined = true;
        } else {
            // Bound but not listening yet, or its queue is full (it is busy
            // and holds requests enough).
            const bool full = errno == EAGAIN;
            closeFd(fd);
            if (full && std::chrono::steady_clock::now() >= deadline) return nullptr;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            // A start is never lost: the copy that would not take it ends.
            consoleLine("The running copy of " + role + " is quitting: this one runs unclaimed");
            return std::make_unique<InstanceClaim>();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    consoleLine("Cannot claim " + role + " for this display (" + std::strerror(errno) + "): it runs unclaimed");
    return std::make_unique<InstanceClaim>();
}

} // namespace fw::linux_backend
