// Records shared by the encoder engine and its three stages: work-array sizes, the
// stage parameter blocks bound to the handlers at every re-plan, and the stage job
// descriptors the engine fills for every frame.
//
// A macroblock's index is its position in the frame: the first picture's macroblocks
// in raster order, then the second picture's. Each job writes only its own
// macroblocks of the arrays (stages 1 and 3: its own rows; stage 2: its interleaved
// share) and its own descriptor.
#pragma once

#include <cstdint>

#include "base/records.h"

class HDBitStreamGen;

// Largest frame of the supported compression IDs: 68 rows of 120 macroblocks.
constexpr int kMaxFrameMacroblocks = 8160;
constexpr int kMaxFrameMBRows = 68;
constexpr int kMaxMBColumns = 120;
constexpr int kLinesPerMBRow = 16;
constexpr int kCoefficientsPerMacroblock = 512;  // 8 blocks of 64 int16

// Compressed picture layout: a 640-byte header, the macroblock rows, zero fill and
// the 4-byte end-of-field marker 60 0D C0 DE.
constexpr uint32_t kFrameHeaderBytes = 640;
constexpr uint32_t kEndMarkerBytes = 4;
constexpr uint32_t kMBHeaderBits = 12;  // 11-bit quantiser scale and a 0 bit

// Macroblock bits (headers excluded, as MBBits counts them) that a share of a picture of
// `pictureBytes` with rows x columns macroblocks can always hold, split among `stride`
// jobs: the room after the header and the end marker, less every macroblock header and
// the up to 31 bits that pad each row to a whole word. Shares within it never overflow.
constexpr uint32_t PayloadBitsPerJob(uint32_t pictureBytes, uint32_t rows, uint32_t columns, uint32_t stride) {
  const uint64_t fixed = kFrameHeaderBytes + kEndMarkerBytes;
  const uint64_t room = pictureBytes > fixed ? (uint64_t(pictureBytes) - fixed) * 8 : 0;
  const uint64_t headers = uint64_t(kMBHeaderBits) * rows * columns + 31ull * rows;
  const uint64_t payload = room > headers ? room - headers : 0;
  return stride == 0 ? 0 : static_cast<uint32_t>(payload / stride);
}

// Quantiser levels of stages 1 to 3: level index i is scale 2^i.
constexpr int kRDQuantLevelCount = 8;
constexpr uint16_t RDQuantLevels[kRDQuantLevelCount] = {1, 2, 4, 8, 16, 32, 64, 128};
// The sixteen scales of QuantReciprocalTable (and of the model-based mode).
constexpr int kQScaleLevelCount = 16;
constexpr int32_t QScaleLevels[kQScaleLevelCount] = {1,  2,  3,  4,  5,  6,  7,  8,
                                                     10, 12, 16, 20, 24, 32, 64, 128};

// Table sizes built at configuration.
constexpr int kLevelCodeBitsSize = 257;
constexpr int kRunCodeBitsSize = 63;
constexpr int kQuantRecipEntries = kQScaleLevelCount * 2 * 64;  // u16 [16][2][64]

// Per-macroblock element counts of the work arrays.
constexpr int kBitEstimatesPerMB = kRDQuantLevelCount;  // MBBitEstimates: u16[8]
constexpr int kLastNonZeroPerMB = 8;                     // MBLastNonZero: u8[8]
constexpr int kClassCountsPerMB = 3;                     // MBClassCounts: u16[3]
constexpr int kLevelRangePerMB = 2;                      // MBLevelRange: u8[2]

