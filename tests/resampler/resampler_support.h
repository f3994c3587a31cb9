// Helpers of the resampler tests: the codec's configuration records, configured twins,
// aligned lines with guard bytes, and a sink that records every line it is handed.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "formatters/output/output_formatter.h"
#include "resampler/draft_polyline.h"
#include "resampler/quality_polyline.h"
#include "support/test_support.h"

namespace resamplertest {

// The record as the codec core fills it for compression ID 1244 (mode 1, 4 : 3, 2048,
// eight taps, midpoint-coded samples): decoding widens 1440 (>> the resolution shift) to
// 1920, encoding narrows 1920 to 1440.
inline ResamplerParams CodecParams(bool widen, uint32_t resolution = 1, uint32_t pixelFormat = 1,
                                   uint32_t componentCode = 8, uint32_t fieldLayout = 1) {
  const uint32_t shift = resolution == 2 ? 1 : resolution == 4 ? 2 : 0;
  ResamplerParams p;
  p.direction = widen ? 1 : 0;
  p.sourceWidth = widen ? int32_t(1440 >> shift) : 1920;
  p.lines = widen ? (resolution == 4 ? 8u : 16u) : 16u;
  p.resolution = resolution;
  p.pixelFormat = pixelFormat;
  p.componentCode = componentCode;
  p.filterMode = 1;
  p.destinationWidth = widen ? 1920u >> shift : 1440u;
  p.blockLines = 16;
  p.fieldLayout = fieldLayout;
  p.outputsPerGroup = 4;
  p.inputsPerGroup = 3;
  p.normaliser = 2048;
  p.frameCoded = 0;
  p.offsetBinary = 1;
  p.tapCount = 8;
  return p;
}

// Line-operation set-up: sourceWidth and destinationWidth as given, the mode's tables.
inline ResamplerParams LineParams(int32_t sourceWidth, int32_t destinationWidth, uint32_t mode,
                                  uint32_t offsetBinary = 1) {
  ResamplerParams p = CodecParams(true);
  p.sourceWidth = sourceWidth;
  p.destinationWidth = uint32_t(destinationWidth);
  p.filterMode = mode;
  p.offsetBinary = offsetBinary;
  return p;
}

template <class T>
std::unique_ptr<T> Configured(const ResamplerParams& p) {
  std::unique_ptr<T> r(new T());
  EXPECT_EQ(0, r->Configure(&p));
  return r;
}

// A 16-byte-aligned line of `count` elements between guard bytes.
template <class T>
class Line {
 public:
  explicit Line(size_t count, T fill = T()) : count_(count), buf_(count * sizeof(T)) {
    for (size_t i = 0; i < count; ++i) data()[i] = fill;
  }
  T* data() { return reinterpret_cast<T*>(buf_.data()); }
  const T* data() const { return reinterpret_cast<const T*>(buf_.data()); }
  T& operator[](size_t i) { return data()[i]; }
  const T& operator[](size_t i) const { return data()[i]; }
  size_t size() const { return count_; }
  bool Intact() const { return buf_.GuardsIntact(); }
  std::vector<T> Copy() const { return std::vector<T>(data(), data() + count_); }

 private:
  size_t count_;
  testsupport::GuardedBuffer buf_;
};

// Index of the first element where a and b differ within n, or -1.
template <class T>
long FirstDiff(const T* a, const T* b, size_t n) {
  for (size_t i = 0; i < n; ++i)
    if (a[i] != b[i]) return long(i);
  return -1;
}

// Host-frame rows that the recording sink notes and nobody writes.
inline uint8_t* const kFrame = reinterpret_cast<uint8_t*>(0x10000000);
inline uint8_t* const kTwoBit = reinterpret_cast<uint8_t*>(0x20000000);

// A range of lines first .. first + count - 1 whose rows start at kFrame.
inline LineRange FrameRange(uint32_t first, uint32_t count, uint8_t* second = nullptr) {
  LineRange r;
  r.firstLine = first;
  r.lineCount = count;
  r.secondDestination = second;
  r.destination = kFrame;
  return r;
}

// One FormatLines call as the sink saw it.
struct SinkCall {
  uint8_t* row;
  uint32_t firstLine, lineCount;
  bool hasRecord;
  uint8_t* msbPlaneRow;
  uint8_t* lsbPlaneRow;
  std::vector<int32_t> y, cb, cr;  // the line contents (16-bit or 8-bit samples)
  bool restOfRecordClear = true;    // every record field but the two plane rows as constructed
};

// Records every line; `width` samples of luma (half of chroma) are copied, as 16-bit
// words (the quality resampler's lines) or bytes (the draft resampler's).
class RecordingSink : public CDCTOutputFormatter {
 public:
  RecordingSink(int32_t width, bool words, int32_t result = 0) : width_(width), words_(words), result_(result) {}
  int32_t FormatLines(void* y, void* cb, void* cr, uint8_t* dst, uint32_t firstLine, uint32_t lineCount,
                      FormatCallParams* params) override {
    SinkCall c{dst, firstLine, lineCount, params != nullptr, nullptr, nullptr, {}, {}, {}};
    if (params != nullptr) {
      c.msbPlaneRow = params->msbPlaneRow;
      c.lsbPlaneRow = params->lsbPlaneRow;
      const FormatCallParams& p = *params;
      const FormatCallParams fresh;
      c.restOfRecordClear = p.lastRowFlag == fresh.lastRowFlag && p.fieldPerBlockRow == fresh.fieldPerBlockRow &&
                            p.keepMidpoint == fresh.keepMidpoint && p.blockRowPlacement == fresh.blockRowPlacement &&
                            p.twoPlaneFlag == fresh.twoPlaneFlag && p.chromaSiting == fresh.chromaSiting &&
                            p.interlacedChroma == fresh.interlacedChroma &&
                            p.semiPlanarLineStep == fresh.semiPlanarLineStep &&
                            p.firstRowsWord == fresh.firstRowsWord && p.lastRowsWord == fresh.lastRowsWord &&
                            p.v210Phase == fresh.v210Phase;
    }
    Take(y, width_, &c.y);
    Take(cb, width_ / 2, &c.cb);
    Take(cr, width_ / 2, &c.cr);
    calls.push_back(std::move(c));
    return result_;
  }
  std::vector<SinkCall> calls;

 private:
  void Take(const void* p, int32_t n, std::vector<int32_t>* out) const {
    for (int32_t i = 0; i < n; ++i)
      out->push_back(words_ ? static_cast<const int16_t*>(p)[i] : static_cast<const uint8_t*>(p)[i]);
  }
  int32_t width_;
  bool words_;
  int32_t result_;
};

}  // namespace resamplertest
