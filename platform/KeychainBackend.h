#pragma once
// The user's keychains as the product sees them: generic-password items, each
// a service, an account and its password data, in keychains of which one may
// be the default. Reached through fw::keychainBackend(); the plug-ins' classes
// KeychainManagerMBS, KeychainMBS and KeychainItemMBS are thin fronts over it.
// Every failure of the keychain services raises KeychainException.
#include <optional>
#include <string>
#include <vector>

namespace fw {

// One item as the keychain services list it.
struct KeychainEntry {
    std::string keychain;  // the keychain holding it (as defaultKeychain names one)
    std::string itemClass; // "genp" for a generic password
    std::string service;
    std::string account;
    std::string ref;       // the backend's own name for the item
};

class KeychainBackend {
public:
    virtual ~KeychainBackend() = default;

    // The user's default keychain; nothing when there is none.
    virtual std::optional<std::string> defaultKeychain() = 0;
    // Every item of the class ("genp") in the keychains the user searches, in
    // the order the keychain services report them.
    virtual std::vector<KeychainEntry> allItems(const std::string& itemClass) = 0;
    // The generic password of that service and account in that keychain,
    // with its password data; nothing when there is none.
    virtual std::optional<KeychainEntry> findGenericPassword(const std::string& keychain, const std::string& service,
                                                             const std::string& account, std::string& password) = 0;
    // Removes the item from its keychain.
    virtual void deleteItem(const KeychainEntry& item) = 0;
    // Removes every generic password of that service and account.
    virtual void deleteGenericPasswords(const std::string& service, const std::string& account) = 0;
    // Adds a generic password to the keychain.
    virtual void addGenericPassword(const std::string& keychain, const std::string& service,
                                    const std::string& account, const std::string& password) = 0;
};

} // namespace fw
