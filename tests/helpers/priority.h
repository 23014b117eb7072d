#pragma once
// Tests that read nice values back expect their process, and the children it
// starts, at nice 0: a suite run under `nice -n 19` (a background build)
// would otherwise see its own value wherever the product leaves one alone.
#include <sys/resource.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace testhelp {

// Every thread of this process at nice 0 while it lives (children and
// threads started meanwhile inherit it), the values found put back after.
// ok() is false where a value above 0 cannot be lowered (no right to).
class NormalPriority {
public:
    NormalPriority() {
        std::error_code ec;
        for (const auto& e : std::filesystem::directory_iterator("/proc/self/task", ec)) {
            const id_t tid = id_t(std::stoul(e.path().filename().string()));
            errno = 0;
            const int was = ::getpriority(PRIO_PROCESS, tid);
            if (errno != 0 || was == 0) continue;
            if (::setpriority(PRIO_PROCESS, tid, 0) != 0) {
                ok_ = false;
                continue;
            }
            changed_.emplace_back(tid, was);
        }
        if (ec) ok_ = false;
    }
    ~NormalPriority() {
        for (const auto& [tid, was] : changed_) ::setpriority(PRIO_PROCESS, tid, was);
    }
    NormalPriority(const NormalPriority&) = delete;
    NormalPriority& operator=(const NormalPriority&) = delete;

    bool ok() const { return ok_; }

private:
    bool ok_ = true;
    std::vector<std::pair<id_t, int>> changed_;
};

} // namespace testhelp
