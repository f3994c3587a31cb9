// ShareBreakpoints: the exact envelopes of a share's cost lines, their vertices bucketed
// by lambda, and the lookups of the rate controller's search.
#include "encoder/rate_control_breakpoints.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace enc {
namespace {

// Buckets: the top 17 bits of a positive double (exponent and 6 mantissa bits), 64 per
// octave from 2^-40 to 2^33; order of keys is order of values.
constexpr uint32_t kKeyShift = 46;
constexpr uint32_t kKeyBase = (1023u - 40u) << 6;
constexpr uint32_t kBuckets = ((1023u + 33u) << 6) - kKeyBase + 1;
constexpr double kBandScale = 0x1p-45;

}  // namespace

uint32_t EightLevelRunRef(const uint16_t* bits, uint16_t* drops, uint16_t* largest) {
  uint32_t top = 0;
  for (uint32_t j = 1; j < 8; ++j) top = bits[j] < bits[top] ? j : top;
  for (uint32_t j = 0; j < 8; ++j) drops[j] = static_cast<uint16_t>(j < top && bits[j] > bits[j + 1] ? bits[j] - bits[j + 1] : 0);
  for (uint32_t j = 0; j < top; ++j)
    if (drops[j] == 0) return kNoRun;
  for (uint32_t j = 0; j + 1 < top; ++j)
    if (!(drops[j + 1] < std::min<uint32_t>(4u * drops[j], 65535u))) return kNoRun;
  for (uint32_t j = 0; j < top; ++j) largest[j] = std::max(largest[j], drops[j]);
  return top;
}

uint32_t FindDropsRef(const uint16_t* drops, uint32_t stride, uint32_t count, uint32_t from, uint32_t width,
                      uint32_t left, uint32_t* found) {
  uint32_t n = 0;
  for (uint32_t k = 0; k < count && n < left; ++k, drops += stride)
    if (uint32_t(*drops - from) <= width) found[n++] = k;
  return n;
}

uint32_t ShareBreakpoints::Key(double lambda) {
  if (!(lambda >= kLowestLambda)) return 0;
  if (lambda >= kHighestLambda) return kBuckets - 1;
  uint64_t u;
  std::memcpy(&u, &lambda, sizeof u);
  return static_cast<uint32_t>(u >> kKeyShift) - kKeyBase;
}

void ShareBreakpoints::Begin(const uint32_t* squared, uint32_t levelCount, uint32_t capacity) {
  squared_ = squared;
  levelCount_ = std::min(levelCount, kMaxLines);
  rising_ = true;
  for (uint32_t i = 0; i + 1 < levelCount_; ++i) {
    rising_ = rising_ && squared[i] < squared[i + 1];
    step_[i] = squared[i + 1] - squared[i];
  }
  fourfold_ = rising_ && levelCount_ == 8;
  for (uint32_t i = 0; i + 2 < levelCount_; ++i) fourfold_ = fourfold_ && uint64_t(step_[i]) * 4 == step_[i + 1];
  for (uint32_t i = 0; i + 1 < kMaxLines; ++i) {
    Drops& drops = drops_[i];
    if (drops.maxDrop != 0) std::fill(drops.count.begin(), drops.count.begin() + drops.maxDrop + 1, 0u);
    drops.maxDrop = 0;
    if (i + 1 < levelCount_ && drops.count.size() < dropRoom_) drops.count.resize(dropRoom_, 0u);
    dropCount_[i] = drops.count.data();
  }
  std::fill(std::begin(maxDrop_), std::end(maxDrop_), 0u);
  std::fill(std::begin(passFrom_), std::end(passFrom_), 0x10000u);  // SetLambda sets the levels in use
  std::fill(std::begin(largest_), std::end(largest_), uint16_t(0));
  if (dropsOf_.size() < size_t(capacity) * kMaxLines) dropsOf_.resize(size_t(capacity) * kMaxLines);
  if (heads_.size() != kBuckets) {
    heads_.assign(kBuckets, kNone);
    sumBits_.assign(kBuckets, 0);
    sumDistortion_.assign(kBuckets, 0);
  } else if (keyLo_ <= keyHi_) {
    // Only the buckets the last share used are dirty.
    std::fill(heads_.begin() + keyLo_, heads_.begin() + keyHi_ + 1, kNone);
    std::fill(sumBits_.begin() + keyLo_, sumBits_.begin() + keyHi_ + 1, 0u);
    std::fill(sumDistortion_.begin() + keyLo_, sumDistortion_.begin() + keyHi_ + 1, 0u);
  }
  keyLo_ = kBuckets;
  keyHi_ = 0;
  if (hulls_.size() < capacity) hulls_.resize(capacity);
  if (stamps_.size() < capacity) stamps_.assign(capacity, 0);
  spill_.clear();
  count_ = vertexCount_ = 0;
  baseBits_ = baseDistortion_ = 0;
}

