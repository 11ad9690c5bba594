/*
 * Picks the seed for a random generator; text in the variable without leading digits gives 0.
 */
#include "random_seed.h"

#include <chrono>
#include <cstdlib>

unsigned ProgramSeed() {
    if (const char* fixed = std::getenv("UOO9KT_RANDOM_SEED"))
        return static_cast<unsigned>(std::strtoul(fixed, nullptr, 10));
    return static_cast<unsigned>(std::chrono::system_clock::now().time_since_epoch().count());
}
