#include "platform/linux/InstanceSocket.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <map>
#include <thread>

#include "platform/DisplayName.h"
#include "platform/EventLoop.h"
#include "platform/Services.h"
#include "platform/Timer.h"

namespace fw::linux_backend {

namespace {

using Clock = std::chrono::steady_clock;

const char kRequest[] = "reopen\n";
const char kOk[] = "ok\n";
const char kBusy[] = "busy\n";
const char kQuitting[] = "quitting\n";
// Connections of this user waiting to say what they want; more are told
// "busy", and one that says nothing for a second is closed.
constexpr size_t kMaxPending = 8;
constexpr int64_t kPendingMillis = 1000;

sockaddr_un addressOf(const std::string& path) {
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::memcpy(a.sun_path, path.data(), std::min(path.size(), sizeof a.sun_path - 1));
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

// A real directory (not a link) of the effective user that no one else may
// enter.
bool folderOfOurOwn(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid() &&
           (st.st_mode & 0777) == 0700;
}

// The claim folder's lock, held while a start binds, removes a stale socket
// or connects, and while the holder removes its socket: two starts never
// both take the name.
class FolderLock {
public:
    FolderLock(const std::string& folder, Clock::time_point until) {
        fd_ = ::open((folder + "/velloran.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK,
                     0600);
        while (fd_ >= 0 && ::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
            const int e = errno;
            if ((e != EWOULDBLOCK && e != EINTR) || Clock::now() >= until) {
                busy_ = e == EWOULDBLOCK;
                closeFd(fd_);
                errno = e;
            } else {
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        }
    }
    ~FolderLock() { closeFd(fd_); }
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;
    bool held() const { return fd_ >= 0; }
    // Not held because another start or holder kept it all the while.
    bool busy() const { return busy_; }

private:
    int fd_ = -1;
    bool busy_ = false;
};

// The running copy's side: the listener and the connections it accepted.
class ListeningClaim : public InstanceClaim {
public:
    // bound: the inode of the socket file bind made at path.
    ListeningClaim(int fd, std::string folder, std::string path, ino_t bound, std::function<bool()> onReopen)
        : fd_(fd), folder_(std::move(folder)), path_(std::move(path)), bound_(bound), onReopen_(std::move(onReopen)),
          loop_(services().loop) {
        expiry_.onAction = [this] { expire(); };
        if (loop_) loop_->watchReadable(fd_, [this] { accept(); });
    }
    ~ListeningClaim() override {
        for (auto& [fd, pending] : pending_) {
            if (loop_) loop_->unwatch(fd);
            ::close(fd);
        }
        if (loop_) loop_->unwatch(fd_);
        // The file goes with the listener, unless a start already took the
        // name from a stale file and bound its own there.
        FolderLock lock(folder_, Clock::now() + std::chrono::milliseconds(200));
        struct stat st {};
        if (lock.held() && ::lstat(path_.c_str(), &st) == 0 && S_ISSOCK(st.st_mode) && st.st_ino == bound_)
            ::unlink(path_.c_str());
        closeFd(fd_);
    }

private:
    struct Pending {
        std::string said;
        int64_t due = 0;
    };

    void accept() {
        for (;;) {
            int c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
            if (c < 0) return;
            // Another account may find the name, never drive this program.
            if (!peerIsUs(c) || !loop_) {
                ::close(c);
                continue;
            }
            if (pending_.size() >= kMaxPending) {
                ::send(c, kBusy, sizeof kBusy - 1, MSG_NOSIGNAL);
                ::close(c);
                continue;
            }
            pending_[c].due = loop_->nowMillis() + kPendingMillis;
            loop_->watchReadable(c, [this, c] { read(c); });
            armExpiry();
        }
    }

    void drop(std::map<int, Pending>::iterator it) {
        loop_->unwatch(it->first);
        ::close(it->first);
        pending_.erase(it);
    }

    // Connections that said nothing in time are closed unanswered.
    void expire() {
        const int64_t now = loop_->nowMillis();
        for (auto it = pending_.begin(); it != pending_.end();) {
            auto next = std::next(it);
            if (it->second.due <= now) drop(it);
            it = next;
        }
        armExpiry();
    }

    void armExpiry() {
        expiry_.setMode(Timer::ModeOff);
        if (pending_.empty() || !loop_) return;
        int64_t due = pending_.begin()->second.due;
        for (auto& [fd, p] : pending_) due = std::min(due, p.due);
        expiry_.setPeriod(int(std::max<int64_t>(1, due - loop_->nowMillis())));
        expiry_.setMode(Timer::ModeSingle);
    }

    void read(int c) {
        auto it = pending_.find(c);
        if (it == pending_.end()) return;
        char buf[32];
        const ssize_t n = ::recv(c, buf, sizeof buf, 0);
        if (n < 0 && (errno == EAGAIN || errno == EINTR)) return;
        if (n > 0) it->second.said.append(buf, size_t(n));
        const bool asked = it->second.said == kRequest;
        // Done: asked, ended, or saying something else.
        if (!asked && n > 0 && it->second.said.find('\n') == std::string::npos &&
            it->second.said.size() < sizeof kRequest)
            return;
        loop_->unwatch(c);
        pending_.erase(it);
        if (!asked) {
            ::close(c);
            return;
        }
        // The call may end this claim: nothing of it is used after.
        auto reopen = onReopen_;
        const char* answer = reopen && reopen() ? kOk : kQuitting;
        ::send(c, answer, std::strlen(answer), MSG_NOSIGNAL);
        ::close(c);
    }

    int fd_;
    std::string folder_, path_;
    ino_t bound_;
    std::function<bool()> onReopen_;
    std::shared_ptr<EventLoop> loop_;
    std::map<int, Pending> pending_;
    Timer expiry_;
};

// A start that must end: the running copy holds the role and did not answer.
class UnansweredStart : public InstanceClaim {
public:
    bool mayRun() const override { return false; }
};

enum class Asked { Ok, Busy, Quitting, Silent };

// Asks the copy behind a connected socket to reopen; Silent when it closed
// or said nothing before the deadline.
Asked askToReopen(int fd, Clock::time_point deadline) {
    if (::send(fd, kRequest, sizeof kRequest - 1, MSG_NOSIGNAL) != ssize_t(sizeof kRequest - 1)) return Asked::Silent;
    std::string answer;
    for (;;) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) return Asked::Silent;
        pollfd p{fd, POLLIN, 0};
        const int r = ::poll(&p, 1, int(left.count()));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return Asked::Silent;
        char buf[16];
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
        if (n <= 0) return Asked::Silent;
        answer.append(buf, size_t(n));
        if (answer == kOk) return Asked::Ok;
        if (answer == kBusy) return Asked::Busy;
        if (answer == kQuitting) return Asked::Quitting;
        if (answer.find('\n') != std::string::npos || answer.size() > sizeof kQuitting) return Asked::Silent;
    }
}

enum class Found { Took, Connected, Full, Retry, Unsafe, Failed };

// Under the folder's lock: binds the path (removing a stale socket of this
// user's first), or connects to the copy listening there.
Found takeOrConnect(const std::string& path, int& fd, ino_t& bound) {
    const sockaddr_un address = addressOf(path);
    const auto* at = reinterpret_cast<const sockaddr*>(&address);
    for (int round = 0; round < 2; ++round) {
        // Close-on-exec: a program it starts must not keep the name alive.
        fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (fd < 0) return Found::Failed;
        if (::bind(fd, at, sizeof address) == 0) {
            struct stat st {};
            if (::listen(fd, 16) != 0 || ::lstat(path.c_str(), &st) != 0) {
                const int e = errno;
                closeFd(fd);
                errno = e;
                return Found::Failed;
            }
            bound = st.st_ino;
            return Found::Took;
        }
        const int bindError = errno;
        closeFd(fd);
        if (bindError != EADDRINUSE) {
            errno = bindError;
            return Found::Failed;
        }
        // Something is at the path: only a socket of this user's is asked
        // or removed.
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0) continue;
        if (!S_ISSOCK(st.st_mode) || st.st_uid != geteuid()) return Found::Unsafe;
        fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (fd < 0) return Found::Failed;
        if (::connect(fd, at, sizeof address) == 0) return Found::Connected;
        const int connectError = errno;
        closeFd(fd);
        // Its queue is full: it lives, and has not taken what came before.
        if (connectError == EAGAIN) return Found::Full;
        // No listener: left by a copy that was killed.
        if (connectError == ECONNREFUSED && ::unlink(path.c_str()) != 0) return Found::Unsafe;
        if (connectError != ECONNREFUSED && connectError != ENOENT) {
            errno = connectError;
            return Found::Failed;
        }
    }
    return Found::Retry;
}

std::unique_ptr<InstanceClaim> unclaimed(const std::string& line) {
    consoleLine(line);
    return std::make_unique<InstanceClaim>();
}

} // namespace

std::string instanceSocketName(const std::string& role, const std::string& display) {
    return nameKey(role, 32) + "@" + displayKey(display);
}

std::string instanceFolder(std::string& why) {
    if (const char* run = std::getenv("XDG_RUNTIME_DIR"); run && *run == '/' && folderOfOurOwn(run)) return run;
    const char* tmp = std::getenv("TMPDIR");
    std::string base = tmp && *tmp == '/' ? tmp : "/tmp";
    while (base.size() > 1 && base.back() == '/') base.pop_back();
    const std::string folder = base + "/velloran-" + std::to_string(geteuid());
    if (::mkdir(folder.c_str(), 0700) == 0) ::chmod(folder.c_str(), 0700); // whatever the umask
    else if (errno != EEXIST) {
        why = folder + ": " + std::strerror(errno);
        return "";
    }
    if (!folderOfOurOwn(folder)) {
        why = folder + " is not a folder of this user's alone";
        return "";
    }
    return folder;
}

std::unique_ptr<InstanceClaim> claimInstanceSocket(const std::string& role, std::function<bool()> onReopen,
                                                   std::chrono::milliseconds wait) {
    const auto deadline = Clock::now() + wait;
    const std::string cannot = "Cannot claim " + role + " for this display safely (";
    const std::string runs = "): it runs unclaimed";
    std::string why;
    const std::string folder = instanceFolder(why);
    if (folder.empty()) return unclaimed(cannot + why + runs);
    const char* display = std::getenv("DISPLAY");
    const std::string path = folder + "/" + instanceSocketName(role, display ? display : "");
    if (path.size() >= sizeof(sockaddr_un::sun_path)) return unclaimed(cannot + path + ": name too long" + runs);

    // The holder said it is quitting: once the wait has passed this start
    // runs in its place rather than not at all.
    bool quitting = false;
    for (;;) {
        int fd = -1;
        ino_t bound = 0;
        Found found = Found::Failed;
        {
            FolderLock lock(folder, deadline);
            if (lock.held()) found = takeOrConnect(path, fd, bound);
            else if (!lock.busy()) return unclaimed(cannot + folder + "/velloran.lock: " + std::strerror(errno) + runs);
            else found = Found::Retry; // kept by a copy of this user's: like one that does not answer
        }
        auto pause = std::chrono::milliseconds(20);
        switch (found) {
        case Found::Took:
            return std::make_unique<ListeningClaim>(fd, folder, path, bound, std::move(onReopen));
        case Found::Unsafe:
            return unclaimed(cannot + path + " is not a socket of this user's" + runs);
        case Found::Failed:
            return unclaimed(cannot + path + ": " + std::strerror(errno) + runs);
        case Found::Connected: {
            if (!peerIsUs(fd)) {
                closeFd(fd);
                return unclaimed(cannot + path + " is held by another account" + runs);
            }
            const Asked asked = askToReopen(fd, deadline);
            closeFd(fd);
            if (asked == Asked::Ok) return nullptr;
            if (asked == Asked::Quitting) quitting = true;
            if (asked == Asked::Busy) pause = std::chrono::milliseconds(100);
            break;
        }
        case Found::Full:
        case Found::Retry:
            break;
        }
        if (Clock::now() >= deadline) {
            if (quitting) return unclaimed("The running copy of " + role + " is quitting: this one runs unclaimed");
            consoleLine("The running copy of " + role + " for this display did not answer: this start ends");
            return std::make_unique<UnansweredStart>();
        }
        std::this_thread::sleep_for(pause);
    }
}

} // namespace fw::linux_backend