// Lines sorted by slope (bits not rising, squares strictly rising): one pass keeping a
// stack. The top t goes when the next line j meets it no later than t meets the line u
// below it, (s_j - s_t)(b_u - b_t) <= (s_t - s_u)(b_t - b_j): t is then never strictly
// the cheapest (equality leaves t only a point, inside the vertex's band). Products stay
// below 2^48.
uint32_t ShareBreakpoints::SortedChain(const uint16_t* b, const uint32_t* s, uint32_t n, uint32_t* chain) {
  uint32_t top = 0;
  chain[0] = 0;
  for (uint32_t j = 1; j < n; ++j) {
    if (b[j] == b[chain[top]]) continue;  // same slope, larger square: never cheaper
    while (top > 0) {
      const uint32_t t = chain[top], u = chain[top - 1];
      if (uint64_t(s[j] - s[t]) * uint32_t(b[u] - b[t]) > uint64_t(s[t] - s[u]) * uint32_t(b[t] - b[j])) break;
      --top;
    }
    chain[++top] = j;
  }
  return top + 1;
}

// Any order: from the line cheapest just above 0 (smallest square, then fewest bits, then
// first), each step takes the line of fewer bits met first; a tie of meeting points goes
// to the fewest bits (cheapest after it), a tie of those (copies) to the first index.
uint32_t ShareBreakpoints::GeneralChain(const uint16_t* b, const uint32_t* s, uint32_t n, uint32_t* chain) {
  uint32_t cur = 0;
  for (uint32_t j = 1; j < n; ++j)
    if (s[j] < s[cur] || (s[j] == s[cur] && b[j] < b[cur])) cur = j;
  uint32_t count = 0;
  chain[count++] = cur;
  for (;;) {
    uint32_t best = kNone;
    uint64_t bestNum = 0, bestDen = 1;
    for (uint32_t j = 0; j < n; ++j) {
      if (b[j] >= b[cur]) continue;
      // Here s_j > s_cur: a line of fewer bits and no larger square would be cheaper than
      // cur everywhere above the last vertex.
      const uint64_t num = s[j] - s[cur], den = uint32_t(b[cur] - b[j]);
      if (best == kNone || num * bestDen < bestNum * den ||
          (num * bestDen == bestNum * den && b[j] < b[best])) {
        best = j;
        bestNum = num;
        bestDen = den;
      }
    }
    if (best == kNone) return count;
    chain[count++] = cur = best;
  }
}

void ShareBreakpoints::AddVertex(uint32_t k, uint32_t a, uint32_t c, const uint16_t* b, const uint32_t* s,
                                 uint32_t lo) {
  const uint32_t num = s[c] - s[a], den = uint32_t(b[a] - b[c]);
  Vertex& v = vertices_[vertexCount_];
  v.lambda = double(num) / double(den);
  // C_v = b_a lambda_v + s_a, exactly (b_a num + s_a den) / den; the numerator is below
  // 2^49, so its signed conversion is exact.
  v.half = kBandScale * (double(int64_t(uint64_t(b[a]) * num + uint64_t(s[a]) * den)) / double(den));
  v.owner = k;
  v.dBits = uint32_t(b[c]) - uint32_t(b[a]);
  v.dDistortion = s[c] - s[a];
  v.level = lo + c;
  const uint32_t q = Key(v.lambda);
  v.next = heads_[q];
  heads_[q] = vertexCount_++;
  sumBits_[q] += v.dBits;
  sumDistortion_[q] += v.dDistortion;
  keyLo_ = std::min(keyLo_, q);
  keyHi_ = std::max(keyHi_, q);
  // A band reaching into another bucket is checked from the spill list as well.
  if (Key(v.lambda - v.half) != q || Key(v.lambda + v.half) != q) spill_.push_back({v.lambda, v.half, k});
}

