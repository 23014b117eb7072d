/*
 * Performs HTTPS GET requests on libcurl's multi-socket interface without blocking. The
 * constructor prepares the handles, and curl then reports through onSocket and onTimer which
 * descriptors to watch and when it next wants to run. The caller waits on waitFd() for up to
 * idleMicros() and calls step() again until it returns true; step() hands ready sockets and a due
 * timer back to curl and picks up the result. The callbacks run inside those curl calls, so they
 * share the members with step() without a lock.
 */
#include "platform/linux/LinuxHttp.h"

#include <curl/curl.h>
#include <sys/epoll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <mutex>

namespace fw::linux_backend {

namespace {

// A steady clock, so that setting the system time neither delays nor hastens timerDue_.
int64_t nowMicros() {
    using namespace std::chrono;
    return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

// An HTTP error status is no failure here: a 404 ends with None, and status() gives 404.
HttpFailure failureOf(CURLcode code) {
    switch (code) {
    case CURLE_OK: return HttpFailure::None;
    case CURLE_UNSUPPORTED_PROTOCOL: return HttpFailure::Scheme;
    case CURLE_COULDNT_RESOLVE_HOST: return HttpFailure::Resolve;
    case CURLE_COULDNT_CONNECT: return HttpFailure::Connect;
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE: return HttpFailure::Certificate;
    case CURLE_OPERATION_TIMEDOUT: return HttpFailure::TimedOut;
    default: return HttpFailure::Other;
    }
}

// curl's sockets are watched through one epoll descriptor, which is readable
// whenever one of them is ready: the waiting loop's yield waits on it.
class CurlTransfer : public HttpTransfer {
public:
    CurlTransfer(const std::string& url, const std::string& caFile) {
        epoll_ = epoll_create1(EPOLL_CLOEXEC);
        multi_ = curl_multi_init();
        easy_ = curl_easy_init();
        // An object that failed here is already ended, so step() returns true at once and never
        // touches the missing handles.
        if (epoll_ < 0 || !multi_ || !easy_) {
            end(HttpFailure::Other);
            return;
        }
        curl_easy_setopt(easy_, CURLOPT_URL, url.c_str());
        // Another scheme, such as http, ends with CURLE_UNSUPPORTED_PROTOCOL and so with
        // HttpFailure::Scheme.
        curl_easy_setopt(easy_, CURLOPT_PROTOCOLS_STR, "https");
        curl_easy_setopt(easy_, CURLOPT_REDIR_PROTOCOLS_STR, "https");
        // Keeps curl from using signals for its timeouts, which would disturb a program with
        // several threads.
        curl_easy_setopt(easy_, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(easy_, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(easy_, CURLOPT_SSL_VERIFYHOST, 2L);
        if (!caFile.empty()) curl_easy_setopt(easy_, CURLOPT_CAINFO, caFile.c_str());
        curl_easy_setopt(easy_, CURLOPT_WRITEFUNCTION, &CurlTransfer::onBody);
        // curl keeps this pointer, so the object must stay at its address until the destructor has
        // run.
        curl_easy_setopt(easy_, CURLOPT_WRITEDATA, this);
        curl_easy_setopt(easy_, CURLOPT_HEADERFUNCTION, &CurlTransfer::onHead);
        curl_easy_setopt(easy_, CURLOPT_HEADERDATA, this);
        curl_multi_setopt(multi_, CURLMOPT_SOCKETFUNCTION, &CurlTransfer::onSocket);
        curl_multi_setopt(multi_, CURLMOPT_SOCKETDATA, this);
        curl_multi_setopt(multi_, CURLMOPT_TIMERFUNCTION, &CurlTransfer::onTimer);
        curl_multi_setopt(multi_, CURLMOPT_TIMERDATA, this);
        // The callbacks must be set before this: adding the handle makes curl ask for a timer, and
        // that timer lets the first step() start the transfer before a socket exists.
        if (curl_multi_add_handle(multi_, easy_) != CURLM_OK) end(HttpFailure::Other);
        else added_ = true;
    }

    ~CurlTransfer() override {
        // The easy handle leaves the multi handle before either is freed; the epoll descriptor
        // goes last, as curl's cleanup may still call onSocket.
        if (added_) curl_multi_remove_handle(multi_, easy_);
        if (easy_) curl_easy_cleanup(easy_);
        if (multi_) curl_multi_cleanup(multi_);
        if (epoll_ >= 0) ::close(epoll_);
    }

    bool step() override {
        if (ended_) return true;
        int running = 0;
        epoll_event events[16];
        // The zero timeout keeps this from blocking. Sockets beyond the 16 stay ready and are
        // reported by the next step().
        const int n = epoll_wait(epoll_, events, 16, 0);
        for (int i = 0; i < n; ++i) {
            int flags = 0;
            if (events[i].events & EPOLLIN) flags |= CURL_CSELECT_IN;
            if (events[i].events & EPOLLOUT) flags |= CURL_CSELECT_OUT;
            if (events[i].events & (EPOLLERR | EPOLLHUP)) flags |= CURL_CSELECT_ERR;
            curl_multi_socket_action(multi_, events[i].data.fd, flags, &running);
        }
        if (timerDue_ >= 0 && nowMicros() >= timerDue_) {
            // Cleared before the call, because curl may set a new deadline through onTimer during
            // it, which clearing afterwards would lose.
            timerDue_ = -1;
            curl_multi_socket_action(multi_, CURL_SOCKET_TIMEOUT, 0, &running);
        }
        int left = 0;
        while (CURLMsg* m = curl_multi_info_read(multi_, &left)) {
            if (m->msg != CURLMSG_DONE) continue;
            long code = 0;
            curl_easy_getinfo(easy_, CURLINFO_RESPONSE_CODE, &code);
            status_ = int(code);
            end(failureOf(m->data.result));
        }
        return ended_;
    }

    uint64_t received() const override { return received_; }
    const std::string& body() const override { return body_; }
    int status() const override { return status_; }
    HttpFailure failure() const override { return failure_; }
    int waitFd() const override { return epoll_; }
    int64_t idleMicros() const override {
        // 0 means do not wait, -1 that no timer is set. A deadline 2000 microseconds ahead gives
        // 2000, a past one 0.
        if (ended_ || timerDue_ < 0) return ended_ ? 0 : -1;
        return std::max<int64_t>(0, timerDue_ - nowMicros());
    }

private:
    void end(HttpFailure why) {
        failure_ = why;
        ended_ = true;
    }

    static size_t onBody(char* data, size_t size, size_t count, void* self) {
        auto* t = static_cast<CurlTransfer*>(self);
        t->body_.append(data, size * count);
        t->received_ += size * count;
        // Returning any other number would make curl abort the transfer.
        return size * count;
    }
    static size_t onHead(char*, size_t size, size_t count, void* self) {
        // Header bytes count as received but stay out of the body: 300 of headers and 1000 of body
        // give 1300.
        static_cast<CurlTransfer*>(self)->received_ += size * count;
        return size * count;
    }
    static int onSocket(CURL*, curl_socket_t fd, int what, void* self, void*) {
        auto* t = static_cast<CurlTransfer*>(self);
        if (what == CURL_POLL_REMOVE) {
            epoll_ctl(t->epoll_, EPOLL_CTL_DEL, fd, nullptr);
            return 0;
        }
        epoll_event ev{};
        ev.data.fd = fd;
        if (what & CURL_POLL_IN) ev.events |= EPOLLIN;
        if (what & CURL_POLL_OUT) ev.events |= EPOLLOUT;
        // Changing first and adding on ENOENT saves keeping a list of the sockets already watched.
        if (epoll_ctl(t->epoll_, EPOLL_CTL_MOD, fd, &ev) != 0 && errno == ENOENT)
            epoll_ctl(t->epoll_, EPOLL_CTL_ADD, fd, &ev);
        return 0;
    }
    static int onTimer(CURLM*, long timeoutMs, void* self) {
        auto* t = static_cast<CurlTransfer*>(self);
        // Each call replaces the earlier deadline, and a negative timeout removes it. 250 ms
        // becomes now plus 250000 microseconds.
        t->timerDue_ = timeoutMs < 0 ? -1 : nowMicros() + int64_t(timeoutMs) * 1000;
        return 0;
    }

    int epoll_ = -1;
    CURLM* multi_ = nullptr;
    CURL* easy_ = nullptr;
    bool added_ = false;
    bool ended_ = false;
    int64_t timerDue_ = -1;
    uint64_t received_ = 0;
    std::string body_;
    int status_ = 0;
    HttpFailure failure_ = HttpFailure::None;
};

} // namespace

LinuxHttp::LinuxHttp() {
    // The global setup must come before other curl calls and is shared by all LinuxHttp objects,
    // hence once per process.
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

std::unique_ptr<HttpTransfer> LinuxHttp::get(const std::string& url) {
    return std::make_unique<CurlTransfer>(url, caFile_);
}

} // namespace fw::linux_backend