// ---------------------------------------------------------------------------------
// Stage parameter blocks: filled by the engine at configuration and planning, read by
// the handlers when they are bound (stages 2 and 3 copy what they need) or per job.
// ---------------------------------------------------------------------------------
struct Stage1Params {
  uint32_t mbColumns = 0;
  IDCTParams* transformParams = nullptr;      // the forward DCT's Init reads it
  ResamplerParams* resamplerParams = nullptr; // the core's; a handler patches its own copy
  FormatterInfo_t* formatterInfo = nullptr;   // the core's; a handler patches its own copy
  uint32_t linesPerMBRow = kLinesPerMBRow;
  uint16_t mbRows = 0;                        // per coded picture
  uint16_t mbColumns16 = 0;
  const uint32_t* lumaRecip = nullptr;        // u32[64], scan order
  const uint32_t* chromaRecip = nullptr;
  const uint32_t* dcCodes = nullptr;          // centre of DCCodeTable
  const CIDTableEntry* entry = nullptr;
  const uint8_t* levelCodeBits = nullptr;     // u8[257]
  const uint8_t* runCodeBits = nullptr;       // u8[63]
  // The source pitch and field gap the engine steps macroblock rows with. The input
  // formatter takes its row bytes and field gap from here too, so one value drives
  // both (the FormatterInfo_t words may lag behind a setter).
  uint32_t rowBytes = 0;
  uint32_t fieldGap = 0;
};

struct Stage2Params {
  uint32_t mbColumns = 0;
  uint16_t mbRows = 0;                        // per coded picture
  uint16_t mbColumns16 = 0;
  uint32_t targetBitsPerJob = 0;              // picture target / stride
  // The share's room in its picture (PayloadBitsPerJob); a share over its target may use
  // it. 0: no room beyond the target.
  uint32_t payloadBitsPerJob = 0;
  uint32_t mbsPerJob = 0;                     // picture macroblocks / stride
  uint32_t mbStride = 0;                      // 1, 2, 4 or 8
  HDBitStreamGen* bitStreamGen = nullptr;     // stage-3 handler of the same index
  const uint32_t* lumaRecip = nullptr;
  const uint32_t* chromaRecip = nullptr;
  const uint32_t* dcCodes = nullptr;
  const CIDTableEntry* entry = nullptr;
  const uint8_t* levelCodeBits = nullptr;
  const uint8_t* runCodeBits = nullptr;
};

struct Stage3Params {
  const CIDTableEntry* entry = nullptr;
  uint32_t mbColumns = 0;
  uint32_t mbRows = 0;                        // per coded picture
  const uint32_t* lumaRecip = nullptr;
  const uint32_t* chromaRecip = nullptr;
  const uint32_t* dcCodes = nullptr;
  const uint16_t* quantRecip = nullptr;       // QuantReciprocalTable u16[16][2][64]
  uint16_t mbRows16 = 0;
  uint16_t mbColumns16 = 0;
};

// ---------------------------------------------------------------------------------
// Stage job descriptors: allocated at every planning, filled for every frame.
// ---------------------------------------------------------------------------------

// A macroblock's exact AC bits at levels 0, 1 and 2 (its DC and header bits left out),
// and bit l of `wraps` set when a coded value wraps in the decoder at level l. Stage 1
// counts them for the counts around a first choice of level 0 or 1, whose ranges lie in
// those three levels: all three, or only levels 0 and 1 (bits[2] then 0) when few first
// choices are 1.
struct NearLevelCounts {
  uint16_t bits[3];
  uint16_t wraps;
};

// One per stage-1 row group. Stage 1 advances the array pointers of its own
// descriptor by one macroblock row after each row.
struct Stage1JobDesc {
  int16_t* coefficients = nullptr;   // group's first macroblock in FrameCoefficients
  uint32_t rowFill = 0;              // 0 as the engine fills it
  uint8_t addressingByte = 0;        // 0
  uint32_t keepMidpoint = 0;         // 0
  const uint8_t* lsbPlane = nullptr; // pixel format 64: 2-bit plane row; thin raster: = source
  const uint8_t* source = nullptr;   // first line of the group's first macroblock row
  uint16_t* bitEstimates = nullptr;  // MBBitEstimates at the group's first macroblock
  uint8_t* lastNonZero = nullptr;    // MBLastNonZero at the group's first macroblock
  uint16_t* dcBits = nullptr;        // MBDCBits at the group's first macroblock
  uint16_t* classCounts = nullptr;   // MBClassCounts at the group's first macroblock
  uint32_t sourceBytesPerMBRow = 0;  // host bytes from one macroblock row to the next
  uint8_t lastGroupOfPicture = 0;    // 1: the group's last row carries the pad lines
  uint8_t twoPlaneInput = 0;         // 1 for pixel format 64
  uint32_t mbRows = 0;               // macroblock rows of the group
  NearLevelCounts* nearCounts = nullptr;  // table-driven mode: at the group's first macroblock
  uint8_t nearLevels = 3;            // levels 0 .. nearLevels - 1 counted there (2 or 3)
};

