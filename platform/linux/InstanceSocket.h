#pragma once
// One running copy of a program per user and X display: the running copy
// listens on a local socket in a folder only its user can write (so no other
// account can take the name first or stand in for it), named after the
// program and its display. A later start connects, asks it to reopen, and
// ends once it answered "ok". A copy that is quitting answers "quitting" and
// gives up the name once its windows agreed; the later start keeps trying for
// the name until its wait has passed, and then runs unclaimed rather than not
// at all. A copy with too many connections waiting answers "busy": the start
// asks again. A holder that never answers (stopped, hung) ends the start with
// a failure, never with a second copy. A socket file nobody listens on (a
// kill -9) is removed by the next start, under a lock so that two starts
// cannot both take it.
#include <sys/types.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "platform/SystemBackend.h"

namespace fw::linux_backend {

// The socket's file name in the claim folder. A display name that is not a
// plain X display name enters as a hash; ":1", ":1.0" and "unix:1" are one
// display.
std::string instanceSocketName(const std::string& role, const std::string& display);

// The folder of this user's claims: $XDG_RUNTIME_DIR when it is a directory
// (not a link) of the effective user with mode 0700; else
// ${TMPDIR:-/tmp}/velloran-<uid>, made with mode 0700 when missing and
// checked the same way. Empty, with why set, when neither is safe.
std::string instanceFolder(std::string& why);

// SystemBackend::claimInstance on Linux, for the user this process runs as
// and $DISPLAY. The listener is watched by the installed event loop.
// wait: how long a later start keeps asking a copy that is busy or has not
// answered, and keeps trying for the name of one that is quitting.
std::unique_ptr<InstanceClaim> claimInstanceSocket(
    const std::string& role, std::function<bool()> onReopen,
    std::chrono::milliseconds wait = std::chrono::milliseconds(5000));

} // namespace fw::linux_backend
