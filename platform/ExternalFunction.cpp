#include "platform/ExternalFunction.h"

#include "platform/cf/CoreFoundation.h"

namespace fw {

void* ExternalSymbol(const std::string& library, const std::string& name) noexcept {
    return FWCFLookupSymbol(library.c_str(), name.c_str());
}

} // namespace fw
