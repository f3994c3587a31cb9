// The RGB input walk: FormatBlocks (4:2:2 records and the two six-block arrangements)
// and FormatLines (16-bit planar lines) over the shared line addressing of the input
// formatters.
#include "formatters/input/rgb_input_walk.h"

#include <cstring>
#include <initializer_list>

#include "base/format_codes.h"
#include "base/geometry.h"
#include "base/status.h"
#include "formatters/input/pad_fill.h"
#include "formatters/input/yuv_input_walk.h"

namespace rgbin {
namespace {

constexpr uint32_t kChromaMode16 = 16;          // a ChromaModeCode the 16-bit reference class answers with 3
constexpr uint32_t kPlanarSamples8 = 1;         // planarSampleCode of 8-bit planar samples (SSE2 only)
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

// The host lines of one macroblock row: line l from the even or the odd stream. `limit` is
// the first line below the picture: lines from there on are not read but take the
// picture's last line (the pad-line policy).
struct RowSource {
  const uint8_t* base = nullptr;
  yuvin::BlockLines lines;
  uint32_t limit = 0;
  uint32_t width = 0;
  uint32_t bytesPerPixel = 0;

  // The 16-pixel span of line l from pixel column x.
  Span At(uint32_t line, uint32_t x) const {
    if (line >= limit) line = padfill::SourceLine(line, limit);
    const uint32_t valid = x >= width ? 0 : (width - x < kGroupPixels ? width - x : kGroupPixels);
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

// ChromaModeCode 32, one record: row r takes the first 16 pixels of line r into Y0 and Y1
// and a second half into Y2 and Y3, the next 16 pixels of line r (switch 0) or the first
// 16 of line r + lowerOffset; chroma row r holds the chroma of pixels 0, 4, 8, .. of the
// 32, every other sample of the two halves.
void WideRecord(int16_t* rec, const Places& p, RunConverter convert, const PixelRule& rule, const RowSource& rows,
                uint32_t x, bool placementSwitch, uint32_t lowerOffset) {
  int16_t y[32], cb[16], cr[16];
  for (uint32_t r = 0; r < kBlockRowSamples; ++r) {
    const Span spans[2] = {rows.At(r, x),
                           placementSwitch ? rows.At(r + lowerOffset, x) : rows.At(r, x + kGroupPixels)};
    convert(spans, 2, rule, y, cb, cr);
    const size_t row = kBlockRowSamples * r;
    for (int b = 0; b < 4; ++b) CopyRow(rec + p.y[b] + row, y + 8 * b);
    for (size_t k = 0; k < kBlockRowSamples; ++k) rec[p.cb[0] + row + k] = cb[2 * k], rec[p.cr[0] + row + k] = cr[2 * k];
  }
}

// The 32-pixel arrangement's lower half with the switch set: 8 lines down (SSE2), or a
// fixed number of host rows down the same stream (reference), which is that many rows over
// the stream's step in pairs of lines.
uint32_t WideLowerOffset(const Formatter& f, const ClassRules& rules, uint64_t pitch, const yuvin::BlockLines& lines) {
  if (rules.sse2) return kWideLowerLines;
  const bool interleaved = FieldPlacementOf(uint32_t(f.fieldLayout)) == FieldPlacement::kInterleaved;
  const uint64_t rows = interleaved ? rules.wideRowsInterleaved : rules.wideRowsStacked;
  return lines.step == 0 ? 0 : uint32_t(2 * rows * pitch / lines.step);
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

  const PixelRule rule = MakePixelRule(f, rules, rules.keepInBlocks && params->keepMidpoint != 0);
  const size_t runSamples = size_t(mbCount) * RecordSamplesOf(f);
  if (!served) {
    // No arrangement to fill: a partial last row's run holds the fill alone.
    if (params->lastRowFlag != 0 && f.padLines != 0) yuvin::Fill(dst, runSamples, rule.fill);
    return f.chromaMode == kChromaMode16 ? rules.mode16Result : kKernelOk;
  }
  // Lines below the picture are never read: the last row's pad lines take the samples of
  // the picture's last line (the pad-line policy); a row wholly below it holds the fill.
  const uint32_t pictureLines = padfill::PictureLines(params->lastRowFlag != 0, f.padLines);
  if (pictureLines == 0) {
    yuvin::Fill(dst, runSamples, rule.fill);
    return kKernelOk;
  }
  if (mbCount == 0) return kKernelOk;

  const uint32_t half = kBlockLines;
  const uint32_t lowerLines = f.chromaMode == kChroma422 && IsFourBlockLayout(f.blockLayout) ? 0 : half;
  rows.base = static_cast<const uint8_t*>(src);
  rows.limit = params->lastRowFlag != 0 ? pictureLines : UINT32_MAX;
  rows.width = f.width;
  rows.bytesPerPixel = rules.bytesPerPixel;

  if (f.chromaMode == kChromaHalfWidth) {
    const uint32_t lowerOffset = WideLowerOffset(f, rules, pitch, rows.lines);
    const bool placementSwitch = PlacementSwitch(*params);
    for (uint32_t m = 0; m < mbCount; ++m)
      WideRecord(dst + size_t(m) * places.recordSamples, places, convert, rule, rows, m * rules.wideStepPixels,
                 placementSwitch, lowerOffset);
    return kKernelOk;
  }
  for (uint32_t m = 0; m < mbCount; ++m) {
    int16_t* rec = dst + size_t(m) * places.recordSamples;
    for (uint32_t line = 0; line < half + lowerLines; ++line) {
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
  if (rules.sse2 && f.planarSampleCode == kPlanarSamples8)
    return FormatBytePlanes(f, rules, convert, static_cast<const uint8_t*>(src), reinterpret_cast<uint8_t*>(planar),
                            firstLine, endLine, LineStreams{lines.a, lines.b, lines.advance}, params->keepMidpoint == 1);
  yuvin::PlanarLineTargets t;
  if (const int32_t refused = yuvin::PlanarLineTargetsOf(f, planar, firstLine, endLine, &t); refused != kKernelOk)
    return refused;
  const uint32_t w = f.width;
  const PixelRule rule = MakePixelRule(f, rules, params->keepMidpoint == 1);
  int16_t *y = t.y, *cb = t.cb, *cr = t.cr;
  const uint8_t* s = static_cast<const uint8_t*>(src);
  for (uint32_t k = 0; k < t.pairs; ++k) {
    const uint64_t step = uint64_t(k) * lines.advance;
    for (const uint64_t start : {lines.a, lines.b}) {
      ConvertPlanarLine(s + start + step, w, rules, convert, rule, y, cb, cr);
      y += w, cb += w / 2, cr += w / 2;
    }
  }
  yuvin::FillPlanarPadLines(f, *params, planar, firstLine, t);
  return kKernelOk;
}

}  // namespace rgbin