void ShareBreakpoints::AddGeneral(uint32_t k, const uint16_t* b, const uint32_t* s, uint32_t lo, uint32_t n) {
  Hull& h = hulls_[k];
  bool sorted = rising_;
  for (uint32_t j = 1; j < n && sorted; ++j) sorted = b[j] <= b[j - 1];
  uint32_t chain[kMaxLines];
  const uint32_t lines = sorted ? SortedChain(b, s, n, chain) : GeneralChain(b, s, n, chain);
  const uint32_t e0 = chain[0];
  if (!sorted && s[e0] != 0)
    for (uint32_t j = 0; j < n; ++j)
      if (s[j] == s[e0] && b[j] != b[e0]) {
        spill_.push_back({0.0, kBandScale * double(s[e0]), k});
        break;
      }
  h.level0 = static_cast<uint8_t>(lo + e0);
  h.run = 0;
  baseBits_ += b[e0];
  baseDistortion_ += s[e0];
  if (vertices_.size() < size_t(vertexCount_) + lines) vertices_.resize(2 * vertices_.size() + lines);  // runs need none
  h.first = vertexCount_;
  h.count = static_cast<uint8_t>(lines - 1);
  for (uint32_t i = 1; i < lines; ++i) AddVertex(k, chain[i - 1], chain[i], b, s, lo);
}


void ShareBreakpoints::Add(uint32_t mb, const uint16_t* bits, uint32_t lo, uint32_t n) {
  const uint16_t* b = bits + lo;
  const uint32_t* s = squared_ + lo;
  const uint32_t k = count_++;
  Hull& h = hulls_[k];
  h.bits = bits;
  h.mb = mb;
  // A run: bits strictly falling to the first fewest (the levels after it, no fewer bits
  // and larger squares, are never cheaper), vertices strictly rising,
  // step_i / d_i < step_i+1 / d_i+1 (products below 2^48).
  uint32_t top = 0;
  uint16_t* row = dropsOf_.data() + size_t(k) * kMaxLines;
  std::memset(row, 0, kMaxLines * sizeof *row);
  uint16_t* drop = row + lo;  // by level
  if (n == 8 && fourfold_) {
    top = EightLevelRunSse2(b, drop, largest_);
    if (top == kNoRun) {
      std::memset(row, 0, kMaxLines * sizeof *row);
      return AddGeneral(k, b, s, lo, n);
    }
  } else {
    uint32_t fewest = b[0];
    for (uint32_t j = 1; j < n; ++j)
      if (b[j] < fewest) {
        fewest = b[j];
        top = j;
      }
    bool run = rising_;
    for (uint32_t j = 0; j < top && run; ++j) {
      const uint32_t d = uint32_t(b[j]) - b[j + 1];
      drop[j] = static_cast<uint16_t>(d);
      run = int32_t(d) > 0 && (j == 0 || uint64_t(step_[lo + j - 1]) * d < uint64_t(step_[lo + j]) * drop[j - 1]);
    }
    if (!run) {
      std::memset(row, 0, kMaxLines * sizeof *row);
      return AddGeneral(k, b, s, lo, n);
    }
    for (uint32_t j = 0; j < top; ++j) maxDrop_[lo + j] = std::max<uint32_t>(maxDrop_[lo + j], drop[j]);
  }
  h.run = 1;
  h.level0 = static_cast<uint8_t>(lo);
  h.top = static_cast<uint8_t>(lo + top);
  h.count = 0;
  baseBits_ += b[0];
  baseDistortion_ += s[0];
  if (b[0] >= dropRoom_) GrowDrops(b[0]);
  for (uint32_t j = 0; j < top; ++j) ++dropCount_[lo + j][drop[j]];
}

