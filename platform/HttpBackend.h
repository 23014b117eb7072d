#pragma once
// What the HTTP client needs of the system: one GET request, moved on by its
// owner's waiting loop without ever blocking. Only https addresses reach a
// backend (HTTPSocket refuses the rest).
#include <cstdint>
#include <memory>
#include <string>

namespace fw {

// Why a request ended without a whole reply.
enum class HttpFailure {
    None = 0,
    Scheme,      // not an https address: nothing was sent
    Resolve,     // the host name is unknown
    Connect,     // no connection (refused, unreachable)
    Certificate, // the server's certificate is not trusted for that host
    TimedOut,    // no progress within the time-out
    Other,
};

// One request in flight.
class HttpTransfer {
public:
    virtual ~HttpTransfer() = default;
    // Moves the request on with whatever has arrived; never waits. True once
    // it has ended, with a reply or a failure.
    virtual bool step() = 0;
    // Bytes of the reply (head and body) received so far: the progress the
    // time-out counts from.
    virtual uint64_t received() const = 0;
    // The body received so far.
    virtual const std::string& body() const = 0;
    // The reply's status code; 0 before (or without) one.
    virtual int status() const = 0;
    virtual HttpFailure failure() const = 0;
    // Readable when the request may move on, for the waiting loop's yield;
    // -1 when there is none.
    virtual int waitFd() const = 0;
    // How long the request may wait on that descriptor before it must be
    // moved on anyway (a timer of its own); -1 while only the descriptor counts.
    virtual int64_t idleMicros() const = 0;
};

class HttpBackend {
public:
    virtual ~HttpBackend() = default;
    // Starts a GET of an https address.
    virtual std::unique_ptr<HttpTransfer> get(const std::string& url) = 0;
};

} // namespace fw
