#pragma once
// The engine's random source in the program: seeded once from the system.

#include <random>

#include "net/Ports.h"

namespace kelvo {

class SystemRandom : public RandomSource {
public:
    SystemRandom() : generator_(std::random_device{}()) {}
    uint32_t Below(uint32_t bound) override {
        if (bound == 0) return 0;
        return std::uniform_int_distribution<uint32_t>(0, bound - 1)(generator_);
    }

private:
    std::mt19937 generator_;
};

} // namespace kelvo
