// The RGB input walk: FormatBlocks (4:2:2 records and the two six-block arrangements)
// and FormatLines (16-bit planar lines) over the shared line addressing of the input
// formatters.
#include "formatters/input/rgb_input_walk.h"

#include <cstring>
#include <initializer_list>

#include "base/format_codes.h"
#include "base/geometry.h"
#include "base/status.h"
#include "formatters/input/yuv_input_walk.h"

namespace rgbin {
namespace {

constexpr uint32_t kChromaMode16 = 16;          // a ChromaModeCode the 16-bit reference class answers with 3
constexpr uint32_t kPlanarSamples16 = 2;        // planarSampleCode of 16-bit planar samples
constexpr int32_t kLinesReturnChromaMode = 12;  // FormatLines: chroma arrangement not handled
constexpr int32_t kLinesReturnLineStep = -6;    // FormatLines: line-step code not handled
constexpr uint32_t kGroupPixels = 16;           // one macroblock line
constexpr size_t kBlockSamples = 64;
constexpr size_t kBlockRowSamples = 8;
constexpr uint32_t kWideLowerLines = 8;  // SSE2 32-pixel arrangement: the lower half is 8 lines down

uint64_t RowPitch(const Formatter& f, const ClassRules& rules) {
  return EffectiveRowBytes(f.encodeRowBytes, rules.pixelFormat, kComponentRgb, f.width, 1);
}

// The 32-pixel arrangement's switch: the blockRowPlacement byte and the byte after it,
// read as one word in which any non-zero byte sets it.
bool PlacementSwitch(const FormatCallParams& p) { return p.blockRowPlacement != 0 || p.twoPlaneFlag != 0; }

// Where a record form's blocks lie (sample offsets in the record).
struct Places {
  size_t recordSamples = 0;
  size_t y[4] = {0, 0, 0, 0};
  size_t cb[2] = {0, 0}, cr[2] = {0, 0};  // six-block records use index 0
};

size_t RecordSamplesOf(const Formatter& f) {
  if (f.chromaMode == kChromaHalfHeight || f.chromaMode == kChromaHalfWidth) return 384;  // 768-byte records
  return IsFourBlockLayout(f.blockLayout) ? 256 : 512;
}

// The block positions of the record form; false when a block the form writes would lie
// outside its own record (the next record's samples, or past the run for the last one).
bool PlaceBlocks(const Formatter& f, const ClassRules& rules, Places* out) {
  const uint16_t* t = f.BlockOffsetTable;
  // SSE2 classes use the low byte of each entry.
  auto entry = [&](int i) { return int64_t(rules.sse2 ? (t[i] & 0xFF) : t[i]); };
  const bool sixBlocks = f.chromaMode != kChroma422;
  const bool lowerRow = sixBlocks || !IsFourBlockLayout(f.blockLayout);
  // Rows of 8 samples where Y0 Y1 Y2 Y3 Cb0 Cb1 Cr0 Cr1 start, for the blocks the form writes.
  int64_t at[8] = {entry(0), entry(1), entry(2), entry(3), entry(4), entry(5), entry(6), entry(7)};
  bool used[8] = {true, true, lowerRow, lowerRow, true, lowerRow && !sixBlocks, true, lowerRow && !sixBlocks};
  if (sixBlocks && !rules.cbAtEntry) at[4] = rules.sse2 ? (entry(4) - 8) & 0xFF : entry(4) - 8;
  Places p;
  p.recordSamples = RecordSamplesOf(f);
  size_t* slot[8] = {&p.y[0], &p.y[1], &p.y[2], &p.y[3], &p.cb[0], &p.cb[1], &p.cr[0], &p.cr[1]};
  for (int i = 0; i < 8; ++i) {
    if (!used[i]) continue;
    if (at[i] < 0 || size_t(at[i]) * kBlockRowSamples + kBlockSamples > p.recordSamples) return false;
    *slot[i] = size_t(at[i]) * kBlockRowSamples;
  }
  *out = p;
  return true;
}

// The host lines of one macroblock row: line l from the even or the odd stream, `limit`
// the first line below the picture (lines from there on are not read).
struct RowSource {
  const uint8_t* base = nullptr;
  yuvin::BlockLines lines;
  uint32_t limit = 0;
  uint32_t width = 0;
  uint32_t bytesPerPixel = 0;

