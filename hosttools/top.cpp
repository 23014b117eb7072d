// Stand-in for macOS top in logging mode, for the command lines Velloran runs:
//   top -l 2 -n 11 -o cpu -stats pid,command,cpu [-user NAME]
//   top -o cpu -n 10 -l 2
//   top -P '' -p '^aaaaa ^bbbbbbbbb       ^cccc% ' -o cpu -n 10 -l 2
// Samples come from /proc; a process's CPU share is measured between two
// samples (the first sample shows 0.0, as top's does).
#include <sys/sysinfo.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "TopFormat.h"
#include "TopOptions.h"
#include "platform/linux/ProcFs.h"

namespace procfs = fw::linux_backend::procfs;

namespace {

// Prints process tables in the style of top's logging mode, one block for each requested sample.
// main parses the options, then in each round reads the CPU counters and a process snapshot, works
// out CPU shares against the previous round, and prints a summary followed by the sorted rows. The
// previous snapshot, counters and time are carried from round to round, so they must be replaced
// only after the shares have been computed.
void usage() {
    std::fputs(
        "/usr/bin/top usage: /usr/bin/top\n"
        "\t\t[-a | -d | -e | -c <mode>]\n"
        "\t\t[-F | -f]\n"
        "\t\t[-h]\n"
        "\t\t[-i <interval>]\n"
        "\t\t[-l <samples>]\n"
        "\t\t[-ncols <columns>]\n"
        "\t\t[-o <key>] [-O <secondaryKey>]\n"
        "\t\t\tkeys: pid (default), command, cpu, cpu_me, cpu_others, csw,\n"
        "\t\t\t\ttime, threads, ports, mregion, mem, rprvt, purg, vsize, vprvt,\n"
        "\t\t\t\tkprvt, kshrd, pgrp, ppid, state, uid, wq, faults, cow, user,\n"
        "\t\t\t\tmsgsent, msgrecv, sysbsd, sysmach, pageins, boosts, instrs, cycles\n"
        "\t\t[-R | -r]\n"
        "\t\t[-S]\n"
        "\t\t[-s <delay>]\n"
        "\t\t[-n <nprocs>]\n"
        "\t\t[-stats <key(s)>]\n"
        "\t\t[-pid <processid>]\n"
        "\t\t[-user <username>]\n"
        "\t\t[-U <username>]\n"
        "\t\t[-u]\n\n",
        stdout);
}

using topoptions::Options;
using topformat::Proc;

// The shares start at 0.0 and are filled in by main. A pid whose stat cannot be read, such as one
// that has just exited, is skipped, and the -user filter applies here, so the summary counts cover
// that user's processes alone.
std::map<pid_t, Proc> snapshot(const Options& o) {
    std::map<pid_t, Proc> out;
    for (pid_t pid : procfs::listPids()) {
        auto s = procfs::readStat(pid);
        if (!s || (o.user && s->uid != *o.user)) continue;
        out[pid] = Proc{pid, s->comm, 0.0, s->utime + s->stime, s->threads, s->state};
    }
    return out;
}

// Without from, the CPU line shows shares of the whole counters instead of a difference; without
// to, it is left out. Sleeping is simply total minus running, so stopped and zombie processes
// count there too.
void header(const std::map<pid_t, Proc>& procs, const std::optional<fw::CpuTicks>& from,
            const std::optional<fw::CpuTicks>& to) {
    int running = 0, threads = 0;
    for (auto& [pid, p] : procs) {
        if (p.state == 'R') ++running;
        threads += static_cast<int>(p.threads);
    }
    const int total = static_cast<int>(procs.size());
    std::printf("Processes: %d total, %d running, %d sleeping, %d threads \n", total, running, total - running,
                threads);
    char when[32];
    std::time_t now = std::time(nullptr);
    std::strftime(when, sizeof when, "%Y/%m/%d %H:%M:%S", std::localtime(&now));
    std::printf("%s\n", when);
    double load[3] = {};
    if (getloadavg(load, 3) != 3) load[0] = load[1] = load[2] = 0;
    std::printf("Load Avg: %.2f, %.2f, %.2f \n", load[0], load[1], load[2]);
    if (to) {
        fw::CpuTicks d = *to;
        if (from) d = {to->user - from->user, to->system - from->system, to->idle - from->idle, to->nice - from->nice};
        // Nice time is shown as user time, so the three shares add up to 100. With deltas of 30
        // user, 10 nice, 20 system and 140 idle, the line reads 20.00%, 10.00% and 70.00%. If no
        // tick elapsed, dividing by 1 gives zeros.
        double all = static_cast<double>(d.user + d.system + d.idle + d.nice);
        if (all <= 0) all = 1;
        std::printf("CPU usage: %.2f%% user, %.2f%% sys, %.2f%% idle \n", 100.0 * (d.user + d.nice) / all,
                    100.0 * d.system / all, 100.0 * d.idle / all);
    }
    struct sysinfo si {};
    if (sysinfo(&si) == 0) {
        // The memory sizes count units of mem_unit bytes, so they are scaled before the conversion
        // to megabytes.
        unsigned long unit = si.mem_unit ? si.mem_unit : 1;
        unsigned long totalM = si.totalram * unit / (1024 * 1024), freeM = si.freeram * unit / (1024 * 1024);
        std::printf("PhysMem: %luM used, %luM unused.\n", totalM - freeM, freeM);
    }
    std::printf("\n");
}

void rows(const Options& o, std::vector<Proc> list) {
    // Equal shares put the higher pid first. In the first sample all shares are 0.0, so -n 10 then
    // keeps the ten highest pids.
    std::stable_sort(list.begin(), list.end(), [](const Proc& a, const Proc& b) {
        return a.cpu != b.cpu ? a.cpu > b.cpu : a.pid > b.pid;
    });
    // A count of -1, the default, means no limit, while 0 leaves just the heading.
    if (o.count >= 0 && list.size() > static_cast<size_t>(o.count)) list.resize(static_cast<size_t>(o.count));
    // A line format wins over -stats when both are given. Its heading line is printed even without
    // a legend, as an empty line.
    if (o.lineFormat) {
        std::printf("%s\n", o.legend ? o.legend->c_str() : "");
        for (const Proc& p : list) std::printf("%s\n", topformat::formatLine(*o.lineFormat, p).c_str());
        return;
    }
    if (!o.stats.empty()) {
        std::printf("%s\n", topformat::statsHeader(o.stats).c_str());
        for (const Proc& p : list) std::printf("%s\n", topformat::statsRow(o.stats, p).c_str());
        return;
    }
    std::printf("%s\n", topformat::plainHeader().c_str());
    const long hz = sysconf(_SC_CLK_TCK);
    for (const Proc& p : list) std::printf("%s\n", topformat::plainRow(p, hz).c_str());
}

} // namespace

