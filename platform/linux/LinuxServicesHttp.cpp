// Apart from the other services, so that a program that builds them without
// HTTP and keychain (the engine) links neither libcurl nor libsecret.
#include "platform/linux/LinuxHttp.h"
#include "platform/linux/LinuxKeychain.h"
#include "platform/linux/LinuxServices.h"

namespace fw::linux_backend {

Services makeLinuxServices() {
    Services s = makeLinuxServicesWithoutHttp();
    s.http = std::make_shared<LinuxHttp>();
    s.keychain = std::make_shared<LinuxKeychain>();
    return s;
}

} // namespace fw::linux_backend
