#pragma once
// What the simulated shell's and web's scripts share: steps that happen one
// after another on the simulated clock, and replies that answer once or
// always, the first one registered that matches answering.
#include <cstdint>
#include <memory>
#include <vector>

namespace fw::sim {

template <class Derived, class StepT>
class ScriptedReply {
public:
    using Step = StepT;

    // The next step happens ms after the previous one.
    Derived& after(int64_t ms) {
        pendingDelay += ms * 1000;
        return self();
    }
    // Answers one request only; later matches go to the next reply.
    Derived& once() {
        once_ = true;
        return self();
    }

    // The script as built, read by the simulated command or request.
    std::vector<Step> steps;
    int64_t pendingDelay = 0;
    bool once_ = false;
    bool used = false;

protected:
    Step& add(typename Step::Kind kind) {
        Step s;
        s.kind = kind;
        s.delayMicros = pendingDelay;
        pendingDelay = 0;
        steps.push_back(std::move(s));
        return steps.back();
    }
    Derived& self() { return static_cast<Derived&>(*this); }
};

// The first reply that matches and is not used up, marked used; null when none.
template <class Reply, class Matches>
std::shared_ptr<Reply> pickReply(const std::vector<std::shared_ptr<Reply>>& replies, Matches&& matches) {
    for (auto& r : replies) {
        if (r->once_ && r->used) continue;
        if (!matches(*r)) continue;
        r->used = true;
        return r;
    }
    return nullptr;
}

} // namespace fw::sim
