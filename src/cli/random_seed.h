#pragma once

// The seed of a command's random generator: from the clock, unless
// UOO9KT_RANDOM_SEED fixes it, so a test can tell new IDs and MAC addresses
// in advance.
unsigned ProgramSeed();
