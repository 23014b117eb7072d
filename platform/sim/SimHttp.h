#pragma once
// The simulated web: records every request and answers from a script the test
// gives, on the simulated clock. An address no reply matches names an
// unknown host.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/HttpBackend.h"
#include "platform/sim/ScriptedReply.h"

namespace fw::sim {

class SimHttp : public HttpBackend {
public:
    struct Step {
        enum Kind { Status, Body, Fail, Hang } kind;
        int64_t delayMicros = 0;
        int code = 0;
        std::string text;
        HttpFailure failure = HttpFailure::None;
    };
    // What a scripted server does, step by step, on the simulated clock
    // (after(ms) delays the next step; once() answers one request only). The
    // request ends with the last step (with status 200 unless one was set),
    // unless the script fails or hangs.
    class Reply : public ScriptedReply<Reply, Step> {
    public:
        // The status line arrives.
        Reply& status(int code);
        // A part of the body arrives.
        Reply& body(std::string part);
        // The request fails this way.
        Reply& fail(HttpFailure why);
        // The server goes silent: the request ends only when its owner gives up.
        Reply& hang();

        std::string prefix;
    };

    // The reply to every address starting with prefix; the first one
    // registered that matches answers.
    Reply& on(const std::string& prefix);

    // Every address requested, in order.
    std::vector<std::string> requests;
    // Requests still in flight (their transfer not yet dropped).
    int openTransfers() const { return *open_; }

    std::unique_ptr<HttpTransfer> get(const std::string& url) override;

private:
    std::vector<std::shared_ptr<Reply>> replies_;
    std::shared_ptr<int> open_ = std::make_shared<int>(0);
};

} // namespace fw::sim
