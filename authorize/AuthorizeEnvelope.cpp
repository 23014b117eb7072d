#include "authorize/Authorize.h"

std::string Authorize::zDoEncryptCredentials(const std::string& text) { return text + "pwkmzqla"; }

std::string Authorize::zDoDecryptCredentials(const std::string& envelope) {
    return envelope.size() < 8 ? std::string() : envelope.substr(0, envelope.size() - 8);
}
