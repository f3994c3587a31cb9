// CDCTOutputFormatter: construction, Init and line buffers, and the macroblock walk set-up.
#include "formatters/output/output_formatter.h"

#include <algorithm>
#include <initializer_list>
#include <new>

namespace {

size_t RoundUp32(size_t n) { return (n + 31) / 32 * 32; }

bool IsLayout(int32_t layout, std::initializer_list<int32_t> codes) {
  for (int32_t c : codes)
    if (layout == c) return true;
  return false;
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
  w.upperLines = 8;
  w.lowerLines = 8;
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
        PackedRowBytes(outputPixelFormat_, outputComponentCode_, width, divisor == 2 || divisor == 4 ? divisor : 1) /
        bytesPerUnit);
  } else {
    const uint32_t packed = uint32_t(width) * unitsPerPixel;
    rowStride = divisor == 2 ? packed >> 1 : divisor == 4 ? packed >> 2 : packed;
  }
  const bool twoPlane = params != nullptr && params->twoPlaneFlag == 1;
  const uint64_t fieldRowUnits = twoPlane ? uint64_t(rowStride) + (rowStride >> 2) : rowStride;
  int64_t sfo = int64_t(height >> 1) * int64_t(fieldRowUnits);
  w.mbAdvance = static_cast<uint16_t>(unitsPerPixel * (divisor == 1 ? 16 : divisor == 2 ? 8 : 4));

  const uint32_t gap = fieldGap != 0 ? fieldGap / bytesPerUnit : 0;
  const int32_t layout = fieldLayout;
  const int d = divisor == 1 ? 1 : divisor == 2 ? 2 : 4;
  auto fieldPictureRows = [&] {
    sfo = 0;
    w.parityBias = 1;
    w.lineDivisor = 1;
    w.rowMultiplier = 1;
  };
  auto reducedRows = [&](bool framed) {
    sfo = 0;
    w.lineStep = w.pairStep = w.sampleShift = static_cast<uint16_t>(d);
    if (framed) {
      w.lineDivisor = static_cast<uint16_t>(d);
    } else {
      w.lineDivisor = static_cast<uint16_t>(d / 2);
      w.extraPasses = 1;
    }
  };

  if (params == nullptr || params->fieldPerBlockRow == 0) {
    if (IsLayout(layout, {1, 2, 64})) {
      sfo = 0;
      w.lineDivisor = 1;
      if (frameCoded != 1) w.rowMultiplier = 2;
    } else if (IsLayout(layout, {4, 128})) {
      if (frameCoded != 0) sfo += gap;
      else fieldPictureRows();
    } else if (IsLayout(layout, {8, 256})) {
      if (frameCoded == 1) {
        sfo += gap;
        w.parityBias = 1;
      } else {
        fieldPictureRows();
      }
    } else if (IsLayout(layout, {16, 512, 32, 1024})) {
      if (d == 1) {
        if (frameCoded == 1) {
          sfo = 0;
          w.lineStep = 2;
          if (IsLayout(layout, {32, 1024})) w.firstLine = 1;
        } else {
          fieldPictureRows();
        }
      } else {
        reducedRows(frameCoded == 1);
      }
    }
  } else {
    if (IsLayout(layout, {1, 2, 64})) {
      sfo = 0;
      w.lineDivisor = 1;
      w.rowMultiplier = 2;
    } else if (IsLayout(layout, {4, 128, 8, 256})) {
      sfo += gap;
      w.lineDivisor = 1;
      w.rowMultiplier = 1;
      if (IsLayout(layout, {4, 128})) lowerRowToSecondField = 1;
      else upperRowToSecondField = 1;
    } else if (IsLayout(layout, {16, 512, 32, 1024})) {
      if (d == 1) {
        fieldPictureRows();
      } else {
        reducedRows(false);
        w.lowerLines = 0;
        if (IsLayout(layout, {32, 1024})) lowerRowSource = 1;
      }
    }
  }
  if (blockLayout == 2 || blockLayout == 8) w.lowerLines = 0;
  secondFieldOffset64_ = sfo;
  secondFieldOffset = static_cast<uint32_t>(sfo);
  return kKernelOk;
}

bool CDCTOutputFormatter::WalkIsValid(const FormatCallParams* params) const {
  if (params != nullptr && params->blockRowPlacement != 0) return false;
  const int32_t layout = fieldLayout;
  const bool perBlockRow = params != nullptr && params->fieldPerBlockRow != 0;
  if (resolutionDivisor == 1) {
    if (perBlockRow) return IsLayout(layout, {1, 2, 64, 4, 128, 8, 256});
    return IsLayout(layout, {1, 2, 64, 4, 128, 8, 256, 16, 512, 32, 1024});
  }
  if (resolutionDivisor == 2 || resolutionDivisor == 4) return IsLayout(layout, {16, 512, 32, 1024});
  return false;
}

void CDCTOutputFormatter::ApplyLastRow(const FormatCallParams* params) {
  if (params == nullptr || params->lastRowFlag != 1) return;
  const uint32_t p = padLines > 16 ? 16 : padLines;  // a macroblock row has 16 lines
  // Only ever drops lines: a block row the walk left out (four-block layouts 2 and 8,
  // split-field rows at reduced resolution) stays out.
  if (p > 8) {
    walk.upperLines = static_cast<uint16_t>(std::min<uint32_t>(walk.upperLines, 16 - p));
    walk.lowerLines = 0;
  } else {
    walk.upperLines = static_cast<uint16_t>(std::min<uint32_t>(walk.upperLines, 8));
    walk.lowerLines = static_cast<uint16_t>(std::min<uint32_t>(walk.lowerLines, 8 - p));
  }
}

void CDCTOutputFormatter::SetYcbcrSlots() {
  if (componentOrder == 2) {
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
