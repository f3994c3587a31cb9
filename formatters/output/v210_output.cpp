// Reference v210 output formatters: the block writer over the common walk and, below, the
// line and semi-planar writers.
#include "formatters/output/v210_output.h"

#include <cstring>
#include <utility>

#include "formatters/output/semiplanar_rows.h"
#include "formatters/output/v210_pack.h"
#include "formatters/output/yuv_line_engine.h"

namespace {

struct ScalarGather {
  static uint32_t Line(const WalkLine& l, uint16_t* out) { return v210out::GatherLine(l, out); }
};

constexpr v210out::BlockRules kReferenceRules = {true, true, false};

}  // namespace

CBaseDCTOutputFormatterYUV_V210::CBaseDCTOutputFormatterYUV_V210() { outputPixelFormat_ = kPixelV210; }

int32_t CBaseDCTOutputFormatterYUV_V210::Init(const FormatterInfo_t* info) {
  return InitWithMember(*this, &firstConversion, false, info);
}

int32_t CBaseDCTOutputFormatterYUV_V210::FormatBlocks(uint16_t* samples, uint8_t* dst, uint32_t, uint32_t mbCount,
                                                      FormatCallParams* params) {
  return v210out::Blocks<ScalarGather>(*this, firstConversion, samples, dst, mbCount, params, kReferenceRules);
}

// ---------------------------------------------------------------------------------
// Line and semi-planar writers: rows of the v210 row length, packed pair by pair.
// ---------------------------------------------------------------------------------
namespace {

// The first member's direction as a scalar conversion of one pixel pair (width 2), or of a
// whole line of `width` pixels.
BaseColorConversion ScalarConversion(const Formatter& member, uint32_t width) {
  BaseColorConversion c;
  static_cast<Formatter&>(c) = member;
  c.width = static_cast<uint16_t>(width);
  return c;
}

// Pixel pair j of a line of 8-bit samples (chroma the mean of two lines where cbMean is
// set; Cb Cr byte pairs in cb for interleaved chroma), re-matrixed with `pair` when it is
// not null, as four 10-bit codes Cb Y0 Cr Y1.
struct EightBitPairs {
  yuvlines::LineSource<uint8_t> s;
  const BaseColorConversion* pair = nullptr;
  void operator()(uint32_t j, uint16_t* out) const {
    const bool two = s.interleavedChroma;
    const size_t c = two ? 2 * size_t(j) : j;
    auto at = [&](const uint8_t* cbLine, const uint8_t* crLine) {
      return std::pair<uint32_t, uint32_t>(cbLine[c], two ? cbLine[c + 1] : crLine[c]);
    };
    auto [b, r] = at(s.cb, s.cr);
    if (s.cbMean != nullptr) {
      const auto [b2, r2] = at(s.cbMean, s.crMean);
      b = (b + b2 + 1) >> 1, r = (r + r2 + 1) >> 1;
    }
    uint8_t yy[2] = {s.y[2 * j], s.y[2 * j + 1]}, cb = uint8_t(b), cr = uint8_t(r);
    if (pair != nullptr) pair->ConvertLines8(yy, &cb, &cr, yy, &cb, &cr);
    out[0] = uint16_t(cb << 2), out[1] = uint16_t(yy[0] << 2), out[2] = uint16_t(cr << 2), out[3] = uint16_t(yy[1] << 2);
  }
};

}  // namespace

int32_t CBaseDCTOutputFormatterYUV_V210::FormatLines(void* y, void* cb, void* cr, uint8_t* dst, uint32_t,
                                                     uint32_t lineCount, FormatCallParams*) {
  if (initialised == 0) return kKernelNotInitialised;
  if (y == nullptr || cb == nullptr || cr == nullptr || dst == nullptr) return kKernelNullPointer;
  rowStride = v210out::RowBytes(width);
  if (width % 2 != 0) return kKernelOddWidth;
  const uint32_t w = width;
  const BaseColorConversion pair = ScalarConversion(firstConversion, 2);
  for (uint32_t j = 0; j < lineCount; ++j) {
    EightBitPairs pairs;
    pairs.s.y = static_cast<const uint8_t*>(y) + size_t(j) * w;
    pairs.s.cb = static_cast<const uint8_t*>(cb) + size_t(j) * (w / 2);
    pairs.s.cr = static_cast<const uint8_t*>(cr) + size_t(j) * (w / 2);
    if (rematrixFlag != 0) pairs.pair = &pair;
    v210out::PackPairs(dst + j * uint64_t(rowStride), w, pairs);
  }
  return kKernelOk;
}

