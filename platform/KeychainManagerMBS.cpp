/*
 * Passes the keychain classes' calls on to keychainBackend() and wraps the entries it returns in
 * shared objects. No item is cached: each lookup asks the backend again. A null keychain means the
 * default one when finding or adding a password, but no restriction at all when listing.
 */
#include "platform/KeychainManagerMBS.h"

#include "platform/Exceptions.h"
#include "platform/Services.h"

namespace fw {

namespace {

// Names the keychain to work on. Without a given or a default one it throws, so callers never pass
// on an empty choice.
std::string keychainOrDefault(const std::shared_ptr<KeychainMBS>& keychain) {
    if (keychain) return keychain->id();
    auto d = keychainBackend().defaultKeychain();
    if (!d) throw KeychainException("no default keychain");
    return *d;
}

} // namespace

// entry_ is left as it was, so Service() and Account() still answer after the removal.
void KeychainItemMBS::Delete() { keychainBackend().deleteItem(entry_); }

std::shared_ptr<KeychainMBS> KeychainManagerMBS::Default() {
    auto d = keychainBackend().defaultKeychain();
    return d ? std::make_shared<KeychainMBS>(*d) : nullptr;
}

std::vector<std::shared_ptr<KeychainItemMBS>> KeychainManagerMBS::AllItems(const std::shared_ptr<KeychainMBS>& keychain,
                                                                           const std::string& itemClass) {
    std::vector<std::shared_ptr<KeychainItemMBS>> out;
    for (auto& e : keychainBackend().allItems(itemClass))
        if (!keychain || e.keychain == keychain->id()) out.push_back(std::make_shared<KeychainItemMBS>(e));
    return out;
}

std::shared_ptr<KeychainItemMBS> KeychainManagerMBS::FindGenericPassword(const std::shared_ptr<KeychainMBS>& keychain,
                                                                         const std::string& service,
                                                                         const std::string& account, std::string& data) {
    // Cleared first, so an old password does not remain in data when the default keychain is
    // missing and the next line throws.
    data.clear();
    auto e = keychainBackend().findGenericPassword(keychainOrDefault(keychain), service, account, data);
    return e ? std::make_shared<KeychainItemMBS>(*e) : nullptr;
}

void KeychainManagerMBS::DeleteItem(const std::map<std::string, std::string>& query) {
    // Gives a pointer into query, valid as long as the map is; null marks an absent key, which an
    // empty value does not.
    auto value = [&](const std::string& key) -> const std::string* {
        auto it = query.find(key);
        return it == query.end() ? nullptr : &it->second;
    };
    const std::string* cls = value(kSecClass);
    const std::string* account = value(kSecAttrAccount);
    const std::string* service = value(kSecAttrService);
    // With the three known keys present, a size of 3 proves there is no other. A further condition
    // would otherwise be ignored and more items deleted than the query describes.
    if (!cls || *cls != kSecClassGenericPassword || !account || !service || query.size() != 3)
        throw KeychainException("unsupported keychain query");
    // No keychain is named here, unlike in the find and add calls: service and account alone
    // choose what goes.
    keychainBackend().deleteGenericPasswords(*service, *account);
}

void KeychainManagerMBS::AddGenericPassword(const std::shared_ptr<KeychainMBS>& keychain, const std::string& service,
                                            const std::string& account, const std::string& password) {
    keychainBackend().addGenericPassword(keychainOrDefault(keychain), service, account, password);
}

} // namespace fw
