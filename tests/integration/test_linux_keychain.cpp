// The keychain on Linux for real: a gnome-keyring of its own under its own
// D-Bus session, and the file store that serves when no Secret Service answers.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <functional>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/helpers/own_device.h"
#include "authorize/Authorize.h"
#include "platform/Exceptions.h"
#include "platform/KeychainManagerMBS.h"
#include "platform/Services.h"
#include "platform/linux/LinuxKeychain.h"
#include "platform/linux/LinuxServices.h"
#include "platform/sim/SimUi.h"
#include "tests/helpers/AuthorizeTestAccess.h"

namespace fs = std::filesystem;
using fw::linux_backend::FileKeychain;
using fw::linux_backend::LinuxKeychain;

namespace {

// Owns one freshly made directory under /tmp for the length of a test. mkdtemp rewrites the X's in
// place, so the template has to be a writable array. The tests declare it first, so it is
// destroyed last, after the keychain objects that use the folder.
struct TempDir {
    std::string path;
    TempDir() {
        char t[] = "/tmp/velloran-keychain-XXXXXX";
        path = ::mkdtemp(t);
    }
    ~TempDir() {
        std::error_code ec; // a daemon of the test may still be taking its own files away
        // The overload with an error code reports a failed removal there instead of throwing,
        // which from a destructor would end the whole test program.
        fs::remove_all(path, ec);
    }
};

// The mask drops the file type and keeps the permission, setuid, setgid and sticky bits: a regular
// file's 0100600 comes back as 0600. For a missing path the zeroed struct gives 0, which matches
// none of the modes expected below.
unsigned modeOf(const std::string& path) {
    struct stat st {};
    ::stat(path.c_str(), &st);
    return st.st_mode & 07777;
}

// Reads the file as raw bytes, so that two states can be compared exactly. A file that cannot be
// opened gives an empty string.
std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Runs the keychain's operations through the plug-ins' fronts, as the product does.
void storeFindDelete(fw::KeychainBackend& backend) {
    fw::Services s;
    // The caller owns the backend, often as a local variable, so the shared pointer gets a deleter
    // that does nothing.
    s.keychain = std::shared_ptr<fw::KeychainBackend>(&backend, [](fw::KeychainBackend*) {});
    auto previous = fw::installServices(s);
    using fw::KeychainManagerMBS;
    auto keychain = KeychainManagerMBS::Default();
    ASSERT_NE(keychain, nullptr);
    // The explicit length of 10 keeps the zero byte and the "rd" after it; without it the string
    // would end after 7 bytes. Tab, newline and zero byte check that a store keeps separators
    // inside a secret intact.
    const std::string secret = std::string("pa\tss\nw\0rd", 10) + " /usr/bin/top";
    KeychainManagerMBS::AddGenericPassword(keychain, "Velloran", "QUJD", secret);
    KeychainManagerMBS::AddGenericPassword(keychain, "Velloran", "REVG", "other");
    // A second item with the same service and account is refused, not overwritten. The lookup
    // below still expects the first secret.
    EXPECT_THROW(KeychainManagerMBS::AddGenericPassword(keychain, "Velloran", "QUJD", "again"), fw::KeychainException);

    auto items = KeychainManagerMBS::AllItems(nullptr, "genp");
    int ours = 0;
    // Counts this service's items alone, as a real collection may hold others. Each comparison
    // adds 0 or 1.
    for (auto& i : items) ours += i->Service() == "Velloran";
    EXPECT_EQ(ours, 2);
    std::string data;
    auto found = KeychainManagerMBS::FindGenericPassword(keychain, "Velloran", "QUJD", data);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->Account(), "QUJD");
    EXPECT_EQ(data, secret);
    // A miss is a null item, not an exception.
    EXPECT_EQ(KeychainManagerMBS::FindGenericPassword(keychain, "Velloran", "nobody", data), nullptr);

    found->Delete();
    EXPECT_EQ(KeychainManagerMBS::FindGenericPassword(keychain, "Velloran", "QUJD", data), nullptr);
    // The second way to delete: by class, account and service, without finding the item first. The
    // lines above delete through the item itself.
    KeychainManagerMBS::DeleteItem({{KeychainManagerMBS::kSecClass, KeychainManagerMBS::kSecClassGenericPassword},
                                    {KeychainManagerMBS::kSecAttrAccount, "REVG"},
                                    {KeychainManagerMBS::kSecAttrService, "Velloran"}});
    EXPECT_EQ(KeychainManagerMBS::FindGenericPassword(keychain, "Velloran", "REVG", data), nullptr);
    fw::installServices(previous);
}

} // namespace

