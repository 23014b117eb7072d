#include "platform/linux/LinuxServices.h"

#include "platform/linux/LinuxSystem.h"
#include "platform/linux/PollEventLoop.h"

namespace fw::linux_backend {

Services makeLinuxServices() {
    Services s;
    s.loop = std::make_shared<PollEventLoop>();
    s.system = std::make_shared<LinuxSystem>();
    return s;
}

} // namespace fw::linux_backend
