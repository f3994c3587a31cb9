// Reference v210 output formatters: the block writer over the common walk and, below, the
// line and semi-planar writers.
#include "formatters/output/v210_output.h"

#include "formatters/output/v210_lines.h"
#include "formatters/output/v210_pack.h"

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
// Line writers: rows of the v210 row length from dst, sources continuous (width luma and
// width / 2 chroma samples per line).
// ---------------------------------------------------------------------------------
namespace {

struct ReferenceKernels {
  static void Convert(const Formatter& member, v210out::Chunk<uint16_t>& c, uint32_t pixels) {
    const BaseColorConversion k = v210out::ChunkConversion<BaseColorConversion>(member, pixels);
    (void)k.ConvertLines10(c.y, c.cb, c.cr, c.y, c.cb, c.cr);
  }
  static void Convert(const Formatter& member, v210out::Chunk<uint8_t>& c, uint32_t pixels) {
    const BaseColorConversion k = v210out::ChunkConversion<BaseColorConversion>(member, pixels);
    k.ConvertLines8(c.y, c.cb, c.cr, c.y, c.cb, c.cr);
  }
  template <class T>
  static void Stage(const v210out::Chunk<T>& c, uint32_t pixels, uint16_t* stream) {
    v210out::StageScalar(c, pixels, stream);
  }
};

// 8-bit lines are re-matrixed on their way into the row; 10-bit lines in place first, every
// pixel pair of the line (as the SSE2 writer converts them), whatever part of it is packed.
template <class T>
void ReferenceLines(const CDCTOutputFormatter& f, const Formatter& member, T* y, T* cb, T* cr, uint8_t* dst,
                    uint32_t lineCount, uint32_t pixels, uint64_t rowBytes) {
  const uint32_t w = f.width;
  const bool inPlace = sizeof(T) == 2;
  v210out::RowConversion rc;
  if (f.rematrixFlag != 0 && !inPlace) rc.conversion = &member;
  BaseColorConversion lineConversion;
  static_cast<Formatter&>(lineConversion) = member;
  lineConversion.width = static_cast<uint16_t>(w & ~1u);
  for (uint32_t j = 0; j < lineCount; ++j) {
    const v210out::RowSource<T> s{y + size_t(j) * w, cb + size_t(j) * (w / 2), cr + size_t(j) * (w / 2)};
    if (f.rematrixFlag != 0 && inPlace) {
      uint16_t* ly = reinterpret_cast<uint16_t*>(s.y);
      uint16_t* lb = reinterpret_cast<uint16_t*>(const_cast<T*>(s.cbA));
      uint16_t* lr = reinterpret_cast<uint16_t*>(const_cast<T*>(s.crA));
      (void)lineConversion.ConvertLines10(ly, lb, lr, ly, lb, lr);
    }
    v210out::PackRow<ReferenceKernels>(s, pixels, rc, dst + j * rowBytes);
  }
}

}  // namespace

int32_t CBaseDCTOutputFormatterYUV_V210::FormatLines(void* y, void* cb, void* cr, uint8_t* dst, uint32_t,
                                                     uint32_t lineCount, FormatCallParams*) {
  if (initialised == 0) return kKernelNotInitialised;
  if (y == nullptr || cb == nullptr || cr == nullptr || dst == nullptr) return kKernelNullPointer;
  rowStride = v210out::RowBytes(width);
  if (width % 2 != 0) return kKernelOddWidth;
  ReferenceLines(*this, firstConversion, static_cast<uint8_t*>(y), static_cast<uint8_t*>(cb),
                 static_cast<uint8_t*>(cr), dst, lineCount, width, rowStride);
  return kKernelOk;
}

int32_t CBaseDCTOutputFormatterYUV_V210_10BitIn::FormatLines(void* y, void* cb, void* cr, uint8_t* dst, uint32_t,
                                                             uint32_t lineCount, FormatCallParams*) {
  if (initialised == 0) return kKernelNotInitialised;
  if (y == nullptr || cb == nullptr || cr == nullptr || dst == nullptr) return kKernelNullPointer;
  rowStride = v210out::RowBytes(width);
  // Whole groups of six pixels, then a remainder of two or four; an odd remainder is left out.
  const uint32_t rest = width % 6;
  const uint32_t pixels = rest % 2 != 0 ? width - rest : width;
  ReferenceLines(*this, firstConversion, static_cast<uint16_t*>(y), static_cast<uint16_t*>(cb),
                 static_cast<uint16_t*>(cr), dst, lineCount, pixels, rowStride);
  return kKernelOk;
}
