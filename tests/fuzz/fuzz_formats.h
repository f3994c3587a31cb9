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

#include "base/comp_info_table.h"
#include "base/format_codes.h"
#include "codec/hd_codec_core.h"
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

class ServedFormats {
 public:
  // Built on first use (needs the library initialised).
  static const ServedFormats& Get() {
    static const ServedFormats served;
    return served;
  }

  // The served candidate index for `candidate` on ID slot `slot`: the candidate itself
  // when served, else the next served one; kCandidateCount when the ID serves none.
  uint32_t Pick(int slot, uint32_t candidate) const {
    const std::vector<uint32_t>& s = served_[slot % kIdSlots];
    if (s.empty()) return kCandidateCount;
    const auto it = std::lower_bound(s.begin(), s.end(), candidate % kCandidateCount);
    return it != s.end() ? *it : s.front();
  }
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

}  // namespace fuzzsupport
