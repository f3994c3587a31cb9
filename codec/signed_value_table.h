// The sign-extension table of the row decoders and the frame validation: entry 2^s + r
// (s = 1..13, r an s-bit value) is the signed value of the s-bit code r.
#pragma once

#include <cstdint>

constexpr int kSignedValueTableSize = 16384;

// Filled by EnsureSignedValueTable (once per process, thread-safe), read-only afterwards.
// Entry 1 is 0, entry 0 is unused.
extern const int16_t (&g_signedValueTable)[kSignedValueTableSize];

// Fills g_signedValueTable the first time and returns it.
const int16_t* EnsureSignedValueTable();