// Arrays of the model-based rate-control mode, one element per macroblock; null in
// the live mode.
struct ModelBasedArrays {
  uint16_t* bitsAtScale1 = nullptr;
  uint32_t* peakLevel = nullptr;
  uint32_t* dcBits = nullptr;
  double* targetBits = nullptr;
  double* scale = nullptr;
  float* scaleCeiling = nullptr;
  double* logBits = nullptr;
  double* slope = nullptr;
  uint32_t* codedBits = nullptr;
  uint8_t* fixed = nullptr;
  uint16_t* codedScale = nullptr;
};

// One per stage-2 job. Every pointer is at the first macroblock of the job's coded
// picture; the share comes from the record's index and the stride.
// What a stage-2 record of the table-driven mode runs. The engine cuts a job in two around
// the exact counts, which row jobs make for the whole picture in between (every thread
// takes part in them, and each writes contiguous runs of the per-macroblock arrays); the
// two halves give the whole job's levels.
enum Stage2Part : uint32_t {
  kStage2WholeJob = 0,    // model pass, exact counts of the share, second pass
  kStage2FirstPass = 1,   // the model pass only: the levels the counts centre on
  kStage2SecondPass = 2,  // the counts are made (wrapMasks filled): second pass and choice
};

struct Stage2JobDesc {
  int16_t* coefficients = nullptr;
  uint16_t* bitEstimates = nullptr;
  uint16_t* levelIndex = nullptr;    // output
  uint16_t* mbBits = nullptr;        // output: bits at the chosen level, no 12-bit header
  ModelBasedArrays model;
  uint16_t* dcBits = nullptr;
  uint16_t* classCounts = nullptr;
  uint8_t* lastNonZero = nullptr;
  uint8_t* levelRange = nullptr;     // 2 per macroblock
  uint16_t* wrapMasks = nullptr;     // 1 per macroblock, frame order: the row counts' masks
  // Stage 1's counts at levels 0 .. nearLevels - 1 (null: the counts read the store for
  // every level).
  const NearLevelCounts* nearCounts = nullptr;
  uint8_t nearLevels = 3;
  uint32_t part = kStage2WholeJob;
  // The stage-1 row groups of the job's picture, in row order: the over-target fallback
  // forms the raw rows it compares levels by again from them.
  const Stage1JobDesc* sourceGroups = nullptr;
  uint32_t sourceGroupCount = 0;
};

// One per stage-2 count job: the exact counts of a run of macroblock rows of one picture.
// With shareLevels[0] set, the first pass left each share's levels in a plane of its own
// (shareLevels[p][m] for the macroblocks m of phase p, stride `stride`), which no other
// job writes; otherwise they are in picture.levelIndex.
struct Stage2CountDesc {
  Stage2JobDesc picture;  // the picture's arrays (wrapMasks included)
  uint32_t firstRow = 0;
  uint32_t rows = 0;
  uint32_t stride = 1;
  const uint16_t* shareLevels[8] = {};
  // Output: the macroblocks of the rows whose first choice is 0 and 1.
  uint32_t firstChoices[2] = {};
};

// One per stage-3 job: job k writes the macroblock rows of stage-1 group k.
struct Stage3JobDesc {
  int16_t* coefficients = nullptr;   // group's first macroblock
  uint8_t* payloadStart = nullptr;   // the group's coded picture + 640
  uint8_t* payloadEnd = nullptr;     // table-driven mode: where the picture's rows end
  uint32_t bytesWritten = 0;         // model-based mode only
  uint16_t* levelIndex = nullptr;    // MBLevelIndex at the group's first macroblock
  uint8_t* lastNonZero = nullptr;    // MBLastNonZero at the group's first macroblock
  const uint32_t* rowOffsets = nullptr;  // MBRowOffsets at the group's first row;
                                         // row r starts at payloadStart + (entry & ~3)
  uint32_t mbRows = 0;
};
