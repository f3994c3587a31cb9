// Every SSE2 RGB input class against its reference twin: seeded random and extreme frames
// at any alignment, sized exactly, every field layout and coding, both orders, depths,
// matrices, the filter on and off, widths that end inside a macroblock, partial last rows
// and the record forms both twins arrange alike; outputs between guard bytes.
//
// The twins differ by what their arithmetic states and nothing more: components rounded
// or truncated, 8192 or 8193, depth 8 reached before or after the matrix, chroma clamped
// before or after the filter, the planar-line filter run (whole line or 16 pixels). So:
// - 8-bit bytes at depth 10 agree exactly (filter off on any colours; filter on where no
//   chroma is clamped);
// - otherwise every sample agrees within 1, or 2 where depth 8 follows the filter (a
//   second rounding), on any colours with the filter off and in-gamut colours with it on;
// - planar lines with the filter on: the chroma sample that starts each SSE2 group of 16
//   pixels is left out (its left neighbour differs by design, see rgb_input_test).
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "formatters/input/rgb_input_walk.h"
#include "support/test_support.h"
#include "formatters_input/rgb_input_fixture.h"

namespace {

using namespace rgbtest;
using testsupport::GuardedBuffer;
using testsupport::TestRng;
using testsupport::TestSeed;

struct Setting {
  Geometry s;
  int rows = 1;        // macroblock rows of the picture; its last is formatted
  int pad = 0;
  int input = 0;       // 0 random full range, 1 in-gamut, 2 zeros, 3 maximum, 4 alternating
  uint32_t keep = 0;
  uint32_t mbCount = 1;
};

bool Interleaved(uint32_t layout) { return layout == 1 || layout == 2 || layout == 64; }

// Host bytes the picture takes: every row `pitch` apart, the last only as long as its pixels.
size_t FrameBytes(const Geometry& s, size_t pitch, size_t packed) {
  if (Interleaved(s.layout)) return pitch * (s.height - 1) + packed;
  return pitch * (s.height / 2) + s.fieldGap + pitch * (s.height / 2 - 1) + packed;
}

// Where the encoder points the last macroblock row of the picture (field coding: of the
// second field).
size_t LastRowStart(const Setting& t, size_t pitch) {
  const Geometry& s = t.s;
  const size_t r = size_t(t.rows - 1), area = pitch * (s.height / 2) + s.fieldGap;
  if (s.frameCoded == 1) return Interleaved(s.layout) ? 16 * r * pitch : 8 * r * pitch;
  if (Interleaved(s.layout)) return pitch + 32 * r * pitch;
  return (s.layout == 4 || s.layout == 128 ? area : 0) + 16 * r * pitch;
}

uint32_t Component(Source src, int input, size_t i, TestRng& rng) {
  const uint32_t max = src == kBytes ? 255 : src == kFixed2_14 ? 0x7FFF : 0xFFFF;
  switch (input) {
    case 1: return HostUnits(src, uint32_t(rng.Range(64, 940)));
    case 2: return 0;
    case 3: return max;
    case 4: return i % 2 ? max : src == kFixed2_14 ? 0x8000 : 0;
    default: return src == kBytes ? rng.Byte() : uint32_t(rng.Range(0, 65535));
  }
}

Setting Draw(int pair, int iter, TestRng& rng) {
  Setting t;
  Geometry& s = t.s;
  const uint32_t layouts[] = {1, 2, 64, 4, 128, 8, 256};
  s.layout = layouts[iter % 7];
  s.frameCoded = (iter / 7) % 2 ? 0 : 1;
  s.order = (iter / 14) % 3 == 0 ? 4 : (iter / 14) % 3 == 1 ? 8 : 1;
  s.depth = (iter / 42) % 2 ? 8 : 10;
  s.filter = uint32_t(rng.Range(0, 1));
  s.matrix = uint32_t(rng.Range(0, 1));
  const uint16_t widths[] = {16, 32, 48, 40, 24, 8, 2, 64, 20, 6, 34};
  s.width = widths[rng.Range(0, 10)];
  const uint32_t packed = uint32_t(s.width * PixelBytes(pair));
  s.rowBytes = rng.Range(0, 2) == 0 ? 0 : packed + 16 * uint32_t(rng.Range(0, 3));
  s.fieldGap = rng.Range(0, 1) ? 0 : 16 * uint32_t(rng.Range(1, 3));
  t.pad = rng.Range(0, 3) == 0 ? 0 : rng.Range(1, 15);
  t.rows = rng.Range(1, 2);
  t.input = s.filter ? 1 : iter % 8 < 5 ? iter % 8 : 0;
  t.keep = uint32_t(rng.Range(0, 2));
  // The record forms both twins of the pair arrange alike.
  const int form = rng.Range(0, 9);
  const bool sameHalfHeight = pair == 0 || pair == 3, sameWide = pair == 0 || pair == 1;
  if (form == 0) s.blockLayout = 2;
  if (form == 1 && sameHalfHeight) s.chromaMode = 8, s.blockLayout = 3;
  if (form == 2 && sameWide) {
    s.chromaMode = 32, s.blockLayout = pair == 1 ? 5 : 3;
    s.filter = 0, t.input = 0, t.pad = 0;  // whole rows; the reference's run crosses the halves
  }
  if (s.frameCoded == 1 && t.pad % 2) t.pad -= 1;  // a frame of whole field pairs
  const int pictureLines = 16 * t.rows - t.pad;
  s.height = uint16_t(s.frameCoded == 1 ? pictureLines : 2 * pictureLines);
  s.padLines = uint16_t(t.pad);
  const uint32_t mbPixels = s.chromaMode == 32 ? 32 : 16;
  t.mbCount = (s.width + mbPixels - 1) / mbPixels;
  return t;
}

// The first sample where the twins differ by more than `tolerance`, or -1.
long FirstBeyond(const int16_t* a, const int16_t* b, size_t n, int tolerance, const std::vector<bool>* skip = nullptr) {
  for (size_t i = 0; i < n; ++i)
    if (std::abs(a[i] - b[i]) > tolerance && !(skip && (*skip)[i])) return long(i);
  return -1;
}

TEST(RgbInputPairs, Sse2MatchesReferenceWithinTheStatedDifferences) {
  TestRng rng(TestSeed());
  int compared = 0;
  for (int pair = 0; pair < 4; ++pair) {
    for (int iter = 0; iter < 336; ++iter) {
      const Setting t = Draw(pair, iter, rng);
      const Geometry& s = t.s;
      const size_t packed = size_t(s.width) * PixelBytes(pair), pitch = s.rowBytes ? s.rowBytes : packed;
      const size_t misalign = size_t(rng.Range(0, 15));
      std::vector<uint8_t> frame(misalign + FrameBytes(s, pitch, packed));
      const Source src = kClasses[pair].source;
      for (size_t at = misalign, i = 0; at + PixelBytes(pair) <= frame.size(); at += PixelBytes(pair), ++i)
        PutPixel(frame, at, src, s.order, Component(src, t.input, i, rng), Component(src, t.input, i + 1, rng),
                 Component(src, t.input, i, rng));
      const uint8_t* host = frame.data() + misalign + LastRowStart(t, pitch);
      const int tolerance = pair == 0 && s.depth == 10 ? 0 : s.depth == 8 && s.filter ? 2 : 1;
      const std::string what = std::string(kClasses[pair + 4].name) + " iter " + std::to_string(iter) + " layout " +
                               std::to_string(s.layout) + " frame " + std::to_string(s.frameCoded) + " width " +
                               std::to_string(s.width) + " pad " + std::to_string(t.pad) + " mode " +
                               std::to_string(s.chromaMode) + " filter " + std::to_string(s.filter) + " depth " +
                               std::to_string(s.depth) + " (seed " + std::to_string(TestSeed()) + ")";

      auto base = Ready(pair, s), opt = Ready(pair + 4, s);
      FormatCallParams params;
      params.lastRowFlag = 1;
      params.keepMidpoint = t.keep;
      GuardedBuffer want(1024 * t.mbCount, 0x33), got(1024 * t.mbCount, 0x33);
      ASSERT_EQ(0, base->FormatBlocks(host, reinterpret_cast<int16_t*>(want.data()), 0, t.mbCount, &params)) << what;
      ASSERT_EQ(0, opt->FormatBlocks(host, reinterpret_cast<int16_t*>(got.data()), 0, t.mbCount, &params)) << what;
      ASSERT_TRUE(want.GuardsIntact() && got.GuardsIntact()) << what;
      ASSERT_EQ(-1, FirstBeyond(reinterpret_cast<const int16_t*>(want.data()), reinterpret_cast<const int16_t*>(got.data()),
                                want.size() / 2, tolerance))
          << what;
      ++compared;

      // The same row's lines into planes of one macroblock row (the thin-raster set-up);
      // frame-coded separated fields keep the picture height, which places the second field.
      if (s.chromaMode != 1 || s.width % 2) continue;
      for (CDCTInputFormatter* f : {base.get(), opt.get()}) {
        f->blockLayout = 7;
        if (s.frameCoded == 0 || Interleaved(s.layout)) f->height = 16, f->padLines = 0;
      }
      const uint32_t planeLines = base->height + base->padLines, w = s.width;
      const size_t samples = size_t(planeLines) * w * 2;
      GuardedBuffer wantLines(samples * 2, 0x33), gotLines(samples * 2, 0x33);
      const uint32_t endLine = uint32_t(16 - t.pad);
      ASSERT_EQ(0, base->FormatLines(host, reinterpret_cast<int16_t*>(wantLines.data()), 0, endLine, &params)) << what;
      ASSERT_EQ(0, opt->FormatLines(host, reinterpret_cast<int16_t*>(gotLines.data()), 0, endLine, &params)) << what;
      ASSERT_TRUE(wantLines.GuardsIntact() && gotLines.GuardsIntact()) << what;
      std::vector<bool> groupStarts(samples, false);
      if (s.filter)
        for (size_t line = 0; line < 2 * size_t(planeLines); ++line)  // the Cb and Cr planes
          for (size_t k = 8; k < w / 2; k += 8) groupStarts[size_t(planeLines) * w + line * (w / 2) + k] = true;
      ASSERT_EQ(-1, FirstBeyond(reinterpret_cast<const int16_t*>(wantLines.data()),
                                reinterpret_cast<const int16_t*>(gotLines.data()), samples, tolerance, &groupStarts))
          << what << " lines";
    }
  }
  EXPECT_GT(compared, 1300);
}

// The SSE2 classes' vector groups of 16 pixels against the scalar form of the same
// arithmetic (which finishes the groups a picture width cuts short): every sample equal,
// on random, extreme and alternating full-range colours, any clamp limits (crossed ones
// included), both orders, depths, matrices, the filter on and off, centred or not.
TEST(RgbInputPairs, Sse2GroupsEqualTheirScalarForm) {
  TestRng rng(TestSeed());
  const rgbin::Source sources[4] = {rgbin::Source::kUchar, rgbin::Source::kUshort10, rgbin::Source::k2_14,
                                    rgbin::Source::kShort};
  for (int c = 4; c < 8; ++c)
    for (int iter = 0; iter < 64; ++iter) {
      Geometry s;
      s.width = 64, s.height = 2;
      s.depth = iter % 2 ? 8 : 10, s.filter = (iter / 2) % 2, s.order = (iter / 4) % 2 ? 4 : 8;
      s.matrix = uint32_t(rng.Range(0, 1));
      const int input = (iter / 8) % 5;
      const size_t bpp = PixelBytes(c);
      std::vector<uint8_t> frame(bpp * 64 * 2);
      const Source src = kClasses[c].source;
      for (size_t i = 0; i < 128; ++i)
        PutPixel(frame, bpp * i, src, s.order, Component(src, input, i, rng), Component(src, input, i + 1, rng),
                 Component(src, input, i / 3, rng));
      auto f = Ready(c, s);
      if (rng.Range(0, 1)) {  // other clamp limits, crossed at times
        f->lumaMin = uint16_t(rng.Range(-40, 600)), f->lumaMax = uint16_t(rng.Range(-40, 1100));
        f->chromaMin = uint16_t(rng.Range(-40, 600)), f->chromaMax = uint16_t(rng.Range(-40, 1100));
      }
      FormatCallParams params;
      params.keepMidpoint = uint32_t(rng.Range(0, 1));
      std::vector<int16_t> planes(64 * 2 * 2);
      ASSERT_EQ(0, f->FormatLines(frame.data(), planes.data(), 0, 2, &params));

      rgbin::ClassRules rules{};
      rules.source = sources[src], rules.sse2 = true;
      const rgbin::PixelRule rule = rgbin::MakePixelRule(*f, rules, params.keepMidpoint == 1);
      const std::string what = std::string(kClasses[c].name) + " iter " + std::to_string(iter) + " (seed " +
                               std::to_string(TestSeed()) + ")";
      for (size_t line = 0; line < 2; ++line)
        for (size_t g = 0; g < 4; ++g) {
          int16_t y[16], cb[8], cr[8];
          rgbin::Sse2ModelGroup(frame.data() + bpp * (64 * line + 16 * g), 16, rule, y, cb, cr);
          for (size_t k = 0; k < 16; ++k)
            ASSERT_EQ(y[k], planes[64 * line + 16 * g + k]) << what << " line " << line << " luma " << 16 * g + k;
          for (size_t k = 0; k < 8; ++k) {
            ASSERT_EQ(cb[k], planes[128 + 32 * line + 8 * g + k]) << what << " line " << line << " Cb " << 8 * g + k;
            ASSERT_EQ(cr[k], planes[192 + 32 * line + 8 * g + k]) << what << " line " << line << " Cr " << 8 * g + k;
          }
        }
    }
}

}  // namespace