  // The 16-pixel span of line l from pixel column x.
  Span At(uint32_t line, uint32_t x) const {
    const uint32_t valid = line >= limit || x >= width ? 0 : (width - x < kGroupPixels ? width - x : kGroupPixels);
    if (valid == 0) return Span{nullptr, kGroupPixels, 0};
    const uint64_t start = ((line & 1) ? lines.odd : lines.even) + uint64_t(line / 2) * lines.step;
    return Span{base + start + uint64_t(x) * bytesPerPixel, kGroupPixels, valid};
  }
};

void CopyRow(int16_t* dst, const int16_t* src) { std::memcpy(dst, src, kBlockRowSamples * sizeof(int16_t)); }

// ChromaModeCode 1 and 8: line l of the macroblock row into record `rec`.
void PlaceLine(int16_t* rec, const Places& p, const Formatter& f, const ClassRules& rules, uint32_t line,
               const int16_t* y, const int16_t* cb, const int16_t* cr) {
  const bool top = line < kBlockRowSamples;
  const size_t row = kBlockRowSamples * (line % kBlockRowSamples);
  CopyRow(rec + p.y[top ? 0 : 2] + row, y);
  CopyRow(rec + p.y[top ? 1 : 3] + row, y + 8);
  if (f.chromaMode == kChroma422) {
    CopyRow(rec + p.cb[top ? 0 : 1] + row, cb);
    CopyRow(rec + p.cr[top ? 0 : 1] + row, cr);
    return;
  }
  // Half-height chroma: each line gives one component, rows filling from the top.
  const bool pairs = rules.half == HalfHeight::kByPair;
  const bool isCb = pairs ? ((line >> 1) & 1) != 0 : (line & 1) != 0;
  const uint32_t chromaRow = pairs ? (line >> 2) * 2 + (line & 1) : line >> 1;
  CopyRow(rec + (isCb ? p.cb[0] : p.cr[0]) + kBlockRowSamples * chromaRow, isCb ? cb : cr);
}

// ChromaModeCode 32, row r: `wide` holds 32 luma and 16 chroma samples of the two halves,
// or, with `halves` false, 16 luma and 8 chroma of the first half only.
void PlaceWideRow(int16_t* rec, const Places& p, uint32_t r, bool halves, const int16_t* y, const int16_t* cb,
                  const int16_t* cr) {
  const size_t row = kBlockRowSamples * r;
  for (int b = 0; b < (halves ? 4 : 2); ++b) CopyRow(rec + p.y[b] + row, y + 8 * b);
  int16_t* cbRow = rec + p.cb[0] + row;
  int16_t* crRow = rec + p.cr[0] + row;
  if (!halves) {
    CopyRow(cbRow, cb), CopyRow(crRow, cr);
    return;
  }
  // Chroma of pixels 0, 4, 8, ... of the 32: every other sample of the two halves.
  for (size_t k = 0; k < kBlockRowSamples; ++k) cbRow[k] = cb[2 * k], crRow[k] = cr[2 * k];
}

struct Counts {
  uint32_t upper, lower;
};

void WideRecord(int16_t* rec, const Places& p, const ClassRules& rules, RunConverter convert, const PixelRule& rule,
                const RowSource& rows, uint32_t x, bool placementSwitch, uint32_t lowerOffset, Counts n) {
  int16_t y[32], cb[16], cr[16];
  uint32_t both = n.upper, first = n.upper;
  if (rules.wide == Wide32::kHalves) both = first = (n.upper + n.lower) / 2;
  if (rules.wide == Wide32::kTwoPass) both = n.lower;
  for (uint32_t r = 0; r < first; ++r) {
    const bool halves = r < both;
    Span spans[2] = {rows.At(r, x), placementSwitch ? rows.At(r + lowerOffset, x) : rows.At(r, x + kGroupPixels)};
    convert(spans, halves ? 2 : 1, rule, y, cb, cr);
    PlaceWideRow(rec, p, r, halves, y, cb, cr);
  }
}

}  // namespace

int32_t FormatBlocks(Formatter& f, uint32_t initialised, const ClassRules& rules, RunConverter convert,
                     const void* src, int16_t* dst, uint32_t mbCount, const FormatCallParams* params) {
  if (rules.sse2) f.unitsPerPixel = 4;  // components per pixel
  if (initialised == 0) return kKernelNotInitialised;
  if (src == nullptr || dst == nullptr || params == nullptr) return kKernelNullPointer;
  f.unitsPerPixel = 4;
  const uint64_t pitch = RowPitch(f, rules);
  RowSource rows;
  if (!yuvin::AddressBlockLines(f, pitch, &rows.lines)) {
    if (rules.sse2) return kKernelBadStructure;
    rows.lines = yuvin::BlockLines{};  // the reference reads every line from the first row
  }
  const bool served = f.chromaMode == kChroma422 || f.chromaMode == kChromaHalfHeight ||
                      f.chromaMode == kChromaHalfWidth;
  Places places;
  if (served && !PlaceBlocks(f, rules, &places)) return kKernelOk;  // writes nothing

  // Partial last row: the run holds the fill first; lines below the picture are not read.
  const uint32_t p = f.padLines;
  const bool partial = params->lastRowFlag != 0 && p != 0;
  const PixelRule rule = MakePixelRule(f, rules, rules.keepInBlocks && params->keepMidpoint != 0);
  if (partial) yuvin::Fill(dst, size_t(mbCount) * RecordSamplesOf(f), rule.fill);
  if (!served) return f.chromaMode == kChromaMode16 ? rules.mode16Result : kKernelOk;
  if (mbCount == 0) return kKernelOk;

  const uint32_t rowLines = kMacroblockLines, half = kBlockLines;
  const uint32_t pictureLines = p >= rowLines ? 0 : rowLines - p;
  Counts n{half, half};
  if (partial) n = Counts{pictureLines < half ? pictureLines : half, pictureLines > half ? pictureLines - half : 0};
  if (f.chromaMode == kChroma422 && IsFourBlockLayout(f.blockLayout)) n.lower = 0;
  rows.base = static_cast<const uint8_t*>(src);
  rows.limit = partial ? pictureLines : params->lastRowFlag != 0 ? rowLines : UINT32_MAX;
  rows.width = f.width;
  rows.bytesPerPixel = rules.bytesPerPixel;

  if (f.chromaMode == kChromaHalfWidth) {
    // The lower half: 8 lines down (SSE2), or a fixed number of host rows down the same
    // stream (reference), which is that many rows over the stream's step in pairs of lines.
    uint32_t lowerOffset = kWideLowerLines;
    if (!rules.sse2) {
      const bool interleaved = FieldPlacementOf(uint32_t(f.fieldLayout)) == FieldPlacement::kInterleaved;
      const uint64_t v = interleaved ? rules.wideRowsInterleaved : rules.wideRowsStacked;
      lowerOffset = rows.lines.step == 0 ? 0 : uint32_t(2 * v * pitch / rows.lines.step);
    }
    const bool placementSwitch = PlacementSwitch(*params);
    for (uint32_t m = 0; m < mbCount; ++m)
      WideRecord(dst + size_t(m) * places.recordSamples, places, rules, convert, rule, rows,
                 m * rules.wideStepPixels, placementSwitch, lowerOffset, n);
    return kKernelOk;
  }
  for (uint32_t m = 0; m < mbCount; ++m) {
    int16_t* rec = dst + size_t(m) * places.recordSamples;
    for (uint32_t line = 0; line < rowLines; ++line) {
      if (line < half ? line >= n.upper : line - half >= n.lower) continue;
      const Span span = rows.At(line, m * kGroupPixels);
      int16_t y[16], cb[8], cr[8];
      convert(&span, 1, rule, y, cb, cr);
      PlaceLine(rec, places, f, rules, line, y, cb, cr);
    }
  }
  return kKernelOk;
}

namespace {

// One planar line of `width` pixels: the reference as one run, the SSE2 classes in groups
// of 16 (a group the width cuts short converts into a scratch group first).
void ConvertPlanarLine(const uint8_t* line, uint32_t width, const ClassRules& rules, RunConverter convert,
                       const PixelRule& rule, int16_t* y, int16_t* cb, int16_t* cr) {
  if (!rules.sse2) {
    const Span span{line, width, width};
    convert(&span, 1, rule, y, cb, cr);
    return;
  }
  for (uint32_t x = 0; x < width; x += kGroupPixels) {
    const uint32_t valid = width - x < kGroupPixels ? width - x : kGroupPixels;
    const Span span{line + uint64_t(x) * rules.bytesPerPixel, kGroupPixels, valid};
    if (valid == kGroupPixels) {
      convert(&span, 1, rule, y + x, cb + x / 2, cr + x / 2);
      continue;
    }
    int16_t ys[16], cbs[8], crs[8];
    convert(&span, 1, rule, ys, cbs, crs);
    std::memcpy(y + x, ys, valid * sizeof(int16_t));
    std::memcpy(cb + x / 2, cbs, valid / 2 * sizeof(int16_t));
    std::memcpy(cr + x / 2, crs, valid / 2 * sizeof(int16_t));
  }
}

}  // namespace

int32_t FormatLines(Formatter& f, uint32_t initialised, const ClassRules& rules, RunConverter convert,
                    const void* src, int16_t* planar, uint32_t firstLine, uint32_t endLine,
                    const FormatCallParams* params) {
  if (initialised == 0) return kKernelNotInitialised;
  if (src == nullptr || planar == nullptr || params == nullptr) return kKernelNullPointer;
  const uint64_t pitch = RowPitch(f, rules);
  yuvin::PlanarLines lines;
  if (!yuvin::AddressPlanarLines(f, pitch, firstLine, &lines)) {
    f.rowStride = uint32_t(PackedRowBytes(rules.pixelFormat, kComponentRgb, f.width, 1));
    return kKernelBadStructure;
  }
  f.rowStride = uint32_t(lines.stride);
  // 16-bit planar lines (line-step code 2, the codec's value) of 4:2:2 chroma; the other
  // forms would place their planes where the lines they write do not fit.
  if (f.planarSampleCode != kPlanarSamples16) return kLinesReturnLineStep;
  if (f.chromaMode != kChroma422) return kLinesReturnChromaMode;
  if (f.width % 2 != 0) return kKernelOddWidth;

  const uint32_t w = f.width;
  const uint32_t planeLines = (f.planarHalfHeightFlag != 0 ? f.height / 2u : f.height) + f.padLines;
  const uint32_t firstPair = firstLine / 2, endPair = endLine / 2;
  uint32_t pairs = endPair > firstPair ? endPair - firstPair : 0;
  // Never past the planes: the lines written start at plane line firstLine.
  const uint32_t room = firstLine < planeLines ? (planeLines - firstLine) / 2 : 0;
  if (pairs > room) pairs = room;

  const PixelRule rule = MakePixelRule(f, rules, params->keepMidpoint == 1);
  int16_t* y = planar + size_t(firstLine) * w;
  int16_t* cb = planar + size_t(w) * planeLines + size_t(firstLine) * (w / 2);
  int16_t* cr = cb + size_t(planeLines) * (w / 2);
  const uint8_t* s = static_cast<const uint8_t*>(src);
  for (uint32_t k = 0; k < pairs; ++k) {
    const uint64_t step = uint64_t(k) * lines.advance;
    for (const uint64_t start : {lines.a, lines.b}) {
      ConvertPlanarLine(s + start + step, w, rules, convert, rule, y, cb, cr);
      y += w, cb += w / 2, cr += w / 2;
    }
  }
  return kKernelOk;
}

}  // namespace rgbin
