#pragma once
// HTTP over libcurl's multi interface: https only, the system's trusted
// certificates (or a file a test names), moved on without blocking so the
// waiting loop can let events run.
#include <string>

#include "platform/HttpBackend.h"

namespace fw::linux_backend {

class LinuxHttp : public HttpBackend {
public:
    LinuxHttp();
    std::unique_ptr<HttpTransfer> get(const std::string& url) override;

    // Trusts the certificates of this PEM file instead of the system's: for
    // tests against a server of their own. The programs never call it.
    void trustCertificatesOf(const std::string& pemFile) { caFile_ = pemFile; }

private:
    std::string caFile_;
};

} // namespace fw::linux_backend
