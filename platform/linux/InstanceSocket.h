#pragma once
// One running copy of a program per user and X display: the running copy
// listens on an abstract local socket named after the program, its user and
// its display. A listener that answers is alive (the name goes with the
// process, so a kill -9 leaves nothing stale); a later start connects, asks
// it to reopen and ends. A copy that is quitting declines (closes the
// connection unanswered) and gives up the name once its windows agreed; the
// later start keeps trying for the name until its wait has passed, and then
// runs unclaimed rather than not at all. Both ends check the peer's user:
// another account can neither drive the running copy nor stand in for it.
#include <sys/types.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "platform/SystemBackend.h"

namespace fw::linux_backend {

// The socket's name (without the leading NUL of the abstract namespace). A
// display name that is not a plain X display name ("host:1", ":0") enters as
// a hash; ":1" and ":1.0" are one display.
std::string instanceSocketName(const std::string& role, uid_t uid, const std::string& display);

// SystemBackend::claimInstance on Linux, for the user this process runs as
// and $DISPLAY. The listener is watched by the installed event loop.
// wait: how long a later start waits for the running copy's answer, and
// for the name of one that declined (a busy copy that declined nothing still
// gets the request: it stays queued, and this start ends).
std::unique_ptr<InstanceClaim> claimInstanceSocket(
    const std::string& role, std::function<bool()> onReopen,
    std::chrono::milliseconds wait = std::chrono::milliseconds(5000));

} // namespace fw::linux_backend
