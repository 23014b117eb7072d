#pragma once
// The keychain on Linux: the desktop's Secret Service (libsecret, the default
// collection is the default keychain), or, when no Secret Service answers, a
// file of our own: mode 0600, replaced atomically, in a folder made with its
// parents (mode 0700).
#include <memory>
#include <string>
#include <vector>

#include "platform/KeychainBackend.h"

namespace fw::linux_backend {

// The file store: one keychain, the file itself, which is also the default.
class FileKeychain : public KeychainBackend {
public:
    // folder: where the file "Keychain" lives; made (with its parents) on
    // the first save.
    explicit FileKeychain(std::string folder);

    std::string filePath() const { return folder_ + "/Keychain"; }

    std::optional<std::string> defaultKeychain() override;
    std::vector<KeychainEntry> allItems(const std::string& itemClass) override;
    std::optional<KeychainEntry> findGenericPassword(const std::string& keychain, const std::string& service,
                                                     const std::string& account, std::string& password) override;
    void deleteItem(const KeychainEntry& item) override;
    void deleteGenericPasswords(const std::string& service, const std::string& account) override;
    void addGenericPassword(const std::string& keychain, const std::string& service, const std::string& account,
                            const std::string& password) override;

private:
    struct Item {
        std::string service, account, password;
    };
    // The file's items; none when it is missing, and none either when it
    // cannot be read or is damaged: then it is kept aside at the next save.
    std::vector<Item> load() const;
    void save(const std::vector<Item>& items) const;
    std::vector<Item> unreadable(const std::string& why) const;
    mutable bool unreadable_ = false;
    KeychainEntry entryOf(const Item& item, size_t index) const;
    std::string folder_;
};

// The folder of the file store: $XDG_DATA_HOME/Velloran (default ~/.local/share).
std::string fileKeychainFolder();

class LinuxKeychain : public KeychainBackend {
public:
    // Asks the Secret Service at first use; falls back to the file store in
    // fileFolder (fileKeychainFolder() when empty) when none answers.
    explicit LinuxKeychain(std::string fileFolder = "");
    ~LinuxKeychain() override;

    // Whether the Secret Service serves (asks it on the first call).
    bool usesSecretService();

    std::optional<std::string> defaultKeychain() override;
    std::vector<KeychainEntry> allItems(const std::string& itemClass) override;
    std::optional<KeychainEntry> findGenericPassword(const std::string& keychain, const std::string& service,
                                                     const std::string& account, std::string& password) override;
    void deleteItem(const KeychainEntry& item) override;
    void deleteGenericPasswords(const std::string& service, const std::string& account) override;
    void addGenericPassword(const std::string& keychain, const std::string& service, const std::string& account,
                            const std::string& password) override;

private:
    KeychainBackend& backend();
    std::string fileFolder_;
    std::unique_ptr<KeychainBackend> chosen_;
};

} // namespace fw::linux_backend
