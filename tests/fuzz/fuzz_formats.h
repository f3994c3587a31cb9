// The host formats the fuzz targets decode with: for every production compression ID,
// each candidate format (pixel format, component code and order, resolution, field
// layout, thin-raster option) that the codec's decode Configure accepts, found once per
// process by trying Configure on every candidate. Whatever Configure refuses is never
// fuzzed, so no input is spent on a format that returns at once.
//
// Inputs name a format by its candidate index; a candidate that is not served stands for
// the next served one in candidate order (wrapping), so an input that names a served
// format keeps naming it when the set of served formats changes.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "base/cid_table.h"
#include "base/comp_info_table.h"
#include "base/format_codes.h"
#include "codec/hd_codec_core.h"
#include "codec/quor_hd_codec.h"
#include "include/orvex_codec.h"

namespace fuzzsupport {

// Production IDs by slot: the order of the descriptor table.
constexpr int kIdSlots = kCompInfoTableSize;
inline uint16_t ProductionId(int slot) {
  return static_cast<uint16_t>(g_compInfoTable[slot % kIdSlots].compressionID);
}

// The candidate space; the candidate index runs over it with the order code fastest.
inline constexpr uint32_t kCandidateOrders[] = {kOrderYCbYCr, kOrderCbYCrY, kOrderArgb, kOrderBgra};
inline constexpr uint32_t kCandidateComponents[] = {kComponentRgb, kComponentYcbcr601,
                                                    kComponentYcbcr709};
inline constexpr uint32_t kCandidatePixelFormats[] = {
    kPixel8Bit,      kPixel8BitPlanar, kPixel16Bit10, kPixel2_14,
    kPixel16BitFull, kPixelFloat,      kPixel8Plus2,  kPixelV210};
inline constexpr uint32_t kCandidateLayouts[] = {
    kLayoutInterleaved,          kLayoutInterleavedAlt,      kLayoutStackedUpperFirst,
    kLayoutStackedLowerFirst,    kLayoutFirstFieldOnly,      kLayoutSecondFieldOnly,
    kLayoutInterleavedAlt64,     kLayoutStackedUpperFirst128, kLayoutStackedLowerFirst256,
    kLayoutFirstFieldOnly512,    kLayoutSecondFieldOnly1024};
inline constexpr uint32_t kCandidateResolutions[] = {kResolutionFull, kResolutionHalf,
                                                     kResolutionQuarter};
constexpr uint32_t kCandidateThinOptions = 2;  // 0, 1

template <class T, size_t N>
constexpr uint32_t CountOf(const T (&)[N]) {
  return static_cast<uint32_t>(N);
}

constexpr uint32_t kCandidateCount =
    CountOf(kCandidateOrders) * CountOf(kCandidateComponents) *
    CountOf(kCandidatePixelFormats) * CountOf(kCandidateLayouts) *
    CountOf(kCandidateResolutions) * kCandidateThinOptions;

inline UnCompInfo CandidateFormat(uint32_t index) {
  UnCompInfo f{};
  uint32_t i = index % kCandidateCount;
  auto next = [&i](uint32_t count) {
    const uint32_t digit = i % count;
    i /= count;
    return digit;
  };
  f.componentOrderCode = kCandidateOrders[next(CountOf(kCandidateOrders))];
  f.componentCode = kCandidateComponents[next(CountOf(kCandidateComponents))];
  f.pixelFormatCode = kCandidatePixelFormats[next(CountOf(kCandidatePixelFormats))];
  f.fieldLayoutCode = kCandidateLayouts[next(CountOf(kCandidateLayouts))];
  f.resolutionCode = kCandidateResolutions[next(CountOf(kCandidateResolutions))];
  f.thinRasterOption = next(kCandidateThinOptions);
  return f;
}

// The candidate index of a format (the corpus writer's inverse of CandidateFormat), or
// kCandidateCount when a field lies outside the candidate space.
inline uint32_t CandidateIndex(const UnCompInfo& f) {
  uint32_t index = 0;
  bool found = true;
  auto digit = [&](const uint32_t* values, uint32_t count, uint32_t value) {
    const uint32_t d = static_cast<uint32_t>(std::find(values, values + count, value) - values);
    found = found && d < count;
    index = index * count + (d < count ? d : 0);
  };
  const uint32_t thin[] = {0, 1};
  digit(thin, kCandidateThinOptions, f.thinRasterOption);
  digit(kCandidateResolutions, CountOf(kCandidateResolutions), f.resolutionCode);
  digit(kCandidateLayouts, CountOf(kCandidateLayouts), f.fieldLayoutCode);
  digit(kCandidatePixelFormats, CountOf(kCandidatePixelFormats), f.pixelFormatCode);
  digit(kCandidateComponents, CountOf(kCandidateComponents), f.componentCode);
  digit(kCandidateOrders, CountOf(kCandidateOrders), f.componentOrderCode);
  return found ? index : kCandidateCount;
}

// The served candidate index for `candidate` in the sorted list `served`: the candidate
// itself when served, else the next served one; kCandidateCount when the list is empty.
inline uint32_t PickServed(const std::vector<uint32_t>& served, uint32_t candidate) {
  if (served.empty()) return kCandidateCount;
  const auto it = std::lower_bound(served.begin(), served.end(), candidate % kCandidateCount);
  return it != served.end() ? *it : served.front();
}

class ServedFormats {
 public:
  // Built on first use (needs the library initialised).
  static const ServedFormats& Get() {
    static const ServedFormats served;
    return served;
  }

