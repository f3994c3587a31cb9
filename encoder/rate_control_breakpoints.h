// ShareBreakpoints: each macroblock's lower envelope of its cost lines bits x lambda +
// squared, built once per pass of the rate controller, so that the totals and the choices
// of the lambda search come from lookups instead of a sweep over every macroblock.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace enc {

// Why a lookup gives the very index the sequential scan picks (the first index with the
// strictly smallest double cost fl(fl(b x lambda) + s), bits b < 2^16, squares s < 2^32):
// - The envelope is built in exact integer arithmetic: for lambda >= 0 it is a chain of
//   lines e0, e1, ... meeting at vertices lambda_v = (s_b - s_a) / (b_a - b_b).
// - For lambda in [2^-40, 2^33] no product is subnormal, so each double cost is within
//   K = 2u + u^2 (u = 2^-53) of its exact value C relative to it, and the scan takes the
//   envelope's line e whenever every other line i (not a copy of e) has
//   (1 - K) C_i > (1 + K) C_e. Between vertices C_e is one line, so that margin is linear
//   in lambda and holds on the whole piece when it holds at both ends.
// - At a vertex a line not through it lies N / Q above it (N >= 1 an integer, Q = b_a -
//   b_b), and C_v x Q = b_a (s_b - s_a) + s_a Q < 2^49 keeps that above the margin; at
//   lambda 2^33 (an integer) and at 0 the gaps are integers >= 1 against costs < 2^50.
// - A line through a vertex misses the margin only within 2.0001 K C_v of it: every
//   vertex carries the band 2^-45 x C_v either side (wider than any rounding of lambda_v
//   or C_v), and a macroblock whose band holds lambda is left to the scan. A line tied
//   with e0 at lambda 0 (same square, more bits) gives the band [0, 2^-45 s_e0].
// So outside its bands a macroblock's choice is its envelope's line, and the totals are
// those of the envelopes, corrected for the few macroblocks inside a band.

// Eight levels whose squares step by four times the step before (1, 4, 16, ..: steps 3,
// 12, 48, ..): the index t of the first level with the fewest bits when levels 0 .. t
// form a run, bits strictly falling with drops d_i = b_i - b_i+1 and d_i+1 < min(4 d_i,
// 65535) (then step_i / d_i < step_i+1 / d_i+1: the vertices rise); else kNoRun.
// drops[i] gets max(b_i - b_i+1, 0) for i < t and 0 from t on (t the first fewest in
// either case), and for a run largest[i] = max(largest[i], d_i) for i < t. The SSE2 form
// gives the same.
constexpr uint32_t kNoRun = 0xFF;
uint32_t EightLevelRunRef(const uint16_t* bits, uint16_t* drops, uint16_t* largest);
uint32_t EightLevelRunSse2(const uint16_t* bits, uint16_t* drops, uint16_t* largest);

// The first `left` of `count` rows (row k's drop at drops[k x stride]) whose drop d has
// d - from (mod 2^32) at most width, for 1 <= from and from + width <= 65535: their row
// indices in rising order into found; returns how many (at most left). The SSE2 form gives
// the same, eight rows at a time.
uint32_t FindDropsRef(const uint16_t* drops, uint32_t stride, uint32_t count, uint32_t from, uint32_t width,
                      uint32_t left, uint32_t* found);
uint32_t FindDropsSse2(const uint16_t* drops, uint32_t stride, uint32_t count, uint32_t from, uint32_t width,
                       uint32_t left, uint32_t* found);

class ShareBreakpoints {
 public:
  static constexpr double kLowestLambda = 0x1p-40;
  static constexpr double kHighestLambda = 0x1p33;
  static constexpr uint32_t kMaxLines = 16;

  // The lambdas the lookups answer; the caller settles 0 (every cost is then a square)
  // and any other itself.
  static bool Answers(double lambda) { return lambda >= kLowestLambda && lambda <= kHighestLambda; }

  // A new share over `squared` (the squares of every level index, each < 2^32, alive for
  // the pass), with room for `capacity` macroblocks.
  void Begin(const uint32_t* squared, uint32_t levelCount, uint32_t capacity);
  // The share's next macroblock: its index `mb`, `bits` its row of the bit table (level
  // index 0 first) and the allowed levels lo .. lo + n - 1 (1 <= n <= kMaxLines).
  void Add(uint32_t mb, const uint16_t* bits, uint32_t lo, uint32_t n);
  // Add for every macroblock forEach(add) passes as add(mb, bits, lo, n) (the passes the
  // row forms below do not serve).
  template <class ForEach>
  void AddShare(ForEach&& forEach) {
    forEach([&](uint32_t mb, const uint16_t* bits, uint32_t lo, uint32_t n) { Add(mb, bits, lo, n); });
  }
  // Add for `count` macroblocks mb, mb + step, mb + 2 step, .. of a range pass: macroblock
  // m's bits row at table + m x rowLength, its allowed levels ranges[2m] .. ranges[2m + 1]
  // with the upper one taken to at most rowLength - 1 and the lower one to at most the
  // upper (the controller's guards). The runs of one to three rising levels are added on
  // locals, any other macroblock through Add.
  void AddRangeRow(uint32_t mb, uint32_t step, const uint16_t* table, uint32_t rowLength, const uint8_t* ranges,
                   uint32_t count);
  // Add for `count` macroblocks mb, mb + step, mb + 2 step, .. of all eight levels, their
  // bit rows at bits, bits + 8 step, ..: the runs of eight fourfold levels found and added
  // in one SSE2 loop, any other macroblock through Add.
  void AddEightLevelRow(uint32_t mb, uint32_t step, const uint16_t* bits, uint32_t count);
  // After the last Add: the bucket sums the lookups read.
  void Finish();

