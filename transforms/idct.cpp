// CInverseDCT settings and argument checks; full-resolution scalar transforms, planar
// placement and the full-resolution reference classes.
#include "transforms/idct.h"

#include "base/status.h"
#include "transforms/idct_internal.h"

// Turns stored 8x8 coefficient blocks into clamped samples with two one-dimensional passes over
// one flow graph, then writes them block after block or into the planes of a macroblock row. Init
// has to succeed first, because each reference Inverse starts with CheckCall, which refuses an
// object whose initialised field is still 0. The call loop then runs a block transform into a
// 64-sample scratch array and hands that to the store step, so arithmetic and placement stay
// separate.
int32_t CInverseDCT::Init(const IDCTParams* params) {
  if (params == nullptr) return kKernelNullPointer;
  zigzagFlag = params->zigzagFlag;
  spareFlag = params->spareFlag;
  fieldLayout = params->fieldLayout;
  resolution = params->resolution;
  planarOutput = params->planarOutput;
  planarLines = params->planarLines;
  planarPitch = params->planarPitch;
  for (int i = 0; i < 3; ++i) spareWords[i] = params->spareWords[i];
  frameCoded = params->frameCoded;
  dequantise = params->dequantise;
  // Only the table addresses are kept here, not the weights.
  lumaWeightTable = params->lumaWeightTable;
  chromaWeightTable = params->chromaWeightTable;
  mismatchControl = params->mismatchControl;
  reorderInput = params->reorderInput;
  clampInput = params->clampInput;
  signedOutput = params->signedOutput;
  rasterInput = params->rasterInput;
  blocksPerMacroblock = params->blocksPerMacroblock;
  initialised = 1;
  return kKernelOk;
}

// The arguments are ignored, so even an object without Init gets 1 rather than a check code.
int32_t CInverseDCT::Inverse(const int16_t*, void*, uint16_t, const uint8_t*,
                             const IDCTCallParams*) {
  return 1;
}

int32_t CInverseDCT::InverseToSampleWords8(const int16_t*, void*, uint16_t, const uint8_t*) { return 1; }

int32_t CInverseDCT::CheckCall(const int16_t* coefficients, const void* destination,
                               const uint8_t* blockTypes,
                               const IDCTCallParams* callParams) const {
  // Tested before the pointers, so an object without Init reports that even when the pointers are
  // null too.
  if (initialised == 0) return kKernelNotInitialised;
  if (coefficients == nullptr || destination == nullptr) return kKernelNullPointer;
  // Every call reads the block types, and planar output reads the call parameters: a null
  // pointer to either is refused here rather than dereferenced.
  if (blockTypes == nullptr) return kKernelNullPointer;
  if (planarOutput != 0 && callParams == nullptr) return kKernelNullPointer;
  return kKernelOk;
}

