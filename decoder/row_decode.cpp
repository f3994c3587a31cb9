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

// Per-position factors of one quantiser scale: an AC level L at zigzag position p
// dequantises to +-(Wrap16(L * step + offset) >> s) (Sse2) or / 2^s (Plain) of at[p], with
// step = Wrap16(w * q) and offset = (step >> 1) + r, r the variant's rounding term, and
// goes to block element element[p] = IdctScanOrder[p]. One base pointer serves all
// three reads, each addressed from the position directly.
struct DequantFactors {
  struct Position {
    int16_t step;
    int16_t offset;
  };
  Position at[64];
  uint8_t element[64];
};

template <DequantVariant kVariant>
void BuildDequantFactors(const uint16_t* weights, uint32_t q, int s, DequantFactors* f) {
  const int32_t half = 1 << (s - 1);
  for (int p = 0; p < 64; ++p) {
    const uint32_t w = weights[p];
    const int32_t e = Wrap16(static_cast<int32_t>(w * q));
    const bool noRound = kVariant == DequantVariant::kSse2 ? (q == 1 && w == (1u << s))
                                                           : e == (1 << s);
    f->at[p].step = static_cast<int16_t>(e);
    f->at[p].offset = Wrap16((e >> 1) + (noRound ? 0 : half));
  }
}

// The factors of recent quantiser scales, luma and chroma, in slots chosen by the scale's
// low bits: neighbouring macroblocks mostly take one of a few scales in turn, and each
// build costs more than a block's codes. Slots hold only factors of the weights and
// scale shift they were built from; Reset drops them all when those differ.
template <DequantVariant kVariant>
struct DequantCache {
  static constexpr uint32_t kSlots = 8;
  struct Slot {
    uint32_t q = ~0u;  // no scale yet
    DequantFactors factors[2];
  };
  Slot slot[kSlots];
  uint16_t luma[64] = {}, chroma[64] = {};
  int s = -1;  // no weights yet

  DequantCache() {
    for (Slot& sl : slot)
      for (DequantFactors& f : sl.factors)
        for (int p = 0; p < 64; ++p) f.element[p] = static_cast<uint8_t>(IdctScanOrder[p]);
  }

  void Reset(const uint16_t* lumaWeights, const uint16_t* chromaWeights, int shift) {
    if (shift == s && std::memcmp(luma, lumaWeights, sizeof luma) == 0 &&
        std::memcmp(chroma, chromaWeights, sizeof chroma) == 0)
      return;
    s = shift;
    std::memcpy(luma, lumaWeights, sizeof luma);
    std::memcpy(chroma, chromaWeights, sizeof chroma);
    for (Slot& sl : slot) sl.q = ~0u;
  }

  // The luma and chroma factors of scale q.
  const DequantFactors* Use(uint32_t q) {
    Slot& sl = slot[q & (kSlots - 1)];
    if (sl.q != q) Build(sl, q);
    return sl.factors;
  }

 private:
  __attribute__((noinline)) void Build(Slot& sl, uint32_t q) {
    sl.q = q;
    BuildDequantFactors<kVariant>(luma, q, s, &sl.factors[0]);
    BuildDequantFactors<kVariant>(chroma, q, s, &sl.factors[1]);
  }
};

// Clears each macroblock record as the walk reaches it and stores dequantised
// coefficients at IdctScanOrder positions of each block. The scale s = 13 - bitDepth is kS
// (5 or 3, as a constant) or, for kS = 0, taken at run time.
template <DequantVariant kVariant, int kS>
class DequantSink {
 public:
  // predictors: the DC predictors the first block of each component continues from.
  DequantSink(MBBlockRecord* out, int s, DequantCache<kVariant>* cache,
              const int16_t predictors[3])
      : mb_(out - 1),
        s_(kS != 0 ? kS : s),
        cache_(cache),
        factorsOf_{nullptr, nullptr, nullptr},
        predictor_{predictors[0], predictors[1], predictors[2]} {}

