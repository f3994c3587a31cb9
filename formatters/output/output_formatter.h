// CDCTOutputFormatter: the base of every output formatter (decoded samples into the host's
// frame). Holds the initialised flag, the macroblock walk, the component slots and the
// three line buffers, and offers the one walk every block writer uses.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "base/field_geometry.h"
#include "base/geometry.h"
#include "base/records.h"
#include "base/status.h"
#include "base/formatter.h"

// The walk table of one FormatBlocks call (rewritten on every call).
struct MacroblockWalk {
  uint16_t extraPasses = 0;    // passes per macroblock minus 1
  uint16_t upperLines = 0;     // lines L < upperLines come from the upper block row
  uint16_t lowerLines = 0;     // 0: the lower block row is not written
  uint16_t lineStep = 1;       // increment of L
  uint16_t pairStep = 1;       // increment of the pixel-pair counter (8 pairs per line)
  uint16_t parityBias = 0;     // a line goes to the second region when L + parityBias is odd
  uint16_t lineDivisor = 1;    // destination row = L / lineDivisor (+ pass) x rowMultiplier
  uint16_t firstLine = 0;      // start value of L
  uint16_t rowMultiplier = 0;  // destination rows per walk row
  uint16_t sampleShift = 0;    // a line starts (L x 8) >> sampleShift samples into its block
  uint16_t mbAdvance = 0;      // destination units from one macroblock to the next
};

// One destination line of one macroblock as the walk yields it: where its samples are and
// where its first pixel goes. Pixel pair j (0 .. pixels / 2) takes luma 2j and 2j + 1 of
// the line (the left block for the first half of the full line, the right block after
// that), Cb j and Cr j.
struct WalkLine {
  const uint16_t* lumaLeft;
  const uint16_t* lumaRight;
  const uint16_t* cb;
  const uint16_t* cr;
  int64_t destUnits;      // offset of the line's first pixel from dst, in destination units
  int64_t fieldUnits;     // the second-field term included in destUnits (0 in the first
                          // field): the two-plane format keeps it whole in its 2-bit plane
  uint32_t fullPixels;    // 16, 8 or 4: pixels of a whole macroblock line at this divisor
  uint32_t pixels;        // pixels to store: fullPixels, or fewer where the picture ends
  uint32_t mb;            // macroblock of the run (destUnits includes
                          // (firstMacroblock + mb) x mbAdvance)
};

class CDCTOutputFormatter : public Formatter {
 public:
  CDCTOutputFormatter();
  ~CDCTOutputFormatter() override;
  CDCTOutputFormatter(const CDCTOutputFormatter&) = delete;
  CDCTOutputFormatter& operator=(const CDCTOutputFormatter&) = delete;

  // Slot 1: SetInfo, initialised = 1, then sizes the three line buffers. kKernelOk or
  // kKernelNoLineBuffer (the object stays initialised; the buffers are then unusable).
  virtual int32_t Init(const FormatterInfo_t* info);
  // Slot 2: one macroblock row of inverse-DCT samples (a run of MBBlockRecord) into the
  // host's frame at dst. The base writes nothing.
  virtual int32_t FormatBlocks(uint16_t* samples, uint8_t* dst, uint32_t zero, uint32_t mbCount,
                               FormatCallParams* params);
  // Slot 3: nobody calls it.
  virtual int32_t Reserved(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) { return kKernelOk; }
  // Slot 4: finished lines from the thin-raster resampler. The base writes nothing.
  virtual int32_t FormatLines(void* y, void* cb, void* cr, uint8_t* dst, uint32_t firstLine,
                              uint32_t lineCount, FormatCallParams* params);
  // Slot 5: an 8-bit luma plane and an interleaved CbCr plane. The base writes nothing.
  virtual int32_t FormatSemiPlanar(const uint8_t* yPlane, const uint8_t* cbcrPlane, uint8_t* dst,
                                   uint32_t zero, uint32_t lineCount, FormatCallParams* params);

