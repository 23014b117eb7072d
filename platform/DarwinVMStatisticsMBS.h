#pragma once
// The plug-ins' snapshot of the machine's cumulative CPU tick counters. The
// counters are read as 32-bit signed integers: they wrap, and callers take
// differences in 32-bit arithmetic.
#include <cstdint>
#include <memory>

namespace fw {

class DarwinVMStatisticsMBS {
public:
    DarwinVMStatisticsMBS(int32_t user, int32_t system, int32_t idle, int32_t nice)
        : user_(user), system_(system), idle_(idle), nice_(nice) {}
    int32_t CPUTicksUser() const { return user_; }
    int32_t CPUTicksSystem() const { return system_; }
    int32_t CPUTicksIdle() const { return idle_; }
    int32_t CPUTicksNice() const { return nice_; }

private:
    int32_t user_, system_, idle_, nice_;
};

// A new snapshot; nil when the counters cannot be read.
std::shared_ptr<DarwinVMStatisticsMBS> GetDarwinVMStatisticsMBS();

} // namespace fw