  void BeginMacroblock(uint32_t q) {
    ++mb_;
    ++begun_;
    ClearRecord(mb_);
    const DequantFactors* f = cache_->Use(q);
    factorsOf_[0] = f;
    factorsOf_[1] = f + 1;
    factorsOf_[2] = f + 1;
  }
  // Where one block's AC coefficients go, and with which factors.
  struct Block {
    int16_t* block;
    const DequantFactors* factor;
    int s;  // used only when kS is 0
    void Ac(int64_t p, uint32_t level, int32_t sign) const {
      const int shift = kS != 0 ? kS : s;
      const DequantFactors::Position& f = factor->at[p];
      const int32_t t = Wrap16(static_cast<int32_t>(level) * f.step + f.offset);
      const int32_t v = kVariant == DequantVariant::kSse2 ? t >> shift : t / (1 << shift);
      // The sign (-1 or 0) as a mask, not a branch: signs are as good as random.
      block[factor->element[p]] = Wrap16((v ^ sign) - sign);
    }
  };
  // Every block starts with its DC: it fixes the block and factors the ACs go to.
  Block Dc(int slot, int comp, int32_t diff) {
    predictor_[comp] = Wrap16(predictor_[comp] + diff);
    int16_t* block = mb_->block[slot];
    block[0] = predictor_[comp];
    return Block{block, factorsOf_[comp], S()};
  }
  // Macroblock records the walk reached (and cleared).
  int Begun() const { return begun_; }
  void SavePredictors(int16_t predictors[3]) const {
    for (int c = 0; c < 3; ++c) predictors[c] = predictor_[c];
  }

 private:
  int S() const { return kS != 0 ? kS : s_; }
  // 64 16-byte stores: a memset call of this size becomes a string store that costs
  // one step per word.
  static void ClearRecord(MBBlockRecord* r) {
    typedef int64_t Words __attribute__((vector_size(16), may_alias));
    Words* w = reinterpret_cast<Words*>(r);
#pragma GCC unroll 64
    for (int i = 0; i < 64; ++i) w[i] = Words{0, 0};
  }

  MBBlockRecord* mb_;
  int s_;
  DequantCache<kVariant>* cache_;
  // By component, read from memory per block: the compiler then keeps the pointer in a
  // register through the block's codes instead of re-deriving it from the component.
  const DequantFactors* factorsOf_[3];
  int begun_ = 0;
  int16_t predictor_[3];  // luma, Cb, Cr
};

// The fast code tables of the last code set this thread decoded, rebuilt when the tables
// they are made from differ (compared by content: a caller may pass a changed entry at the
// same address). Run codes count too: the AC table takes short ones in.
__attribute__((noinline)) const FastCodeTable& FastTableFor(const CIDTableEntry& e) {
  struct Source {
    uint16_t acLimit8, acLimit12, dcLookupBits;
    uint16_t ac8[256], ac12[256], ac16[512];
    int16_t run[1024];
    uint8_t dc[128];
  };
  struct Cache {
    bool built = false;
    Source source;
    FastCodeTable table;
  };
  thread_local std::unique_ptr<Cache> cache;
  if (!cache) cache = std::make_unique<Cache>();
  Cache& c = *cache;
  Source& k = c.source;
  if (!c.built || k.acLimit8 != e.acLimit8 || k.acLimit12 != e.acLimit12 ||
      k.dcLookupBits != e.dcLookupBits || std::memcmp(k.ac8, e.acDecode8, sizeof k.ac8) != 0 ||
      std::memcmp(k.ac12, e.acDecode12, sizeof k.ac12) != 0 ||
      std::memcmp(k.ac16, e.acDecode16, sizeof k.ac16) != 0 ||
      std::memcmp(k.run, e.runDecode, sizeof k.run) != 0 ||
      std::memcmp(k.dc, e.dcDecode, sizeof k.dc) != 0) {
    k.acLimit8 = e.acLimit8;
    k.acLimit12 = e.acLimit12;
    k.dcLookupBits = e.dcLookupBits;
    std::memcpy(k.ac8, e.acDecode8, sizeof k.ac8);
    std::memcpy(k.ac12, e.acDecode12, sizeof k.ac12);
    std::memcpy(k.ac16, e.acDecode16, sizeof k.ac16);
    std::memcpy(k.run, e.runDecode, sizeof k.run);
    std::memcpy(k.dc, e.dcDecode, sizeof k.dc);
    BuildFastCodeTable(e, &c.table);
    c.built = true;
  }
  return c.table;
}

// One cache per thread, reached through a pointer: as a local array the compiler
// addresses the factors from the stack by component index and spills that index. Not
// inlined, so that the walk holds a plain pointer and never looks the thread's copy up
// again (each look-up of a thread_local here is a call).
template <DequantVariant kVariant>
__attribute__((noinline)) DequantCache<kVariant>* ThreadDequantCache() {
  thread_local DequantCache<kVariant> cache;
  return &cache;
}

