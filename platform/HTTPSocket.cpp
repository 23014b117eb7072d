/*
 * Runs one GET to its end inside the call. The address is first brought to https or refused; then
 * a loop alternates between sleeping in the pacer and stepping the transfer until it ends or stops
 * making progress. The outcome stays in status_ and failure_ until the next Get resets them.
 */
#include "platform/HTTPSocket.h"

#include <algorithm>
#include <cctype>

#include "platform/Application.h"
#include "platform/EventLoop.h"
#include "platform/Services.h"
#include "platform/Text.h"
#include "platform/WaitPacer.h"

namespace fw {

std::string HTTPSocket::httpsAddress(const std::string& url) {
    const size_t mark = url.find("://");
    if (mark == std::string::npos) return url.compare(0, 2, "//") == 0 ? "https:" + url : "https://" + url;
    const std::string scheme = url.substr(0, mark);
    bool isScheme = !scheme.empty() && std::isalpha(static_cast<unsigned char>(scheme[0]));
    for (char c : scheme)
        isScheme = isScheme && (std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.');
    // "host/a?b=c://d" names no scheme: it is an address without one.
    if (!isScheme) return "https://" + url;
    return EqualsCI(scheme, "https") ? url : std::string();
}

std::string HTTPSocket::Get(const std::string& url, int timeoutSeconds) {
    status_ = 0;
    failure_ = HttpFailure::None;
    const std::string address = httpsAddress(url);
    if (address.empty()) {
        failure_ = HttpFailure::Scheme;
        return {};
    }
    std::unique_ptr<HttpTransfer> transfer = httpBackend().get(address);
    EventLoop& loop = eventLoop();
    const int64_t limit = timeoutSeconds > 0 ? int64_t(timeoutSeconds) * 1000000 : -1;
    int64_t lastProgress = loop.nowMicros();
    uint64_t seen = 0;
    WaitPacer pacer;
    bool ended = transfer->step();
    while (!ended) {
        // The transfer's descriptor and timer tell of everything it waits for:
        // the pass sleeps until one of them, the time-out or the next pump of
        // the caller's events, whichever comes first.
        int64_t wait = WaitPacer::kUntilPumpMicros;
        if (const int64_t idle = transfer->idleMicros(); idle >= 0) wait = std::min(wait, idle);
        // What is left of the time-out: with 30 s allowed and the last progress 12 s ago, at most
        // 18 s. A deadline already past goes negative and is raised to 0 below.
        if (limit >= 0) wait = std::min(wait, lastProgress + limit - loop.nowMicros());
        if (pacer.pass(transfer->waitFd(), int(std::max<int64_t>(wait, 0))) && yield_) DoEvents();
        ended = transfer->step();
        // Tested before the time-out, so a transfer that ends on the last possible step counts as
        // ended, not as timed out.
        if (ended) break;
        const int64_t now = loop.nowMicros();
        // New bytes restart the time-out, so a slow reply may take longer than timeoutSeconds in
        // all.
        if (transfer->received() != seen) {
            seen = transfer->received();
            lastProgress = now;
        } else if (limit >= 0 && now - lastProgress >= limit) {
            failure_ = HttpFailure::TimedOut;
            break;
        }
    }
    // A time-out noted in the loop is kept; otherwise the transfer's own result counts.
    if (failure_ == HttpFailure::None) failure_ = transfer->failure();
    status_ = transfer->status();
    return transfer->body();
}

} // namespace fw
