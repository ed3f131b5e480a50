// The process-wide 15-bit pseudo-random generator. It is never seeded from
// outside, so the same input and options give the same draws in every run.
#pragma once

#include <cstdint>

namespace qm {

// Next value, 0..32767: state = state * 1103515245 + 12345 (mod 2^32), then
// (state >> 16) & 0x7FFF. The state starts at 1.
int Next_rand15();

// Candidate number floor(u * k) for u = (r + 0.5) / 32768 with r the next
// generator value: one uniform choice among k >= 1 candidates.
uint32_t Uniform_choice(uint32_t k);

// Moves the generator on as `draws` calls of Next_rand15 would, without
// making them (a choice among one candidate draws and always takes it).
void Skip_random(uint64_t draws);
// Puts the generator back to its starting state (a new run in the same process).
void Reset_random();

}  // namespace qm
