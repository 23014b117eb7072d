#pragma once
// The framework's HTTP client, as the update check uses it: a blocking GET
// that lets the application's events run while it waits when Yield is on.
#include <string>

#include "platform/HttpBackend.h"

namespace fw {

class HTTPSocket {
public:
    // While Get waits, the application goes on handling its events.
    bool Yield() const { return yield_; }
    void setYield(bool on) { yield_ = on; }

    // GETs url and returns the body of the reply, whatever its status. Only
    // https is spoken: an address without a scheme is taken as https, and one
    // with any other scheme is refused without a request. Gives up when
    // timeoutSeconds pass without progress (0 or less: no limit), returning
    // what had come by then; empty when nothing came.
    std::string Get(const std::string& url, int timeoutSeconds);

    // Of the last Get: the reply's status code (0 without one), and why it
    // ended without a whole reply (HttpFailure; 0 when it did not).
    int HTTPStatusCode() const { return status_; }
    int ErrorCode() const { return static_cast<int>(failure_); }
    HttpFailure failure() const { return failure_; }

    // The https address Get would request for url; empty when refused.
    static std::string httpsAddress(const std::string& url);

private:
    bool yield_ = false;
    int status_ = 0;
    HttpFailure failure_ = HttpFailure::None;
};

} // namespace fw
