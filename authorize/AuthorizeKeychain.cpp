// The administrator's credentials kept in the keychain from one run to the
// next: one generic-password item of the service, its account and password
// data both envelopes. A keychain that fails never stops the start-up.
#include "authorize/Authorize.h"
#include "app/ProgramConfig.h"
#include "platform/Exceptions.h"
#include "platform/Text.h"

namespace {

const std::string kGenericPassword = "genp";

// The default keychain; none when the keychain services fail.
std::shared_ptr<fw::KeychainMBS> defaultKeychain() {
    try {
        return fw::KeychainManagerMBS::Default();
    } catch (const fw::KeychainException&) {
        return nullptr;
    }
}

} // namespace

int Authorize::SetKeychainSudo(const std::string& command, const std::string& service) {
    auto keychain = defaultKeychain();
    if (!keychain) return SetSudo(command) ? 1 : 0;
    if (KeyChainItemGet(service, keychain)) {
        if (KeyChainRetrieveCredentials(service, keychain)) return 1;
        // su refused the stored pair for a reason of its own: the pair stays,
        // and the user learns why before being asked.
        if (lastCheckCode_ == kSuRefused) DoBadPass(kSuRefused);
    }
    if (!SetSudo(command)) return 0;
    KeyChainSaveCredentials(service, keychain);
    return 1;
}

int Authorize::SetKeychainSudoQuietly(const std::string&, const std::string& service) {
    auto keychain = defaultKeychain();
    if (!keychain) return 0;
    if (!KeyChainItemGet(service, keychain)) return 0;
    if (KeyChainRetrieveCredentials(service, keychain)) return 1;
    if (lastCheckCode_ == kSuRefused) lWriteBadPass(kSuRefused);
    return 0;
}

bool Authorize::KeyChainItemGet(const std::string& service, const std::shared_ptr<fw::KeychainMBS>&) {
    try {
        for (const auto& item : fw::KeychainManagerMBS::AllItems(nullptr, kGenericPassword))
            if (fw::EqualsCI(item->Service(), service)) return true;
    } catch (const fw::KeychainException&) {
        // A search that fails finds nothing.
    }
    return false;
}

bool Authorize::KeyChainRetrieveCredentials(const std::string& service,
                                            const std::shared_ptr<fw::KeychainMBS>& keychain) {
    try {
        std::shared_ptr<fw::KeychainItemMBS> found;
        std::string user, data;
        for (const auto& item : fw::KeychainManagerMBS::AllItems(nullptr, kGenericPassword)) {
            if (!fw::EqualsCI(item->Service(), service)) continue;
            const std::string account = item->Account();
            found = fw::KeychainManagerMBS::FindGenericPassword(keychain, service, account, data);
            user = zDoDecryptCredentials(account);
            break;
        }
        lastCheckCode_ = kLoginIncorrect; // no check made yet
        if (!found) return false;
        const bool ok = DoLogin(user, zDoDecryptCredentials(data), false);
        // Only a pair the check rejected goes: not one that met a time-out
        // or missing commands.
        if (!ok && (lastCheckCode_ == kLoginIncorrect || lastCheckCode_ == kNotAdmin) &&
            ProgramConfig::Running().deletesRejectedKeychainLogin)
            found->Delete();
        return ok;
    } catch (const fw::RuntimeException&) {
        return false;
    }
}

void Authorize::KeyChainSaveCredentials(const std::string& service, const std::shared_ptr<fw::KeychainMBS>& keychain) {
    try {
        const std::string account = zDoEncryptCredentials(GetUser());
        fw::KeychainManagerMBS::DeleteItem({{fw::KeychainManagerMBS::kSecClass, fw::KeychainManagerMBS::kSecClassGenericPassword},
                                            {fw::KeychainManagerMBS::kSecAttrAccount, account},
                                            {fw::KeychainManagerMBS::kSecAttrService, service}});
        fw::KeychainManagerMBS::AddGenericPassword(keychain, service, account, zDoEncryptCredentials(GetPassword()));
    } catch (const fw::KeychainException& e) {
        lWritetoConsole(std::string("The credentials could not be kept in the keychain: ") + e.what());
    }
}