  // The 8-bit sample words of CInverseDCT::InverseToSampleWords8 (-512..511, saturating to
  // the 8-bit sample) in place of FormatBlocks' 14-bit samples, for writers that pack them
  // straight. TakesSampleWords8 is true when FormatSampleWords8 would write this call's
  // bytes (the bytes FormatBlocks writes from the same samples at 14-bit scale); the
  // decoder asks before the inverse DCT. FormatSampleWords8 returns 1 and writes nothing
  // where TakesSampleWords8 is false, else FormatBlocks' results. The base takes none.
  virtual bool TakesSampleWords8(const FormatCallParams*) const { return false; }
  virtual int32_t FormatSampleWords8(uint16_t*, uint8_t*, uint32_t, FormatCallParams*) { return 1; }

  // Computes rowStride, secondFieldOffset, the walk table and the walk flags for one block
  // call. The default stride (decodeRowBytes 0) is the packed row of the writer's pixel
  // format at the current divisor (base/geometry.h), so it matches the decoder's rows.
  int32_t SetupMacroblockWalk(const FormatCallParams* params, uint8_t bytesPerUnit);
  // True when the walk computed last keeps every line inside its macroblock row's band:
  // divisor 1 with a known layout, divisors 2 and 4 with 16/512/32/1024, the split-field
  // variants of those, and never the side-by-side block-row placement. Every block writer
  // writes nothing for any other combination.
  bool WalkIsValid(const FormatCallParams* params) const;
  // Partial last macroblock row: drops its lower padLines lines when lastRowFlag is 1
  // (padLines above 16 count as 16).
  void ApplyLastRow(const FormatCallParams* params);
  // The macroblocks of one call: at most the rest of a row (mbColumns, when known).
  uint32_t ClampMbCount(uint32_t mbCount) const {
    if (mbColumns == 0) return mbCount;
    const uint32_t rest = firstMacroblock < mbColumns ? mbColumns - firstMacroblock : 0;
    return mbCount > rest ? rest : mbCount;
  }
  // YCbCr component positions in a pixel pair: order 2 is Cb Y0 Cr Y1, else Y0 Cb Y1 Cr.
  void SetYcbcrSlots();
  // Calls fn(const WalkLine&) for every line the walk visits, macroblock by macroblock.
  // A block writer sets unitsPerPixel, runs SetupMacroblockWalk and ApplyLastRow, writes
  // nothing unless WalkIsValid, then packs each line at dst + destUnits units: this keeps
  // every store inside the rows and regions the format, row bytes and field gap describe
  // (lines are cut at the picture width, so a last partial macroblock stays in its row).
  // fastPath false keeps the general walk (the fast path's pair test compares the two).
  template <class Fn>
  void ForEachWalkLine(const uint16_t* samples, uint32_t mbCount, const FormatCallParams* params,
                       Fn&& fn, bool fastPath = true) const;
  // The walk of a progressive picture at full resolution (one pass, lines in order, line L
  // to destination row L, no second field, no split block rows): the lines ForEachWalkLine
  // yields there, from pointer steps instead of its general terms.
  bool IsProgressiveWalk(const FormatCallParams* params) const;
  template <class Fn>
  void ForEachProgressiveLine(const uint16_t* samples, uint32_t mbCount, Fn&& fn) const;

  bool LineBuffersUsable() const { return lineBuffersUsable_; }
  size_t LineBufferBytes(int which) const { return lineBufferSize_[which]; }

  uint32_t initialised = 0;
  // Row column of the first macroblock of the next FormatBlocks call (0: the row's first).
  // The walk places and cuts that call's lines from there while dst stays the row's
  // start, so a row may be written in runs of macroblocks. Only the writers whose lines
  // depend on their own macroblock alone take runs that start inside the row: the YCbCr
  // and RGB block writers of 4:2:2 chroma, not v210 or the two-plane format.
  uint32_t firstMacroblock = 0;
  MacroblockWalk walk;
  uint16_t slotY0 = 0, slotCb = 0, slotY1 = 0, slotCr = 0;
  uint32_t lowerRowSource = 0;
  uint32_t upperRowToSecondField = 0;
  uint32_t lowerRowToSecondField = 0;
  uint8_t* alignedLineY = nullptr;
  uint8_t* alignedLineCb = nullptr;
  uint8_t* alignedLineCr = nullptr;

