// Apart from the other services, so that a program that builds them without
// HTTP links no libcurl (and loads none of its libraries).
#include "platform/linux/LinuxHttp.h"
#include "platform/linux/LinuxServices.h"

namespace fw::linux_backend {

Services makeLinuxServices() {
    Services s = makeLinuxServicesWithoutHttp();
    s.http = std::make_shared<LinuxHttp>();
    return s;
}

} // namespace fw::linux_backend
