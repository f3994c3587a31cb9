// Chroma pre-pass of the 8-bit and 2.14 block writers for chroma modes 32 (chroma sampled
// at half the 4:2:2 width) and 8 (at half the height): rewrites each record's chroma
// samples in place so that they hold 4:2:2 chroma where the walk reads it.
#pragma once

#include <cstdint>

#include "codec/records.h"
#include "formatters/output/output_formatter.h"

// Runs the pre-pass on each of the mbCount records (512 samples apart) for f.chromaMode 32
// or 8 at divisors 1, 2 and 4 (other modes and divisors: nothing to do, returns true).
// Returns false, changing nothing, when the block layout puts a sample the pass reads or
// writes outside the record (the identity layout 7 does; layout 3 does not): the writer
// then writes nothing.
bool RunChromaPrePass(const CDCTOutputFormatter& f, uint16_t* samples, uint32_t mbCount,
                      const FormatCallParams* params);
