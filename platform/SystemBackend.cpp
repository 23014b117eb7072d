/*
 * The default claim is never null, so the caller may run.
 */
#include "platform/SystemBackend.h"

namespace fw {

std::unique_ptr<InstanceClaim> SystemBackend::claimInstance(const std::string&, std::function<bool()>) {
    return std::make_unique<InstanceClaim>();
}

} // namespace fw
