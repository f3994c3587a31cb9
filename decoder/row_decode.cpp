// Macroblock-row bitstream decoding and dequantisation for both decoder classes.
#include "decoder/row_decode.h"

#include <cstring>

#include "codec/status.h"
#include "decoder/bit_reader.h"
#include "decoder/hd_decoder.h"
#include "decoder/row_syntax.h"
#include "decoder/scan_order.h"

namespace {

inline int16_t Wrap16(int32_t v) { return static_cast<int16_t>(static_cast<uint16_t>(v)); }

// Stores dequantised coefficients at IdctScanOrder positions of each block.
template <DequantVariant kVariant>
class DequantSink {
 public:
  DequantSink(MBBlockRecord* out, const uint16_t* luma, const uint16_t* chroma, int s)
      : mb_(out - 1), weights_{luma, chroma, chroma}, s_(s) {}

  void BeginMacroblock(uint32_t q) {
    ++mb_;
    q_ = q;
  }
  void Dc(int slot, int comp, int32_t diff) {
    predictor_[comp] = Wrap16(predictor_[comp] + diff);
    mb_->block[slot][0] = predictor_[comp];
  }
  void Ac(int slot, int comp, int p, uint32_t level, bool negative) {
    const uint32_t w = weights_[comp][p];
    mb_->block[slot][IdctScanOrder[p]] =
        kVariant == DequantVariant::kSse2 ? DequantiseSse2(level, w, q_, negative, s_)
                                          : DequantisePlain(level, w, q_, negative, s_);
  }

 private:
  MBBlockRecord* mb_;
  const uint16_t* weights_[3];
  int s_;
  uint32_t q_ = 0;
  int16_t predictor_[3] = {0, 0, 0};  // luma, Cb, Cr: restart at every row
};

template <DequantVariant kVariant>
int32_t Walk(const CIDTableEntry& e, BitReader& br, int mbCount, MBBlockRecord* out,
             const uint16_t* luma, const uint16_t* chroma) {
  DequantSink<kVariant> sink(out, luma, chroma, 13 - e.bitDepth);
  return WalkMacroblockRow(e, br, mbCount, sink);
}

}  // namespace

int16_t DequantiseSse2(uint32_t level, uint32_t weight, uint32_t q, bool negative, int s) {
  const int32_t e = Wrap16(static_cast<int32_t>(weight * q));
  const int32_t r = (q == 1 && weight == (1u << s)) ? 0 : (1 << (s - 1));
  const int32_t t = Wrap16(static_cast<int32_t>(level) * e + (e >> 1) + r);
  const int32_t v = t >> s;
  return Wrap16(negative ? -v : v);
}

int16_t DequantisePlain(uint32_t level, uint32_t weight, uint32_t q, bool negative, int s) {
  const int32_t e = Wrap16(static_cast<int32_t>(weight * q));
  const int32_t r = (e == (1 << s)) ? 0 : (1 << (s - 1));
  const int32_t t = Wrap16(static_cast<int32_t>(level) * e + (e >> 1) + r);
  const int32_t v = t / (1 << s);
  return Wrap16(negative ? -v : v);
}

int64_t RowStartOffset(const RowSource& src, int row) {
  if (src.picture == nullptr || row < 0) return -1;
  const uint64_t entryAt = src.rowTableOffset + 4 * static_cast<uint64_t>(row);
  if (entryAt + 4 > src.pictureBytes) return -1;
  const uint64_t start = src.payloadOffset + (LoadBigEndian32(src.picture + entryAt) & ~3u);
  if (start >= src.pictureBytes) return -1;
  return static_cast<int64_t>(start);
}

int32_t DecodeMacroblockRow(const RowSource& src, int row, const CIDTableEntry& entry,
                            const uint16_t* lumaWeights, const uint16_t* chromaWeights,
                            DequantVariant variant, MBBlockRecord* out, int mbCount) {
  if (mbCount < 0) mbCount = 0;
  std::memset(static_cast<void*>(out), 0, sizeof(MBBlockRecord) * static_cast<size_t>(mbCount));
  const int64_t start = RowStartOffset(src, row);
  if (start < 0) return kErrHuffmanDecode;
  BitReader br(src.picture, src.pictureBytes, static_cast<uint64_t>(start));
  return variant == DequantVariant::kSse2
             ? Walk<DequantVariant::kSse2>(entry, br, mbCount, out, lumaWeights, chromaWeights)
             : Walk<DequantVariant::kPlain>(entry, br, mbCount, out, lumaWeights, chromaWeights);
}
