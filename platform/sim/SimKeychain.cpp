/*
 * Keeps the items of all keychains in one vector and answers searches, additions and deletions
 * from it. The backend methods check the failure switches before they change anything, so a call
 * that throws leaves the items as they were. An item's id, written as text, is the ref by which a
 * listed entry is later deleted.
 */
#include "platform/sim/SimKeychain.h"

#include <algorithm>

#include "platform/Exceptions.h"

namespace fw::sim {

void SimKeychain::put(const std::string& keychain, const std::string& service, const std::string& account,
                      const std::string& password) {
    // Ids only count up, so the ref of a deleted item never comes to mean a newer one. No switch
    // or duplicate is checked here.
    items.push_back({keychain, service, account, password, nextId_++});
}

std::vector<SimKeychain::Item> SimKeychain::itemsOf(const std::string& service) const {
    std::vector<Item> out;
    for (const auto& i : items)
        if (i.service == service) out.push_back(i);
    return out;
}

KeychainEntry SimKeychain::entryOf(const Item& item) const {
    return {item.keychain, "genp", item.service, item.account, std::to_string(item.id)};
}

void SimKeychain::mayChange() {
    if (locked) throw KeychainException("the keychain is locked");
    if (failSave) throw KeychainException("the keychain cannot be written");
}

std::optional<std::string> SimKeychain::defaultKeychain() {
    if (!hasDefault) return std::nullopt;
    return defaultName;
}

std::vector<KeychainEntry> SimKeychain::allItems(const std::string& itemClass) {
    if (failSearch) throw KeychainException("the keychain search failed");
    std::vector<KeychainEntry> out;
    // Another item class gives an empty list, not an error.
    if (itemClass != "genp") return out;
    for (const auto& i : items) out.push_back(entryOf(i));
    return out;
}

std::optional<KeychainEntry> SimKeychain::findGenericPassword(const std::string& keychain, const std::string& service,
                                                              const std::string& account, std::string& password) {
    if (failSearch) throw KeychainException("the keychain search failed");
    for (const auto& i : items)
        if (i.keychain == keychain && i.service == service && i.account == account) {
            // The lock matters only once an item matches: a missing one gives nullopt even when
            // locked. On a throw, password keeps its old value.
            if (locked) throw KeychainException("the keychain is locked");
            password = i.password;
            return entryOf(i);
        }
    return std::nullopt;
}

void SimKeychain::deleteItem(const KeychainEntry& item) {
    mayChange();
    // Only ref decides; the entry's other fields are not compared.
    auto it = std::find_if(items.begin(), items.end(), [&](const Item& i) { return std::to_string(i.id) == item.ref; });
    if (it == items.end()) throw KeychainException("no such keychain item");
    items.erase(it);
}

void SimKeychain::deleteGenericPasswords(const std::string& service, const std::string& account) {
    mayChange();
    // Removes matches from every keychain, and finding none is no error.
    std::erase_if(items, [&](const Item& i) { return i.service == service && i.account == account; });
}

void SimKeychain::addGenericPassword(const std::string& keychain, const std::string& service,
                                     const std::string& account, const std::string& password) {
    mayChange();
    // While there is a default keychain, any other must already hold an item to count as existing.
    if (hasDefault && keychain != defaultName &&
        std::none_of(items.begin(), items.end(), [&](const Item& i) { return i.keychain == keychain; }))
        throw KeychainException("no such keychain");
    for (const auto& i : items)
        if (i.keychain == keychain && i.service == service && i.account == account)
            throw KeychainException("the item already exists");
    put(keychain, service, account, password);
}

} // namespace fw::sim
