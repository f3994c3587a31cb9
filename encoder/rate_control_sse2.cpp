// SSE2 twin of the controller's eight-level choice; the same costs, two lanes at a time.
#include <emmintrin.h>

#include "encoder/rate_control.h"

namespace enc {

uint32_t BestOfEightSse2(const uint16_t* bits, const double* squared, double lambda) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bits));
  const __m128i lo = _mm_unpacklo_epi16(b, zero);  // bits 0..3 as i32
  const __m128i hi = _mm_unpackhi_epi16(b, zero);  // bits 4..7
  const __m128d l = _mm_set1_pd(lambda);
  // cost = bits x lambda + squared: one IEEE product and one sum per lane, no fusing.
  const __m128d c01 = _mm_add_pd(_mm_mul_pd(_mm_cvtepi32_pd(lo), l), _mm_loadu_pd(squared + 0));
  const __m128d c23 = _mm_add_pd(_mm_mul_pd(_mm_cvtepi32_pd(_mm_shuffle_epi32(lo, _MM_SHUFFLE(1, 0, 3, 2))), l),
                                 _mm_loadu_pd(squared + 2));
  const __m128d c45 = _mm_add_pd(_mm_mul_pd(_mm_cvtepi32_pd(hi), l), _mm_loadu_pd(squared + 4));
  const __m128d c67 = _mm_add_pd(_mm_mul_pd(_mm_cvtepi32_pd(_mm_shuffle_epi32(hi, _MM_SHUFFLE(1, 0, 3, 2))), l),
                                 _mm_loadu_pd(squared + 6));
  // The smallest cost below the start value: minpd(c, m) keeps m where c is NaN, so NaN
  // costs never win, as in the sequential scan.
  __m128d m = _mm_set1_pd(RDOptController::kInitialBestCost);
  m = _mm_min_pd(c01, m);
  m = _mm_min_pd(c23, m);
  m = _mm_min_pd(c45, m);
  m = _mm_min_pd(c67, m);
  m = _mm_min_sd(_mm_unpackhi_pd(m, m), m);
  if (!(_mm_cvtsd_f64(m) < RDOptController::kInitialBestCost)) return 0;  // nothing beats the start
  // The scan keeps the first index of the smallest cost (strictly smaller wins).
  const __m128d mm = _mm_unpacklo_pd(m, m);
  const uint32_t hits = static_cast<uint32_t>(_mm_movemask_pd(_mm_cmpeq_pd(c01, mm))) |
                        static_cast<uint32_t>(_mm_movemask_pd(_mm_cmpeq_pd(c23, mm))) << 2 |
                        static_cast<uint32_t>(_mm_movemask_pd(_mm_cmpeq_pd(c45, mm))) << 4 |
                        static_cast<uint32_t>(_mm_movemask_pd(_mm_cmpeq_pd(c67, mm))) << 6;
  return static_cast<uint32_t>(__builtin_ctz(hits));
}

