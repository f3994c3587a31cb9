// Byte lines (line-step code 1) of the SSE2 YCbCr input formatters: four source lines at
// a time through the class's own line kernel, stored as saturated bytes.
#include <cstring>

#include "base/format_codes.h"
#include "base/status.h"
#include "formatters/input/yuv_input_walk.h"

namespace yuvin {
namespace {

constexpr uint32_t kChunkPairs = 64;  // pixel pairs converted per kernel call

inline uint8_t Saturate(int32_t v) { return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v); }

// One source line through the kernel with `rule`, `pairs` pixel pairs, in chunks: the
// finished samples go to the sink as sink(pair index, luma 2p, luma 2p + 1, Cb, Cr).
template <class Sink>
void ConvertLine(LineKernel kernel, const SampleRule& rule, const uint8_t* line, uint32_t pairs,
                 uint32_t bytesPerPair, Sink&& sink) {
  int16_t y[2 * kChunkPairs], cb[kChunkPairs], cr[kChunkPairs];
  for (uint32_t p = 0; p < pairs; p += kChunkPairs) {
    const uint32_t n = pairs - p < kChunkPairs ? pairs - p : kChunkPairs;
    kernel(line + size_t(p) * bytesPerPair, n, y, cb, cr, rule);
    for (uint32_t i = 0; i < n; ++i) sink(p + i, y[2 * i], y[2 * i + 1], cb[i], cr[i]);
  }
}

// The three sample rules of byte lines. Packed 8-bit lines keep their bytes (no scaling
// by depth); the word and float formats convert luma at the coded depth and chroma to 8
// bits. `raw` gives the samples of the 4:2:0 means: unclamped, uncentred, at 10 bits
// (bytes for packed 8-bit).
struct ByteRules {
  SampleRule base, luma, chroma, raw;
  bool bytes = false;
};
ByteRules MakeByteRules(const PackedFormat& format, const SampleRule& rule) {
  ByteRules r;
  r.bytes = format.pixelFormat == kPixel8Bit;
  r.base = r.luma = r.chroma = r.raw = rule;
  if (r.bytes) r.luma.tenBit = false;
  r.chroma.tenBit = false;
  r.raw.tenBit = !r.bytes;
  r.raw.lumaMin = r.raw.chromaMin = -32768, r.raw.lumaMax = r.raw.chromaMax = 32767;
  r.raw.midpoint = 0;
  return r;
}

// One 4:2:0 chroma line: the rounded mean of the raw chroma of lines a and b, taken to 8
// bits (word and float formats), clamped, centred and saturated.
void MeanChromaLine(LineKernel kernel, const ByteRules& r, const uint8_t* a, const uint8_t* b, uint32_t pairs,
                    uint32_t bytesPerPair, uint8_t* cbRow, uint8_t* crRow) {
  const SampleRule& rule = r.base;
  auto finish = [&](int32_t v) {
    if (!r.bytes) v = (v + 2) >> 2;
    return Saturate(ClampSample(v, rule.chromaMin, rule.chromaMax, rule.maxWins) - rule.midpoint);
  };
  for (uint32_t p = 0; p < pairs; p += kChunkPairs) {
    const uint32_t n = pairs - p < kChunkPairs ? pairs - p : kChunkPairs;
    int16_t ty[2 * kChunkPairs], firstCb[kChunkPairs], firstCr[kChunkPairs], tcb[kChunkPairs], tcr[kChunkPairs];
    kernel(a + size_t(p) * bytesPerPair, n, ty, firstCb, firstCr, r.raw);
    kernel(b + size_t(p) * bytesPerPair, n, ty, tcb, tcr, r.raw);
    for (uint32_t i = 0; i < n; ++i) {
      cbRow[p + i] = finish((int32_t(firstCb[i]) + tcb[i] + 1) >> 1);
      crRow[p + i] = finish((int32_t(firstCr[i]) + tcr[i] + 1) >> 1);
    }
  }
}

// Groups of four source lines from firstLine / 4 to endLine / 4, never past the planes.
uint32_t ByteGroups(uint32_t firstLine, uint32_t endLine, uint32_t planeLines, uint32_t d, uint32_t lumaPerGroup,
                    uint32_t chromaPerGroup) {
  const uint32_t g0 = firstLine / 4, g1 = endLine / 4;
  uint32_t groups = g1 > g0 ? g1 - g0 : 0;
  const uint32_t lumaRoom = firstLine < planeLines ? (planeLines - firstLine) / lumaPerGroup : 0;
  const uint32_t chromaFirst = firstLine / d, chromaLines = planeLines / d;
  const uint32_t chromaRoom = chromaFirst < chromaLines ? (chromaLines - chromaFirst) / chromaPerGroup : 0;
  if (groups > lumaRoom) groups = lumaRoom;
  if (groups > chromaRoom) groups = chromaRoom;
  return groups;
}

}  // namespace