TEST(FileKeychain, StoresFindsAndDeletesInA0600FileInFoldersMadeWithTheirParents) {
    TempDir tmp;
    const std::string folder = tmp.path + "/data/deeper/Velloran";
    FileKeychain keychain(folder);
    EXPECT_TRUE(keychain.allItems("genp").empty()); // no file yet: no items, nothing made
    EXPECT_FALSE(fs::exists(tmp.path + "/data"));
    storeFindDelete(keychain);
    // Both items are deleted by now, so this also shows that the emptied file stays: modeOf would
    // give 0 for a missing one.
    EXPECT_EQ(modeOf(keychain.filePath()), 0600u);
    EXPECT_EQ(modeOf(folder), 0700u);
    EXPECT_EQ(modeOf(tmp.path + "/data/deeper"), 0700u);
    // Nothing stays beside the file.
    int entries = 0;
    for (auto& e : fs::directory_iterator(folder)) entries += e.exists();
    EXPECT_EQ(entries, 1);
}

TEST(FileKeychain, ATornWriteLeavesTheOldFileWhole) {
    TempDir tmp;
    FileKeychain keychain(tmp.path);
    keychain.addGenericPassword(*keychain.defaultKeychain(), "Velloran", "acct", "pw");
    const std::string before = slurp(keychain.filePath());

    // The child may write only a few bytes more than the file holds: the
    // new, longer file is cut off in the middle of its writing.
    const pid_t child = ::fork();
    if (child == 0) {
        // Going over the file size limit raises SIGXFSZ, which ends a process by default. With the
        // signal ignored the write fails with an error instead, and the keychain can report it as
        // an exception.
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{rlim_t(before.size() + 16), rlim_t(before.size() + 16)};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        // The child leaves through _exit on both paths, with 0 if the failure was reported and 1
        // if the call returned. An ordinary return would run TempDir's destructor in the child and
        // delete the folder the parent is about to check.
        try {
            keychain.addGenericPassword(*keychain.defaultKeychain(), "Velloran", "other", std::string(4096, 'x'));
        } catch (const fw::KeychainException&) {
            ::_exit(0);
        }
        ::_exit(1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // False if a signal ended the child, in which case there is no exit status to read.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the cut-off write was not reported";
    EXPECT_EQ(slurp(keychain.filePath()), before);
    EXPECT_EQ(modeOf(keychain.filePath()), 0600u);
    int entries = 0;
    for (auto& e : fs::directory_iterator(tmp.path)) entries += e.exists();
    EXPECT_EQ(entries, 1) << "a temporary file stayed behind";
    std::string pw;
    EXPECT_TRUE(keychain.findGenericPassword(*keychain.defaultKeychain(), "Velloran", "acct", pw));
    EXPECT_EQ(pw, "pw");
}

TEST(FileKeychain, HostileFoldersAndFilesFailAsKeychainErrors) {
    TempDir tmp;
    // The folder's place is taken by a FIFO.
    ASSERT_EQ(::mkfifo((tmp.path + "/fifo").c_str(), 0600), 0);
    FileKeychain onFifo(tmp.path + "/fifo");
    // The path exists but is no folder. The failure has to arrive as a KeychainException, not as
    // an error type of the file system library.
    EXPECT_THROW(onFifo.addGenericPassword(*onFifo.defaultKeychain(), "Velloran", "a", "b"), fw::KeychainException);
    // A quote and blanks in the folder's name are only a name.
    FileKeychain quoted(tmp.path + "/it's a \"folder\"");
    quoted.addGenericPassword(*quoted.defaultKeychain(), "Velloran", "a", "b");
    EXPECT_EQ(quoted.allItems("genp").size(), 1u);
}

TEST(FileKeychain, AFileThatCannotBeReadHoldsNoItemsAndIsKeptAsideAtTheNextSave) {
    // One obstacle at the keychain file's path: make puts it there, and kept is the type the entry
    // must still have once it has been moved aside.
    struct Case {
        const char* what;
        std::function<void(const std::string& file)> make;
        fs::file_type kept;
    };
    // The last case starts with a header line, but its 2 << 20 newlines make it twice the one
    // mebibyte that the next test sets as the limit.
    const std::vector<Case> cases = {
        {"a FIFO", [](const std::string& f) { ::mkfifo(f.c_str(), 0600); }, fs::file_type::fifo},
        // A zero device of the test's own: a fault must not write to the machine's.
        {"a link to a zero device",
         [](const std::string& f) {
             ASSERT_TRUE(testhelp::makeZeroDevice(f + ".zero"));
             fs::create_symlink(f + ".zero", f);
         },
         fs::file_type::symlink},
        {"a folder", [](const std::string& f) { fs::create_directory(f); }, fs::file_type::directory},
        {"no keychain file", [](const std::string& f) { std::ofstream(f) << "something else\n"; }, fs::file_type::regular},
        {"an empty file", [](const std::string& f) { std::ofstream{f}; }, fs::file_type::regular},
        {"too large",
         [](const std::string& f) { std::ofstream(f) << "velloran-keychain 1\n" << std::string(2 << 20, '\n'); },
         fs::file_type::regular},
    };
    for (const auto& c : cases) {
        // A new folder for each case, so the file kept aside gets the number 1 every time.
        TempDir tmp;
        FileKeychain keychain(tmp.path);
        const std::string file = keychain.filePath();
        c.make(file);
        // A plain open of a FIFO for reading waits for a writer, and a zero device has no end. The
        // limit of two seconds covers both reads together.
        const auto t0 = std::chrono::steady_clock::now();
        EXPECT_TRUE(keychain.allItems("genp").empty()) << c.what;
        std::string pw;
        EXPECT_FALSE(keychain.findGenericPassword(*keychain.defaultKeychain(), "Velloran", "a", pw)) << c.what;
        EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(2)) << c.what << " held the read";
        // The credentials accepted next are stored in a new file; the old one is kept.
        keychain.addGenericPassword(*keychain.defaultKeychain(), "Velloran", "a", "b");
        // symlink_status does not follow links, so a link left in place would fail here even if it
        // led to a regular file.
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(file))) << c.what;
        EXPECT_EQ(keychain.allItems("genp").size(), 1u) << c.what;
        EXPECT_EQ(fs::symlink_status(file + ".unreadable.1").type(), c.kept) << c.what;
    }
}

