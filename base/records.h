// Internal records shared by the codec core, the decoder, the encoder and every kernel.
// Plain structs copied by assignment; none of them is ever serialised. Only the
// compression-ID record has a fixed byte layout: its offsets and size are checked below.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "base/format_codes.h"

// ---------------------------------------------------------------------------------
// Compression-ID table record: everything that depends on the compression ID alone.
// ---------------------------------------------------------------------------------
struct CIDTableEntry {
  uint32_t compressionID;
  char name[50];          // "6:1x", "7:1", "KVX-DBG-1", ...
  char vendorName[50];    // "Quor_HD"
  char rateMode[50];      // "Fixed"
  uint32_t bitRateMbps;
  uint16_t frameWidth;    // coded width (1440 for 1244)
  uint16_t frameHeight;   // lines of the whole frame, also for field-coded IDs
  uint8_t bitDepth;       // 8 or 10
  char scanType[50];      // "Interlaced" or "Progressive"
  char ratioText[25];
  uint32_t frameSize;     // bytes of one compressed frame (both fields)
  uint32_t targetBits;    // bit budget of one coded picture
  uint32_t frameCoded;    // 1 one picture, 0 two fields
  uint32_t constantOne;   // 1 in every record, unread
  uint32_t constantThrees[17];  // 3 in every record, unread
  uint32_t lumaWeights[64];     // raster order, index 8 * row + column
  uint32_t chromaWeights[64];
  uint16_t acDecode8[256];
  uint16_t acDecode12[256];
  uint16_t acDecode16[512];
  int16_t runDecode[1024];
  uint32_t acEncode[257];  // (code << 8) | length; see base/cid_table.h for the index map
  uint16_t runEncode[63];  // (code << 4) | length, index = run
  uint16_t dcEncode[14];   // (code << 8) | length, index = DC size
  uint8_t dcDecode[128];   // (size << 4) | length
  uint16_t acLimit8;
  uint16_t acLimit12;
  uint16_t dcLookupBits;   // 6 for 8-bit IDs, 7 for 10-bit IDs
};
static_assert(offsetof(CIDTableEntry, name) == 4, "CIDTableEntry layout");
static_assert(offsetof(CIDTableEntry, bitRateMbps) == 156, "CIDTableEntry layout");
static_assert(offsetof(CIDTableEntry, frameWidth) == 160, "CIDTableEntry layout");
static_assert(offsetof(CIDTableEntry, scanType) == 165, "CIDTableEntry layout");
static_assert(offsetof(CIDTableEntry, frameSize) == 240, "CIDTableEntry layout");
static_assert(offsetof(CIDTableEntry, lumaWeights) == 324, "CIDTableEntry layout");
static_assert(offsetof(CIDTableEntry, acDecode8) == 836, "CIDTableEntry layout");
static_assert(offsetof(CIDTableEntry, runDecode) == 2884, "CIDTableEntry layout");
static_assert(offsetof(CIDTableEntry, acEncode) == 4932, "CIDTableEntry layout");
static_assert(offsetof(CIDTableEntry, runEncode) == 5960, "CIDTableEntry layout");
static_assert(offsetof(CIDTableEntry, dcEncode) == 6086, "CIDTableEntry layout");
static_assert(offsetof(CIDTableEntry, dcDecode) == 6114, "CIDTableEntry layout");
static_assert(offsetof(CIDTableEntry, acLimit8) == 6242, "CIDTableEntry layout");
static_assert(offsetof(CIDTableEntry, dcLookupBits) == 6246, "CIDTableEntry layout");
static_assert(sizeof(CIDTableEntry) == 6248, "CIDTableEntry layout");

// ---------------------------------------------------------------------------------
// One macroblock: eight blocks of 64 int16 in the order Y0 Y1 Y2 Y3 Cb0 Cb1 Cr0 Cr1.
// A macroblock row is a run of these, back to back, 16-byte aligned.
// ---------------------------------------------------------------------------------
struct alignas(16) MBBlockRecord {
  int16_t block[8][64];
};
static_assert(sizeof(MBBlockRecord) == 1024, "MBBlockRecord is 1024 bytes");