namespace {

const uint16_t kNoBits[8] = {};

// Index of the first lane of c01 .. c67 equal to m (lane 0 of mm and lane 1 both m; one lane
// must be): the four lane masks packed to two bytes per index, one movemask.
inline uint32_t FirstEqual(__m128d c01, __m128d c23, __m128d c45, __m128d c67, __m128d mm) {
  const __m128i e03 = _mm_packs_epi32(_mm_castpd_si128(_mm_cmpeq_pd(c01, mm)), _mm_castpd_si128(_mm_cmpeq_pd(c23, mm)));
  const __m128i e47 = _mm_packs_epi32(_mm_castpd_si128(_mm_cmpeq_pd(c45, mm)), _mm_castpd_si128(_mm_cmpeq_pd(c67, mm)));
  const uint32_t hits = static_cast<uint32_t>(_mm_movemask_epi8(_mm_packs_epi16(e03, e47)));
  return static_cast<uint32_t>(__builtin_ctz(hits)) >> 1;
}

// The choice of every macroblock of a share-order table, passed to sink(k, index).
template <bool kAligned, class Sink>
void SweepEight(const double* bits, uint32_t count, const double* squaredD, double lambda, Sink&& sink) {
  const __m128d l = _mm_set1_pd(lambda);
  const __m128d s01 = _mm_loadu_pd(squaredD + 0), s23 = _mm_loadu_pd(squaredD + 2);
  const __m128d s45 = _mm_loadu_pd(squaredD + 4), s67 = _mm_loadu_pd(squaredD + 6);
  const __m128d start = _mm_set1_pd(RDOptController::kInitialBestCost);
  const auto load = [](const double* p) { return kAligned ? _mm_load_pd(p) : _mm_loadu_pd(p); };
  for (uint32_t k = 0; k < count; ++k, bits += 8) {
    // The costs of BestOfEightSse2, from bits already converted.
    const __m128d c01 = _mm_add_pd(_mm_mul_pd(load(bits + 0), l), s01);
    const __m128d c23 = _mm_add_pd(_mm_mul_pd(load(bits + 2), l), s23);
    const __m128d c45 = _mm_add_pd(_mm_mul_pd(load(bits + 4), l), s45);
    const __m128d c67 = _mm_add_pd(_mm_mul_pd(load(bits + 6), l), s67);
    __m128d m = _mm_min_pd(c01, start);
    m = _mm_min_pd(c23, m);
    m = _mm_min_pd(c45, m);
    m = _mm_min_pd(c67, m);
    m = _mm_min_sd(_mm_unpackhi_pd(m, m), m);
    uint32_t chosen = 0;  // nothing beats the start value: index 0
    if (_mm_cvtsd_f64(m) < RDOptController::kInitialBestCost)
      chosen = FirstEqual(c01, c23, c45, c67, _mm_unpacklo_pd(m, m));
    sink(k, bits, chosen);
  }
}

}  // namespace

void ShareCostOfEightSse2(const double* bits, uint32_t count, const uint32_t* squared, const double* squaredD,
                          double lambda, uint32_t* totalBits, uint32_t* totalDistortion) {
  if (lambda == 0.0) {
    // Every cost is 0 + squaredD[i] exactly (the bits are finite): one index for all.
    const uint32_t chosen = BestOfEightRef(kNoBits, squaredD, 0.0);
    uint32_t b = 0;
    for (uint32_t k = 0; k < count; ++k) b += static_cast<uint32_t>(bits[8 * k + chosen]);
    *totalBits = b;
    *totalDistortion = count * squared[chosen];
    return;
  }
  uint32_t b = 0, d = 0;
  const auto add = [&](uint32_t, const double* mb, uint32_t chosen) {
    b += static_cast<uint32_t>(mb[chosen]);
    d += squared[chosen];
  };
  if (reinterpret_cast<uintptr_t>(bits) % 16 == 0)
    SweepEight<true>(bits, count, squaredD, lambda, add);
  else
    SweepEight<false>(bits, count, squaredD, lambda, add);
  *totalBits = b;
  *totalDistortion = d;
}

void ShareChoicesOfEightSse2(const double* bits, uint32_t count, const double* squaredD, double lambda,
                             uint8_t* chosen) {
  const auto store = [&](uint32_t k, const double*, uint32_t index) { chosen[k] = static_cast<uint8_t>(index); };
  if (reinterpret_cast<uintptr_t>(bits) % 16 == 0)
    SweepEight<true>(bits, count, squaredD, lambda, store);
  else
    SweepEight<false>(bits, count, squaredD, lambda, store);
}

// The first lane of the eight levels' bits b with the fewest bits: unsigned lanes as
// signed (through `bias`, 0x8000 in every lane), the minimum folded to every lane.
inline uint32_t FewestBitsLane(__m128i b, __m128i bias) {
  const __m128i x = _mm_xor_si128(b, bias);
  __m128i m = _mm_min_epi16(x, _mm_shuffle_epi32(x, _MM_SHUFFLE(1, 0, 3, 2)));
  m = _mm_min_epi16(m, _mm_shuffle_epi32(m, _MM_SHUFFLE(2, 3, 0, 1)));
  m = _mm_min_epi16(m, _mm_shufflehi_epi16(_mm_shufflelo_epi16(m, _MM_SHUFFLE(2, 3, 0, 1)), _MM_SHUFFLE(2, 3, 0, 1)));
  return uint32_t(__builtin_ctz(uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi16(x, m))))) >> 1;
}

