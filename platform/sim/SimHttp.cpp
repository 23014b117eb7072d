/*
 * Plays scripted HTTP replies on the event loop's clock. The Reply methods append steps, get()
 * picks a reply by address prefix, and a SimTransfer works through its steps. Progress is made
 * only inside step(), which performs each step whose time has come, so the results stand still
 * between calls.
 */
#include "platform/sim/SimHttp.h"

#include <algorithm>

#include "platform/EventLoop.h"
#include "platform/Services.h"

namespace fw::sim {

using Reply = SimHttp::Reply;

Reply& Reply::status(int code) {
    add(Step::Status).code = code;
    return *this;
}
Reply& Reply::body(std::string part) {
    add(Step::Body).text = std::move(part);
    return *this;
}
Reply& Reply::fail(HttpFailure why) {
    add(Step::Fail).failure = why;
    return *this;
}
Reply& Reply::hang() {
    add(Step::Hang);
    return *this;
}

Reply& SimHttp::on(const std::string& prefix) {
    auto r = std::make_shared<Reply>();
    r->prefix = prefix;
    // Each Reply has its own heap object, so the reference returned here stays valid while
    // replies_ grows.
    replies_.push_back(r);
    return *r;
}

namespace {

class SimTransfer : public HttpTransfer {
public:
    SimTransfer(std::shared_ptr<Reply> reply, std::shared_ptr<int> open)
        : reply_(std::move(reply)), open_(std::move(open)), next_(eventLoop().nowMicros()) {
        ++*open_;
        // A null reply ends the transfer at once. The other methods test ended_ before they touch
        // reply_, so that order must stay.
        if (!reply_) {
            failure_ = HttpFailure::Resolve;
            ended_ = true;
        }
    }
    ~SimTransfer() override { --*open_; }

    bool step() override {
        const int64_t now = eventLoop().nowMicros();
        while (!ended_ && !hung_) {
            if (index_ >= reply_->steps.size()) {
                if (status_ == 0) status_ = 200;
                ended_ = true;
                break;
            }
            const auto& s = reply_->steps[index_];
            // Delays count from the previous step's due time, not from this call: with delays of
            // 10 and 20 ms, a first call at 35 ms performs both and leaves next_ at 30 ms.
            if (next_ + s.delayMicros > now) break;
            next_ += s.delayMicros;
            ++index_;
            switch (s.kind) {
            case Reply::Step::Status:
                status_ = s.code;
                ++received_;
                break;
            case Reply::Step::Body:
                if (status_ == 0) status_ = 200;
                body_ += s.text;
                // The extra 1 makes an empty part count as progress too; "abc" adds 4.
                received_ += s.text.size() + 1;
                break;
            case Reply::Step::Fail:
                failure_ = s.failure;
                ended_ = true;
                break;
            case Reply::Step::Hang: hung_ = true; break;
            }
        }
        return ended_;
    }
    uint64_t received() const override { return received_; }
    const std::string& body() const override { return body_; }
    int status() const override { return status_; }
    HttpFailure failure() const override { return failure_; }
    int waitFd() const override { return -1; }
    int64_t idleMicros() const override {
        // -1 means no step is to come; 0 means the script has run out and the next step() will end
        // the transfer.
        if (ended_ || hung_ || index_ >= reply_->steps.size()) return ended_ || hung_ ? -1 : 0;
        return std::max<int64_t>(0, next_ + reply_->steps[index_].delayMicros - eventLoop().nowMicros());
    }

private:
    std::shared_ptr<Reply> reply_;
    std::shared_ptr<int> open_;
    int64_t next_;
    size_t index_ = 0;
    bool ended_ = false;
    bool hung_ = false;
    int status_ = 0;
    uint64_t received_ = 0;
    std::string body_;
    HttpFailure failure_ = HttpFailure::None;
};

} // namespace

std::unique_ptr<HttpTransfer> SimHttp::get(const std::string& url) {
    requests.push_back(url);
    // An empty prefix matches every address.
    auto match = pickReply(replies_, [&](const Reply& r) { return url.compare(0, r.prefix.size(), r.prefix) == 0; });
    return std::make_unique<SimTransfer>(std::move(match), open_);
}

} // namespace fw::sim