constexpr int kMacroblockBytes = 1024;
constexpr int kMaxMacroblocksPerRow = 120;   // a 1920-sample row
constexpr int kRowBufferBytes = 122896;      // 120 macroblocks + 16 bytes alignment slack

// ---------------------------------------------------------------------------------
// Parameter record the core fills at Configure; every formatter and the encoder copy it.
// ---------------------------------------------------------------------------------
struct FormatterInfo_t {
  uint32_t chromaMode = 0;        // ChromaModeCode, 1 = 4:2:2, eight blocks per macroblock
  uint32_t fieldLayout = 0;       // FieldLayoutCode
  uint32_t thinRasterOption = 0;  // not copied into formatters
  uint32_t componentOrder = 0;    // ComponentOrderCode
  uint32_t resolution = 0;        // 1, 2 or 4: the formatter's divisor
  uint16_t lumaMax = 0;
  uint16_t lumaMin = 0;
  uint16_t chromaMax = 0;
  uint16_t chromaMin = 0;
  uint8_t bitDepth = 0;
  uint32_t encodeRowBytes = 0;
  uint32_t decodeRowBytes = 0;
  uint32_t fieldGap = 0;
  uint16_t height = 0;
  uint16_t width = 0;
  uint16_t mbRows = 0;            // macroblock rows of one coded picture
  uint16_t mbColumns = 0;
  uint16_t padLines = 0;          // lines of the last macroblock row beyond the picture
  uint32_t frameCoded = 1;
  uint32_t reserved = 0;          // not copied
  uint32_t blockLayout = 0;       // BlockLayoutCode, the core stores 7
  uint32_t rematrixFlag = 0;      // 1 for ComponentCode 4
  uint32_t componentCode = 0;
  uint32_t rgbMatrixSelect = 0;   // 0 BT.709, other BT.601
  uint16_t semiPlanarMatrixIndex = 0;
  uint32_t planarSampleCode = 2;  // line-step code
  uint32_t chromaFilterFlag = 0;  // the codec's parameter 3
  uint32_t planarHalfHeightFlag = 0;
};

// ---------------------------------------------------------------------------------
// Per-call record passed with every formatter block or line call (both directions).
// ---------------------------------------------------------------------------------
struct FormatCallParams {
  uint32_t lastRowFlag = 0;
  uint32_t fieldPerBlockRow = 0;
  uint32_t keepMidpoint = 0;
  uint8_t blockRowPlacement = 0;
  uint8_t twoPlaneFlag = 0;
  uint8_t* lsbPlaneRow = nullptr;   // 2-bit plane row (pixel format 64)
  uint8_t* msbPlaneRow = nullptr;   // 8-bit image row (pixel format 64)
  uint32_t chromaSiting = 0;        // input direction: v210 packing phase
  uint32_t interlacedChroma = 0;
  uint8_t semiPlanarLineStep = 0;
  uint32_t firstRowsWord = 0;
  uint32_t lastRowsWord = 0;
  uint32_t v210Phase = 0;
};

// Three words passed with every inverse-DCT call.
struct IDCTCallParams {
  uint32_t blockRowPlacement = 0;  // the 32 x 8 arrangement flag
  uint32_t planarColumn = 0;       // byte column of the macroblock in the planar buffer
  uint32_t fieldInterleavedLuma = 0;
};

// ---------------------------------------------------------------------------------
// Transform configuration the core fills at Configure; read by the inverse DCT's Init
// and (zigzagFlag, blocksPerMacroblock only) by the forward DCT's Init.
// ---------------------------------------------------------------------------------
struct IDCTParams {
  uint8_t zigzagFlag = 1;
  uint8_t spareFlag = 1;
  uint32_t fieldLayout = 0;
  uint32_t resolution = 1;
  uint32_t frameCoded = 1;
  uint32_t planarOutput = 0;       // thin raster: write Y, Cb, Cr planes of one macroblock row
  uint32_t planarLines = 16;
  int32_t planarPitch = 0;         // the entry's frameWidth
  uint32_t spareWords[3] = {0, 0, 0};
  uint32_t dequantise = 0;
  const uint32_t* lumaWeightTable = nullptr;
  const uint32_t* chromaWeightTable = nullptr;
  uint32_t blocksPerMacroblock = 8;
  uint32_t mismatchControl = 0;
  uint32_t reorderInput = 0;
  uint32_t clampInput = 1;
  uint32_t signedOutput = 0;
  uint32_t rasterInput = 0;
};