int32_t FormatByteLines(const Formatter& f, const PackedFormat& format, LineKernel kernel, const SampleRule& rule,
                        const uint8_t* src, const PlanarLines& lines, uint32_t firstLine, uint32_t endLine,
                        uint8_t* planes) {
  const uint32_t w = f.width, cw = w / 2;
  const bool half = f.planarHalfHeightFlag != 0, perLine = f.chromaMode == kChroma422;
  const uint32_t d = perLine ? 1 : 2;
  const uint32_t planeLines = (half ? f.height / 2u : f.height) + f.padLines;
  const uint32_t lumaPerGroup = half ? 2 : 4, chromaPerGroup = perLine ? lumaPerGroup : (half ? 1 : 2);
  const uint32_t groups = ByteGroups(firstLine, endLine, planeLines, d, lumaPerGroup, chromaPerGroup);
  const ByteRules rules = MakeByteRules(format, rule);

  const uint32_t chromaFirst = firstLine / d, chromaLines = planeLines / d;
  uint8_t* y = planes + size_t(firstLine) * w;
  uint8_t* cbPlane = planes + size_t(w) * planeLines;
  uint8_t* cb = cbPlane + size_t(chromaFirst) * cw;
  uint8_t* cr = cbPlane + size_t(chromaLines) * cw + size_t(chromaFirst) * cw;
  const bool pairedInLayout = f.fieldLayout == kLayoutInterleavedAlt64 || f.fieldLayout == kLayoutStackedUpperFirst128 ||
                              f.fieldLayout == kLayoutStackedLowerFirst256 || f.fieldLayout == kLayoutFirstFieldOnly512 ||
                              f.fieldLayout == kLayoutSecondFieldOnly1024;
  for (uint32_t j = 0; j < groups; ++j) {
    const uint64_t step = 2 * uint64_t(j) * lines.advance;
    const uint8_t* line[4] = {src + lines.a + step, src + lines.b + step, src + lines.a + step + lines.advance,
                              src + lines.b + step + lines.advance};
    const int kept[4] = {0, half ? 2 : 1, 2, 3};
    for (uint32_t k = 0; k < lumaPerGroup; ++k) {
      uint8_t* yRow = y + size_t(k) * w;
      uint8_t* cbRow = cb + size_t(k) * cw;
      uint8_t* crRow = cr + size_t(k) * cw;
      ConvertLine(kernel, rules.luma, line[kept[k]], cw, format.bytesPerPair,
                  [&](uint32_t p, int16_t y0, int16_t y1, int16_t, int16_t) {
                    yRow[2 * p] = Saturate(y0), yRow[2 * p + 1] = Saturate(y1);
                  });
      if (perLine)
        ConvertLine(kernel, rules.chroma, line[kept[k]], cw, format.bytesPerPair,
                    [&](uint32_t p, int16_t, int16_t, int16_t b, int16_t r) {
                      cbRow[p] = Saturate(b), crRow[p] = Saturate(r);
                    });
    }
    // 4:2:0: the two lines each mean takes, by the layout's pairing.
    for (uint32_t k = 0; !perLine && k < chromaPerGroup; ++k)
      MeanChromaLine(kernel, rules, line[pairedInLayout ? 2 * k : k], line[pairedInLayout ? 2 * k + 1 : k + 2], cw,
                     format.bytesPerPair, cb + size_t(k) * cw, cr + size_t(k) * cw);
    y += size_t(lumaPerGroup) * w;
    cb += size_t(chromaPerGroup) * cw;
    cr += size_t(chromaPerGroup) * cw;
  }
  return kKernelOk;
}

}  // namespace yuvin