void ShareBreakpoints::AddRangeRow(uint32_t mb, uint32_t step, const uint16_t* table, uint32_t rowLength,
                                   const uint8_t* ranges, uint32_t count) {
  const uint32_t last = rowLength - 1;
  if (!rising_) {
    for (uint32_t i = 0; i < count; ++i, mb += step) {
      const uint32_t hi = std::min<uint32_t>(ranges[2 * mb + 1], last), lo = std::min<uint32_t>(ranges[2 * mb], hi);
      Add(mb, table + size_t(mb) * rowLength, lo, hi - lo + 1);
    }
    return;
  }
  // AddShare's runs on locals (the row and hull stores may alias the members), by width,
  // the squares summed from a count per first level at the end.
  uint32_t k = count_, bits0 = baseBits_;
  uint32_t firsts[kMaxLines] = {};
  uint16_t* const dropRows = dropsOf_.data();
  Hull* const hulls = hulls_.data();
  uint16_t* row = dropRows + size_t(k) * kMaxLines;
  Hull* hull = hulls + k;
  const bool wide = levelCount_ > 8, fourfold = fourfold_;
  const uint8_t* range = ranges + 2 * size_t(mb);
  const uint16_t* bits = table + size_t(mb) * rowLength;
  const size_t rangeStep = 2 * size_t(step), bitsStep = size_t(step) * rowLength;
  for (const uint32_t end = mb + count * step; mb != end; mb += step, range += rangeStep, bits += bitsStep) {
    const uint32_t hi = std::min<uint32_t>(range[1], last), lo = std::min<uint32_t>(range[0], hi);
    const uint16_t* b = bits + lo;
    const uint32_t b0 = b[0];
    uint32_t top = 0, d0 = 0, d1 = 0;
    bool run = true;
    if (hi - lo == 1) {
      const uint32_t b1 = b[1];
      top = b1 < b0 ? 1 : 0;
      d0 = b0 - b1;
    } else if (hi - lo == 2) {
      // The first fewest of three; for top 2 the bits fall at both steps and the vertices
      // rise, step_lo d1 < step_lo+1 d0 (products below 2^48; for fourfold steps d1 < 4 d0,
      // below 2^18).
      const uint32_t b1 = b[1], b2 = b[2];
      d0 = b0 - b1;
      d1 = b1 - b2;
      if (b1 < b0) {
        top = b2 < b1 ? 2 : 1;
        run = top == 1 || (fourfold ? d1 < 4 * d0 : uint64_t(step_[lo]) * d1 < uint64_t(step_[lo + 1]) * d0);
      } else {
        run = !(b2 < b0);
      }
    } else {
      run = hi == lo;
    }
    if (!run) {
      count_ = k;
      baseBits_ = bits0;
      Add(mb, bits, lo, hi - lo + 1);
      k = count_;
      row = dropRows + size_t(k) * kMaxLines;
      hull = hulls + k;
      bits0 = baseBits_;
      continue;
    }
    bits0 += b0;
    ++firsts[lo];
    if (b0 >= dropRoom_) GrowDrops(b0);  // a run's drops are below its first bits
    std::memset(row, 0, 8 * sizeof *row);
    if (wide) std::memset(row + 8, 0, (kMaxLines - 8) * sizeof *row);  // else levels 8 on are never read
    if (top > 0) {
      row[lo] = static_cast<uint16_t>(d0);
      maxDrop_[lo] |= d0;
      ++dropCount_[lo][d0];
      if (top > 1) {
        row[lo + 1] = static_cast<uint16_t>(d1);
        maxDrop_[lo + 1] |= d1;
        ++dropCount_[lo + 1][d1];
      }
    }
    SetRun(*hull, bits, mb, lo, lo + top);
    ++k;
    row += kMaxLines;
    ++hull;
  }
  count_ = k;
  baseBits_ = bits0;
  for (uint32_t i = 0; i < levelCount_; ++i) baseDistortion_ += firsts[i] * squared_[i];
}

