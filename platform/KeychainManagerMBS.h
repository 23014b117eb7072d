#pragma once
// The plug-ins' keychain classes: a keychain, an item, and the manager's
// class functions that find, add and remove generic passwords. Failures of the
// keychain services raise KeychainException.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/KeychainBackend.h"

namespace fw {

class KeychainMBS {
public:
    explicit KeychainMBS(std::string id) : id_(std::move(id)) {}
    const std::string& id() const { return id_; }

private:
    std::string id_;
};

class KeychainItemMBS {
public:
    explicit KeychainItemMBS(KeychainEntry entry) : entry_(std::move(entry)) {}
    std::string Service() const { return entry_.service; }
    std::string Account() const { return entry_.account; }
    std::string ItemClass() const { return entry_.itemClass; }
    // Removes the item from its keychain.
    void Delete();

private:
    KeychainEntry entry_;
};

class KeychainManagerMBS {
public:
    // Keys and values of the query that DeleteItem takes.
    static inline const std::string kSecClass = "class";
    static inline const std::string kSecClassGenericPassword = "genp";
    static inline const std::string kSecAttrAccount = "acct";
    static inline const std::string kSecAttrService = "svce";

    // The user's default keychain; null when there is none.
    static std::shared_ptr<KeychainMBS> Default();
    // Every item of the class ("genp") in the keychain, or, with a null
    // keychain, in every keychain the user searches.
    static std::vector<std::shared_ptr<KeychainItemMBS>> AllItems(const std::shared_ptr<KeychainMBS>& keychain,
                                                                  const std::string& itemClass);
    // The generic password of that service and account in the keychain (the
    // default one when null), its password data in data; null when none.
    static std::shared_ptr<KeychainItemMBS> FindGenericPassword(const std::shared_ptr<KeychainMBS>& keychain,
                                                                const std::string& service, const std::string& account,
                                                                std::string& data);
    // Removes every item matching the query: the class kSecClassGenericPassword
    // with kSecAttrAccount and kSecAttrService (the only query offered).
    static void DeleteItem(const std::map<std::string, std::string>& query);
    // Adds a generic password to the keychain (the default one when null).
    static void AddGenericPassword(const std::shared_ptr<KeychainMBS>& keychain, const std::string& service,
                                   const std::string& account, const std::string& password);
};

} // namespace fw