// 10-bit lines: each line re-matrixed in place first (every pixel pair, as the SSE2 writer
// converts them), then packed; an odd remainder of a six-pixel group is left out.
int32_t CBaseDCTOutputFormatterYUV_V210_10BitIn::FormatLines(void* y, void* cb, void* cr, uint8_t* dst, uint32_t,
                                                             uint32_t lineCount, FormatCallParams*) {
  if (initialised == 0) return kKernelNotInitialised;
  if (y == nullptr || cb == nullptr || cr == nullptr || dst == nullptr) return kKernelNullPointer;
  rowStride = v210out::RowBytes(width);
  const uint32_t w = width, rest = w % 6;
  const uint32_t pixels = rest % 2 != 0 ? w - rest : w;
  const BaseColorConversion line = ScalarConversion(firstConversion, w & ~1u);
  for (uint32_t j = 0; j < lineCount; ++j) {
    uint16_t* ly = static_cast<uint16_t*>(y) + size_t(j) * w;
    uint16_t* lb = static_cast<uint16_t*>(cb) + size_t(j) * (w / 2);
    uint16_t* lr = static_cast<uint16_t*>(cr) + size_t(j) * (w / 2);
    if (rematrixFlag != 0) (void)line.ConvertLines10(ly, lb, lr, ly, lb, lr);
    v210out::PackPairs(dst + j * uint64_t(rowStride), pixels, [&](uint32_t k, uint16_t* out) {
      const uint16_t m = v210out::kComponentMask;
      out[0] = lb[k] & m, out[1] = ly[2 * k] & m, out[2] = lr[k] & m, out[3] = ly[2 * k + 1] & m;
    });
  }
  return kKernelOk;
}

int32_t CBaseDCTOutputFormatterYUV_V210::FormatSemiPlanar(const uint8_t* yPlane, const uint8_t* cbcrPlane,
                                                          uint8_t* dst, uint32_t, uint32_t lineCount,
                                                          FormatCallParams* params) {
  if (initialised == 0 || yPlane == nullptr || cbcrPlane == nullptr || dst == nullptr || params == nullptr)
    return kKernelOk;
  if (resolutionDivisor != kResolutionFull || (chromaMode != kChroma422 && chromaMode != kChroma420))
    return kKernelOk;
  const uint32_t w = width;
  const uint32_t R = v210out::RowBytes(w);
  const uint64_t rowStep = uint64_t(1 + params->semiPlanarLineStep / 2) * R;
  const uint32_t rest = w % 6;
  const uint32_t pixels = rest % 2 != 0 ? w - rest : w;
  const size_t packed = (size_t(pixels) * 2 + 2) / 3 * 4;
  const BaseColorConversion pair = ScalarConversion(firstConversion, 2);
  ForEachEvenLineRow(chromaMode, lineCount, *params, [&](uint32_t r, int64_t a, int64_t b) {
    EightBitPairs pairs;
    pairs.s.y = yPlane + 2 * uint64_t(r) * w;
    pairs.s.cb = cbcrPlane + a * w;
    if (b >= 0) pairs.s.cbMean = cbcrPlane + b * w;
    pairs.s.interleavedChroma = true;
    if (rematrixFlag != 0) pairs.pair = &pair;
    uint8_t* row = dst + r * rowStep;
    v210out::PackPairs(row, pixels, pairs);
    std::memset(row + packed, 0, R - packed);
  });
  return kKernelOk;
}
