// Macroblock-row bitstream decoding and dequantisation for both decoder classes.
#include "decoder/row_decode.h"

#include <cstring>
#include <memory>

#include "base/status.h"
#include "decoder/bit_reader.h"
#include "decoder/hd_decoder.h"
#include "decoder/row_syntax.h"
#include "decoder/scan_order.h"

namespace {

inline int16_t Wrap16(int32_t v) { return static_cast<int16_t>(static_cast<uint16_t>(v)); }

// Stores dequantised coefficients at IdctScanOrder positions of each block.
// The scale s = 13 - bitDepth is kS (5 or 3, as a constant) or, for kS = 0, taken at run time.
template <DequantVariant kVariant, int kS>
class DequantSink {
 public:
  DequantSink(MBBlockRecord* out, const uint16_t* luma, const uint16_t* chroma, int s)
      : mb_(out - 1), weights_{luma, chroma, chroma}, s_(kS != 0 ? kS : s) {}

  void BeginMacroblock(uint32_t q) {
    ++mb_;
    q_ = q;
    // The weight whose rounding term is 0 (Sse2: 2^s when q is 1, else none).
    noRoundWeight_ = q == 1 ? (1u << S()) : 0x10000u;
  }
  // Every block starts with its DC: it fixes the block and weights the ACs go to.
  void Dc(int slot, int comp, int32_t diff) {
    predictor_[comp] = Wrap16(predictor_[comp] + diff);
    block_ = mb_->block[slot];
    weight_ = weights_[comp];
    block_[0] = predictor_[comp];
  }
  void Ac(int /*slot*/, int /*comp*/, int p, uint32_t level, bool negative) {
    const uint32_t w = weight_[p];
    if (kVariant == DequantVariant::kSse2) {
      // DequantiseSse2 with its rounding test folded into noRoundWeight_.
      const int32_t e = Wrap16(static_cast<int32_t>(w * q_));
      const int32_t r = w == noRoundWeight_ ? 0 : (1 << (S() - 1));
      const int32_t v = Wrap16(static_cast<int32_t>(level) * e + (e >> 1) + r) >> S();
      block_[IdctScanOrder[p]] = Wrap16(negative ? -v : v);
    } else {
      block_[IdctScanOrder[p]] = DequantisePlain(level, w, q_, negative, S());
    }
  }

 private:
  int S() const { return kS != 0 ? kS : s_; }

  MBBlockRecord* mb_;
  int16_t* block_ = nullptr;
  const uint16_t* weight_ = nullptr;
  const uint16_t* weights_[3];
  const int s_;
  uint32_t q_ = 0;
  uint32_t noRoundWeight_ = 0x10000u;
  int16_t predictor_[3] = {0, 0, 0};  // luma, Cb, Cr: restart at every row
};

// The fast AC table of the last code set this thread decoded, rebuilt when the tables
// differ (compared by content: a caller may pass a changed entry at the same address).
const AcFastTable& FastTableFor(const CIDTableEntry& e) {
  struct Cache {
    bool built = false;
    uint16_t acLimit8 = 0, acLimit12 = 0;
    uint16_t ac8[256], ac12[256], ac16[512];
    AcFastTable table;
  };
  thread_local std::unique_ptr<Cache> cache;
  if (!cache) cache = std::make_unique<Cache>();
  Cache& c = *cache;
  if (!c.built || c.acLimit8 != e.acLimit8 || c.acLimit12 != e.acLimit12 ||
      std::memcmp(c.ac8, e.acDecode8, sizeof c.ac8) != 0 ||
      std::memcmp(c.ac12, e.acDecode12, sizeof c.ac12) != 0 ||
      std::memcmp(c.ac16, e.acDecode16, sizeof c.ac16) != 0) {
    c.acLimit8 = e.acLimit8;
    c.acLimit12 = e.acLimit12;
    std::memcpy(c.ac8, e.acDecode8, sizeof c.ac8);
    std::memcpy(c.ac12, e.acDecode12, sizeof c.ac12);
    std::memcpy(c.ac16, e.acDecode16, sizeof c.ac16);
    BuildAcFastTable(e, &c.table);
    c.built = true;
  }
  return c.table;
}

template <DequantVariant kVariant, int kS>
int32_t WalkAt(const CIDTableEntry& e, BitReader& br, int mbCount, MBBlockRecord* out,
               const uint16_t* luma, const uint16_t* chroma) {
  DequantSink<kVariant, kS> sink(out, luma, chroma, 13 - e.bitDepth);
  return WalkMacroblockRow(e, br, mbCount, sink, &FastTableFor(e));
}

template <DequantVariant kVariant>
int32_t Walk(const CIDTableEntry& e, BitReader& br, int mbCount, MBBlockRecord* out,
             const uint16_t* luma, const uint16_t* chroma) {
  if (e.bitDepth == 8) return WalkAt<kVariant, 5>(e, br, mbCount, out, luma, chroma);
  if (e.bitDepth == 10) return WalkAt<kVariant, 3>(e, br, mbCount, out, luma, chroma);
  return WalkAt<kVariant, 0>(e, br, mbCount, out, luma, chroma);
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