uint32_t EightLevelRunSse2(const uint16_t* bits, uint16_t* drops, uint16_t* largest) {
  const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bits));
  const __m128i d = _mm_subs_epu16(b, _mm_srli_si128(b, 2));  // max(b_i - b_i+1, 0); lane 7 b_7
  const uint32_t top = FewestBitsLane(b, _mm_set1_epi16(-0x8000));
  const __m128i keep = _mm_cmplt_epi16(_mm_set_epi16(7, 6, 5, 4, 3, 2, 1, 0), _mm_set1_epi16(int16_t(top)));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(drops), _mm_and_si128(d, keep));  // lanes 0 .. top - 1
  // Two mask bits per lane: lanes 0 .. top - 1 need a drop, lanes 0 .. top - 2 a next drop
  // below min(4 d, 65535) (two saturating doublings).
  const uint32_t falling = (1u << (2 * top)) - 1, rising = top > 0 ? (1u << (2 * (top - 1))) - 1 : 0u;
  const __m128i zero = _mm_setzero_si128();
  const __m128i d2 = _mm_adds_epu16(d, d);
  const __m128i above = _mm_subs_epu16(_mm_adds_epu16(d2, d2), _mm_srli_si128(d, 2));  // 0 where 4d <= next
  const uint32_t bad = (uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi16(d, zero))) & falling) |
                       (uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi16(above, zero))) & rising);
  if (bad != 0) return kNoRun;
  // largest = max(largest, d) on lanes 0 .. top - 1 (unsigned, through the bias).
  const __m128i bias = _mm_set1_epi16(-0x8000);
  const __m128i old = _mm_loadu_si128(reinterpret_cast<const __m128i*>(largest));
  const __m128i grown = _mm_xor_si128(_mm_max_epi16(_mm_xor_si128(old, bias), _mm_xor_si128(_mm_and_si128(d, keep), bias)), bias);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(largest), grown);
  return top;
}

namespace {

// Row t + 1: lanes 0 .. t - 1 set (t = 0 .. 8); row 0 clear, so rows t and t + 1 are the
// lanes below t - 1 and below t for every t.
alignas(16) const uint16_t kLanesBelow[10][8] = {
    {0, 0, 0, 0, 0, 0, 0, 0},
    {0, 0, 0, 0, 0, 0, 0, 0},
    {0xFFFF, 0, 0, 0, 0, 0, 0, 0},
    {0xFFFF, 0xFFFF, 0, 0, 0, 0, 0, 0},
    {0xFFFF, 0xFFFF, 0xFFFF, 0, 0, 0, 0, 0},
    {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0, 0, 0, 0},
    {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0, 0, 0},
    {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0, 0},
    {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0},
    {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF},
};

}  // namespace