namespace idct {
namespace {

// 32-bit lanes that wrap on overflow: the 10-bit transform.
struct Ops32 {
  static int32_t Add(int32_t a, int32_t b) { return Wrap32(int64_t(a) + b); }
  static int32_t Sub(int32_t a, int32_t b) { return Wrap32(int64_t(a) - b); }
  static int32_t Half(int32_t a) { return a >> 1; }
  // The product wraps before the shift: with kC 23170, an input of 100000 gives 2317000000, which
  // exceeds 32 bits and turns negative.
  template <int kC, int kR, int kS>
  static int32_t M(int32_t a) { return Wrap32(int64_t(a) * kC + kR) >> kS; }
};

// 16-bit lanes: sums wrap, products are exact and saturate after the shift.
struct Ops16 {
  static int16_t Add(int16_t a, int16_t b) { return Wrap16(int32_t(a) + b); }
  static int16_t Sub(int16_t a, int16_t b) { return Wrap16(int32_t(a) - b); }
  static int16_t Half(int16_t a) { return static_cast<int16_t>(a >> 1); }
  // Saturation matters for factors above 1: 20000 * 20995 >> 13 is about 51257 and becomes 32767.
  template <int kC, int kR, int kS>
  static int16_t M(int16_t a) { return Sat16((int32_t(a) * kC + kR) >> kS); }
};

constexpr int32_t kScale10[3] = {16384, 23168, 32767};  // 0.5, sqrt(2)/2, 1 in Q15
constexpr int32_t kScale8[3] = {32767, 19200, 8};       // 1 - K/65536: 0.50002, 0.70703, 0.99988

}  // namespace

void FullRes10Block(const int16_t* in, bool exact, uint16_t samples[64]) {
  int32_t first[8][8];  // [b][x]
  // The first pass runs over horizontal frequencies a for one vertical frequency b. Both indices
  // are stored bit-reversed, the order LeeFlowGraph expects, so nothing is reordered.
  for (int b = 0; b < 8; ++b) {
    int32_t p[8], out[8];
    for (int a = 0; a < 8; ++a) {
      const int32_t x = in[8 * a + b];
      const int32_t s = kScale10[PrescaleClass(a, b)];
      // Both forms agree while 16 * x * s fits in 32 bits; x = 100 in the half class gives 800
      // either way. At x = 8192 the reference product wraps and gives -65536, the exact form
      // 65536.
      p[a] = exact ? Wrap32(int64_t(x) * s + 1024) >> 11
                   : Wrap32(int64_t(Wrap32(int64_t(16 * x) * s)) + 16384) >> 15;
    }
    LeeFlowGraph<false, Ops32>(p, out);
    for (int x = 0; x < 8; ++x) {
      // Drops one fraction bit with rounding (800 becomes 400), which is why the last shift is 5
      // here and 6 in the 8-bit transform.
      const int32_t v = Wrap32(int64_t(out[x]) + 1) >> 1;
      first[b][x] = exact ? Sat16(v) : v;
    }
  }
  for (int x = 0; x < 8; ++x) {
    int32_t p[8], out[8];
    for (int b = 0; b < 8; ++b) p[b] = first[b][x];
    LeeFlowGraph<true, Ops32>(p, out);
    // The rounding term also carries the midpoint 512 << 5. A lone first coefficient of 100
    // arrives as 400, and (400 + 16399) >> 5 = 524.
    for (int y = 0; y < 8; ++y)
      samples[8 * y + x] = static_cast<uint16_t>(Clamp(Wrap32(int64_t(out[y]) + kRound10[y]) >> 5, 0, 1023));
  }
}

void FullRes8Block(const int16_t* in, bool exact, uint16_t samples[64]) {
  int16_t first[8][8];  // [b][x]
  for (int b = 0; b < 8; ++b) {
    int16_t p[8], out[8];
    for (int a = 0; a < 8; ++a) {
      const int32_t x = in[8 * a + b];
      const int cls = PrescaleClass(a, b);
      if (exact) {
        // The clamp keeps the doubled value inside 16 bits.
        const int32_t twice = 2 * 16 * Clamp(x, -1024, 1023);  // -32768..32736
        // Scales by subtracting a fraction: for x = 100 in class 0, twice is 3200 and hi 1599,
        // leaving 1601 >> 1 = 800.
        const int32_t hi = (twice * kScale8[cls]) >> 16;
        p[a] = static_cast<int16_t>(Wrap16(twice - hi) >> 1);
      } else {
        p[a] = Wrap16(Wrap32(int64_t(Wrap32(int64_t(16 * x) * kScale10[cls])) + 16384) >> 15);
      }
    }
    LeeFlowGraph<false, Ops16>(p, out);
    for (int x = 0; x < 8; ++x) first[b][x] = out[x];
  }
  for (int x = 0; x < 8; ++x) {
    int16_t p[8], out[8];
    for (int b = 0; b < 8; ++b) p[b] = first[b][x];
    LeeFlowGraph<false, Ops16>(p, out);
    for (int y = 0; y < 8; ++y)
      samples[8 * y + x] = static_cast<uint16_t>(Clamp(Wrap16(int32_t(out[y]) + kRound8[y]) >> 6, 0, 255));
  }
}

void StoreFullResBlock(const uint16_t samples[64], int rasterShift, int planarShift,
                       bool planar, void* destination, int block, int32_t pitch,
                       uint32_t planeLines, uint32_t columnBytes) {
  if (!planar) {
    // Raster blocks are packed 64 words apart; the pitch, line and column arguments play no part.
    uint16_t* dst = static_cast<uint16_t*>(destination) + 64 * static_cast<size_t>(block);
    for (int i = 0; i < 64; ++i) dst[i] = static_cast<uint16_t>(samples[i] << rasterShift);
    return;
  }
  // The modulo maps block 8 to the same place as block 0, since columnBytes names a single
  // macroblock.
  const PlanarPlace place = PlaceFullResPlanar(destination, block % 8, pitch, planeLines, columnBytes);
  // A block outside the plane has zero lines, so its null first pointer is never used.
  for (int y = 0; y < place.lines; ++y) {
    uint8_t* line = place.first + y * place.stride;
    for (int x = 0; x < 8; ++x) {
      const uint16_t v = static_cast<uint16_t>(samples[8 * y + x] << planarShift);
      // Low byte first, written bytewise so the line needs no 16-bit alignment: 141 << 2 = 0x0234
      // is stored as 34, 02.
      line[2 * x] = static_cast<uint8_t>(v & 0xFF);
      line[2 * x + 1] = static_cast<uint8_t>(v >> 8);
    }
  }
}

}  // namespace idct

