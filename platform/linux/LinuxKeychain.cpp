/*
 * Keeps generic passwords in the Secret Service or in a file, behind one interface.
 * LinuxKeychain::backend() picks the store at the first call that needs it and keeps it in
 * chosen_; the public operations forward to it. The file store holds no items between calls: an
 * operation on items loads the file, and a change writes it anew as a whole. load() leaves its
 * verdict in unreadable_, which tells the following save() to move a damaged file aside first. The
 * Secret Service store talks to libsecret synchronously, ties its lists and tables to small owning
 * structs and turns a GError into a KeychainException through check().
 */
#include "platform/linux/LinuxKeychain.h"

#include <libsecret/secret.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/Exceptions.h"
#include "platform/FolderItem.h"
#include "platform/Services.h"
#include "platform/linux/LinuxSystem.h"

namespace fw::linux_backend {

namespace {

// Both stores list nothing for another class, and each item line of the file starts with this
// word.
const std::string kGenericPassword = "genp";

// The file store's fields are hexadecimal, so no byte of a name or password
// can break a line.
std::string hex(const std::string& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    // The unsigned type matters: a byte above 127 in a signed char would give a negative index. A
    // letter a followed by a tab becomes 6109.
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

// Takes lower-case digits only, as hex() writes them: 4a gives 4 * 16 + 10 = 74, the letter J.
// Empty text is a valid empty string. On false, out may hold the bytes decoded so far, so the
// caller must drop it.
bool unhex(const std::string& text, std::string& out) {
    if (text.size() % 2) return false;
    out.clear();
    for (size_t i = 0; i < text.size(); i += 2) {
        int v = 0;
        for (size_t k = i; k < i + 2; ++k) {
            const char c = text[k];
            const int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
            if (d < 0) return false;
            v = v * 16 + d;
        }
        out += char(v);
    }
    return true;
}

// The first line must equal this exactly, or load() treats the whole file as unreadable.
const std::string kFileHeader = "velloran-keychain 1";
// Far more than any number of items the program keeps.
constexpr size_t kMaxFileBytes = 1 << 20;

// Makes the folder and every missing parent, mode 0700.
void makeFolders(const std::string& path) {
    // Starts at 1 so that a leading slash does not yield an empty name: /a/b makes /a, then /a/b.
    // The step where at equals the length handles the last part, which has no slash after it.
    for (size_t at = 1; at <= path.size(); ++at) {
        if (at < path.size() && path[at] != '/') continue;
        const std::string part = path.substr(0, at);
        if (::mkdir(part.c_str(), 0700) == 0) continue;
        struct stat st;
        // A folder already there, or a link to one, is accepted and keeps its mode; a plain file
        // of that name is an error.
        if (errno == EEXIST && ::stat(part.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) continue;
        throw KeychainException("cannot create the folder " + part + ": " + std::strerror(errno));
    }
}

} // namespace

// The file store.

FileKeychain::FileKeychain(std::string folder) : folder_(std::move(folder)) {}

// The path serves as the keychain's name, which the other methods compare with, and it is given
// even before the file exists.
std::optional<std::string> FileKeychain::defaultKeychain() { return filePath(); }

std::vector<FileKeychain::Item> FileKeychain::unreadable(const std::string& why) const {
    // The flag is still the one from the last load, so a file that stays unreadable is reported
    // once, not at every call.
    if (!unreadable_) consoleLine("The keychain file " + filePath() + " cannot be read (" + why + "): it is kept aside at the next save");
    unreadable_ = true;
    return {};
}

std::vector<FileKeychain::Item> FileKeychain::load() const {
    const FolderItem file(filePath());
    if (!file.Exists()) {
        // A missing file is simply an empty keychain, with nothing to keep aside.
        unreadable_ = false;
        return {};
    }
    std::string bytes;
    try {
        // Only a regular file of bounded size: a FIFO would hold the start for
        // ever, a link to a device would read until memory runs out.
        bytes = file.ReadRegularFile(kMaxFileBytes);
    } catch (const IOException& e) {
        // The error does not reach the caller: a lookup then finds nothing, as in an empty
        // keychain.
        return unreadable(e.what());
    }
    std::vector<Item> items;
    size_t at = 0;
    bool header = true;
    while (at < bytes.size()) {
        size_t end = bytes.find('\n', at);
        // The last line may lack its newline; at then moves past the end and the loop stops.
        if (end == std::string::npos) end = bytes.size();
        const std::string line = bytes.substr(at, end - at);
        at = end + 1;
        if (header) {
            if (line != kFileHeader) return unreadable("not a keychain file");
            header = false;
            continue;
        }
        // class, service, account, password; a line of any other form is skipped.
        std::vector<std::string> f;
        // Empty fields are kept, so an item with an empty account still has four: genp, 61,
        // nothing and 62.
        for (size_t p = 0;;) {
            const size_t tab = line.find('\t', p);
            f.push_back(line.substr(p, tab == std::string::npos ? std::string::npos : tab - p));
            if (tab == std::string::npos) break;
            p = tab + 1;
        }
        Item item;
        if (f.size() == 4 && f[0] == kGenericPassword && unhex(f[1], item.service) && unhex(f[2], item.account) &&
            unhex(f[3], item.password))
            items.push_back(std::move(item));
    }
    // Still waiting for the header means the file has no bytes at all. save() writes the header
    // even without items, so such a file did not come from a completed save.
    if (header) return unreadable("empty");
    unreadable_ = false;
    return items;
}

// Writes the complete list, so items must come from load() with the change applied; whatever is
// not in it is gone from the file.
void FileKeychain::save(const std::vector<Item>& items) const {
    std::string bytes = kFileHeader + "\n";
    for (const auto& i : items)
        bytes += kGenericPassword + "\t" + hex(i.service) + "\t" + hex(i.account) + "\t" + hex(i.password) + "\n";
    // The folder must exist before the file can be put into it. This raises KeychainException by
    // itself and needs no translation below.
    makeFolders(folder_);
    try {
        const FolderItem file(filePath());
        // What could not be read is kept, never written over.
        if (unreadable_ && file.Exists()) {
            const FolderItem kept = file.MoveAsideUnreadable();
            consoleLine("The keychain file " + filePath() + " could not be read; kept as " + kept.NativePath());
        }
        // Reached only when moving aside did not fail; otherwise the flag stays set and the next
        // save tries again before it writes.
        unreadable_ = false;
        file.ReplaceContents(bytes, 0600);
    } catch (const IOException& e) {
        throw KeychainException(e.what());
    }
}

// Hexadecimal digits contain no colon, so two different pairs cannot share a ref: service ab with
// account c gives 6162:63. The position plays no part, which lets deleteItem() pass 0.
KeychainEntry FileKeychain::entryOf(const Item& item, size_t) const {
    return {filePath(), kGenericPassword, item.service, item.account, hex(item.service) + ":" + hex(item.account)};
}

// The entries carry no password; that comes from findGenericPassword() alone.
std::vector<KeychainEntry> FileKeychain::allItems(const std::string& itemClass) {
    std::vector<KeychainEntry> out;
    if (itemClass != kGenericPassword) return out;
    const auto items = load();
    for (size_t i = 0; i < items.size(); ++i) out.push_back(entryOf(items[i], i));
    return out;
}

std::optional<KeychainEntry> FileKeychain::findGenericPassword(const std::string& keychain, const std::string& service,
                                                               const std::string& account, std::string& password) {
    // The password argument is written only on a match, so it keeps its old value when nothing is
    // returned.
    if (keychain != filePath()) return std::nullopt;
    const auto items = load();
    for (size_t i = 0; i < items.size(); ++i)
        if (items[i].service == service && items[i].account == account) {
            password = items[i].password;
            return entryOf(items[i], i);
        }
    return std::nullopt;
}

void FileKeychain::deleteItem(const KeychainEntry& item) {
    auto items = load();
    // The item is found by its ref in a freshly loaded list, so an entry obtained earlier still
    // works after other items have come or gone. Erasing invalidates the iterator, hence the
    // return straight after saving.
    for (auto it = items.begin(); it != items.end(); ++it)
        if (item.keychain == filePath() && entryOf(*it, 0).ref == item.ref) {
            items.erase(it);
            save(items);
            return;
        }
    throw KeychainException("no such keychain item");
}

void FileKeychain::deleteGenericPasswords(const std::string& service, const std::string& account) {
    auto items = load();
    const size_t before = items.size();
    std::erase_if(items, [&](const Item& i) { return i.service == service && i.account == account; });
    // Without a match the file is left untouched, and that is no error, unlike in deleteItem().
    if (items.size() != before) save(items);
}

void FileKeychain::addGenericPassword(const std::string& keychain, const std::string& service,
                                      const std::string& account, const std::string& password) {
    if (keychain != filePath()) throw KeychainException("no such keychain");
    auto items = load();
    // A pair of service and account occurs once, so a caller who wants a new password must delete
    // the old item first.
    for (const auto& i : items)
        if (i.service == service && i.account == account) throw KeychainException("the item already exists");
    items.push_back({service, account, password});
    save(items);
}

std::string fileKeychainFolder() { return envOr("XDG_DATA_HOME", homeFolder() + "/.local/share") + "/Velloran"; }

// The Secret Service.

namespace {

// The same schema must serve storing, searching and clearing: without the flag that ignores the
// schema name, libsecret also matches on that name, which keeps other programs' items out. The
// entry with a null name ends the attribute list.
const SecretSchema* schema() {
    static const SecretSchema s = {"org.velloran.GenericPassword",
                                   SECRET_SCHEMA_NONE,
                                   {{"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                    {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                    {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
                                   0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
    return &s;
}

// Takes over the error and frees it, so the message is copied first. A null error passes, which
// lets callers use this after a call without testing.
void check(GError* error) {
    if (!error) return;
    const std::string message = error->message ? error->message : "Secret Service error";
    g_error_free(error);
    throw KeychainException(message);
}

// Owns a table of attributes to match, with copies of the strings that the table frees itself. An
// empty table matches all items of the schema. Copying is barred because both copies would release
// the one reference.
struct Attributes {
    GHashTable* table = g_hash_table_new_full(g_str_hash, g_str_equal, g_free, g_free);
    Attributes() = default;
    Attributes(const std::string& service, const std::string& account) {
        g_hash_table_insert(table, g_strdup("service"), g_strdup(service.c_str()));
        g_hash_table_insert(table, g_strdup("account"), g_strdup(account.c_str()));
    }
    ~Attributes() { g_hash_table_unref(table); }
    Attributes(const Attributes&) = delete;
    Attributes& operator=(const Attributes&) = delete;
};

// Releases the list and its items on every way out, including an exception thrown in the middle of
// a loop. A null list is an empty one.
struct ItemList {
    GList* list = nullptr;
    ~ItemList() { g_list_free_full(list, g_object_unref); }
};

std::string objectPath(gpointer proxy) {
    const gchar* p = g_dbus_proxy_get_object_path(G_DBUS_PROXY(proxy));
    return p ? p : "";
}

KeychainEntry entryOf(SecretItem* item) {
    KeychainEntry e;
    e.itemClass = kGenericPassword;
    e.ref = objectPath(item);
    // An item's path lies below its collection's, so cutting at the last slash names the keychain:
    // /secrets/collection/login/7 gives /secrets/collection/login. defaultKeychain() returns paths
    // of the same form, so the two can be compared.
    e.keychain = e.ref.substr(0, e.ref.rfind('/'));
    // The table comes with a reference of its own, released below once the strings are copied.
    GHashTable* attrs = secret_item_get_attributes(item);
    if (auto* s = static_cast<const char*>(g_hash_table_lookup(attrs, "service"))) e.service = s;
    if (auto* a = static_cast<const char*>(g_hash_table_lookup(attrs, "account"))) e.account = a;
    g_hash_table_unref(attrs);
    return e;
}

class SecretServiceKeychain : public KeychainBackend {
public:
    // Raises KeychainException when no Secret Service answers.
    SecretServiceKeychain() {
        GError* error = nullptr;
        // Opening the session here brings a failure out in the constructor, where backend() can
        // still turn to the file store.
        service_ = secret_service_open_sync(SECRET_TYPE_SERVICE, nullptr, SECRET_SERVICE_OPEN_SESSION, nullptr, &error);
        check(error);
        if (!service_) throw KeychainException("no Secret Service");
    }
    ~SecretServiceKeychain() override { g_object_unref(service_); }

    std::optional<std::string> defaultKeychain() override {
        GError* error = nullptr;
        SecretCollection* c =
            secret_collection_for_alias_sync(service_, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, &error);
        check(error);
        // No default collection is a normal answer, not an error.
        if (!c) return std::nullopt;
        const std::string path = objectPath(c);
        g_object_unref(c);
        return path;
    }

    std::vector<KeychainEntry> allItems(const std::string& itemClass) override {
        std::vector<KeychainEntry> out;
        if (itemClass != kGenericPassword) return out;
        Attributes none;
        ItemList found;
        // Neither unlocks nor loads secrets, so listing does not ask the user for anything.
        found.list = search(none, SECRET_SEARCH_ALL);
        for (GList* l = found.list; l; l = l->next) out.push_back(entryOf(SECRET_ITEM(l->data)));
        return out;
    }

    std::optional<KeychainEntry> findGenericPassword(const std::string& keychain, const std::string& service,
                                                     const std::string& account, std::string& password) override {
        Attributes match(service, account);
        ItemList found;
        // All matches are needed, since the same service and account may exist in several
        // collections and the right one is picked only below. Unlocking may ask the user.
        found.list = search(match, SecretSearchFlags(SECRET_SEARCH_ALL | SECRET_SEARCH_UNLOCK | SECRET_SEARCH_LOAD_SECRETS));
        for (GList* l = found.list; l; l = l->next) {
            SecretItem* item = SECRET_ITEM(l->data);
            KeychainEntry e = entryOf(item);
            if (e.keychain != keychain) continue;
            SecretValue* value = secret_item_get_secret(item);
            // Raised rather than returning nothing, so that the caller can tell a locked keychain
            // from an absent item.
            if (!value) throw KeychainException(secret_item_get_locked(item) ? "the keychain is locked"
                                                                               : "the password cannot be read");
            gsize length = 0;
            const gchar* bytes = secret_value_get(value, &length);
            // The length is given explicitly, so zero bytes inside a password survive.
            password.assign(bytes, length);
            secret_value_unref(value);
            return e;
        }
        return std::nullopt;
    }

    void deleteItem(const KeychainEntry& entry) override {
        Attributes match(entry.service, entry.account);
        ItemList found;
        found.list = search(match, SECRET_SEARCH_ALL);
        for (GList* l = found.list; l; l = l->next) {
            SecretItem* item = SECRET_ITEM(l->data);
            // The attributes only narrow the search; the object path decides, as other collections
            // may hold the same pair.
            if (objectPath(item) != entry.ref) continue;
            GError* error = nullptr;
            secret_item_delete_sync(item, nullptr, &error);
            check(error);
            return;
        }
        throw KeychainException("no such keychain item");
    }

    void deleteGenericPasswords(const std::string& service, const std::string& account) override {
        Attributes match(service, account);
        GError* error = nullptr;
        // Not limited to one collection, and finding nothing to remove is no error.
        secret_service_clear_sync(service_, schema(), match.table, nullptr, &error);
        check(error);
    }

    void addGenericPassword(const std::string& keychain, const std::string& service, const std::string& account,
                            const std::string& password) override {
        Attributes match(service, account);
        {
            // The Secret Service would replace an item of the same name: refuse,
            // as the other keychains do.
            ItemList found;
            found.list = search(match, SECRET_SEARCH_ALL);
            // An item of the same name in another collection is no obstacle.
            for (GList* l = found.list; l; l = l->next)
                if (entryOf(SECRET_ITEM(l->data)).keychain == keychain)
                    throw KeychainException("the item already exists");
        }
        SecretValue* value = secret_value_new(password.data(), gssize(password.size()), "text/plain");
        GError* error = nullptr;
        secret_service_store_sync(service_, schema(), match.table, keychain.c_str(), service.c_str(), value, nullptr,
                                  &error);
        // Released before check(), which may throw and would leak it. The service name given above
        // doubles as the item's label.
        secret_value_unref(value);
        check(error);
    }

private:
    // The caller owns the list returned and puts it into an ItemList. Partial results are freed
    // here, because check() throws before anyone could take them.
    GList* search(Attributes& attributes, SecretSearchFlags flags) {
        GError* error = nullptr;
        GList* list = secret_service_search_sync(service_, schema(), attributes.table, flags, nullptr, &error);
        if (error) g_list_free_full(list, g_object_unref);
        check(error);
        return list;
    }

    SecretService* service_ = nullptr;
};

// A session bus to ask: without one, asking would try to start one.
bool sessionBusPresent() {
    // A non-empty address is enough; whether a bus answers there shows only when the service is
    // opened.
    if (const char* a = std::getenv("DBUS_SESSION_BUS_ADDRESS"); a && *a) return true;
    const char* run = std::getenv("XDG_RUNTIME_DIR");
    struct stat st;
    // The usual place of the user's bus: with /run/user/1000 as the folder, /run/user/1000/bus
    // must be a socket.
    return run && *run && ::stat((std::string(run) + "/bus").c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
}

} // namespace

LinuxKeychain::LinuxKeychain(std::string fileFolder) : fileFolder_(std::move(fileFolder)) {}
LinuxKeychain::~LinuxKeychain() = default;

// The choice holds for the object's life, so items are not spread over two stores by a service
// that appears or stops later.
KeychainBackend& LinuxKeychain::backend() {
    if (chosen_) return *chosen_;
    if (fileFolder_.empty()) {
        try {
            fileFolder_ = fileKeychainFolder();
        } catch (const IOException& e) {
            // Translated so that callers meet one kind of exception whichever store is in use.
            throw KeychainException(e.what());
        }
    }
    if (sessionBusPresent()) {
        try {
            // If the constructor throws, chosen_ stays null and the file store below takes over.
            chosen_ = std::make_unique<SecretServiceKeychain>();
        } catch (const KeychainException& e) {
            consoleLine(std::string("No Secret Service (") + e.what() + "): the keychain is a file in " + fileFolder_);
        }
    }
    if (!chosen_) chosen_ = std::make_unique<FileKeychain>(fileFolder_);
    return *chosen_;
}

// The file store is the one alternative, so a backend of any other type is the Secret Service.
bool LinuxKeychain::usesSecretService() { return dynamic_cast<FileKeychain*>(&backend()) == nullptr; }

std::optional<std::string> LinuxKeychain::defaultKeychain() { return backend().defaultKeychain(); }
std::vector<KeychainEntry> LinuxKeychain::allItems(const std::string& itemClass) { return backend().allItems(itemClass); }
std::optional<KeychainEntry> LinuxKeychain::findGenericPassword(const std::string& keychain, const std::string& service,
                                                                const std::string& account, std::string& password) {
    return backend().findGenericPassword(keychain, service, account, password);
}
void LinuxKeychain::deleteItem(const KeychainEntry& item) { backend().deleteItem(item); }
void LinuxKeychain::deleteGenericPasswords(const std::string& service, const std::string& account) {
    backend().deleteGenericPasswords(service, account);
}
void LinuxKeychain::addGenericPassword(const std::string& keychain, const std::string& service,
                                       const std::string& account, const std::string& password) {
    backend().addGenericPassword(keychain, service, account, password);
}

} // namespace fw::linux_backend
