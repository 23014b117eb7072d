// Quit's clean-up with administrator rights (App::doReniceApps in FullMode:
// every application resumed, then every priority restored through su and
// sudo) with 3, 50 and 200 client windows of the user on a private display.
// Runs as root: it makes an administrator and a user, and measures as that
// user, whose clients they are, with the real su and sudo.
#include <grp.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "app/App.h"
#include "authorize/Authorize.h"
#include "bench/client_display.h"
#include "platform/ProcessMBS.h"
#include "platform/Services.h"
#include "platform/UiBackend.h"
#include "platform/linux/LinuxServices.h"
#include "prefs/PreferencesItem.h"
#include "tests/helpers/AuthorizeTestAccess.h"
#include "tests/helpers/accounts.h"

namespace {

std::string gAdmin, gPassword;

// Waits until the desktop lists clients applications besides the program.
bool clientsListed(size_t clients) {
    for (int i = 0; i < 600; ++i) {
        if (fw::desktopBackend().applications().size() >= clients + 1) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

void BM_QuitCleanUp(benchmark::State& state) {
    const int clients = int(state.range(0));
    benchhelp::ClientDisplay display(clients);
    if (display.display().empty()) {
        state.SkipWithError("no private display");
        return;
    }
    ::setenv("DISPLAY", display.display().c_str(), 1);
    auto previous = fw::installServices(fw::linux_backend::makeLinuxServicesWithoutHttp());
    {
        if (!clientsListed(size_t(clients))) state.SkipWithError("the clients did not come up");
        App app;
        app.pref = std::make_shared<PreferencesItem>();
        app.pref->initApplicationSupportPrefFile("Velloran");
        app.appStoreMode = App::FullMode;
        auto auth = Authorize::Instance();
        AuthorizeTestAccess::LoginName(*auth) = gAdmin;
        AuthorizeTestAccess::Password(*auth) = gPassword;
        auth->Ready = true;
        for (auto _ : state) app.doReniceApps();
        state.counters["windows"] = clients;
        auth->Close();
    }
    fw::uiBackend().discardWindows();
    fw::installServices(previous);
}
BENCHMARK(BM_QuitCleanUp)->Arg(3)->Arg(50)->Arg(200)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    if (::geteuid() != 0) {
        std::printf("bench_quit needs root: it makes an administrator and a user for the real su and sudo\n");
        return 0;
    }
    testhelp::Accounts accounts;
    if (!accounts.make()) {
        std::printf("could not make the accounts\n");
        return 1;
    }
    const passwd* pw = ::getpwnam(accounts.app.c_str());
    if (!pw) return 1;
    const std::string home = pw->pw_dir;
    const uid_t uid = pw->pw_uid;
    const gid_t gid = pw->pw_gid;
    std::fflush(stdout);
    const pid_t child = ::fork();
    if (child == 0) {
        if (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0) ::_exit(90);
        if (::chdir(home.c_str()) != 0) ::_exit(91);
        ::setenv("HOME", home.c_str(), 1);
        ::setenv("USER", accounts.app.c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (home + "/.config").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (home + "/.local/share").c_str(), 1);
        ::setenv("PATH", "/usr/bin:/bin", 1);
        gAdmin = accounts.admin;
        gPassword = accounts.adminPassword;
        accounts.made = false; // the parent removes them
        ::_exit(benchhelp::runBenchmarks(argc, argv, [] {}));
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}