int main(int argc, char** argv) {
    Options o;
    std::string badUser;
    switch (topoptions::parse(std::vector<std::string>(argv + 1, argv + argc), o, badUser)) {
    case topoptions::Outcome::Ok: break;
    case topoptions::Outcome::Usage: usage(); return 1;
    case topoptions::Outcome::InvalidUser: std::fprintf(stderr, "invalid user: %s\n", badUser.c_str()); return 1;
    }
    // samples stays 0 unless -l sets it, so a command line without -l ends here as well.
    if (o.samples <= 0) {
        // Only logging mode is offered: there is no terminal display here.
        usage();
        return 1;
    }
    std::map<pid_t, Proc> previous;
    std::optional<fw::CpuTicks> previousTicks;
    auto previousTime = std::chrono::steady_clock::now();
    const long hz = sysconf(_SC_CLK_TCK) > 0 ? sysconf(_SC_CLK_TCK) : 100;
    for (int s = 0; s < o.samples; ++s) {
        if (s > 0) std::this_thread::sleep_for(std::chrono::seconds(1));
        auto time = std::chrono::steady_clock::now();
        // The real elapsed time is used because a sleep can last longer than asked.
        double seconds = std::chrono::duration<double>(time - previousTime).count();
        if (seconds <= 0) seconds = 1;
        auto ticks = procfs::readCpuTicks();
        auto now = snapshot(o);
        std::vector<Proc> list;
        for (auto& [pid, p] : now) {
            auto it = previous.find(pid);
            // A smaller tick count means the pid now belongs to another process; the unsigned
            // subtraction would wrap, so its share stays 0.0. Otherwise, 50 ticks in one second at
            // 100 ticks per second give 50.0, and a process with several busy threads can pass
            // 100.
            if (s > 0 && it != previous.end() && p.ticks >= it->second.ticks)
                p.cpu = 100.0 * static_cast<double>(p.ticks - it->second.ticks) / static_cast<double>(hz) / seconds;
            list.push_back(p);
        }
        header(now, s > 0 ? previousTicks : std::nullopt, ticks);
        rows(o, list);
        // Stdout is fully buffered when it is a pipe, so flushing lets a reader see each sample
        // before the next wait.
        std::fflush(stdout);
        previous = std::move(now);
        previousTicks = ticks;
        previousTime = time;
    }
    return 0;
}