TEST(FileKeychain, AFileOfOneMebibyteIsReadAndOneByteMoreIsNot) {
    // 1048576 bytes, the largest size still read, and 1048577, the first one refused.
    for (const size_t size : {size_t(1) << 20, (size_t(1) << 20) + 1}) {
        SCOPED_TRACE(size);
        TempDir tmp;
        FileKeychain keychain(tmp.path);
        keychain.addGenericPassword(*keychain.defaultKeychain(), "Velloran", "a", "b");
        // Blank lines after the item, as many as make the size.
        const std::string item = slurp(keychain.filePath());
        // The temporary stream closes at the end of this statement, so the size checked next
        // includes everything written.
        std::ofstream(keychain.filePath(), std::ios::trunc) << item << std::string(size - item.size(), '\n');
        ASSERT_EQ(fs::file_size(keychain.filePath()), size);
        std::string pw;
        // The shift binds tighter than the comparison: the item is expected exactly when size
        // equals 1048576.
        EXPECT_EQ(keychain.findGenericPassword(*keychain.defaultKeychain(), "Velloran", "a", pw).has_value(),
                  size == size_t(1) << 20);
    }
}

TEST(LinuxKeychain, WithoutASessionBusTheFileStoreServes) {
    TempDir tmp;
    const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    // Copied because changing the environment may invalidate the pointer from getenv. Later the
    // pointer serves only to tell a variable that was set from one that was not.
    const std::string savedBus = bus ? bus : "";
    // The runtime directory is redirected too, since a session bus can also be found through a
    // socket there, without the address variable.
    const char* run = std::getenv("XDG_RUNTIME_DIR");
    const std::string savedRun = run ? run : "";
    ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
    ::setenv("XDG_RUNTIME_DIR", tmp.path.c_str(), 1);
    ::setenv("XDG_DATA_HOME", (tmp.path + "/share").c_str(), 1);
    {
        // Built only after the environment has been changed, and destroyed before it is put back.
        LinuxKeychain keychain;
        EXPECT_FALSE(keychain.usesSecretService());
        keychain.addGenericPassword(*keychain.defaultKeychain(), "Velloran", "a", "b");
        EXPECT_EQ(modeOf(tmp.path + "/share/Velloran/Keychain"), 0600u);
    }
    ::unsetenv("XDG_DATA_HOME");
    if (bus) ::setenv("DBUS_SESSION_BUS_ADDRESS", savedBus.c_str(), 1);
    if (run) ::setenv("XDG_RUNTIME_DIR", savedRun.c_str(), 1);
    else ::unsetenv("XDG_RUNTIME_DIR");
}

