// CBaseQualityPolyLine: the quality frame driver (both classes) and the general forms of
// the 10-bit up and down filters.
#include "resampler/quality_polyline.h"

#include "base/format_codes.h"
#include "base/status.h"
#include "formatters/output/output_formatter.h"
#include "resampler/polyphase.h"

using resample::Finish;

// Drives whole-picture resampling of planar 10-bit lines for the reference and the SSE2 class, and
// holds the reference form of both 10-bit line filters. Each Resample enters Drive, which checks
// the arguments and then widens or narrows. Both directions walk the planes one line at a time and
// call the virtual line filters, so the SSE2 class gets its own filters from the same loops.
// Widened lines go through shared work lines to the sink; narrowed lines go straight into the
// destination planes. Configure has to succeed first, since it supplies the buffers and the
// selected tables.
int32_t CBaseQualityPolyLine::Resample(const void* source, void* destination, CDCTOutputFormatter* sink,
                                       const LineRange* range) {
  return Drive(source, destination, sink, range, false);
}

// The flag changes only the spacing of the work lines; the SSE2 filters are reached by virtual
// dispatch.
int32_t COptQualityPolyLine::Resample(const void* source, void* destination, CDCTOutputFormatter* sink,
                                      const LineRange* range) {
  return Drive(source, destination, sink, range, true);
}

int32_t CBaseQualityPolyLine::Drive(const void* source, void* destination, CDCTOutputFormatter* sink,
                                    const LineRange* range, bool alignedLines) {
  // Has to come first: it rejects a null range, which the lines below dereference.
  const int32_t begin = BeginResample(source, range);
  if (begin != kResamplerOk) return begin;
  // The line filters condition their source lines in place, so the caller's planes serve
  // as scratch (the inverse DCT's or the input formatter's buffer of one macroblock row).
  int16_t* planes = static_cast<int16_t*>(const_cast<void*>(source));
  if (direction == 1) {
    if (sink == nullptr || range->destination == nullptr) return kResamplerNullArgument;
    return WidenLines(planes, sink, *range, alignedLines);
  }
  if (destination == nullptr) return kResamplerNullArgument;
  return NarrowLines(planes, static_cast<int16_t*>(destination), *range);
}

int32_t CBaseQualityPolyLine::WidenLines(int16_t* source, CDCTOutputFormatter* sink,
                                         const LineRange& range, bool alignedLines) {
  // For width 1920 the offsets are Cb 3840, Cr 5760, end 7680 when contiguous, and 3856, 5792,
  // 7712 when aligned.
  const QualityLineSet set = QualityLineSetFor(destinationWidth, alignedLines);
  if (qualityLines == nullptr || set.endOffset > QualityLinesBytes()) return kResamplerNotConfigured;
  int16_t* wy = reinterpret_cast<int16_t*>(qualityLines);
  int16_t* wcb = reinterpret_cast<int16_t*>(qualityLines + set.cbOffset);
  int16_t* wcr = reinterpret_cast<int16_t*>(qualityLines + set.crOffset);
  int32_t first = 0, end = 0;
  LinesOfRange(range, &first, &end);
  PlaneCursor<int16_t> in(source, sourceWidth, planeLines, first);
  const int64_t R = RowLength();
  // A field-coded picture in an interleaved layout puts its lines on every other row.
  const int64_t S = frameCoded == 0 && FieldPlacementOf(fieldLayout) == FieldPlacement::kInterleaved ? 2 * R : R;
  FormatCallParams record{};  // the sink reads only the two plane rows set below
  // Every pass overwrites the same three work lines, so the sink must have finished with them when
  // FormatLines returns.
  for (int32_t line = first; line < end; ++line) {
    (void)UpsampleLine10(in.y, wy, kResampleLuma, selectedUp[0], mode);
    (void)UpsampleLine10(in.cr, wcr, kResampleCr, selectedUp[1], mode);
    (void)UpsampleLine10(in.cb, wcb, kResampleCb, selectedUp[1], mode);
    in.Next();
    const int64_t O = line * S;
    uint8_t* row = range.destination + O;
    record.msbPlaneRow = row;
    // Pixel format 64: the 2-bit plane's rows are a quarter as long as the 8-bit plane's.
    record.lsbPlaneRow = range.secondDestination != nullptr ? range.secondDestination + O / 4 : nullptr;
    (void)sink->FormatLines(wy, wcb, wcr, row, 0, 1, &record);
  }
  return kResamplerOk;
}

