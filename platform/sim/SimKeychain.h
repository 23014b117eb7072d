#pragma once
// The simulated keychains: items a test puts in (or the product adds), kept
// in memory in listing order, and the failures the product must live with.
#include <string>
#include <vector>

#include "platform/KeychainBackend.h"

namespace fw::sim {

class SimKeychain : public KeychainBackend {
public:
    struct Item {
        std::string keychain;
        std::string service;
        std::string account;
        std::string password;
        int id = 0;
    };

    // Puts an item in (at the end of the listing), as the user's keychain holds it.
    void put(const std::string& keychain, const std::string& service, const std::string& account,
             const std::string& password);
    // The items of a service (letter case counting), in listing order.
    std::vector<Item> itemsOf(const std::string& service) const;

    std::vector<Item> items;
    std::string defaultName = "login";
    // Failures: no default keychain; a locked one (its items are listed, but
    // no password can be read and nothing added or removed); a listing that
    // fails; adding and removing that fail.
    bool hasDefault = true;
    bool locked = false;
    bool failSearch = false;
    bool failSave = false;

    std::optional<std::string> defaultKeychain() override;
    std::vector<KeychainEntry> allItems(const std::string& itemClass) override;
    std::optional<KeychainEntry> findGenericPassword(const std::string& keychain, const std::string& service,
                                                     const std::string& account, std::string& password) override;
    void deleteItem(const KeychainEntry& item) override;
    void deleteGenericPasswords(const std::string& service, const std::string& account) override;
    void addGenericPassword(const std::string& keychain, const std::string& service, const std::string& account,
                            const std::string& password) override;

private:
    void mayChange();
    KeychainEntry entryOf(const Item& item) const;
    int nextId_ = 1;
};

} // namespace fw::sim
