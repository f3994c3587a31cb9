// Chroma pre-pass of the 8-bit and 2.14 block writers for chroma modes 32 (chroma sampled
// at half the 4:2:2 width) and 8 (at half the height): rewrites each record's chroma
// samples in place so that they hold 4:2:2 chroma where the walk reads it.
#pragma once

#include <cstdint>

#include "base/records.h"
#include "formatters/output/output_formatter.h"

// Runs the pre-pass on each of the mbCount records (512 samples apart) for f.chromaMode 32
// or 8 at divisors 1, 2 and 4 (other modes and divisors: nothing to do, returns true).
// Returns false, changing nothing, when the block layout puts a sample the pass reads or
// writes outside the record (the identity layout 7 does; layout 3 does not): the writer
// then writes nothing.
bool RunChromaPrePass(const CDCTOutputFormatter& f, uint16_t* samples, uint32_t mbCount,
                      const FormatCallParams* params);

// The SSE2 writers' pre-pass. The chroma of such a record is stored as the input side
// arranges it: row r of a source block is samples 0-3 of block lines r and r + 4 (r < 4),
// or samples 4-7 of block lines 7 - r and 11 - r (r >= 4). Means round ((a + b + 1) >> 1)
// and every result keeps 8-bit precision (low 6 bits cleared). Mode 32 doubles only at
// divisor 1; mode 8 doubles vertically at divisors 1, 2 and 4 (half and quarter resolution
// on the reduced block layouts). Each record of the run is processed; returns false,
// changing nothing, when the layout puts the divisor-1 blocks outside the record.
bool RunSse2ChromaPrePass(const CDCTOutputFormatter& f, uint16_t* samples, uint32_t mbCount,
                          const FormatCallParams* params);