int32_t CBaseQualityPolyLine::NarrowLines(int16_t* source, int16_t* destination,
                                          const LineRange& range) {
  int32_t first = 0, end = 0;
  LinesOfRange(range, &first, &end);
  PlaneCursor<int16_t> in(source, sourceWidth, planeLines, first);
  // Both buffers have planeLines lines per plane, but their chroma planes start at different
  // samples: with 16 lines, Cb begins at 30720 for width 1920 and at 23040 for width 1440.
  PlaneCursor<int16_t> out(destination, destinationWidth, planeLines, first);
  for (int32_t line = first; line < end; ++line) {
    (void)DownsampleLine10(in.y, out.y, kResampleLuma, selectedDown[0], mode);
    (void)DownsampleLine10(in.cb, out.cb, kResampleCb, selectedDown[1], mode);
    (void)DownsampleLine10(in.cr, out.cr, kResampleCr, selectedDown[1], mode);
    in.Next();
    out.Next();
  }
  return kResamplerOk;
}

namespace {

// The general 10-bit filter: condition in place, extend into `ext`, filter.
int32_t General10(const PolyphaseFilterDescriptor* d, int16_t* source, int16_t* destination, int32_t n,
                  int32_t outputLimit, bool offset, Finish finish, int16_t* ext, size_t extBytes) {
  // A refused line also returns 0, with source and destination left untouched.
  if (n <= 0 || source == nullptr || destination == nullptr || !resample::DescriptorUsable(d)) return 0;
  const size_t length = resample::ExtendedLength(*d, n, d->inputsPerGroup);
  if (ext == nullptr || length * sizeof(int16_t) > extBytes) return 0;
  // The source keeps the conditioned levels, so filtering the same line again with offset set
  // would subtract 512 twice.
  for (int32_t i = 0; i < n; ++i) source[i] = resample::Level10(offset ? source[i] - 512 : source[i]);
  resample::ExtendLine(source, n, d->edgeCopies, length, ext);
  // A partial last group counts as a whole one: 1440 samples at 4:3 make 480 groups and 1920
  // outputs, while 1000 make 334 groups and 1336 outputs, which the limit below may cut.
  const int64_t outputs = int64_t(d->outputsPerGroup) * resample::GroupCount(*d, n);
  const int32_t limit = static_cast<int32_t>(std::min<int64_t>(outputs, std::max(outputLimit, 0)));
  (void)resample::FilterGeneral(*d, ext, n, d->inputsPerGroup, limit, destination,
                                [finish](int64_t acc) { return resample::FinishSample(finish, acc); });
  return 0;
}

}  // namespace

// The mode is ignored and the descriptor alone sets the ratio, so mode 4 works here too. All
// components share paddedLine, so lines must be filtered one after another.
int32_t CBaseQualityPolyLine::UpsampleLine10(int16_t* source, int16_t* destination, uint32_t component,
                                             const PolyphaseFilterDescriptor* descriptor, uint32_t) {
  return General10(descriptor, source, destination, SourceSamples(component), DestinationSamples(component),
                   offsetBinary != 0, Finish::kUp10, reinterpret_cast<int16_t*>(paddedLine), PaddedLineBytes());
}

// Passes no offset whatever offsetBinary says: narrowing takes its source levels as already
// centred on zero.
int32_t CBaseQualityPolyLine::DownsampleLine10(int16_t* source, int16_t* destination, uint32_t component,
                                               const PolyphaseFilterDescriptor* descriptor, uint32_t) {
  return General10(descriptor, source, destination, SourceSamples(component), DestinationSamples(component),
                   false, Finish::kDown10, reinterpret_cast<int16_t*>(paddedLine), PaddedLineBytes());
}