void ShareBreakpoints::AddEightLevelRow(uint32_t mb, uint32_t step, const uint16_t* bits, uint32_t count) {
  const size_t next = size_t(step) * 8;
  if (!fourfold_) {
    for (uint32_t i = 0; i < count; ++i, mb += step, bits += next) Add(mb, bits, 0, 8);
    return;
  }
  // EightLevelRunSse2's tests and its drops and largest drops, with the largest drops kept
  // in a register (biased to signed), the bits' sum and the storage in locals (the stores
  // may alias the members), and the squares (every run's first level is 0) added per
  // stretch of runs.
  const __m128i bias = _mm_set1_epi16(-0x8000), zero = _mm_setzero_si128();
  __m128i largest = _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(largest_)), bias);
  uint32_t k = count_, bits0 = baseBits_, runsFrom = k;
  const uint32_t square0 = squared_[0];
  uint16_t* const dropRows = dropsOf_.data();
  Hull* const hulls = hulls_.data();
  uint16_t* row = dropRows + size_t(k) * kMaxLines;
  Hull* hull = hulls + k;
  for (const uint16_t* const end = bits + count * next; bits != end; mb += step, bits += next) {
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bits));
    const __m128i d = _mm_subs_epu16(b, _mm_srli_si128(b, 2));  // max(b_i - b_i+1, 0); lane 7 b_7
    const uint32_t top = FewestBitsLane(b, bias);
    // Lanes 0 .. top - 1 need a drop, lanes 0 .. top - 2 a next drop below min(4 d, 65535):
    // with the next drops cleared from lane top - 1 on, min(4 d, 65535) - next is 0 exactly
    // where a lane fails either (4 d is 0 only for d 0).
    const __m128i* rows = reinterpret_cast<const __m128i*>(kLanesBelow[top]);
    const __m128i keep = _mm_load_si128(rows + 1), rise = _mm_load_si128(rows);
    const __m128i d2 = _mm_adds_epu16(d, d);
    const __m128i above = _mm_subs_epu16(_mm_adds_epu16(d2, d2), _mm_and_si128(_mm_srli_si128(d, 2), rise));
    const __m128i bad = _mm_and_si128(_mm_cmpeq_epi16(above, zero), keep);
    if (_mm_movemask_epi8(bad) != 0) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(largest_), _mm_xor_si128(largest, bias));
      count_ = k;
      baseBits_ = bits0;
      baseDistortion_ += (k - runsFrom) * square0;
      Add(mb, bits, 0, 8);
      k = runsFrom = count_;
      row = dropRows + size_t(k) * kMaxLines;
      hull = hulls + k;
      bits0 = baseBits_;
      largest = _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(largest_)), bias);
      continue;
    }
    const __m128i drops = _mm_and_si128(d, keep);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(row), drops);  // levels 8 on unread
    largest = _mm_max_epi16(largest, _mm_xor_si128(drops, bias));
    SetRun(*hull, bits, mb, 0, top);
    const uint32_t first = bits[0];
    bits0 += first;
    if (first >= dropRoom_) GrowDrops(first);  // a run's drops are below its first bits
    // Levels 0 .. top - 1; the drops from top on are 0 and no count at drop 0 is read.
    switch (top) {
      case 7: ++dropCount_[6][_mm_extract_epi16(drops, 6)]; [[fallthrough]];
      case 6: ++dropCount_[5][_mm_extract_epi16(drops, 5)]; [[fallthrough]];
      case 5: ++dropCount_[4][_mm_extract_epi16(drops, 4)]; [[fallthrough]];
      case 4: ++dropCount_[3][_mm_extract_epi16(drops, 3)]; [[fallthrough]];
      case 3: ++dropCount_[2][_mm_extract_epi16(drops, 2)]; [[fallthrough]];
      case 2: ++dropCount_[1][_mm_extract_epi16(drops, 1)]; [[fallthrough]];
      case 1: ++dropCount_[0][_mm_extract_epi16(drops, 0)]; break;
      default: break;
    }
    ++k;
    row += kMaxLines;
    ++hull;
  }
  _mm_storeu_si128(reinterpret_cast<__m128i*>(largest_), _mm_xor_si128(largest, bias));
  count_ = k;
  baseBits_ = bits0;
  baseDistortion_ += (k - runsFrom) * square0;
}

