// SSE2 engines of the resampler line operations: the polyphase group engine over 16-bit
// extended lines, the conditioning and widening passes that feed it, and the 8-tap byte
// FIR of the draft and chroma filters. Each gives exactly the sums of the plain loops in
// polyphase.h: products of 16-bit pairs are summed in 32-bit lanes (|sample| <= 1023 and
// at most 16 taps of |coefficient| <= 2048 stay far below 2^31).
#include <emmintrin.h>

#include <cstring>

#include "resampler/polyphase.h"

namespace resample {
namespace {

using V = __m128i;

V LoadU(const void* p) { return _mm_loadu_si128(static_cast<const V*>(p)); }
void StoreU(void* p, V v) { _mm_storeu_si128(static_cast<V*>(p), v); }

// (sum of a's four lanes, of b's, of c's, of d's).
inline V Reduce4(V a, V b, V c, V d) {
  const V ab = _mm_add_epi32(_mm_unpacklo_epi32(a, b), _mm_unpackhi_epi32(a, b));  // a0+a2 b0+b2 a1+a3 b1+b3
  const V cd = _mm_add_epi32(_mm_unpacklo_epi32(c, d), _mm_unpackhi_epi32(c, d));
  return _mm_add_epi32(_mm_unpacklo_epi64(ab, cd), _mm_unpackhi_epi64(ab, cd));
}

// acc / 2^13, halves away from zero: floor((acc + 4096 - [acc < 0]) / 8192).
inline V RoundAway13(V acc) {
  const V biased = _mm_add_epi32(_mm_add_epi32(acc, _mm_set1_epi32(4096)), _mm_srai_epi32(acc, 31));
  return _mm_srai_epi32(biased, 13);
}

inline V Clamp16(V v, int16_t lo, int16_t hi) {
  return _mm_min_epi16(_mm_max_epi16(v, _mm_set1_epi16(lo)), _mm_set1_epi16(hi));
}

// Two groups' sums (lanes: g out0..out3, g+1 out0..out3) into eight finished words.
template <Finish F>
inline V FinishWords(V g0, V g1) {
  if (F == Finish::kRound11) {
    const V r = _mm_set1_epi32(1024);
    return _mm_packs_epi32(_mm_srai_epi32(_mm_add_epi32(g0, r), 11), _mm_srai_epi32(_mm_add_epi32(g1, r), 11));
  }
  const V y = _mm_packs_epi32(RoundAway13(g0), RoundAway13(g1));  // saturation never passes a clamp
  switch (F) {
    case Finish::kUp10: return _mm_add_epi16(_mm_slli_epi16(Clamp16(y, -127, 126), 2), _mm_set1_epi16(512));
    case Finish::kDown10: return Clamp16(_mm_slli_epi16(Clamp16(y, -128, 127), 2), -508, 507);
    case Finish::kUp8: return _mm_add_epi16(Clamp16(y, -127, 126), _mm_set1_epi16(128));
    default: return _mm_add_epi16(Clamp16(y, -128, 127), _mm_set1_epi16(128));  // kVia10
  }
}

constexpr bool WordOutput(Finish f) { return f == Finish::kUp10 || f == Finish::kDown10; }

// Vectors of output k: the compile-time count, or the rows' own when it is -1.
template <int N>
inline int VectorsOf(const Sse2FilterRows& f, int k) { return N >= 0 ? N : f.vectors[k]; }

template <int N>
inline V OutputSum(const int16_t* window, const Sse2FilterRows& f, int k, const int* offsets, const V* rows) {
  const int16_t* w = window + offsets[k];
  V acc = _mm_madd_epi16(LoadU(w), rows[2 * k]);
  if (VectorsOf<N>(f, k) > 1) acc = _mm_add_epi32(acc, _mm_madd_epi16(LoadU(w + 8), rows[2 * k + 1]));
  return acc;
}

// Whether output k exists: from the shape when it is fixed, else from the rows.
template <int N>
inline bool HasOutput(const Sse2FilterRows& f, int k) { return N >= 0 ? N > 0 : f.outputs > k; }

// The four output sums of the group whose window starts at w (zero past L).
template <int V0, int V1, int V2, int V3>
inline V GroupSums(const int16_t* w, const Sse2FilterRows& f, const int* o, const V* rows) {
  const V z = _mm_setzero_si128();
  const V a = OutputSum<V0>(w, f, 0, o, rows);
  const V b = HasOutput<V1>(f, 1) ? OutputSum<V1>(w, f, 1, o, rows) : z;
  const V c = HasOutput<V2>(f, 2) ? OutputSum<V2>(w, f, 2, o, rows) : z;
  const V d = HasOutput<V3>(f, 3) ? OutputSum<V3>(w, f, 3, o, rows) : z;
  return Reduce4(a, b, c, d);
}

// Stores group g's L outputs (and up to 4 - L words beyond them, which the next group or
// the caller's count allows) from the low (half 0) or high (half 1) four lanes.
template <Finish F>
inline void StoreGroup(V words, int half, void* dst, int64_t at) {
  if (WordOutput(F)) {
    const V h = half == 0 ? words : _mm_srli_si128(words, 8);
    _mm_storel_epi64(reinterpret_cast<V*>(static_cast<int16_t*>(dst) + at), h);
  } else {
    const V b = _mm_packus_epi16(words, words);
    const int32_t four = _mm_cvtsi128_si32(half == 0 ? b : _mm_srli_si128(b, 4));
    std::memcpy(static_cast<uint8_t*>(dst) + at, &four, 4);
  }
}

// Output k of the group whose window starts at w.
template <int V0, int V1, int V2, int V3>
inline V SumOfOutput(int k, const int16_t* w, const Sse2FilterRows& f, const int* o, const V* rows) {
  switch (k) {
    case 0: return OutputSum<V0>(w, f, 0, o, rows);
    case 1: return OutputSum<V1>(w, f, 1, o, rows);
    case 2: return OutputSum<V2>(w, f, 2, o, rows);
    default: return OutputSum<V3>(w, f, 3, o, rows);
  }
}

// Stores 8 finished outputs (n 8) or the first 4 (n 4) at dst + at.
template <Finish F>
inline void StoreOutputs(V words, int n, void* dst, int64_t at) {
  if (WordOutput(F)) {
    int16_t* d = static_cast<int16_t*>(dst) + at;
    if (n == 8) StoreU(d, words);
    else _mm_storel_epi64(reinterpret_cast<V*>(d), words);
  } else {
    const V b = _mm_packus_epi16(words, words);
    uint8_t* d = static_cast<uint8_t*>(dst) + at;
    if (n == 8) {
      _mm_storel_epi64(reinterpret_cast<V*>(d), b);
    } else {
      const int32_t four = _mm_cvtsi128_si32(b);
      std::memcpy(d, &four, 4);
    }
  }
}

// Filters with fewer than four outputs per group take four groups at a time: their 4L
// sums, in output order, reduce into L vectors of four, so no lane is spent on a missing
// output and the stores are contiguous. Returns the groups done.
template <int L, int V0, int V1, int V2, int V3, Finish F>
int32_t RunFourGroups(const Sse2FilterRows& f, const V* rows, const int* o, const int16_t* ext, int32_t groups,
                      int32_t count, void* dst) {
  const int64_t M = f.stride;
  int32_t g = 0;
  for (; g + 3 < groups && int64_t(L) * (g + 4) <= count; g += 4) {
    // Unrolled in full, so the sums stay in registers.
    V acc[4 * L];
#pragma GCC unroll 4
    for (int gi = 0; gi < 4; ++gi)
#pragma GCC unroll 4
      for (int k = 0; k < L; ++k) acc[gi * L + k] = SumOfOutput<V0, V1, V2, V3>(k, ext + (g + gi) * M, f, o, rows);
    V sums[L];
#pragma GCC unroll 4
    for (int j = 0; j < L; ++j) sums[j] = Reduce4(acc[4 * j], acc[4 * j + 1], acc[4 * j + 2], acc[4 * j + 3]);
    const int64_t at = int64_t(L) * g;
#pragma GCC unroll 2
    for (int j = 0; j + 1 < L; j += 2) StoreOutputs<F>(FinishWords<F>(sums[j], sums[j + 1]), 8, dst, at + 4 * j);
    if (L % 2 == 1) StoreOutputs<F>(FinishWords<F>(sums[L - 1], _mm_setzero_si128()), 4, dst, at + 4 * (L - 1));
  }
  return g;
}

template <int V0, int V1, int V2, int V3, Finish F>
void RunGroups(const Sse2FilterRows& f, const int16_t* ext, int32_t groups, int32_t count, void* dst) {
  V rows[8];
  for (int k = 0; k < 4; ++k) {
    rows[2 * k] = _mm_load_si128(reinterpret_cast<const V*>(f.rows[k]));
    rows[2 * k + 1] = _mm_load_si128(reinterpret_cast<const V*>(f.rows[k] + 8));
  }
  constexpr int kShapeOutputs = (V0 > 0) + (V1 > 0) + (V2 > 0) + (V3 > 0);
  const int64_t L = V0 >= 0 ? kShapeOutputs : f.outputs, M = f.stride;
  const int o[4] = {f.offset[0], f.offset[1], f.offset[2], f.offset[3]};  // kept out of the stores' way
  int32_t g = 0;
  if constexpr (V0 >= 0 && kShapeOutputs < 4) {
    g = RunFourGroups<kShapeOutputs, V0, V1, V2, V3, F>(f, rows, o, ext, groups, count, dst);
  }
  auto storePair = [&](V words, int64_t at) {
    if (L == 4 && WordOutput(F)) {
      StoreU(static_cast<int16_t*>(dst) + 4 * at, words);
    } else {
      StoreGroup<F>(words, 0, dst, L * at);
      StoreGroup<F>(words, 1, dst, L * (at + 1));
    }
  };
  auto pairFits = [&]() { return g + 1 < groups && L * (g + 1) + 4 <= count; };
  // Pairs whose 4-word stores both end inside the count.
  auto rowPair = [&]() {
    const int16_t* w = ext + g * M;
    storePair(FinishWords<F>(GroupSums<V0, V1, V2, V3>(w, f, o, rows), GroupSums<V0, V1, V2, V3>(w + M, f, o, rows)), g);
    g += 2;
  };
  if constexpr (V0 == 1 && V1 == 1 && V2 == 1 && V3 == 1) {
    // The paired-group form (polyphase.h) from the second pair on: its low half reads one
    // sample in front of the first group's window.
    if (f.pairedGroups && pairFits()) {
      if (g == 0) rowPair();
      const V* pairs = reinterpret_cast<const V*>(f.pairs[0][0]);
      // The last g that pairFits() allows, so the loop counts plainly.
      const int64_t last = std::min<int64_t>(groups - 2, count >= 4 ? (count - 4) / L - 1 : -1);
      // The pairs P(k) of the samples from w + 2k + j (j = 0..3), k = 0..5: the low half sums
      // P(0..3), the high half P(2..5). A step moves w by 2M = 6 (paired groups have M = 3),
      // so P(3..5) are the next step's P(0..2): each step forms three, from the high halves
      // of the pairs of loads at w + 2 .. w + 7 (no sample beyond those the sums read).
      auto lowPairs = [](const int16_t* at) { return _mm_unpacklo_epi16(LoadU(at), LoadU(at + 1)); };
      auto highPairs = [](const int16_t* at) { return _mm_unpackhi_epi16(LoadU(at), LoadU(at + 1)); };
      const int16_t* w = ext + g * M - 1;
      V p0 = _mm_setzero_si128(), p1 = p0, p2 = p0;
      if (g <= last) {  // read only when the first step runs
        p0 = lowPairs(w);
        p1 = lowPairs(w + 2);
        p2 = lowPairs(w + 4);
      }
#pragma GCC unroll 3
      for (; g <= last; g += 2, w += 2 * M) {
        const V p3 = highPairs(w + 2), p4 = highPairs(w + 4), p5 = highPairs(w + 6);
        const V lo = _mm_add_epi32(_mm_add_epi32(_mm_madd_epi16(p0, pairs[0]), _mm_madd_epi16(p1, pairs[1])),
                                   _mm_add_epi32(_mm_madd_epi16(p2, pairs[2]), _mm_madd_epi16(p3, pairs[3])));
        const V hi = _mm_add_epi32(_mm_add_epi32(_mm_madd_epi16(p2, pairs[4]), _mm_madd_epi16(p3, pairs[5])),
                                   _mm_add_epi32(_mm_madd_epi16(p4, pairs[6]), _mm_madd_epi16(p5, pairs[7])));
        // High lanes: outputs 1, 2, 3, 0 of group g + 1.
        storePair(FinishWords<F>(lo, _mm_shuffle_epi32(hi, _MM_SHUFFLE(2, 1, 0, 3))), g);
        p0 = p3;
        p1 = p4;
        p2 = p5;
      }
    }
  }
  while (pairFits()) rowPair();
  // The rest through a scratch, exactly `count` outputs.
  for (; g < groups && L * g < count; ++g) {
    const V words = FinishWords<F>(GroupSums<V0, V1, V2, V3>(ext + g * M, f, o, rows), _mm_setzero_si128());
    alignas(16) int16_t tmp[8];
    _mm_store_si128(reinterpret_cast<V*>(tmp), words);
    const int64_t n = std::min<int64_t>(L, count - L * g);
    for (int64_t k = 0; k < n; ++k) {
      if (WordOutput(F)) static_cast<int16_t*>(dst)[L * g + k] = tmp[k];
      else static_cast<uint8_t*>(dst)[L * g + k] = static_cast<uint8_t>(Clamp(tmp[k], 0, 255));
    }
  }
}

using GroupRunner = void (*)(const Sse2FilterRows&, const int16_t*, int32_t, int32_t, void*);
struct RunnerRow {
  int vectors[4];
  Finish finish;
  GroupRunner run;
};
// The shapes of the built-in filters (4:3 and 4:1 up, 3:2 up, 3:4 down, 2:3 down, 1:4
// down) unrolled; any other shape runs the loop with the rows' own vector counts.
const RunnerRow kRunners[] = {
    {{1, 1, 1, 1}, Finish::kUp10, RunGroups<1, 1, 1, 1, Finish::kUp10>},
    {{1, 2, 2, 0}, Finish::kUp10, RunGroups<1, 2, 2, 0, Finish::kUp10>},
    {{2, 2, 2, 0}, Finish::kDown10, RunGroups<2, 2, 2, 0, Finish::kDown10>},
    {{2, 2, 0, 0}, Finish::kDown10, RunGroups<2, 2, 0, 0, Finish::kDown10>},
    {{1, 1, 1, 1}, Finish::kUp8, RunGroups<1, 1, 1, 1, Finish::kUp8>},
    {{2, 2, 2, 0}, Finish::kVia10, RunGroups<2, 2, 2, 0, Finish::kVia10>},
    {{2, 0, 0, 0}, Finish::kRound11, RunGroups<2, 0, 0, 0, Finish::kRound11>},
};
GroupRunner GenericRunner(Finish f) {
  switch (f) {
    case Finish::kUp10: return RunGroups<-1, -1, -1, -1, Finish::kUp10>;
    case Finish::kDown10: return RunGroups<-1, -1, -1, -1, Finish::kDown10>;
    case Finish::kUp8: return RunGroups<-1, -1, -1, -1, Finish::kUp8>;
    case Finish::kVia10: return RunGroups<-1, -1, -1, -1, Finish::kVia10>;
    default: return RunGroups<-1, -1, -1, -1, Finish::kRound11>;
  }
}

}  // namespace

void Sse2FilterGroups(const Sse2FilterRows& f, Finish finish, const int16_t* ext, int32_t groups,
                      int32_t count, void* dst) {
  if (groups <= 0 || count <= 0 || f.outputs < 1) return;
  for (const RunnerRow& r : kRunners) {
    if (r.finish == finish && std::equal(r.vectors, r.vectors + 4, f.vectors)) {
      r.run(f, ext, groups, count, dst);
      return;
    }
  }
  GenericRunner(finish)(f, ext, groups, count, dst);
}

void Sse2ConditionLine10(int16_t* line, int32_t n, bool offset, int16_t* ext, int32_t front) {
  // Clamping the code to 4..1019 before removing the midpoint equals clamping the level
  // to -508..507 after it, and cannot wrap a 16-bit lane.
  const int16_t lo = offset ? 4 : -508, hi = offset ? 1019 : 507;
  const V mid = _mm_set1_epi16(offset ? 512 : 0), two = _mm_set1_epi16(2), mask = _mm_set1_epi16(~3);
  int32_t i = 0;
  for (; i + 8 <= n; i += 8) {
    const V x = _mm_sub_epi16(Clamp16(LoadU(line + i), lo, hi), mid);
    // 4 x round-half-away(x / 4) = (x + 2 - [x < 0]) rounded down to a multiple of 4.
    const V level = _mm_and_si128(_mm_add_epi16(_mm_add_epi16(x, two), _mm_srai_epi16(x, 15)), mask);
    StoreU(line + i, level);
    StoreU(ext + front + i, level);
  }
  for (; i < n; ++i) ext[front + i] = line[i] = Level10(offset ? line[i] - 512 : line[i]);
}

void Sse2WidenBytes(const uint8_t* line, int32_t n, Finish finish, int16_t* ext, int32_t front) {
  const bool level = finish == Finish::kUp8 || finish == Finish::kVia10;
  const int16_t lo = finish == Finish::kVia10 ? -508 : -512, hi = finish == Finish::kVia10 ? 507 : 508;
  const V z = _mm_setzero_si128(), mid = _mm_set1_epi16(512);
  auto widen = [&](V w) { return level ? Clamp16(_mm_sub_epi16(_mm_slli_epi16(w, 2), mid), lo, hi) : w; };
  int32_t i = 0;
  for (; i + 16 <= n; i += 16) {
    const V b = LoadU(line + i);
    StoreU(ext + front + i, widen(_mm_unpacklo_epi8(b, z)));
    StoreU(ext + front + i + 8, widen(_mm_unpackhi_epi8(b, z)));
  }
  for (; i < n; ++i) {
    const int32_t v = level ? int32_t(Clamp(4 * line[i] - 512, lo, hi)) : line[i];
    ext[front + i] = static_cast<int16_t>(v);
  }
}

void Sse2FirBytes(const Sse2ByteFir& f, const uint8_t* ext, int32_t count, uint8_t* dst) {
  V rows[4];
  for (int k = 0; k < 4; ++k) rows[k] = _mm_load_si128(reinterpret_cast<const V*>(f.rows[k]));
  const V round = _mm_set1_epi32(1 << (f.shift - 1)), shift = _mm_cvtsi32_si128(f.shift);
  const V z = _mm_setzero_si128();
  int32_t phase = 0;
  int64_t base = 0;
  auto sum = [&]() {
    const V w = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const V*>(ext + base + f.offset[phase])), z);
    const V s = _mm_madd_epi16(w, rows[phase]);
    if (++phase == f.period) {
      phase = 0;
      base += f.advance;
    }
    return s;
  };
  auto four = [&]() {
    const V a = sum(), b = sum(), c = sum(), d = sum();
    return _mm_sra_epi32(_mm_add_epi32(Reduce4(a, b, c, d), round), shift);
  };
  int32_t o = 0;
  for (; o + 16 <= count; o += 16) {
    const V s0 = four(), s1 = four(), s2 = four(), s3 = four();
    StoreU(dst + o, _mm_packus_epi16(_mm_packs_epi32(s0, s1), _mm_packs_epi32(s2, s3)));
  }
  const int32_t r = 1 << (f.shift - 1);
  for (; o < count; ++o) {
    const uint8_t* w = ext + base + f.offset[phase];
    int32_t s = 0;
    for (int i = 0; i < 8; ++i) s += int32_t(f.rows[phase][i]) * w[i];
    dst[o] = static_cast<uint8_t>(Clamp((s + r) >> f.shift, 0, 255));
    if (++phase == f.period) {
      phase = 0;
      base += f.advance;
    }
  }
}

}  // namespace resample