 protected:
  // Set by each leaf constructor: the pixel format and component code whose packed row is
  // the default stride. 0 keeps the plain width x unitsPerPixel rule.
  uint32_t outputPixelFormat_ = 0;
  uint32_t outputComponentCode_ = kComponentYcbcr709;
  // secondFieldOffset without the 32-bit truncation of the field (the walk reads this).
  int64_t secondFieldOffset64_ = 0;

 private:
  // The walk of one field geometry (from SetupMacroblockWalk): rows of one coded picture,
  // or rows that carry eight lines of each field. `d` is the walk's divisor.
  void PictureRows(const FieldGeometry& g, bool frame, int d, int64_t& sfo);
  void SplitFieldRows(const FieldGeometry& g, int d, int64_t& sfo);

  std::unique_ptr<uint8_t[]> lineBuffer_[3];
  size_t lineBufferSize_[3] = {0, 0, 0};
  bool lineBuffersUsable_ = false;
};

// The Init variants of the YCbCr classes: SetInfo on the object and on one colour-conversion
// member, the line buffers where the variant has them, initialised = 1. Returns the line
// buffers' result (kKernelNoLineBuffer when one could not be allocated), else kKernelOk.
int32_t InitWithMember(CDCTOutputFormatter& self, Formatter* member, bool withLineBuffers,
                       const FormatterInfo_t* info);

inline bool CDCTOutputFormatter::IsProgressiveWalk(const FormatCallParams* params) const {
  const MacroblockWalk& w = walk;
  const bool perBlockRow = params != nullptr && params->fieldPerBlockRow != 0;
  const bool besideUpper = params != nullptr && params->blockRowPlacement == 1;
  return resolutionDivisor == kResolutionFull && !perBlockRow && !besideUpper && secondFieldOffset64_ == 0 &&
         w.extraPasses == 0 && (w.firstLine & 0xFF) == 0 && w.lineStep <= 1 && w.lineDivisor <= 1 &&
         w.rowMultiplier == 1 && w.sampleShift == 0 && lowerRowSource != 1 && w.upperLines <= 8 &&
         (w.upperLines == 8 || w.lowerLines == 0);
}

template <class Fn>
void CDCTOutputFormatter::ForEachProgressiveLine(const uint16_t* samples, uint32_t mbCount,
                                                 Fn&& fn) const {
  const MacroblockWalk& w = walk;
  const int64_t stride = rowStride;
  const int64_t pictureWidth = WidthAtResolution(width, kResolutionFull);
  const uint16_t* t = BlockOffsetTable;
  const uint32_t upper = w.upperLines, lower = w.lowerLines;
  for (uint32_t m = 0; m < mbCount; ++m) {
    const int64_t column = int64_t(firstMacroblock) + m;
    const int64_t x0 = column * 16;
    if (x0 >= pictureWidth) break;
    const uint32_t pixels = uint32_t(pictureWidth - x0 < 16 ? pictureWidth - x0 : 16);
    const uint16_t* mb = samples + size_t(512) * m;
    const int64_t base = column * w.mbAdvance;
    WalkLine line;
    line.fullPixels = 16;
    line.pixels = pixels;
    line.mb = m;
    line.fieldUnits = 0;
    for (uint32_t half = 0; half < 2; ++half) {  // upper block row, then lower
      const uint32_t lines = half == 0 ? upper : lower;
      line.lumaLeft = mb + 8 * t[half == 0 ? 0 : 2];
      line.lumaRight = mb + 8 * t[half == 0 ? 1 : 3];
      line.cb = mb + 8 * t[half == 0 ? 4 : 5];
      line.cr = mb + 8 * t[half == 0 ? 6 : 7];
      line.destUnits = base + int64_t(8 * half) * stride;
      const auto next = [&]() {
        fn(static_cast<const WalkLine&>(line));
        line.lumaLeft += 8;
        line.lumaRight += 8;
        line.cb += 8;
        line.cr += 8;
        line.destUnits += stride;
      };
      if (lines == 8) {  // a whole block row: no loop exit to mispredict every eighth line
#pragma GCC unroll 8
        for (uint32_t L = 0; L < 8; ++L) next();
      } else {
        for (uint32_t L = 0; L < lines; ++L) next();
      }
    }
  }
}

