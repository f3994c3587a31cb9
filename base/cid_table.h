// The compression-ID table: 24 constant records, each with its raster, sizes, weights
// and entropy codes as decoder lookup tables and encoder code words.
//
// Entry formats (all codes are canonical prefix codes, most significant bit first):
//  acDecode8/12/16 (u16): bits 0-4 code length L (2..16, sign bit not counted), bit 5 a run
//    code follows, bit 6 escape (sign, then bitDepth - 4 escape bits), bit 7 end of block,
//    bits 9-15 level field (1..64, 64 for end of block); unreachable slots 0xFFFF.
//    Lookup: top 8 bits <= acLimit8 -> acDecode8[top8]; else top 12 bits <= acLimit12 ->
//    acDecode12[top12 & 255]; else acDecode16[top16 & 511].
//  runDecode (i16, index top 10 bits): (run << 8) | L.
//  dcDecode (u8, index top dcLookupBits bits): (size << 4) | L; slots past 2^dcLookupBits 0xFF.
//  acEncode (u32): (code << 8) | L. Index 0 end of block, k level k, 64 + k escape k,
//    128 + k level k followed by a run, 192 + k escape k followed by a run (k = 1..64).
//  runEncode (u16): (code << 4) | L, index = run 1..62, entry 0 is 0.
//  dcEncode (u16): (code << 8) | L, index = DC size; 0 past the code set (8-bit: 12, 13).
#pragma once

#include <cstdint>

#include "base/records.h"

constexpr int kCidTableSize = 24;

// Index map of acEncode.
constexpr int kAcEncodeEob = 0;
constexpr int kAcEncodeEscape = 64;        // + level field 1..64
constexpr int kAcEncodeRun = 128;          // + level 1..64, a run code follows
constexpr int kAcEncodeEscapeRun = 192;    // + level field 1..64, a run code follows

// The 24 records in table order (the order every lookup walks).
extern const CIDTableEntry (&g_cidTable)[kCidTableSize];

// First record in table order whose compressionID equals `id`, or null.
const CIDTableEntry* FindCIDEntry(uint32_t id);

// ---------------------------------------------------------------------------------
// Source data the table is generated from at load (base/cid_tables.cpp). Readers use
// g_cidTable; the tests use these to regenerate and check the lookup arrays.
// ---------------------------------------------------------------------------------
namespace cid_source {

// A canonical code set as "length: symbols; length: symbols; ...", symbols in code order
// within one length, lengths increasing. AC symbols: k level k, rk level k followed by a
// run, ek escape with level field k, rek escape followed by a run, EOB end of block;
// a-b is the range between two symbols of one kind. Run symbols are the runs 1..62.
struct CodeSetText {
  uint32_t name;  // lowest production (or test) ID that uses the set
  const char* text;
};

// DC size codes as bit strings, index = DC size; null past the set.
struct DcCodeSet {
  uint8_t bitDepth;
  const char* codes[14];
};

struct WeightSet {
  uint32_t name;
  uint32_t luma[64];    // raster order
  uint32_t chroma[64];
};

// One row of the record list; the last four fields name the sets above.
struct RecordRow {
  uint32_t compressionID;
  const char* name;
  uint32_t bitRateMbps;
  uint16_t frameWidth;
  uint16_t frameHeight;
  uint8_t bitDepth;
  const char* scanType;
  const char* ratioText;
  uint32_t frameSize;
  uint32_t targetBits;
  uint32_t frameCoded;
  uint32_t weightSet;
  uint32_t acSet;
  uint32_t runSet;
  uint8_t dcSet;  // 8 or 10: the DC set of that bit depth
};

constexpr int kAcCodeSetCount = 7;
constexpr int kRunCodeSetCount = 5;
constexpr int kDcCodeSetCount = 2;
constexpr int kWeightSetCount = 13;

extern const CodeSetText kAcCodeSets[kAcCodeSetCount];
extern const CodeSetText kRunCodeSets[kRunCodeSetCount];
extern const DcCodeSet kDcCodeSets[kDcCodeSetCount];
extern const WeightSet kWeightSets[kWeightSetCount];
extern const RecordRow kRecordRows[kCidTableSize];

}  // namespace cid_source