void ShareBreakpoints::GrowDrops(uint32_t drop) {
  // Room doubles up to the drop (below 2^16): a few steps in the first shares only.
  const size_t room = std::max<size_t>(size_t(drop) + 1, 2 * size_t(dropRoom_));
  for (uint32_t i = 0; i + 1 < levelCount_; ++i) {
    drops_[i].count.resize(room, 0u);
    dropCount_[i] = drops_[i].count.data();
  }
  dropRoom_ = uint32_t(room);
}

void ShareBreakpoints::Finish() {
  // Exclusive prefix sums over the buckets in use.
  uint32_t b = 0, d = 0;
  for (uint32_t q = keyLo_; q <= keyHi_ && q < kBuckets; ++q) {
    const uint32_t nb = b + sumBits_[q], nd = d + sumDistortion_[q];
    sumBits_[q] = b;
    sumDistortion_[q] = d;
    b = nb;
    d = nd;
  }
  allBits_ = b;
  allDistortion_ = d;
  for (uint32_t i = 0; i + 1 < levelCount_; ++i) {
    Drops& drops = drops_[i];
    // The largest drop: at most the bound the adds kept (the range rows OR their drops in),
    // and below the room; the counts above it are 0.
    uint32_t top = std::min(std::max<uint32_t>(maxDrop_[i], i < 8 ? largest_[i] : 0u), dropRoom_ - 1);
    while (top > 0 && drops.count[top] == 0) --top;
    drops.maxDrop = top;
    if (top == 0) continue;
    if (drops.atLeast.size() < top + 2) {
      drops.atLeast.resize(top + 2);
      drops.weightAtLeast.resize(top + 2);
    }
    uint32_t c = 0, w = 0;
    drops.atLeast[top + 1] = drops.weightAtLeast[top + 1] = 0;
    for (uint32_t x = top; x >= 1; --x) {
      c += drops.count[x];
      w += x * drops.count[x];
      drops.atLeast[x] = c;
      drops.weightAtLeast[x] = w;
    }
  }
}

void ShareBreakpoints::SetLambda(double lambda) {
  lambda_ = lambda;
  key_ = Key(lambda);
  for (uint32_t i = 0; i + 1 < levelCount_; ++i) {
    const Drops& drops = drops_[i];
    // Drops d >= x pass lambda, x = step / lambda (rounded; a vertex this close is inside
    // its band, and the scan settles that macroblock).
    const double x = double(step_[i]) / lambda;
    passFrom_[i] = x > double(drops.maxDrop) ? drops.maxDrop + 1 : std::max<uint32_t>(1, uint32_t(std::ceil(x)));
  }
}

void ShareBreakpoints::EnvelopeTotals(uint32_t* bits, uint32_t* distortion) const {
  uint32_t b = baseBits_, d = baseDistortion_;
  const uint32_t q = key_;
  if (q > keyHi_ && keyLo_ <= keyHi_) {
    b += allBits_;
    d += allDistortion_;
  } else if (q >= keyLo_ && keyLo_ <= keyHi_) {
    b += sumBits_[q];
    d += sumDistortion_[q];
    for (uint32_t r = heads_[q]; r != kNone; r = vertices_[r].next) {
      const Vertex& v = vertices_[r];
      if (v.lambda <= lambda_) {
        b += v.dBits;
        d += v.dDistortion;
      }
    }
  }
  for (uint32_t i = 0; i + 1 < levelCount_; ++i) {
    const Drops& drops = drops_[i];
    if (drops.maxDrop == 0 || passFrom_[i] > drops.maxDrop) continue;
    b -= drops.weightAtLeast[passFrom_[i]];
    d += step_[i] * drops.atLeast[passFrom_[i]];
  }
  *bits = b;
  *distortion = d;
}

uint32_t ShareBreakpoints::EnvelopeLevel(uint32_t k) const {
  const Hull& h = hulls_[k];
  uint32_t level = h.level0;
  if (h.run) {
    const uint16_t* drop = dropsOf_.data() + size_t(k) * kMaxLines;
    while (drop[level] >= passFrom_[level]) ++level;  // drop[top] is 0
    return level;
  }
  const Vertex* v = vertices_.data() + h.first;
  for (uint32_t i = 0; i < h.count && v[i].lambda <= lambda_; ++i) level = v[i].level;
  return level;
}

