// Reference v210 input formatter: the run unpacker, the macroblock walk's v210 columns and
// kernel, and the line conversion.
#include "formatters/input/v210_input.h"

#include <cstring>

#include "base/geometry.h"
#include "base/status.h"
#include "formatters/input/yuv_input_walk.h"

namespace {

struct RunRule {
  uint32_t round, shift;
  int32_t midpoint;
};

inline uint32_t LoadWord(const uint8_t* p) {
  uint32_t w;
  std::memcpy(&w, p, 4);  // little-endian host words
  return w;
}
inline uint32_t Field(uint32_t word, uint32_t bit) { return (word >> bit) & 1023; }

// Depth conversion, clamp (maximum first) and midpoint of one component.
inline int16_t Sample(uint32_t component, int32_t lo, int32_t hi, const RunRule& r) {
  int32_t v = int32_t((component + r.round) >> r.shift);
  if (v > hi) {
    v = hi;
  } else if (v < lo) {
    v = lo;
  }
  return static_cast<int16_t>(v - r.midpoint);
}

// Where macroblock m's run starts on a line (V210MacroblockStart: 16 pixels fill 10 2/3
// words, so the start repeats every three macroblocks). A call for one macroblock starts at
// the line itself, at the phase the caller gives.
struct V210Position {
  const uint8_t* word;
  uint32_t phase;
};
struct V210Columns {
  bool single;
  uint32_t phase;
  V210Position operator()(const uint8_t* line, uint32_t m) const {
    if (single) return {line, phase};
    const V210Slot start = V210MacroblockStart(m);
    return {line + start.byte, 10 * start.slot};  // phase in bits
  }
};

inline uint32_t NormalPhase(uint32_t phase) { return phase == 10 || phase == 20 ? phase : 0; }
inline uint8_t RuleDepth(const yuvin::SampleRule& r) { return r.tenBit ? 10 : 8; }

// The walk's kernel: a macroblock line is two chained runs of eight pixels (fewer where
// the picture ends inside the macroblock).
struct MakeRunKernel {
  auto operator()(const yuvin::SampleRule& r) const {
    return [r](V210Position at, int pairs, int16_t* yLeft, int16_t* yRight, int16_t* cb, int16_t* cr) {
      const uint32_t count = 2 * uint32_t(pairs);
      const uint32_t first = count < 8 ? count : 8;
      auto run = [&r](const uint8_t* word, uint32_t phase, int16_t* y, int16_t* b, int16_t* c, uint32_t n) {
        return CBaseInputFormatterYUV_V210::UnpackV210Run(
            word, phase, y, b, c, n, uint16_t(r.midpoint), RuleDepth(r), uint16_t(r.lumaMin), uint16_t(r.lumaMax),
            uint16_t(r.chromaMin), uint16_t(r.chromaMax));
      };
      const uint32_t next = run(at.word, at.phase, yLeft, cb, cr, first);
      if (count > 8) run(at.word + (next == 0 ? 24 : 20), next, yRight, cb + 4, cr + 4, count - 8);
    };
  }
};

void ReferenceLine(const uint8_t* src, uint32_t pairs, int16_t* y, int16_t* cb, int16_t* cr,
                   const yuvin::SampleRule& r) {
  CBaseInputFormatterYUV_V210::UnpackV210Run(src, 0, y, cb, cr, 2 * pairs, uint16_t(r.midpoint), RuleDepth(r),
                                             uint16_t(r.lumaMin), uint16_t(r.lumaMax), uint16_t(r.chromaMin),
                                             uint16_t(r.chromaMax));
}

}  // namespace

uint32_t CBaseInputFormatterYUV_V210::UnpackV210Run(const uint8_t* src, uint32_t phase, int16_t* lumaOut,
                                                    int16_t* cbOut, int16_t* crOut, uint32_t count,
                                                    uint16_t midpoint, uint8_t depth, uint16_t lumaMin,
                                                    uint16_t lumaMax, uint16_t chromaMin, uint16_t chromaMax) {
  const uint32_t shift = depth >= 10 ? 0 : 10u - depth;
  const RunRule r{shift == 0 ? 0 : 1u << (shift - 1), shift, midpoint};
  auto y = [&](uint32_t c) { *lumaOut++ = Sample(c, lumaMin, lumaMax, r); };
  auto b = [&](uint32_t c) { *cbOut++ = Sample(c, chromaMin, chromaMax, r); };
  auto q = [&](uint32_t c) { *crOut++ = Sample(c, chromaMin, chromaMax, r); };
  // Whole pixel pairs only; a call for none converts nothing and stays where it is.
  count &= ~1u;
  if (count == 0) return NormalPhase(phase);
  const uint8_t* p = src;
  // Words are read only as far as the pixels converted reach.
  if (phase == 20) {  // pair 2 of a group: Cb2 in word 2, then Y4 Cr2 Y5
    const uint32_t w0 = LoadWord(p), w1 = LoadWord(p + 4);
    b(Field(w0, 20)), y(Field(w1, 0)), q(Field(w1, 10)), y(Field(w1, 20));
    count -= 2;
    p += 8;
  } else if (phase == 10) {  // pair 1: Cb1 Y2 in word 1, Cr1 Y3 in word 2
    const uint32_t w0 = LoadWord(p), w1 = LoadWord(p + 4);
    b(Field(w0, 10)), y(Field(w0, 20)), q(Field(w1, 0)), y(Field(w1, 10));
    if (count == 2) return 20;
    const uint32_t w2 = LoadWord(p + 8);
    b(Field(w1, 20)), y(Field(w2, 0)), q(Field(w2, 10)), y(Field(w2, 20));
    count -= 4;
    p += 12;
  }
  for (;; p += 16, count -= 6) {
    if (count == 0) return 0;
    const uint32_t w0 = LoadWord(p), w1 = LoadWord(p + 4);
    b(Field(w0, 0)), y(Field(w0, 10)), q(Field(w0, 20)), y(Field(w1, 0));
    if (count == 2) return 10;
    const uint32_t w2 = LoadWord(p + 8);
    b(Field(w1, 10)), y(Field(w1, 20)), q(Field(w2, 0)), y(Field(w2, 10));
    if (count == 4) return 20;
    const uint32_t w3 = LoadWord(p + 12);
    b(Field(w2, 20)), y(Field(w3, 0)), q(Field(w3, 10)), y(Field(w3, 20));
    if (count == 6) return 0;
  }
}

int32_t CBaseInputFormatterYUV_V210::FormatBlocks(const void* src, int16_t* dst, uint32_t, uint32_t mbCount,
                                                  const FormatCallParams* params) {
  const V210Columns columns{mbCount <= 1, params != nullptr ? NormalPhase(params->chromaSiting) : 0};
  return yuvin::FormatBlocksAt(*this, initialised, yuvin::kV210Format, false, src, dst, mbCount, params,
                               MakeRunKernel(), columns);
}

int32_t CBaseInputFormatterYUV_V210::FormatLines(const void* src, int16_t* planar, uint32_t firstLine,
                                                 uint32_t endLine, const FormatCallParams* params) {
  return yuvin::FormatLines(*this, initialised, yuvin::kV210Format, ReferenceLine, false, false, src, planar,
                            firstLine, endLine, params);
}