  // The served candidate index for `candidate` on ID slot `slot`: the candidate itself
  // when served, else the next served one; kCandidateCount when the ID serves none.
  uint32_t Pick(int slot, uint32_t candidate) const { return PickServed(served_[slot % kIdSlots], candidate); }
  size_t Count(int slot) const { return served_[slot % kIdSlots].size(); }

 private:
  ServedFormats() {
    QuorHDCodecSDK* codec = CreateQuorOptimizedOrvexCodec();
    if (codec == nullptr) return;
    for (int slot = 0; slot < kIdSlots; ++slot) {
      if (codec->SetCompressionID(ProductionId(slot)) != 0) continue;
      for (uint32_t c = 0; c < kCandidateCount; ++c) {
        const UnCompInfo f = CandidateFormat(c);
        if (codec->Configure(&f, kModeDecode) == 0) served_[slot].push_back(c);
      }
    }
    DeleteQuorOptimizedOrvexCodec(codec);
  }

  std::vector<uint32_t> served_[kIdSlots];
};

// Small rasters: the frame-coded test IDs of the compression-ID table, 64 x 32 to 720 x 512
// pixels, 8- and 10-bit, whose whole frames (4096 to 208896 bytes) a short fuzz input can
// hold. No SDK descriptor exists for them, so they are decoded through the codec object
// itself with a descriptor of their raster.
inline constexpr uint16_t kSmallIds[] = {32768, 32769, 32770, 32771, 32772, 32773, 36864};
constexpr int kSmallSlots = CountOf(kSmallIds);

inline CompInfo SmallDescriptor(int slot) {
  const CIDTableEntry& e = *FindCIDEntry(kSmallIds[slot % kSmallSlots]);
  CompInfo d = *FindCompInfo(e.bitDepth == 10 ? 1235 : 1237);  // a progressive record of the depth
  d.compressionID = e.compressionID;
  d.fieldsPerFrame = d.fieldCount = 1;
  d.displayWidth = d.rasterWidth = d.codedWidth = e.frameWidth;
  d.linesPerField = d.rasterLines = d.codedLinesPerField = e.frameHeight;
  d.frameSize = e.frameSize;
  return d;
}

class SmallServedFormats {
 public:
  static const SmallServedFormats& Get() {
    static const SmallServedFormats served;
    return served;
  }
  uint32_t Pick(int slot, uint32_t candidate) const { return PickServed(served_[slot % kSmallSlots], candidate); }

 private:
  SmallServedFormats() {
    QuorHDCodec codec;
    if (!codec.CreateCore()) return;
    for (int slot = 0; slot < kSmallSlots; ++slot) {
      const CompInfo d = SmallDescriptor(slot);
      for (uint32_t c = 0; c < kCandidateCount; ++c) {
        const UnCompInfo f = CandidateFormat(c);
        if (codec.Configure(&f, &d, kModeDecode) == 0) served_[slot].push_back(c);
      }
    }
  }

  std::vector<uint32_t> served_[kSmallSlots];
};

}  // namespace fuzzsupport
