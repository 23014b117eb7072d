#pragma once
// A local https server for a test: openssl s_server on 127.0.0.1 at a port
// the kernel picks, serving the files of its www/ folder with a self-signed
// certificate the test makes (and then trusts through the backend).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace testhelp {

// A listening socket on 127.0.0.1 at a port the kernel picks; -1 on failure.
inline int listenLocal(int& port) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd, 4) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
        ::close(fd);
        return -1;
    }
    port = ntohs(a.sin_port);
    return fd;
}

inline bool accepting(int port) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(uint16_t(port));
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    ::close(fd);
    return ok;
}

class HttpsServer {
public:
    explicit HttpsServer(const std::string& tag) {
        dir_ = std::filesystem::temp_directory_path() / ("velloran-" + tag + "-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir_ / "www" / "versioning");
    }
    ~HttpsServer() {
        stop();
        std::filesystem::remove_all(dir_);
    }
    HttpsServer(const HttpsServer&) = delete;
    HttpsServer& operator=(const HttpsServer&) = delete;

    const std::filesystem::path& dir() const { return dir_; }

    // The version file the server hands out.
    void setVersionFile(const std::string& contents) {
        std::ofstream(dir_ / "www" / "versioning" / "velloranVersion.txt", std::ios::binary | std::ios::trunc)
            << contents;
    }

    // A self-signed certificate for name (an address or a host name); its
    // base name, whose ".pem" is the certificate.
    std::string makeCertificate(const std::string& base, const std::string& name, bool isAddress) {
        const std::string cert = pem(base), key = (dir_ / (base + ".key")).string();
        const std::string san = (isAddress ? "IP:" : "DNS:") + name;
        const std::string command = "openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=" + name +
                                    " -addext subjectAltName=" + san + " -keyout " + key + " -out " + cert +
                                    " >/dev/null 2>&1";
        return std::system(command.c_str()) == 0 ? base : std::string();
    }
    std::string pem(const std::string& base) const { return (dir_ / (base + ".pem")).string(); }

    // Serves www/ (s_server's -WWW mode) with that certificate; the port,
    // once it accepts connections.
    int start(const std::string& base) {
        int port = 0;
        ::close(listenLocal(port));
        const std::string cert = pem(base), key = (dir_ / (base + ".key")).string();
        const std::string www = (dir_ / "www").string();
        pid_ = ::fork();
        if (pid_ == 0) {
            if (::chdir(www.c_str()) != 0) _exit(127);
            const std::string accept = "127.0.0.1:" + std::to_string(port);
            ::execlp("openssl", "openssl", "s_server", "-quiet", "-WWW", "-accept", accept.c_str(), "-cert",
                     cert.c_str(), "-key", key.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!accepting(port) && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return port;
    }
    void stop() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

    // The version file's address on that port, without a scheme.
    static std::string versionFile(int port) {
        return "127.0.0.1:" + std::to_string(port) + "/versioning/velloranVersion.txt";
    }

private:
    std::filesystem::path dir_;
    pid_t pid_ = -1;
};

} // namespace testhelp