  // The totals of every macroblock's envelope line from lambda 0 on: for squares rising
  // with the level, each macroblock's first allowed level, the choice of every scan at 0.
  void BaseTotals(uint32_t* bits, uint32_t* distortion) const {
    *bits = baseBits_;
    *distortion = baseDistortion_;
  }
  uint32_t Count() const { return count_; }
  uint32_t MB(uint32_t k) const { return hulls_[k].mb; }
  const uint16_t* Bits(uint32_t k) const { return hulls_[k].bits; }

  // For Answers(lambda), with scan(k) the sequential scan's level index of share
  // macroblock k at lambda: the share's bit and square totals (mod 2^32, as the sweep
  // sums them), and each macroblock's level passed to sink(k, level) in share order.
  template <class Scan>
  void Totals(double lambda, Scan&& scan, uint32_t* totalBits, uint32_t* totalDistortion) {
    SetLambda(lambda);
    uint32_t b, d;
    EnvelopeTotals(&b, &d);
    for (const uint32_t k : Unsettled()) {
      uint32_t fromBits, fromDistortion;
      EnvelopeCost(k, &fromBits, &fromDistortion);
      const uint32_t to = scan(k);
      b += hulls_[k].bits[to] - fromBits;
      d += squared_[to] - fromDistortion;
    }
    *totalBits = b;
    *totalDistortion = d;
  }
  template <class Scan, class Sink>
  void Choices(double lambda, Scan&& scan, Sink&& sink) {
    SetLambda(lambda);
    (void)Unsettled();
    const uint16_t* drops = dropsOf_.data();
    for (uint32_t k = 0; k < count_; ++k, drops += kMaxLines) {
      const Hull& h = hulls_[k];
      uint32_t level = h.level0;
      if (stamps_[k] == stamp_) {
        level = scan(k);
      } else if (h.run) {
        // Outside every band the passed vertices are a prefix of the run; its drop at top
        // is 0, below every passFrom.
        while (drops[level] >= passFrom_[level]) ++level;
      } else {
        level = EnvelopeLevel(k);
      }
      sink(k, level);
    }
  }

  // Choices written out as the controller's pass keeps them: for Answers(lambda), each
  // macroblock's level into levels[mb] and its bits there into bitsOut[mb]; returns the sum
  // of those bits (mod 2^32). The envelope levels of the runs come from one SSE2 compare
  // of their drops a macroblock, the few the scan must settle are corrected after.
  template <class Scan>
  uint32_t Assign(double lambda, Scan&& scan, uint16_t* levels, uint16_t* bitsOut) {
    SetLambda(lambda);
    const std::vector<uint32_t>& unsettled = Unsettled();
    uint32_t total = WriteEnvelopeChoices(levels, bitsOut);
    for (const uint32_t k : unsettled) {
      const Hull& h = hulls_[k];
      const uint32_t to = scan(k);
      total += uint32_t(h.bits[to]) - h.bits[levels[h.mb]];
      levels[h.mb] = static_cast<uint16_t>(to);
      bitsOut[h.mb] = h.bits[to];
    }
    return total;
  }

  // The parts of the lookups, at the lambda of the last SetLambda: the totals of every
  // macroblock's envelope line, macroblock k's envelope level and its bits and square
  // there, and the share indices (each once) of the macroblocks with a band holding
  // lambda, whose choices the scan must make.
  void SetLambda(double lambda);
  void EnvelopeTotals(uint32_t* bits, uint32_t* distortion) const;
  uint32_t EnvelopeLevel(uint32_t k) const;
  void EnvelopeCost(uint32_t k, uint32_t* bits, uint32_t* distortion) const;
  const std::vector<uint32_t>& Unsettled();