// One run of macroblocks of a row: the sink starts from the predictors of the run before
// and hands its own back.
template <DequantVariant kVariant, int kS>
int32_t RunAt(const CIDTableEntry& e, const FastCodeTable& fast, BitReader& br, void* cache,
              int16_t predictors[3], MBBlockRecord* out, int mbCount) {
  DequantSink<kVariant, kS> sink(out, 13 - e.bitDepth,
                                 static_cast<DequantCache<kVariant>*>(cache), predictors);
  const int32_t status = WalkMacroblockRowFast(e, br, mbCount, sink, fast);
  sink.SavePredictors(predictors);
  if (sink.Begun() < mbCount)  // a failed run: the records it never reached are cleared too
    std::memset(static_cast<void*>(out + sink.Begun()), 0,
                sizeof(MBBlockRecord) * static_cast<size_t>(mbCount - sink.Begun()));
  return status;
}

template <DequantVariant kVariant>
int32_t Run(const CIDTableEntry& e, const FastCodeTable& fast, BitReader& br, void* cache,
            int16_t predictors[3], MBBlockRecord* out, int mbCount) {
  if (e.bitDepth == 8)
    return RunAt<kVariant, 5>(e, fast, br, cache, predictors, out, mbCount);
  if (e.bitDepth == 10)
    return RunAt<kVariant, 3>(e, fast, br, cache, predictors, out, mbCount);
  return RunAt<kVariant, 0>(e, fast, br, cache, predictors, out, mbCount);
}

}  // namespace

int64_t RowStartOffset(const RowSource& src, int row) {
  if (src.picture == nullptr || row < 0) return -1;
  const uint64_t entryAt = src.rowTableOffset + 4 * static_cast<uint64_t>(row);
  if (entryAt + 4 > src.pictureBytes) return -1;
  const uint64_t start = src.payloadOffset + (LoadBigEndian32(src.picture + entryAt) & ~3u);
  if (start >= src.pictureBytes) return -1;
  return static_cast<int64_t>(start);
}

int32_t MacroblockRowWalker::Start(const RowSource& src, int row, const CIDTableEntry& entry,
                                   const uint16_t* lumaWeights, const uint16_t* chromaWeights,
                                   DequantVariant variant) {
  entry_ = nullptr;
  const int64_t start = RowStartOffset(src, row);
  if (start < 0) return kErrHuffmanDecode;
  entry_ = &entry;
  fast_ = &FastTableFor(entry);
  variant_ = variant;
  reader_ = BitReader(src.picture, src.pictureBytes, static_cast<uint64_t>(start));
  for (int16_t& p : predictors_) p = 0;  // every row restarts its predictors
  if (variant == DequantVariant::kSse2) {
    DequantCache<DequantVariant::kSse2>* cache = ThreadDequantCache<DequantVariant::kSse2>();
    // The last row's weights may differ.
    cache->Reset(lumaWeights, chromaWeights, 13 - entry.bitDepth);
    cache_ = cache;
  } else {
    DequantCache<DequantVariant::kPlain>* cache = ThreadDequantCache<DequantVariant::kPlain>();
    cache->Reset(lumaWeights, chromaWeights, 13 - entry.bitDepth);
    cache_ = cache;
  }
  return kStatusOk;
}

int32_t MacroblockRowWalker::Next(MBBlockRecord* out, int mbCount) {
  if (mbCount < 0) mbCount = 0;
  if (entry_ == nullptr) {
    std::memset(static_cast<void*>(out), 0, sizeof(MBBlockRecord) * static_cast<size_t>(mbCount));
    return kErrHuffmanDecode;
  }
  return variant_ == DequantVariant::kSse2
             ? Run<DequantVariant::kSse2>(*entry_, *fast_, reader_, cache_, predictors_, out,
                                          mbCount)
             : Run<DequantVariant::kPlain>(*entry_, *fast_, reader_, cache_, predictors_, out,
                                           mbCount);
}

int32_t DecodeMacroblockRow(const RowSource& src, int row, const CIDTableEntry& entry,
                            const uint16_t* lumaWeights, const uint16_t* chromaWeights,
                            DequantVariant variant, MBBlockRecord* out, int mbCount) {
  MacroblockRowWalker walker;
  const int32_t started = walker.Start(src, row, entry, lumaWeights, chromaWeights, variant);
  const int32_t status = walker.Next(out, mbCount);
  return started != kStatusOk ? started : status;
}
