// ramsweep: allocates one large block and writes every byte of it twice, so
// the system has to give up inactive memory to supply it; all of it comes back
// free when the tool exits.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "SweepSize.h"

namespace {

std::optional<std::uint64_t> readMemAvailable() {
    std::ifstream in("/proc/meminfo");
    if (!in) return std::nullopt;
    std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    return ramsweep::memAvailableBytes(text);
}

void fill(unsigned char* block, int value, std::size_t bytes) {
    std::memset(block, value, bytes);
    // Nothing reads the block again, so the compiler may drop the fill unless
    // it must assume the memory is used.
    __asm__ __volatile__("" : : "r"(block) : "memory");
}

}  // namespace

int main(int argc, char** argv) {
    std::puts("ramsweep - frees inactive memory by touching a large block\n"
              "Copyright (C) 2026 Velloran developers.\n"
              "All rights reserved");

    const ramsweep::SizeRequest request = ramsweep::requestedBytes(argc, argv);
    if (request.error != ramsweep::SizeError::None) {
        std::fprintf(stderr, "ramsweep: %s: %s\n", ramsweep::describe(request.error), argv[1]);
        return 2;
    }

    const std::size_t bytes = ramsweep::clampToAvailable(request.bytes, readMemAvailable());
    if (bytes == 0) return 0;

    auto* block = static_cast<unsigned char*>(std::malloc(bytes));
    if (block == nullptr) {
        std::fprintf(stderr, "ramsweep: cannot allocate %zu bytes\n", bytes);
        return 1;
    }
    fill(block, 0x01, bytes);
    fill(block, 0x71, bytes);
    // The block is left for the system to take back at exit.
    return 0;
}
