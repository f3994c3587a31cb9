// CDCTOutputFormatter: construction, Init and line buffers, and the macroblock walk set-up.
#include "formatters/output/output_formatter.h"

#include <algorithm>
#include <new>

namespace {

size_t RoundUp32(size_t n) { return (n + 31) / 32 * 32; }

// A picture whose lines all go to one area, row after row.
void FieldPictureRows(MacroblockWalk& w, int64_t& sfo) {
  sfo = 0;
  w.parityBias = 1;
  w.lineDivisor = 1;
  w.rowMultiplier = 1;
}

// Reduced-resolution blocks: `framed` reads each block's lines in raster order, otherwise
// its even lines then its odd lines in two passes.
void ReducedRows(MacroblockWalk& w, int64_t& sfo, int d, bool framed) {
  sfo = 0;
  w.lineStep = w.pairStep = w.sampleShift = static_cast<uint16_t>(d);
  if (framed) {
    w.lineDivisor = static_cast<uint16_t>(d);
  } else {
    w.lineDivisor = static_cast<uint16_t>(d / 2);
    w.extraPasses = 1;
  }
}

}  // namespace

CDCTOutputFormatter::CDCTOutputFormatter() {
  frameCoded = 1;
  planarSampleCode = 2;
  walk.lineStep = 1;
  walk.pairStep = 1;
  walk.lineDivisor = 1;
}

CDCTOutputFormatter::~CDCTOutputFormatter() = default;

int32_t CDCTOutputFormatter::Init(const FormatterInfo_t* info) {
  SetInfo(info);
  initialised = 1;
  lineBuffersUsable_ = false;
  // The colour conversions that write into these lines work in whole groups of 32 pixels
  // and, for 10-bit lines, 16-bit samples: each line holds the width rounded up to 32
  // samples of 2 bytes, plus 80 bytes (at least 65 past the aligned start).
  const size_t w = info != nullptr ? info->width : width;
  const size_t sizes[3] = {RoundUp32(w) * 2 + 80, RoundUp32(w) + 80, RoundUp32(w) + 80};
  for (int i = 0; i < 3; ++i) {
    if (lineBuffer_[i] == nullptr || lineBufferSize_[i] != sizes[i]) {
      uint8_t* block = new (std::nothrow) uint8_t[sizes[i]];
      if (block == nullptr) return kKernelNoLineBuffer;  // the old block stays owned
      lineBuffer_[i].reset(block);
      lineBufferSize_[i] = sizes[i];
    }
  }
  uint8_t** views[3] = {&alignedLineY, &alignedLineCb, &alignedLineCr};
  for (int i = 0; i < 3; ++i) {
    const uintptr_t p = reinterpret_cast<uintptr_t>(lineBuffer_[i].get());
    *views[i] = lineBuffer_[i].get() + (((p + 15) & ~uintptr_t(15)) - p);
  }
  lineBuffersUsable_ = true;
  return kKernelOk;
}

int32_t CDCTOutputFormatter::FormatBlocks(uint16_t*, uint8_t*, uint32_t, uint32_t, FormatCallParams*) {
  return kKernelOk;
}

int32_t CDCTOutputFormatter::FormatLines(void*, void*, void*, uint8_t*, uint32_t, uint32_t,
                                         FormatCallParams*) {
  return kKernelOk;
}

int32_t CDCTOutputFormatter::FormatSemiPlanar(const uint8_t*, const uint8_t*, uint8_t*, uint32_t,
                                              uint32_t, FormatCallParams*) {
  return kKernelOk;
}

int32_t CDCTOutputFormatter::SetupMacroblockWalk(const FormatCallParams* params, uint8_t bytesPerUnit) {
  if (bytesPerUnit == 0) bytesPerUnit = 1;
  MacroblockWalk& w = walk;
  w = MacroblockWalk{};
  w.upperLines = kBlockLines;
  w.lowerLines = kBlockLines;
  w.lineStep = 1;
  w.pairStep = 1;
  w.parityBias = 2;
  w.lineDivisor = 2;
  w.rowMultiplier = 1;
  lowerRowSource = 0;
  upperRowToSecondField = 0;
  lowerRowToSecondField = 0;

  const uint32_t divisor = resolutionDivisor;
  if (decodeRowBytes != 0) {
    rowStride = decodeRowBytes / bytesPerUnit;
  } else if (outputPixelFormat_ != 0) {
    rowStride = static_cast<uint32_t>(
        PackedRowBytes(outputPixelFormat_, outputComponentCode_, width, DivisorOfResolution(divisor)) / bytesPerUnit);
  } else {
    const uint32_t packed = uint32_t(width) * unitsPerPixel;
    rowStride = divisor == kResolutionHalf ? packed >> 1 : divisor == kResolutionQuarter ? packed >> 2 : packed;
  }
  const bool twoPlane = params != nullptr && params->twoPlaneFlag == 1;
  const uint64_t fieldRowUnits = twoPlane ? uint64_t(rowStride) + (rowStride >> 2) : rowStride;
  // Reset: lines split between two areas at half the height, without the gap.
  int64_t sfo = int64_t(height >> 1) * int64_t(fieldRowUnits);
  // The walk reads divisors 1 and 2 as they are and any other word as 4.
  const int d = divisor == kResolutionFull ? 1 : divisor == kResolutionHalf ? 2 : 4;
  w.mbAdvance = static_cast<uint16_t>(unitsPerPixel * (16 / d));  // 16 pixels per macroblock line

  const uint32_t gap = fieldGap != 0 ? fieldGap / bytesPerUnit : 0;
  const bool splitRows = params != nullptr && params->fieldPerBlockRow != 0;
  const uint32_t layout = static_cast<uint32_t>(fieldLayout);
  // Split-field rows carry field lines whatever the coding. Otherwise a frame-coding word
  // of 1 is frame coding, and upper-first stacking reads every word but 0 so.
  const bool frame = !splitRows && (FieldPlacementOf(layout) == FieldPlacement::kStackedUpperFirst
                                        ? frameCoded != 0
                                        : frameCoded == 1);
  const FieldGeometry g = DecodeFieldLayout(layout, frame, divisor, fieldRowUnits, gap, height);
  if (splitRows) {
    SplitFieldRows(g, d, sfo);
  } else {
    PictureRows(g, frame, d, sfo);
  }
  if (IsFourBlockLayout(blockLayout)) w.lowerLines = 0;
  secondFieldOffset64_ = sfo;
  secondFieldOffset = static_cast<uint32_t>(sfo);
  return kKernelOk;
}