uint32_t ShareBreakpoints::WriteEnvelopeChoices(uint16_t* levels, uint16_t* bitsOut) const {
  uint32_t total = 0;
  if (levelCount_ > 8) {
    for (uint32_t k = 0; k < count_; ++k) {
      const Hull& h = hulls_[k];
      const uint32_t level = EnvelopeLevel(k);
      levels[h.mb] = static_cast<uint16_t>(level);
      bitsOut[h.mb] = h.bits[level];
      total += h.bits[level];
    }
    return total;
  }
  // Up to eight levels: a run's drop d at level i is passed when d >= passFrom_i, that is
  // d > passFrom_i - 1 (1 .. 65536 less one fits 16 bits), compared signed through the bias.
  // Outside every band the passed drops are a prefix from level0, ended by the 0 at top.
  const __m128i bias = _mm_set1_epi16(-0x8000);
  alignas(16) uint16_t below[8];
  for (uint32_t i = 0; i < 8; ++i) below[i] = static_cast<uint16_t>(passFrom_[i] - 1);
  const __m128i pass = _mm_xor_si128(_mm_load_si128(reinterpret_cast<const __m128i*>(below)), bias);
  const uint16_t* drops = dropsOf_.data();
  const Hull* h = hulls_.data();
  const Hull* const end = h + count_;
  for (; h != end; ++h, drops += kMaxLines) {
    uint32_t level;
    if (h->run) {
      const uint32_t lo = h->level0;
      const __m128i d = _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(drops)), bias);
      const uint32_t passed = uint32_t(_mm_movemask_epi8(_mm_cmpgt_epi16(d, pass))) >> (2 * lo);
      level = lo + (uint32_t(__builtin_ctz(~passed)) >> 1);
    } else {
      level = EnvelopeLevel(uint32_t(h - hulls_.data()));
    }
    const uint16_t bits = h->bits[level];
    levels[h->mb] = static_cast<uint16_t>(level);
    bitsOut[h->mb] = bits;
    total += bits;
  }
  return total;
}

uint32_t FindDropsSse2(const uint16_t* drops, uint32_t stride, uint32_t count, uint32_t from, uint32_t width,
                       uint32_t left, uint32_t* found) {
  uint32_t n = 0, k = 0;
  if (left == 0) return 0;
  // In 16 bits d - from wraps past width for every d below from (from + width <= 65535),
  // so (d - from) - width, saturating, is 0 exactly for the drops sought.
  const __m128i f = _mm_set1_epi16(static_cast<int16_t>(from)), w = _mm_set1_epi16(static_cast<int16_t>(width));
  const __m128i zero = _mm_setzero_si128();
  for (; k + 8 <= count; k += 8, drops += 8 * size_t(stride)) {
    __m128i v = _mm_cvtsi32_si128(drops[0]);  // rows k .. k + 7 in lanes 0 .. 7
    v = _mm_insert_epi16(v, drops[stride], 1);
    v = _mm_insert_epi16(v, drops[2 * size_t(stride)], 2);
    v = _mm_insert_epi16(v, drops[3 * size_t(stride)], 3);
    v = _mm_insert_epi16(v, drops[4 * size_t(stride)], 4);
    v = _mm_insert_epi16(v, drops[5 * size_t(stride)], 5);
    v = _mm_insert_epi16(v, drops[6 * size_t(stride)], 6);
    v = _mm_insert_epi16(v, drops[7 * size_t(stride)], 7);
    const __m128i over = _mm_subs_epu16(_mm_sub_epi16(v, f), w);
    uint32_t hits = uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi16(over, zero))) & 0x5555u;  // one bit per lane
    for (; hits != 0; hits &= hits - 1) {
      found[n++] = k + (uint32_t(__builtin_ctz(hits)) >> 1);
      if (n == left) return n;
    }
  }
  for (; k < count; ++k, drops += stride)
    if (uint32_t(*drops - from) <= width) {
      found[n++] = k;
      if (n == left) return n;
    }
  return n;
}

void ShareCostOfRangesSse2(const ShareRange* ranges, uint32_t count, const uint32_t* squared, const double* squaredD,
                           double lambda, uint32_t* totalBits, uint32_t* totalDistortion) {
  uint32_t b = 0, d = 0;
  for (uint32_t k = 0; k < count; ++k) {
    const ShareRange& e = ranges[k];
    const uint32_t chosen = RangeChoice(e, squaredD, lambda);
    b += static_cast<uint32_t>(e.bits[chosen]);
    d += squared[e.lo + chosen];
  }
  *totalBits = b;
  *totalDistortion = d;
}

}  // namespace enc