void ShareBreakpoints::EnvelopeCost(uint32_t k, uint32_t* bits, uint32_t* distortion) const {
  const Hull& h = hulls_[k];
  if (!h.run) {
    const uint32_t level = EnvelopeLevel(k);
    *bits = h.bits[level];
    *distortion = squared_[level];
    return;
  }
  // The vertices the totals count as passed, whether or not they make a prefix.
  uint32_t b = h.bits[h.level0], d = squared_[h.level0];
  const uint16_t* drops = dropsOf_.data() + size_t(k) * kMaxLines;
  for (uint32_t i = h.level0; i < h.top; ++i) {
    const uint32_t drop = drops[i];
    if (drop >= passFrom_[i]) {
      b -= drop;
      d += step_[i];
    }
  }
  *bits = b;
  *distortion = d;
}

void ShareBreakpoints::NoteRuns() {
  struct Hit {
    uint32_t level, from, to, runs;  // runs: how many have a drop in from .. to
  };
  Hit hits[kMaxLines - 1];
  uint32_t hitCount = 0;
  // Level i's vertices lie at step / d; one within w of lambda has a drop d in
  // [step / (lambda + w), step / (lambda - w)], with w = 2^-44 (131070 lambda + s_i) twice
  // the widest band near lambda (C_v <= 65535 lambda_v + s_i, lambda_v <= 2 lambda). Where
  // lambda is too small for that bound every run through level i is noted.
  for (uint32_t i = 0; i + 1 < levelCount_; ++i) {
    const Drops& drops = drops_[i];
    if (drops.maxDrop == 0) continue;
    const double s = double(squared_[i]);
    uint32_t from = 1, to = drops.maxDrop;
    if (!(lambda_ < 0x1p-42 * s)) {
      const double w = 0x1p-44 * (131070.0 * lambda_ + s), step = double(step_[i]);
      const double lo = std::ceil(step / (lambda_ + w) * (1.0 - 0x1p-40));
      const double hi = std::floor(step / (lambda_ - w) * (1.0 + 0x1p-40));
      if (hi < 1.0 || lo > double(drops.maxDrop)) continue;
      from = std::max<uint32_t>(1, uint32_t(lo));
      to = std::min<uint32_t>(drops.maxDrop, uint32_t(hi));
    }
    uint32_t runs = 0;
    for (uint32_t x = from; x <= to; ++x) runs += drops.count[x];
    if (runs != 0) hits[hitCount++] = {i, from, to, runs};
  }
  // A lambda on a vertex (the search lands on one shared by identical macroblocks now and
  // then): per level hit, a pass over the share up to the last of the runs counted (runs
  // are the only rows with drops, 0 outside their vertices, below every from >= 1).
  for (uint32_t j = 0; j < hitCount; ++j) {
    const Hit& hit = hits[j];
    if (found_.size() < hit.runs) found_.resize(hit.runs);
    const uint32_t n = FindDropsSse2(dropsOf_.data() + hit.level, kMaxLines, count_, hit.from, hit.to - hit.from,
                                     hit.runs, found_.data());
    for (uint32_t i = 0; i < n; ++i) {
      const uint32_t k = found_[i];
      if (stamps_[k] != stamp_) {
        stamps_[k] = stamp_;
        unsettled_.push_back(k);
      }
    }
  }
}

const std::vector<uint32_t>& ShareBreakpoints::Unsettled() {
  unsettled_.clear();
  if (++stamp_ == 0) {
    std::fill(stamps_.begin(), stamps_.end(), 0u);
    stamp_ = 1;
  }
  const auto note = [&](double at, double half, uint32_t owner) {
    if (std::fabs(lambda_ - at) <= half && stamps_[owner] != stamp_) {
      stamps_[owner] = stamp_;
      unsettled_.push_back(owner);
    }
  };
  const uint32_t q = key_;
  if (q >= keyLo_ && q <= keyHi_)
    for (uint32_t r = heads_[q]; r != kNone; r = vertices_[r].next)
      note(vertices_[r].lambda, vertices_[r].half, vertices_[r].owner);
  for (const Band& band : spill_) note(band.lambda, band.half, band.owner);
  NoteRuns();
  return unsettled_;
}

}  // namespace enc