template <class Fn>
void CDCTOutputFormatter::ForEachWalkLine(const uint16_t* samples, uint32_t mbCount,
                                          const FormatCallParams* params, Fn&& fn,
                                          bool fastPath) const {
  if (fastPath && IsProgressiveWalk(params)) return ForEachProgressiveLine(samples, mbCount, fn);
  const MacroblockWalk& w = walk;
  const bool perBlockRow = params != nullptr && params->fieldPerBlockRow != 0;
  const bool besideUpper = params != nullptr && params->blockRowPlacement == 1;
  const uint32_t divisor = resolutionDivisor == kResolutionFull ? 1 : resolutionDivisor == kResolutionHalf ? 2 : 4;
  const uint32_t fullPixels = 16 / divisor;
  const int64_t stride = rowStride;
  const int64_t sfo = secondFieldOffset64_;
  const int64_t pictureWidth = WidthAtResolution(width, resolutionDivisor);
  const uint32_t lineEnd = uint32_t(w.upperLines) + w.lowerLines;
  const uint32_t lineStep = w.lineStep == 0 ? 1 : w.lineStep;
  const uint32_t lineDivisor = w.lineDivisor == 0 ? 1 : w.lineDivisor;
  const uint32_t lumaSourceTerm = lowerRowSource == 1 ? uint32_t(w.upperLines) * 16 : 0;
  const uint32_t chromaSourceTerm = lowerRowSource == 1 ? uint32_t(w.upperLines) * 8 : 0;
  const uint16_t* t = BlockOffsetTable;

  for (uint32_t m = 0; m < mbCount; ++m) {
    const int64_t column = int64_t(firstMacroblock) + m;
    const int64_t x0 = column * fullPixels;
    if (x0 >= pictureWidth) break;  // the rest of the run lies right of the picture
    const uint32_t pixels = uint32_t(pictureWidth - x0 < fullPixels ? pictureWidth - x0 : fullPixels);
    const uint16_t* mb = samples + size_t(512) * m;
    const int64_t base = column * w.mbAdvance;
    for (uint32_t p = 0; p <= w.extraPasses; ++p) {
      const uint16_t* pass = mb + p * (16 / lineDivisor);
      for (uint32_t L = w.firstLine & 0xFF; L < lineEnd; L += lineStep) {
        WalkLine line;
        line.fullPixels = fullPixels;
        line.pixels = pixels;
        line.mb = m;
        const bool odd = ((L + w.parityBias) & 1) != 0;
        if (L < w.upperLines) {
          const uint32_t o = (L * 8) >> w.sampleShift;
          line.lumaLeft = pass + 8 * t[0] + o + lumaSourceTerm;
          line.lumaRight = pass + 8 * t[1] + o + lumaSourceTerm;
          line.cb = pass + 8 * t[4] + o + chromaSourceTerm;
          line.cr = pass + 8 * t[6] + o + chromaSourceTerm;
          const int64_t row = int64_t(L / lineDivisor + p) * w.rowMultiplier;
          const int64_t field = perBlockRow ? int64_t(upperRowToSecondField) * sfo : (odd ? sfo : 0);
          line.destUnits = base + row * stride + field;
          line.fieldUnits = field;
        } else {
          const uint32_t o = ((L - 8) * 8) >> w.sampleShift;
          line.lumaLeft = pass + 8 * t[2] + o;
          line.lumaRight = pass + 8 * t[3] + o;
          line.cb = pass + 8 * t[5] + o;
          line.cr = pass + 8 * t[7] + o;
          if (perBlockRow) {
            line.fieldUnits = int64_t(lowerRowToSecondField) * sfo;
            line.destUnits = base + line.fieldUnits + (sfo == 0 ? stride : 0) +
                             int64_t(L - 8) * w.rowMultiplier * stride;
          } else if (besideUpper) {
            line.fieldUnits = odd ? sfo : 0;
            line.destUnits = base + w.mbAdvance + int64_t((L - 8) / lineDivisor) * stride + line.fieldUnits;
          } else {
            const int64_t row = int64_t(L / lineDivisor + p) * w.rowMultiplier;
            line.fieldUnits = odd ? sfo : 0;
            line.destUnits = base + row * stride + line.fieldUnits;
          }
        }
        fn(static_cast<const WalkLine&>(line));
      }
    }
  }
}