namespace {

// The reference classes take types with period 8 and transform type-0 blocks as well.
template <int kBits>
int32_t RunFullResReference(const int16_t* coefficients, void* destination, uint16_t blockCount,
                            bool planar, int32_t pitch, uint32_t planeLines, uint32_t column) {
  uint16_t samples[64];
  // A blockCount of 0 writes nothing and still returns kKernelOk.
  for (int b = 0; b < blockCount; ++b) {
    if (kBits == 10) idct::FullRes10Block(coefficients + 64 * b, false, samples);
    else idct::FullRes8Block(coefficients + 64 * b, false, samples);
    // The shifts bring both depths to a common scale: 14 bits in raster, 10 bits in planar, where
    // 8-bit samples move up by 2.
    idct::StoreFullResBlock(samples, kBits == 10 ? 4 : 6, kBits == 10 ? 0 : 2, planar,
                            destination, b, pitch, planeLines, column);
  }
  return kKernelOk;
}

}  // namespace

int32_t CBaseIDCT_10Bit_FullRes_IEEE::Inverse(const int16_t* coefficients, void* destination,
                                              uint16_t blockCount, const uint8_t* blockTypes,
                                              const IDCTCallParams* callParams) {
  if (const int32_t rc = CheckCall(coefficients, destination, blockTypes, callParams)) return rc;
  // The fallback column 0 is reached only in raster mode, where it is unused; CheckCall has
  // already refused a null callParams for planar output.
  return RunFullResReference<10>(coefficients, destination, blockCount, planarOutput != 0,
                                 planarPitch, planarLines, callParams ? callParams->planarColumn : 0);
}

int32_t CBaseIDCT_8Bit_FullRes_IEEE::Inverse(const int16_t* coefficients, void* destination,
                                             uint16_t blockCount, const uint8_t* blockTypes,
                                             const IDCTCallParams* callParams) {
  // blockTypes must be non-null even though the loop below does not consult it.
  if (const int32_t rc = CheckCall(coefficients, destination, blockTypes, callParams)) return rc;
  return RunFullResReference<8>(coefficients, destination, blockCount, planarOutput != 0,
                                planarPitch, planarLines, callParams ? callParams->planarColumn : 0);
}