// ---------------------------------------------------------------------------------
// Thin-raster resampler configuration (compression ID 1244).
// ---------------------------------------------------------------------------------
struct ResamplerParams {
  uint8_t direction = 0;          // 1 coded -> display width (decode), 0 display -> coded
  int32_t sourceWidth = 0;
  uint32_t spare = 0;
  uint32_t lines = 0;             // planeLines: lines of one call's planes
  uint32_t resolution = 1;
  uint32_t pixelFormat = 0;
  uint32_t componentCode = 0;
  uint32_t rowBytes = 0;
  uint32_t fieldGap = 0;          // "extra"
  uint32_t filterMode = 0;        // 1 to 4
  uint32_t destinationWidth = 0;
  uint32_t blockLines = 0;
  uint32_t fieldLayout = 0;
  uint32_t outputsPerGroup = 0;   // ratio terms: 4 and 3 for 1920 : 1440
  uint32_t inputsPerGroup = 0;
  uint32_t normaliser = 0;        // 2048
  uint32_t frameCoded = 0;
  uint32_t offsetBinary = 0;      // 1: samples centred on 512, subtract before filtering
  uint16_t tapCount = 0;          // filter length, 8
};

// Argument record of CResampler::Resample.
struct LineRange {
  uint32_t firstLine = 0;
  uint32_t lineCount = 0;
  uint8_t* secondDestination = nullptr;
  uint8_t* destination = nullptr;
};

// ---------------------------------------------------------------------------------
// What an encode Configure hands the encoder engine.
// ---------------------------------------------------------------------------------
struct EncoderSetupParams {
  const CIDTableEntry* entry = nullptr;
  const uint32_t* lumaReciprocals = nullptr;    // u32[64], zigzag order
  const uint32_t* chromaReciprocals = nullptr;  // u32[64], zigzag order
  const uint32_t* dcCodeTable = nullptr;        // centre (difference 0) of the DC code table
  uint8_t thinRaster = 0;
  ResamplerParams* resamplerParams = nullptr;
  IDCTParams* transformParams = nullptr;
  FormatterInfo_t* formatterInfo = nullptr;
  uint16_t bytesPerPixel = 0;
  int32_t encodeThreads = 1;
  uint32_t pixelFormat = 0;
  uint16_t bitDepth = 8;
};

// ---------------------------------------------------------------------------------
// One decoder worker thread's record (the core owns the objects behind the pointers).
// ---------------------------------------------------------------------------------
namespace plat {
class Event;
class Thread;
}  // namespace plat
class HDDecoder;

struct DecoderThreadContext {
  plat::Event* startEvent = nullptr;  // auto-reset
  plat::Event* doneEvent = nullptr;   // manual-reset
  plat::Event* quitEvent = nullptr;   // auto-reset
  HDDecoder* decoder = nullptr;
  int32_t index = 0;
  int32_t result = 0;
  uint32_t rowCount = 0;
  // Shared hand-out of one picture's rows (null: decode rowCount rows from the decoder's
  // current row): the worker takes the next index k from *nextRow until rowLimit, decodes
  // row rowOrder[k] (row k without an order) and stores its status in rowStatus[row].
  std::atomic<uint32_t>* nextRow = nullptr;
  uint32_t rowLimit = 0;
  int32_t* rowStatus = nullptr;
  const uint16_t* rowOrder = nullptr;
  // Hand-over counts, so that both sides can poll before they block: the core counts each
  // start before it sets startEvent, the worker stores the count it ran before it sets
  // doneEvent.
  std::atomic<uint32_t> starts{0};
  std::atomic<uint32_t> ended{0};
};