 private:
  // A macroblock whose envelope runs through its levels lo, lo + 1, .. top in turn (bits
  // falling, vertices rising) keeps no vertices of its own: vertex (i, i + 1) sits at
  // (s_i+1 - s_i) / d for its bit drop d, and is counted in the histogram of level i.
  // Any other keeps its vertices in the buckets by lambda.
  struct Hull {
    const uint16_t* bits;
    uint32_t mb;
    uint32_t first;  // its vertices: vertices_[first .. first + count - 1], lambda rising
    uint8_t count;
    uint8_t level0;  // the envelope's level below the first vertex (lo for a run)
    uint8_t top;     // a run's last level; 0 for a macroblock with bucketed vertices
    uint8_t run;
  };
  // A run's hull (its first and count are never read).
  static void SetRun(Hull& h, const uint16_t* bits, uint32_t mb, uint32_t lo, uint32_t top) {
    h.bits = bits;
    h.mb = mb;
    h.level0 = static_cast<uint8_t>(lo);
    h.top = static_cast<uint8_t>(top);
    h.run = 1;
  }
  struct Vertex {
    double lambda, half;  // the vertex and its band's half width
    uint32_t owner;       // share index of the macroblock
    uint32_t next;        // the next vertex of the same bucket, kNone at the end
    uint32_t dBits, dDistortion;  // change of the macroblock's bits and square (mod 2^32)
    uint32_t level;       // the envelope's level from this vertex on
  };
  struct Band {
    double lambda, half;
    uint32_t owner;
  };
  // Per level i, over the bit drops d of the runs' vertices (i, i + 1): count[d] (room
  // grown to the largest drop met; count[0] gathers the eight-level runs' unused levels
  // and is never read), then (Finish) the suffix sums of the counts and of d x count
  // from d on, up to the largest drop.
  struct Drops {
    std::vector<uint32_t> count, atLeast, weightAtLeast;
    uint32_t maxDrop = 0;
  };
  static constexpr uint32_t kNone = 0xFFFFFFFFu;

  static uint32_t Key(double lambda);
  // The envelope's lines (indices into b and s), from lambda 0 on; returns their count.
  static uint32_t SortedChain(const uint16_t* b, const uint32_t* s, uint32_t n, uint32_t* chain);
  static uint32_t GeneralChain(const uint16_t* b, const uint32_t* s, uint32_t n, uint32_t* chain);
  void AddVertex(uint32_t k, uint32_t a, uint32_t c, const uint16_t* b, const uint32_t* s, uint32_t lo);
  // Room in every level's counts for drops up to `drop`.
  void GrowDrops(uint32_t drop);
  void AddGeneral(uint32_t k, const uint16_t* b, const uint32_t* s, uint32_t lo, uint32_t n);
  // Every macroblock's envelope level and its bits, as Assign writes them; the sum of the bits.
  uint32_t WriteEnvelopeChoices(uint16_t* levels, uint16_t* bitsOut) const;
  // Marks the runs with a vertex whose band may hold lambda.
  void NoteRuns();

  const uint32_t* squared_ = nullptr;
  uint32_t levelCount_ = 0;
  bool rising_ = false;  // squares strictly rising with the level index
  bool fourfold_ = false;  // eight levels, rising, each step four times the one before
  uint32_t count_ = 0;
  std::vector<Hull> hulls_;
  std::vector<Vertex> vertices_;
  uint32_t vertexCount_ = 0;
  std::vector<Band> spill_;  // bands reaching past their bucket, and the bands at 0
  std::vector<uint32_t> heads_, sumBits_, sumDistortion_;  // per bucket; sums made exclusive prefixes by Finish
  uint32_t keyLo_ = 1, keyHi_ = 0;  // the buckets in use
  uint32_t baseBits_ = 0, baseDistortion_ = 0;  // every macroblock's line below its first vertex
  uint32_t allBits_ = 0, allDistortion_ = 0;  // the changes of every bucketed vertex
  Drops drops_[kMaxLines - 1];
  uint32_t* dropCount_[kMaxLines - 1] = {};  // drops_[i].count's data, for Add
  uint32_t dropRoom_ = 1024;                 // and the size of each in use
  uint32_t maxDrop_[kMaxLines - 1] = {};     // at least the largest drops of the scalar runs
  uint16_t largest_[8] = {};                 // and of the eight-level ones
  // A run's drops, kMaxLines per macroblock by level: 0 outside lo .. top - 1 and for a
  // macroblock that is not a run (no drop of a vertex is 0). With at most eight levels the
  // row forms leave levels 8 on unwritten: nothing reads them then.
  std::vector<uint16_t> dropsOf_;
  uint32_t step_[kMaxLines - 1] = {};  // s_i+1 - s_i
  // At the lambda of SetLambda: its bucket, and per level the smallest drop whose vertex
  // counts as passed, ceil((s_i+1 - s_i) / lambda), at most maxDrop + 1 (1 or more), and
  // 2^16 from the last level on.
  double lambda_ = 0.0;
  uint32_t key_ = 0;
  uint32_t passFrom_[kMaxLines] = {};
  std::vector<uint32_t> stamps_, unsettled_, found_;
  uint32_t stamp_ = 0;
};

}  // namespace enc