// Runs inside a D-Bus session of its own with a gnome-keyring unlocked by a
// test password (started by the test below); skipped anywhere else.
TEST(SecretServiceInner, StoresFindsAndDeletesInTheDefaultCollection) {
    if (!std::getenv("VELLORAN_KEYRING_SESSION")) GTEST_SKIP() << "runs inside SecretService.*";
    // The folder for the file store is one that must not appear. The check after storeFindDelete
    // shows that nothing went to a file instead of the Secret Service.
    LinuxKeychain keychain("/nonexistent/should-not-be-used");
    ASSERT_TRUE(keychain.usesSecretService());
    ASSERT_TRUE(keychain.defaultKeychain().has_value());
    EXPECT_NE(keychain.defaultKeychain()->find("/org/freedesktop/secrets/collection/"), std::string::npos);
    storeFindDelete(keychain);
    EXPECT_FALSE(fs::exists("/nonexistent/should-not-be-used"));

    // The credentials item as the authorisation window keeps it.
    fw::Services s = fw::linux_backend::makeLinuxServices();
    // The simulated windows stand in for real ones, as this session is started with DISPLAY
    // removed.
    s.ui = std::make_shared<fw::sim::SimUi>();
    s.keychain = std::shared_ptr<fw::KeychainBackend>(&keychain, [](fw::KeychainBackend*) {});
    auto previous = fw::installServices(s);
    {
        auto a = Authorize::Instance();
        AuthorizeTestAccess::LoginName(*a) = "admin";
        AuthorizeTestAccess::Password(*a) = "pass word";
        auto login = fw::KeychainManagerMBS::Default();
        a->KeyChainSaveCredentials("Velloran", login);
        a->KeyChainSaveCredentials("Velloran", login); // replaces its own item
        EXPECT_TRUE(a->KeyChainItemGet("Velloran", nullptr));
        std::vector<fw::KeychainEntry> ours;
        for (auto& e : keychain.allItems("genp"))
            if (e.service == "Velloran") ours.push_back(e);
        ASSERT_EQ(ours.size(), 1u);
        // The account is stored encrypted as well, so the login name shows only after decrypting,
        // and the lookup below has to use the stored form.
        EXPECT_EQ(a->zDoDecryptCredentials(ours[0].account), "admin");
        std::string data;
        auto item = fw::KeychainManagerMBS::FindGenericPassword(login, "Velloran", ours[0].account, data);
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(a->zDoDecryptCredentials(data), "pass word");
        item->Delete();
        EXPECT_FALSE(a->KeyChainItemGet("Velloran", nullptr));
        a->Close();
    }
    // The windows are discarded while these services are still installed; the previous ones come
    // back only afterwards.
    std::dynamic_pointer_cast<fw::sim::SimUi>(s.ui)->discardWindows();
    fw::installServices(previous);
}