void CDCTOutputFormatter::PictureRows(const FieldGeometry& g, bool frame, int d, int64_t& sfo) {
  MacroblockWalk& w = walk;
  switch (g.placement) {
    case FieldPlacement::kInterleaved:
      sfo = 0;
      w.lineDivisor = 1;
      w.rowMultiplier = static_cast<uint16_t>(g.rowStep);
      break;
    case FieldPlacement::kStackedUpperFirst:
    case FieldPlacement::kStackedLowerFirst:
      if (!g.splitsLines) {
        FieldPictureRows(w, sfo);
      } else {
        sfo = int64_t(g.secondArea);
        if (g.firstFieldBelow) w.parityBias = 1;  // even lines to the lower area
      }
      break;
    case FieldPlacement::kFirstFieldOnly:
    case FieldPlacement::kSecondFieldOnly:
      if (d != 1) {
        ReducedRows(w, sfo, d, frame);
      } else if (frame) {
        sfo = 0;
        w.lineStep = static_cast<uint16_t>(g.lineStep);
        w.firstLine = static_cast<uint16_t>(g.firstLine);
      } else {
        FieldPictureRows(w, sfo);
      }
      break;
    case FieldPlacement::kInvalid:
      break;  // the reset values stand
  }
}

void CDCTOutputFormatter::SplitFieldRows(const FieldGeometry& g, int d, int64_t& sfo) {
  MacroblockWalk& w = walk;
  switch (g.placement) {
    case FieldPlacement::kInterleaved:
      sfo = 0;
      w.lineDivisor = 1;
      w.rowMultiplier = static_cast<uint16_t>(g.rowStep);
      break;
    case FieldPlacement::kStackedUpperFirst:
    case FieldPlacement::kStackedLowerFirst:
      sfo = int64_t(g.secondArea);
      w.lineDivisor = 1;
      w.rowMultiplier = 1;
      // The upper block row carries the first field, the lower block row the second.
      if (g.firstFieldBelow) upperRowToSecondField = 1;
      else lowerRowToSecondField = 1;
      break;
    case FieldPlacement::kFirstFieldOnly:
    case FieldPlacement::kSecondFieldOnly:
      if (d == 1) {
        FieldPictureRows(w, sfo);
      } else {
        ReducedRows(w, sfo, d, false);
        w.lowerLines = 0;
        if (g.placement == FieldPlacement::kSecondFieldOnly) lowerRowSource = 1;
      }
      break;
    case FieldPlacement::kInvalid:
      break;
  }
}

bool CDCTOutputFormatter::WalkIsValid(const FormatCallParams* params) const {
  if (params != nullptr && params->blockRowPlacement != 0) return false;
  const bool splitRows = params != nullptr && params->fieldPerBlockRow != 0;
  const FieldGeometry g = DecodeFieldLayout(static_cast<uint32_t>(fieldLayout), frameCoded == 1, resolutionDivisor);
  return splitRows ? g.servedSplitRows : g.served;
}

void CDCTOutputFormatter::ApplyLastRow(const FormatCallParams* params) {
  if (params == nullptr || params->lastRowFlag != 1) return;
  const uint32_t p = padLines > kMacroblockLines ? kMacroblockLines : padLines;
  // Only ever drops lines: a block row the walk left out (four-block layouts 2 and 8,
  // split-field rows at reduced resolution) stays out.
  if (p > kBlockLines) {
    walk.upperLines = static_cast<uint16_t>(std::min<uint32_t>(walk.upperLines, kMacroblockLines - p));
    walk.lowerLines = 0;
  } else {
    walk.upperLines = static_cast<uint16_t>(std::min<uint32_t>(walk.upperLines, kBlockLines));
    walk.lowerLines = static_cast<uint16_t>(std::min<uint32_t>(walk.lowerLines, kBlockLines - p));
  }
}

void CDCTOutputFormatter::SetYcbcrSlots() {
  if (componentOrder == kOrderCbYCrY) {
    slotY0 = 1; slotCb = 0; slotY1 = 3; slotCr = 2;
  } else {
    slotY0 = 0; slotCb = 1; slotY1 = 2; slotCr = 3;
  }
}

int32_t InitWithMember(CDCTOutputFormatter& self, Formatter* member, bool withLineBuffers,
                       const FormatterInfo_t* info) {
  self.SetInfo(info);
  if (member != nullptr) member->SetInfo(info);
  int32_t result = kKernelOk;
  if (withLineBuffers) result = self.CDCTOutputFormatter::Init(info);
  self.initialised = 1;
  return result;
}
