// The rows the top stand-in prints, in each of its forms. Header-only so the
// unit tests reach it without the program.
#pragma once

#include <sys/types.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace topformat {

struct Proc {
    pid_t pid = 0;
    std::string command;
    double cpu = 0.0;
    uint64_t ticks = 0; // utime + stime
    long threads = 0;
    char state = '?';
};

// Linux pids reach 4194304 (pid_max on 64-bit systems): every form has room
// for 7 digits and a blank before the next column.
inline constexpr int kPidDigits = 7;

// The command as a row shows it: a control character (a process can name
// itself anything, newlines included) is a '?', as procps shows it, so that no
// name makes a row of its own.
inline std::string shownCommand(const std::string& command) {
    std::string out = command;
    for (auto& c : out)
        if (static_cast<unsigned char>(c) < 32 || c == 127) c = '?';
    return out;
}

// -p: a run of '^' followed by one letter repeated is one field as wide as
// the run; a is the process id (never narrower than kPidDigits), b the
// command, c the CPU share.
inline std::string formatLine(const std::string& format, const Proc& p) {
    std::string out;
    for (size_t i = 0; i < format.size();) {
        if (format[i] != '^' || i + 1 >= format.size() || format[i + 1] < 'a' || format[i + 1] > 'z') {
            out += format[i++];
            continue;
        }
        const char letter = format[i + 1];
        size_t j = i + 1;
        while (j < format.size() && format[j] == letter) ++j;
        const int width = static_cast<int>(j - i);
        char buf[256];
        if (letter == 'a')
            std::snprintf(buf, sizeof buf, "%*d", std::max(width, kPidDigits), static_cast<int>(p.pid));
        else if (letter == 'b')
            std::snprintf(buf, sizeof buf, "%-*.*s", width, width, shownCommand(p.command).c_str());
        else if (letter == 'c')
            std::snprintf(buf, sizeof buf, "%*.1f", width, p.cpu);
        else
            std::snprintf(buf, sizeof buf, "%*s", width, "");
        out += buf;
        i = j;
    }
    return out;
}

// -stats: the keys' columns in the order given.
inline std::string statsHeader(const std::vector<std::string>& stats) {
    std::string head;
    for (const auto& k : stats) head += k == "pid" ? "PID     " : k == "command" ? "COMMAND          " : "%CPU ";
    while (!head.empty() && head.back() == ' ') head.pop_back();
    return head;
}

inline std::string statsRow(const std::vector<std::string>& stats, const Proc& p) {
    std::string line;
    char buf[64];
    for (const auto& k : stats) {
        if (k == "pid")
            std::snprintf(buf, sizeof buf, "%-*d ", kPidDigits, static_cast<int>(p.pid));
        else if (k == "command")
            std::snprintf(buf, sizeof buf, "%-16.16s ", shownCommand(p.command).c_str());
        else
            std::snprintf(buf, sizeof buf, "%-4.1f ", p.cpu);
        line += buf;
    }
    return line;
}

// Without -stats or -p. The CPU share ends in column 24, where the product's
// "cut -c-24" cuts: the command gives up the two columns the pid needs.
inline std::string plainHeader() { return "    PID COMMAND    %CPU   TIME   #TH"; }

inline std::string plainRow(const Proc& p, long hz) {
    const uint64_t cs = p.ticks * 100 / static_cast<uint64_t>(hz > 0 ? hz : 100);
    char buf[128];
    std::snprintf(buf, sizeof buf, "%*d %-10.10s %4.1f%% %2llu:%02llu.%02llu %4ld", kPidDigits, static_cast<int>(p.pid),
                  shownCommand(p.command).c_str(), p.cpu, static_cast<unsigned long long>(cs / 6000),
                  static_cast<unsigned long long>(cs / 100 % 60), static_cast<unsigned long long>(cs % 100), p.threads);
    return buf;
}

} // namespace topformat