TEST(SecretService, AGnomeKeyringInItsOwnSessionServesTheKeychain) {
    TempDir tmp;
    // The inner run is this same test program, started again with a filter that selects the
    // SecretServiceInner test.
    const std::string self = fs::read_symlink("/proc/self/exe");
    // A bus of the test's own: its socket, its service folders (under the
    // temporary home) and its keyring there, nothing of the account's home
    // read or written, and no address another copy of the suite could reach.
    std::ofstream(tmp.path + "/bus.conf")
        << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
           " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
           "<busconfig><type>session</type><listen>unix:dir="
        << tmp.path
        << "</listen><auth>EXTERNAL</auth><standard_session_servicedirs/>"
           "<policy context=\"default\"><allow send_destination=\"*\"/><allow receive_sender=\"*\"/><allow own=\"*\"/></policy></busconfig>\n";
    // gnome-keyring makes a login keyring unlocked with the password it reads;
    // that keyring is the default collection. The keyring and the test take
    // a few seconds even on a loaded machine.
    const std::string script =
        "printf 'test-password' | gnome-keyring-daemon --unlock --components=secrets >/dev/null || exit 97; "
        "exec '" + self + "' --gtest_filter=SecretServiceInner.* 2>&1";
    // Paths stand in single quotes and the script in double quotes, so the outer shell passes the
    // script on as one argument. The exit status tells failures apart: 97 if the keyring daemon
    // did not start, 124 if the timeout ended the run, otherwise the inner test's own.
    const std::string command = "env -u DISPLAY -u DBUS_SESSION_BUS_ADDRESS HOME='" + tmp.path +
                                "' XDG_DATA_HOME='" + tmp.path + "/share' XDG_CONFIG_HOME='" + tmp.path +
                                "/config' XDG_CACHE_HOME='" + tmp.path + "/cache' XDG_RUNTIME_DIR='" + tmp.path +
                                "' VELLORAN_KEYRING_SESSION=1 timeout 30 dbus-run-session --config-file='" + tmp.path +
                                "/bus.conf' -- sh -c \"" + script + "\" 2>&1";
    FILE* p = ::popen(command.c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::string out;
    char buf[4096];
    // Reads to the end before pclose, so the child cannot block on a full pipe while its exit is
    // awaited.
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
    const int status = ::pclose(p);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << (WIFEXITED(status) && WEXITSTATUS(status) == 124 ? "timed out after 30 s; " : "") << out;
    // Exit status 0 is not enough: a run whose filter matches nothing, or whose test is skipped,
    // also ends with 0. The output must name one passed test and no skipped one.
    EXPECT_NE(out.find("[  PASSED  ] 1 test"), std::string::npos) << out;
    EXPECT_EQ(out.find("SKIPPED"), std::string::npos) << out;
    EXPECT_TRUE(fs::exists(tmp.path + "/share/keyrings")) << "the keyring was not made in the test's own home";
}

TEST(FileKeychain, EachItemIsFoundAndRemovedApartFromItsNeighbours) {
    TempDir tmp;
    FileKeychain keychain(tmp.path);
    const std::string k = *keychain.defaultKeychain();
    struct Item {
        std::string service, account, password;
    };
    // Neighbours that share a service, an account, or a prefix with a separator.
    const std::vector<Item> items = {{"Velloran", "a", "first\tpw"},
                                     {"Velloran", "b", "second\npw"},
                                     {"Other", "a", ""},
                                     {"Velloran", "a\t", "fourth"},
                                     {"Vel", "loran:a", "fifth"}};
    for (const auto& i : items) keychain.addGenericPassword(k, i.service, i.account, i.password);
    // Checks the whole store against the list: the same number of items, in the order they were
    // added, each one found by service and account with the same ref as in the listing.
    auto findAll = [&](const std::vector<Item>& expected) {
        auto all = keychain.allItems("genp");
        ASSERT_EQ(all.size(), expected.size());
        for (size_t n = 0; n < expected.size(); ++n) {
            EXPECT_EQ(all[n].service, expected[n].service) << n;
            EXPECT_EQ(all[n].account, expected[n].account) << n;
            // Starts as something other than empty, so that the item with the empty password
            // passes only if the lookup really sets it.
            std::string pw = "unset";
            auto found = keychain.findGenericPassword(k, expected[n].service, expected[n].account, pw);
            ASSERT_TRUE(found) << n;
            EXPECT_EQ(found->ref, all[n].ref) << n;
            EXPECT_EQ(pw, expected[n].password) << n;
        }
    };
    findAll(items);

    keychain.deleteGenericPasswords("Velloran", "b"); // the second of five
    findAll({items[0], items[2], items[3], items[4]});
    // The listing keeps the order of adding, so back() is the "Vel" item.
    keychain.deleteItem(keychain.allItems("genp").back()); // the last
    findAll({items[0], items[2], items[3]});
    std::string pw;
    auto middle = keychain.findGenericPassword(k, "Other", "a", pw);
    ASSERT_TRUE(middle);
    keychain.deleteItem(*middle);
    findAll({items[0], items[3]});
    // The entry is a copy that outlives its item. Using it again must throw and, as the last check
    // shows, leave the neighbours alone.
    EXPECT_THROW(keychain.deleteItem(*middle), fw::KeychainException); // gone already
    // Deleting by name with no match is no error, unlike deleting an entry that has gone.
    keychain.deleteGenericPasswords("Velloran", "nobody");
    findAll({items[0], items[3]});
}
