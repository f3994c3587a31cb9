// Stages 2 and 3 on synthetic transformed pictures: every share fits its budget, the row
// lengths stage 2 counts are the ones stage 3 writes, the rows read back with the chosen
// levels, flat pictures take the finest level, the raise, and the job failure codes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/cid_table.h"
#include "base/status.h"
#include "encoder/bit_model.h"
#include "encoder/bitstream_gen.h"
#include "encoder/encoder_records.h"
#include "encoder/main_body.h"
#include "transforms/fdct.h"
#include "support/test_support.h"
#include "vlc_fixture.h"

namespace {

using testsupport::TestRng;
using testsupport::TestSeed;

// One coded picture's arrays, tables and the stage-2/3 parameter blocks.
// Raw rows from a picture's transform held in memory.
class RawRows : public enc::RawRowSource {
 public:
  RawRows(const std::vector<int16_t>& raw, uint32_t columns) : raw_(raw), columns_(columns) {}
  int32_t Row(uint32_t row, const int16_t** records) override {
    if ((size_t(row) + 1) * columns_ * 512 > raw_.size()) return kErrNoInitialization;
    *records = &raw_[size_t(row) * columns_ * 512];
    return 0;
  }

 private:
  const std::vector<int16_t>& raw_;
  uint32_t columns_;
};

struct Picture {
  Picture(uint32_t cid, uint32_t rows_, uint32_t cols_)
      : entry(FindCIDEntry(cid)), rows(rows_), cols(cols_), n(rows_ * cols_),
        coeffs(512 * n + 8), estimates(8 * n), dcBits(n), classCounts(3 * n), levels(n),
        mbBits(n), last(8 * n), range(2 * n) {
    dc = vlcfix::BuildDCTable(*entry);
    lumaR = vlcfix::Reciprocals(*entry, false);
    chromaR = vlcfix::Reciprocals(*entry, true);
    enc::BuildLevelCodeBits(*entry, lcb);
    enc::BuildRunCodeBits(*entry, rcb);
    p2.mbColumns = cols;
    p2.mbRows = uint16_t(rows);
    p2.mbColumns16 = uint16_t(cols);
    p2.lumaRecip = lumaR.data();
    p2.chromaRecip = chromaR.data();
    p2.dcCodes = dc.centre;
    p2.entry = entry;
    p2.levelCodeBits = lcb;
    p2.runCodeBits = rcb;
    p3.entry = entry;
    p3.mbColumns = cols;
    p3.mbRows = rows;
    p3.lumaRecip = lumaR.data();
    p3.chromaRecip = chromaR.data();
    p3.dcCodes = dc.centre;
    p3.mbRows16 = uint16_t(rows);
    p3.mbColumns16 = uint16_t(cols);
  }

  // Random coefficients shaped like transform output: DC anywhere, AC falling with the
  // scan position; `activity` 0 gives a flat picture.
  void Fill(TestRng& rng, int activity) {
    stored = false;
    const int bound = entry->bitDepth == 8 ? 1020 : 4080;
    for (uint32_t m = 0; m < n; ++m)
      for (int b = 0; b < 8; ++b) {
        int16_t* blk = &coeffs[512 * m + 64 * b];
        blk[0] = int16_t(rng.Range(-bound, bound));
        for (int i = 1; i < 64; ++i)
          blk[i] = activity == 0 ? 0 : int16_t(rng.Range(-activity, activity) * 8 / (8 + i));
      }
  }

  // Large AC values at the heaviest weight of each kind, where values wrap in the decoder
  // first: per macroblock none, around the smallest that can wrap, or up to the largest
  // the transform gives.
  void PlantLargeValues(TestRng& rng) {
    const int bound = entry->bitDepth == 8 ? 1020 : 4080;
    int heavy[2] = {0, 0};
    for (int i = 0; i < 64; ++i) {
      if (entry->lumaWeights[i] > entry->lumaWeights[heavy[0]]) heavy[0] = i;
      if (entry->chromaWeights[i] > entry->chromaWeights[heavy[1]]) heavy[1] = i;
    }
    for (uint32_t m = 0; m < n; ++m) {
      const int top = m % 3 == 0 ? 0 : m % 3 == 1 ? bound * 2 / 3 : bound;
      for (int k = 0; top > 0 && k < 3; ++k) {
        const int b = rng.Range(0, 7);
        const int v = rng.Range(top / 2, top);
        coeffs[512 * m + 64 * b + g_fdctInverseScanTable[heavy[b < 4 ? 0 : 1]]] = int16_t(k % 2 ? v : -v);
      }
    }
  }

  // Stage 1's bit model, row by row, which makes coeffs the coefficient store; the
  // transformed picture stays in raw for the test's own quantiser (a later call starts
  // from it again).
  void Model() {
    if (stored) coeffs = raw;
    raw = coeffs;
    stored = true;
    alignas(16) int16_t lw[64], cw[64];
    enc::PrepareMagnitudeWeights(lumaR.data(), lw);
    enc::PrepareMagnitudeWeights(chromaR.data(), cw);
    enc::ClassCountSetup s;
    s.lumaWeights = lw;
    s.chromaWeights = cw;
    s.dc.centre = dc.centre;
    s.dc.limit = dc.limit;
    s.model = enc::FindMBBitModel(entry->compressionID);
    s.kernels = &enc::Sse2MagnitudeKernels();
    for (uint32_t r = 0; r < rows; ++r) {
      const size_t m = r * cols;
      enc::CountCoefficientClassesRow(s, &coeffs[512 * m], int(cols), &dcBits[m], &classCounts[3 * m], &last[8 * m]);
      enc::EstimateMBBitsRow(s.model, int(cols), &classCounts[3 * m], &dcBits[m], lcb[0], &estimates[8 * m]);
    }
  }

  // Stage 3's writer over this picture's tables, SSE2 kernels.
  enc::RowWriterSetup Writer() const {
    enc::RowWriterSetup w;
    w.kernels = &enc::Sse2MagnitudeKernels();
    enc::SetRowWriterTables(*entry, dc.centre, &w);
    return w;
  }

  // The bits stage 3 writes for macroblock m alone in a row at `level`, less its 12-bit
  // quantiser field, read back by the test's own reader (SIZE_MAX when it does not read).
  size_t WrittenBits(const enc::RowWriterSetup& w, uint32_t m, int level) const {
    const uint16_t l = uint16_t(level);
    std::vector<uint8_t> out(8192, 0);
    enc::EncodeMacroblockRow(w, &coeffs[512 * m], &l, &last[8 * m], 1, out.data(), out.size());
    std::vector<vlcfix::DecodedMB> mbs;
    size_t bits = 0;
    if (!vlcfix::ReadRow(*entry, out.data(), out.size(), 1, &mbs, &bits)) return SIZE_MAX;
    return bits - 12;
  }

  Stage2JobDesc Desc2() {
    Stage2JobDesc d;
    d.coefficients = coeffs.data();
    d.bitEstimates = estimates.data();
    d.levelIndex = levels.data();
    d.mbBits = mbBits.data();
    d.dcBits = dcBits.data();
    d.classCounts = classCounts.data();
    d.lastNonZero = last.data();
    d.levelRange = range.data();
    return d;
  }

  // Stage 2 with `stride` jobs on one handler; returns the first non-zero job code.
  int32_t Stage2(uint32_t stride, uint32_t pictureTarget, bool reference = false) {
    return Stage2Cut(stride, pictureTarget, {}, reference);
  }

  // Stage 2 cut as the engine runs it: the first pass of every share, the exact counts as
  // row jobs of `rowRuns` rows each, then the second pass of every share (no runs: each
  // share's whole job). With `planes` each share keeps its levels and bits in a plane of
  // its own, merged at the end.
  int32_t Stage2Cut(uint32_t stride, uint32_t pictureTarget, const std::vector<uint32_t>& rowRuns,
                    bool reference = false, bool planes = false) {
    HDBitStreamGen gen(reference);
    gen.Init(&p3, 1);
    p2.mbStride = stride;
    p2.targetBitsPerJob = pictureTarget / stride;
    p2.mbsPerJob = n / stride;
    p2.bitStreamGen = &gen;
    HDEncMainBody body(reference);
    EXPECT_EQ(body.Init(&p2, 1), 0);
    // The over-target fallback's raw rows: the picture's transform, which Model kept.
    RawRows rawRows(raw, cols);
    body.SetRawRowSource(&rawRows);
    MBCountRows counts(reference);
    EXPECT_EQ(counts.Init(&p2), 0);
    desc2 = Desc2();
    wrapMasks.assign(n, 0xFFFF);
    desc2.wrapMasks = wrapMasks.data();
    std::vector<Stage2JobDesc> shares(stride, desc2);
    std::vector<std::vector<uint16_t>> planeLevels(stride, std::vector<uint16_t>(n, 0xEEEE));
    std::vector<std::vector<uint16_t>> planeBits(stride, std::vector<uint16_t>(n, 0xEEEE));
    Stage2CountDesc c;
    c.stride = stride;
    for (uint32_t j = 0; planes && j < stride; ++j) {
      shares[j].levelIndex = planeLevels[j].data();
      shares[j].mbBits = planeBits[j].data();
      c.shareLevels[j] = planeLevels[j].data();
    }
    int32_t first = 0;
    const auto passes = [&](uint32_t part) {
      for (uint32_t j = 0; j < stride; ++j) {
        shares[j].part = part;
        JobParameter rec;
        rec.SetContext(&shares[j]);
        rec.SetIndex(j);
        const int32_t r = body.ProcessJob(&rec);
        EXPECT_EQ(r, rec.errorCode);
        EXPECT_EQ(rec.status, r == 0 ? uint32_t(kJobDone) : uint32_t(kJobFailed));
        if (first == 0) first = r;
      }
    };
    if (rowRuns.empty()) {
      passes(kStage2WholeJob);
      return first;
    }
    passes(kStage2FirstPass);
    c.picture = desc2;
    for (uint32_t rowsOfRun : rowRuns) {
      c.rows = rowsOfRun;
      JobParameter rec;
      rec.SetContext(&c);
      EXPECT_EQ(counts.ProcessJob(&rec), 0);
      EXPECT_EQ(rec.status, uint32_t(kJobDone));
      c.firstRow += rowsOfRun;
    }
    passes(kStage2SecondPass);
    for (uint32_t j = 0; planes && j < stride; ++j)
      enc::ForEachShareMB(stride, j, rows, cols, [&](uint32_t m) {
        levels[m] = planeLevels[j][m];
        mbBits[m] = planeBits[j][m];
      });
    return first;
  }

  // Row offsets as the engine derives them (row `shortRow` given one word less, as if
  // stage 2 had counted it short), then stage 3 into `out`; returns the job's code.
  int32_t Stage3(std::vector<uint8_t>* out, std::vector<uint32_t>* offsets, bool reference = false,
                 uint32_t shortRow = ~0u) {
    offsets->assign(rows + 1, 0);
    for (uint32_t r = 0; r < rows; ++r) {
      uint64_t bits = 0;
      for (uint32_t c = 0; c < cols; ++c) bits += mbBits[r * cols + c] + 12;
      (*offsets)[r + 1] = (*offsets)[r] + uint32_t(4 * ((bits + 31) / 32)) - (r == shortRow ? 4 : 0);
    }
    out->assign((*offsets)[rows] + 64, 0xCC);
    HDBitStreamGen gen(reference);
    gen.Init(&p3, 1);
    Stage3JobDesc d;
    d.coefficients = coeffs.data();
    d.payloadStart = out->data();
    d.payloadEnd = out->data() + (*offsets)[rows];
    d.levelIndex = levels.data();
    d.lastNonZero = last.data();
    d.rowOffsets = offsets->data();
    d.mbRows = rows;
    JobParameter rec;
    rec.SetContext(&d);
    const int32_t result = gen.ProcessJob(&rec);
    EXPECT_EQ(rec.status, result == 0 ? uint32_t(kJobDone) : uint32_t(kJobFailed));
    return result;
  }

  // The exact counts' setup over this picture's tables; with `dequant` the decoder's
  // dequantisation too, so wraps are found.
  void CountSetup(enc::ShareCountSetup* s, bool reference = false, bool dequant = false) {
    s->levelCodeBits = lcb;
    s->runCodeBits = rcb;
    s->rows = rows;
    s->columns = cols;
    s->maxMagnitude = enc::MaxCodedMagnitude(entry->bitDepth);
    s->kernels = reference ? &enc::ReferenceMagnitudeKernels() : &enc::Sse2MagnitudeKernels();
    ASSERT_TRUE(enc::FinishShareSetup(s));
    if (dequant) enc::BuildDequantTables(*entry, s->maxMagnitude, &s->dequant);
  }

  const CIDTableEntry* entry;
  uint32_t rows, cols, n;
  vlcfix::DCTable dc;
  std::vector<uint32_t> lumaR, chromaR;
  uint8_t lcb[257], rcb[63];
  std::vector<int16_t> coeffs;
  std::vector<int16_t> raw;  // the transformed picture once Model made coeffs the store
  bool stored = false;
  std::vector<uint16_t> estimates, dcBits, classCounts, levels, mbBits;
  std::vector<uint8_t> last, range;
  std::vector<uint16_t> wrapMasks;  // Stage2Cut's, by macroblock
  Stage2Params p2;
  Stage3Params p3;
  Stage2JobDesc desc2;
};

// Reads every row back and checks levels against the reference quantiser.
void CheckRows(Picture& p, const std::vector<uint8_t>& out, const std::vector<uint32_t>& off) {
  for (uint32_t r = 0; r < p.rows; ++r) {
    const size_t rowBytes = off[r + 1] - off[r];
    std::vector<vlcfix::DecodedMB> mbs;
    size_t bits = 0;
    ASSERT_TRUE(vlcfix::ReadRow(*p.entry, out.data() + off[r], rowBytes, int(p.cols), &mbs, &bits)) << "row " << r;
    uint64_t want = 0;
    for (uint32_t c = 0; c < p.cols; ++c) want += p.mbBits[r * p.cols + c] + 12;
    ASSERT_EQ(bits, want) << "row " << r << ": written bits differ from stage 2's count";
    for (uint32_t c = 0; c < p.cols; ++c) {
      const uint32_t m = r * p.cols + c;
      ASSERT_EQ(mbs[c].scale, 1 << p.levels[m]);
      for (int b = 0; b < 8; ++b) {
        const int16_t* blk = &p.raw[512 * m + 64 * b];
        ASSERT_EQ(mbs[c].dc[b], blk[0]);
        const std::vector<uint32_t>& rr = b < 4 ? p.lumaR : p.chromaR;
        for (int i = 1; i < 64; ++i) {
          int q = vlcfix::ReferenceQuantise(blk[i], rr[i], p.levels[m]);
          if (blk[i] < 0) q = -q;
          ASSERT_EQ(mbs[c].level[b][i], q) << "mb " << m << " block " << b << " pos " << i;
        }
      }
    }
  }
  EXPECT_EQ(out[off[p.rows]], 0xCC) << "stage 3 wrote past the last row";
}

// Stage 3 on the picture's levels, then every row read back and checked.
void WriteAndCheckRows(Picture& p) {
  std::vector<uint8_t> out;
  std::vector<uint32_t> off;
  ASSERT_EQ(p.Stage3(&out, &off), 0);
  CheckRows(p, out, off);
}

struct BudgetCase {
  uint32_t cid;
  uint32_t stride;
  int activity;
  double budgetShare;  // picture target as a share of the finest-level bits
};

TEST(Stage2And3, SharesFitAndRowsReadBack) {
  const BudgetCase cases[] = {{1238, 1, 400, 0.5}, {1238, 2, 200, 0.3}, {1238, 4, 800, 0.6},
                              {1238, 8, 300, 0.2}, {1235, 4, 1500, 0.4}, {1237, 2, 600, 0.1},
                              {1253, 8, 500, 0.15}, {1254, 4, 500, 0.2}};
  TestRng rng(TestSeed() + 3);
  for (const BudgetCase& k : cases) {
    SCOPED_TRACE(k.cid);
    Picture p(k.cid, 16, 120);
    p.Fill(rng, k.activity);
    p.Model();
    // Exact bits at level 0, to set a budget that forces coarser levels.
    uint64_t finest = 0;
    {
      Picture q(k.cid, 16, 120);
      q.coeffs = p.raw;
      q.Model();
      q.Stage2(1, 0xFFFFFFFFu);  // everything fits: finest levels, exact counts
      for (uint16_t b : q.mbBits) finest += b;
      for (uint16_t l : q.levels) ASSERT_EQ(l, 0);
    }
    const uint32_t target = uint32_t(double(finest) * k.budgetShare);
    ASSERT_EQ(p.Stage2(k.stride, target), 0);
    for (uint32_t j = 0; j < k.stride; ++j) {
      uint64_t sum = 0;
      enc::ForEachShareMB(k.stride, j, p.rows, p.cols, [&](uint32_t m) { sum += p.mbBits[m]; });
      EXPECT_LE(sum, target / k.stride) << "share " << j;
      EXPECT_GT(double(sum), 0.5 * (target / k.stride)) << "share " << j << " wastes its budget";
    }
    WriteAndCheckRows(p);
  }
}

// The engine cuts each share's job around the exact counts and makes the counts in row jobs
// over the whole picture: the levels, bits, ranges and last positions are the whole job's,
// at every stride, on budgets that fit and budgets the second pass misses, both kernel sets,
// with the shares' levels in the frame arrays and in planes of their own.
TEST(Stage2And3, TheCutJobChoosesAsTheWholeJob) {
  struct CutCase {
    uint32_t cid, stride;
    int activity;
    uint32_t target;
    bool reference;
  };
  // Activity below 0: that activity with large values planted where levels wrap.
  const CutCase cases[] = {{1238, 8, 500, 1500000, false}, {1238, 4, 3000, 900000, false},
                           {1237, 2, 800, 400000, true},   {1243, 8, -300, 2500000, false},
                           {1237, 4, -300, 1500000, true}, {1235, 1, 1500, 300000, true},
                           {1238, 8, 4000, 50000, false}};
  TestRng rng(TestSeed() + 13);
  for (const CutCase& k : cases) {
    SCOPED_TRACE(testing::Message() << k.cid << " stride " << k.stride << " target " << k.target);
    Picture whole(k.cid, 16, 120), cut(k.cid, 16, 120);
    whole.Fill(rng, std::abs(k.activity));
    if (k.activity < 0) whole.PlantLargeValues(rng);
    cut.coeffs = whole.coeffs;
    whole.Model();
    const int32_t want = whole.Stage2(k.stride, k.target, k.reference);
    // Runs of uneven length, the last one past the picture's end (cut short there); the
    // levels and bits in the frame arrays, then in a plane per share.
    for (bool planes : {false, true}) {
      SCOPED_TRACE(planes ? "planes" : "frame arrays");
      cut.Model();  // the counts overwrite the estimates
      cut.levels.assign(cut.n, 0xDDDD);
      cut.mbBits.assign(cut.n, 0xDDDD);
      EXPECT_EQ(cut.Stage2Cut(k.stride, k.target, {1, 6, 4, 9}, k.reference, planes), want);
      EXPECT_EQ(cut.levels, whole.levels);
      EXPECT_EQ(cut.mbBits, whole.mbBits);
      EXPECT_EQ(cut.estimates, whole.estimates);
      EXPECT_EQ(cut.range, whole.range);
      EXPECT_EQ(cut.last, whole.last);
    }
  }
}

TEST(Stage2And3, FlatPictureTakesTheFinestLevel) {
  TestRng rng(TestSeed() + 4);
  for (uint32_t cid : {1238u, 1235u, 1252u}) {
    Picture p(cid, 8, 80);
    p.Fill(rng, 0);
    p.Model();
    ASSERT_EQ(p.Stage2(4, p.entry->targetBits / 8), 0);
    for (uint16_t l : p.levels) ASSERT_EQ(l, 0) << cid;
    WriteAndCheckRows(p);
  }
}

TEST(Stage2And3, ExactCountsAroundTheFirstChoice) {
  TestRng rng(TestSeed() + 5);
  Picture p(1238, 2, 40);
  p.Fill(rng, 600);
  p.Model();
  for (uint32_t m = 0; m < p.n; ++m) p.levels[m] = uint16_t(m % 8);
  enc::ShareCountSetup s;
  p.CountSetup(&s);
  Stage2JobDesc d = p.Desc2();
  enc::CountMBBitsAroundLevel(s, d);
  const enc::RowWriterSetup w = p.Writer();
  for (uint32_t m = 0; m < p.n; ++m) {
    const int L = m % 8, lo = std::max(L - 1, 0), hi = std::min(L + 1, 7);
    ASSERT_EQ(p.range[2 * m], lo);
    ASSERT_EQ(p.range[2 * m + 1], hi);
    for (int l = 0; l < 8; ++l) {
      if (l < lo || l > hi) {
        ASSERT_EQ(p.estimates[8 * m + l], p.dcBits[m] + p.lcb[0]);
        continue;
      }
      // One macroblock alone in a row: its DC codes start from predictors 0, which only
      // the first macroblock of a row has; compare that one's bits exactly.
      if (m % p.cols != 0) continue;
      ASSERT_EQ(p.WrittenBits(w, m, l), p.estimates[8 * m + l]) << "mb " << m << " level " << l;
    }
  }
  // Every macroblock's counts against the general per-level walk, on this picture, on
  // busier ones, one of them with magnitudes that escape at every level of the range, and on
  // that one again with a largest coded magnitude inside the walks' tables (magnitudes above
  // it coded as it). Both kernel sets; the pictures mix blocks the SSE2 set walks by keys
  // (largest value below 1024, every value inside the tables) with blocks it walks by the
  // values themselves, some of them escaping the tables.
  // Blocks by largest AC value at the finest level: below 256, below kTableValues, more.
  int largestOf[3] = {0, 0, 0};
  for (int spread : {600, 2500, 16000, -16000}) {
    if (spread > 600) {
      p.Fill(rng, spread);
      p.Model();
    } else if (spread < 0) {
      s.maxMagnitude = 40;
      ASSERT_TRUE(enc::FinishShareSetup(&s));
    }
    for (const enc::MagnitudeKernels* k : {&enc::Sse2MagnitudeKernels(), &enc::ReferenceMagnitudeKernels()}) {
      s.kernels = k;
      for (uint32_t m = 0; m < p.n; ++m) p.levels[m] = uint16_t(m % 8);
      d = p.Desc2();
      enc::CountMBBitsAroundLevel(s, d);
      for (uint32_t m = 0; m < p.n; ++m)
        for (int l = p.range[2 * m]; l <= p.range[2 * m + 1]; ++l)
          ASSERT_EQ(p.estimates[8 * m + l], enc::MBAtLevel(s, d, m, l).bits)
              << "spread " << spread << " mb " << m << " level " << l << " reference " << (k == &enc::ReferenceMagnitudeKernels());
    }
    for (uint32_t m = 0; m < p.n; ++m)
      for (int b = 0; b < 8; ++b) {
        uint16_t u[64];
        uint64_t masks[3];
        const uint32_t top =
            enc::QuantiseBlockRef(&p.coeffs[512 * m + 64 * b], p.range[2 * m], u, masks);
        ++largestOf[top < 256 ? 0 : top < enc::kTableValues ? 1 : 2];
      }
  }
  for (int kind = 0; kind < 3; ++kind) EXPECT_GT(largestOf[kind], 0) << "no block of kind " << kind;
}

// The least |c| (up to 8191, where the quantiser's 16-bit product still holds 4|c|) whose
// quantised value at level index `level` reaches `target`, or -1 when none does.
int CoefficientReaching(uint32_t recip, int level, int target) {
  if (vlcfix::ReferenceQuantise(8191, recip, level) < target) return -1;
  int lo = 0, hi = 8191;
  while (lo < hi) {
    const int mid = (lo + hi) / 2;
    if (vlcfix::ReferenceQuantise(mid, recip, level) >= target) hi = mid; else lo = mid + 1;
  }
  return lo;
}

// Blocks at the edges of the exact counts' walks: the quantised value a case puts at each AC
// position at the finest level of the range (0 leaves the position zero).
struct EdgeCase {
  const char* name;
  int (*target)(int position);
};
const EdgeCase kEdgeCases[] = {
    {"empty", [](int) { return 0; }},
    {"only the last position", [](int i) { return i == 63 ? 3 : 0; }},
    {"first and last positions", [](int i) { return i == 1 || i == 63 ? 9 : 0; }},
    {"every position, small values", [](int i) { return 1 + i % 4; }},
    {"every other position, growing", [](int i) { return i % 2 ? 1 << (i % 5) : 0; }},
    {"escapes", [](int i) { return i % 3 ? 0 : 60 + 37 * i; }},
    {"largest keyed value", [](int i) { return i % 7 == 1 ? 1023 : i % 2 ? 700 : 0; }},
    {"smallest value past the keys", [](int i) { return i % 7 == 1 ? 1024 : i % 2 ? 700 : 0; }},
    {"past the largest coded magnitude", [](int i) { return i % 9 == 2 ? 4000 : i % 4 ? 2 : 0; }},
};

// Every edge block in luma and chroma slots (some slots left empty), in macroblocks whose
// ranges take every shape (first-pass levels 0, 1, 4, 7): the exact counts of both kernel
// sets, by share and by rows, equal the bits stage 3 writes and the test's reader reads back.
TEST(Stage2And3, ExactCountsOfEdgeBlocksAsWritten) {
  const int shapes[] = {0, 1, 4, 7};
  const uint32_t caseCount = sizeof(kEdgeCases) / sizeof(kEdgeCases[0]);
  TestRng rng(TestSeed() + 21);
  // One column: every macroblock starts its row, so its DC codes start from predictors 0
  // as stage 3's do for a row of one.
  Picture p(1238, caseCount * 4, 1);
  for (uint32_t m = 0; m < p.n; ++m) {
    const EdgeCase& c = kEdgeCases[m / 4];
    const int firstPass = shapes[m % 4];
    const int finest = std::max(firstPass - 1, 0);
    p.levels[m] = uint16_t(firstPass);
    for (int b = 0; b < 8; ++b) {
      int16_t* blk = &p.coeffs[512 * m + 64 * b];
      blk[0] = int16_t(rng.Range(-1020, 1020));
      const bool used = (b + int(m)) % 3 != 0;
      const std::vector<uint32_t>& recip = b < 4 ? p.lumaR : p.chromaR;
      for (int i = 1; i < 64; ++i) {
        const int target = used ? c.target(i) : 0;
        int v = target == 0 ? 0 : CoefficientReaching(recip[i], finest, target);
        if (v < 0) v = 8191;  // out of reach: as large as the transform's values go
        blk[i] = int16_t(i % 2 ? v : -v);
      }
    }
  }
  p.Model();
  const enc::RowWriterSetup w = p.Writer();
  int keyLimit[2] = {0, 0};  // blocks whose largest value at the finest level is 1023, 1024
  for (bool reference : {false, true}) {
    for (bool byRows : {false, true}) {
      enc::ShareCountSetup s;
      p.CountSetup(&s, reference);
      Stage2JobDesc d = p.Desc2();
      std::fill(p.estimates.begin(), p.estimates.end(), 0);
      std::vector<uint16_t> masks(p.n);
      if (byRows) {
        enc::CountMBBitsAroundLevelInRows(s, d, 0, p.rows, masks.data());
      } else {
        enc::CountMBBitsAroundLevel(s, d);
      }
      for (uint32_t m = 0; m < p.n; ++m) {
        SCOPED_TRACE(::testing::Message() << kEdgeCases[m / 4].name << ", first-pass level " << p.levels[m]
                                          << (reference ? ", reference" : ", SSE2") << (byRows ? ", rows" : ""));
        for (int l = p.range[2 * m]; l <= p.range[2 * m + 1]; ++l) {
          ASSERT_EQ(p.WrittenBits(w, m, l), p.estimates[8 * m + l]) << "level " << l;
        }
      }
    }
  }
  for (uint32_t m = 0; m < p.n; ++m)
    for (int b = 0; b < 8; ++b) {
      uint16_t u[64];
      uint64_t masks[3];
      const uint32_t top =
          enc::QuantiseBlockRef(&p.coeffs[512 * m + 64 * b], p.range[2 * m], u, masks);
      if (top == 1023 || top == 1024) ++keyLimit[top - 1023];
    }
  EXPECT_GT(keyLimit[0], 0) << "no block at the largest keyed value";
  EXPECT_GT(keyLimit[1], 0) << "no block just past the keys";
}

// Whether macroblock m of the picture, quantised at level index l, holds a coded level that
// the decoder's 16-bit dequantisation wraps: the test's own quantiser and decoder model,
// apart from the encoder's dequantisation tables.
bool ModelWraps(const Picture& p, uint32_t m, int l) {
  int rasterOf[64];
  for (int raster = 0; raster < 64; ++raster) rasterOf[g_fdctInverseScanTable[raster]] = raster;
  const int maxMagnitude = int(enc::MaxCodedMagnitude(p.entry->bitDepth));
  for (int b = 0; b < 8; ++b) {
    const std::vector<uint32_t>& recip = b < 4 ? p.lumaR : p.chromaR;
    const uint32_t* weights = b < 4 ? p.entry->lumaWeights : p.entry->chromaWeights;
    for (int z = 1; z < 64; ++z) {
      const int L = std::min(vlcfix::ReferenceQuantise(p.raw[512 * m + 64 * b + z], recip[z], l), maxMagnitude);
      if (vlcfix::DequantisationWraps(L, weights[rasterOf[z]], 1u << l, p.entry->bitDepth)) return true;
    }
  }
  return false;
}

// A picture of the wrap tests: 4 x 40 macroblocks of values up to 300 with large values
// planted, macroblock m of first choice levelOf(m).
template <class LevelOf>
Picture WrapTestPicture(TestRng& rng, uint32_t cid, LevelOf levelOf) {
  Picture p(cid, 4, 40);
  p.Fill(rng, 300);
  p.PlantLargeValues(rng);
  for (uint32_t m = 0; m < p.n; ++m) p.levels[m] = uint16_t(levelOf(m));
  return p;
}

// The wrap masks of the exact counts (which skip the per-level wrap walk for macroblocks
// whose AC values stay below a gate) and the per-level walk of the fallback, on
// macroblocks around and past the gate (both kernel sets): every answer equals the test's
// model of the decoder, with wraps among them.
TEST(Stage2And3, WrapMasksMatchThePerLevelWalk) {
  TestRng rng(TestSeed() + 12);
  for (uint32_t cid : {1237u, 1238u, 1243u}) {
    Picture p = WrapTestPicture(rng, cid, [](uint32_t m) { return m % 8; });
    p.Model();
    for (bool reference : {false, true}) {
      enc::ShareCountSetup s;
      p.CountSetup(&s, reference, true);
      Stage2JobDesc d = p.Desc2();
      std::vector<uint16_t> masks(p.n, 0xFFFF);
      enc::CountMBBitsAroundLevel(s, d, masks.data());
      int wrapping = 0;
      for (uint32_t m = 0; m < p.n; ++m)
        for (int l = 0; l < 16; ++l) {
          const bool inRange = l >= p.range[2 * m] && l <= p.range[2 * m + 1];
          const bool wraps = l <= enc::kMaxRaisedLevelIndex && ModelWraps(p, m, l);
          wrapping += inRange && wraps;
          ASSERT_EQ((masks[m] >> l) & 1, inRange && wraps ? 1 : 0) << cid << " mb " << m << " level " << l;
          if (l <= enc::kMaxRaisedLevelIndex) {
            ASSERT_EQ(enc::MBAtLevel(s, d, m, l).wraps, wraps) << cid << " mb " << m << " level " << l;
          }
        }
      EXPECT_GE(wrapping, 5) << cid;
    }
  }
}

// Stage 1's counts of levels 0..2, or 0 and 1 (CountNearLevelsRow on each row as it is
// formed), serve the counts around first choices of 0 and 1: with them, and with the store
// zeroed afterwards wherever they cover the whole range so that nothing could be counted
// from it there, the counts by rows give the same levels, bits, last positions and wrap
// masks as counting everything from the store (first choices 0..7, wraps within levels
// 0..2 among them, both kernel sets).
TEST(Stage2And3, CountsTakeStageOnesNearLevelsForFirstChoicesZeroAndOne) {
  TestRng rng(TestSeed() + 31);
  for (uint32_t cid : {1237u, 1238u, 1243u}) {
    Picture p = WrapTestPicture(rng, cid, [](uint32_t m) { return m % 3 == 2 ? m % 8 : m % 2; });
    // Values that wrap at level 0, 1 or 2 in some macroblocks of first choice 0 or 1: the
    // least wrapping value of the position that reaches one soonest.
    enc::ShareCountSetup probe;
    p.CountSetup(&probe, false, true);
    for (uint32_t m = 0; m < p.n; m += 5) {
      if (p.levels[m] > 1) continue;
      const int b = int(m % 8), l = int(m % 3);
      const std::vector<uint32_t>& recip = b < 4 ? p.lumaR : p.chromaR;
      const uint16_t* wrapFrom = probe.dequant.wrapFrom[b < 4 ? 0 : 1][l];
      int best = -1, value = 0;
      for (int i = 1; i < 64; ++i) {
        const int c = wrapFrom[i] == enc::kNeverWraps ? -1 : CoefficientReaching(recip[i], l, wrapFrom[i]);
        if (c >= 0 && (best < 0 || c < value)) best = i, value = c;
      }
      if (best > 0) p.coeffs[512 * m + 64 * b + best] = int16_t(m % 2 ? value : -value);
    }
    p.Model();
    const std::vector<int16_t> store = p.coeffs;
    for (int nearLevels : {3, 2})
    for (bool reference : {false, true}) {
      SCOPED_TRACE(::testing::Message() << cid << (reference ? ", reference" : ", SSE2") << ", near levels "
                                        << nearLevels);
      enc::ShareCountSetup s;
      p.CountSetup(&s, reference, true);
      p.coeffs = store;
      Stage2JobDesc d = p.Desc2();
      std::vector<uint16_t> masks(p.n, 0xFFFF);
      std::fill(p.last.begin(), p.last.end(), 0xEE);
      enc::CountMBBitsAroundLevelInRows(s, d, 0, p.rows, masks.data());
      const std::vector<uint16_t> estimates = p.estimates, wrapMasks = masks;
      const std::vector<uint8_t> last = p.last, range = p.range;

      std::vector<NearLevelCounts> near(p.n);
      std::fill(p.last.begin(), p.last.end(), 0xEE);
      for (uint32_t r = 0; r < p.rows; ++r) {
        const size_t m = size_t(r) * p.cols;
        ASSERT_TRUE(enc::CountNearLevelsRow(s, &p.coeffs[512 * m], p.cols, nearLevels, &p.last[8 * m], &near[m]));
      }
      int nearWraps = 0;
      for (uint32_t m = 0; m < p.n; ++m)
        if (p.levels[m] <= 1) {
          if (p.levels[m] + 2 <= nearLevels) std::fill(&p.coeffs[512 * m], &p.coeffs[512 * (m + 1)], int16_t(0));
          nearWraps += near[m].wraps != 0;
        }
      std::fill(p.estimates.begin(), p.estimates.end(), 0);
      std::fill(p.range.begin(), p.range.end(), 0xEE);
      std::fill(masks.begin(), masks.end(), 0xFFFF);
      d.nearCounts = near.data();
      d.nearLevels = uint8_t(nearLevels);
      enc::CountMBBitsAroundLevelInRows(s, d, 0, p.rows, masks.data());
      EXPECT_EQ(p.estimates, estimates);
      EXPECT_EQ(p.range, range);
      EXPECT_EQ(p.last, last);
      EXPECT_EQ(masks, wrapMasks);
      EXPECT_GT(nearWraps, 0) << "no macroblock wraps within levels 0..2";
    }
  }
}

TEST(Stage2And3, RaiseWhenTheSecondPassIsOver) {
  TestRng rng(TestSeed() + 6);
  Picture p(1254, 6, 90);  // 1254 now estimates with 1242's model
  p.Fill(rng, 1200);
  p.Model();
  Picture q(1254, 6, 90);
  q.coeffs = p.raw;
  q.Model();
  enc::ShareCountSetup s;
  s.levelCodeBits = p.lcb;
  s.runCodeBits = p.rcb;
  s.rows = p.rows;
  s.columns = p.cols;
  s.kernels = &enc::Sse2MagnitudeKernels();
  ASSERT_TRUE(enc::FinishShareSetup(&s));
  Stage2JobDesc d = q.Desc2();
  for (uint32_t m = 0; m < q.n; ++m) q.levels[m] = 7;
  ASSERT_TRUE(enc::RaiseLevelsToFitBudget(s, d, 0xFFFFFFFFu));  // delta 1 fits anything
  for (uint16_t l : q.levels) ASSERT_EQ(l, 8);
  // A share that cannot fit even at index 10: -33 from the job, indices unchanged.
  for (uint32_t m = 0; m < q.n; ++m) q.levels[m] = 7;
  uint64_t floorBits = 0;
  for (uint32_t m = 0; m < q.n; ++m) floorBits += q.dcBits[m] + q.lcb[0];
  EXPECT_FALSE(enc::RaiseLevelsToFitBudget(s, d, uint32_t(floorBits - 1)));
  for (uint16_t l : q.levels) ASSERT_EQ(l, 7);

  // End to end: the tightest budget the coarsest level allows still encodes.
  uint64_t finest = 0;
  ASSERT_EQ(p.Stage2(1, 0xFFFFFFFFu), 0);
  for (uint16_t b : p.mbBits) finest += b;
  const uint32_t target = uint32_t(floorBits + (finest - floorBits) / 50);
  ASSERT_EQ(p.Stage2(1, target), 0);
  uint64_t sum = 0;
  int maxLevel = 0;
  for (uint32_t m = 0; m < p.n; ++m) {
    sum += p.mbBits[m];
    maxLevel = std::max<int>(maxLevel, p.levels[m]);
  }
  EXPECT_LE(sum, target);
  EXPECT_GE(maxLevel, 7);
  WriteAndCheckRows(p);
}

TEST(Stage2And3, DequantisationTablesAsTheDecoderComputes) {
  // Where the decoder's 16-bit arithmetic first wraps, per position and level, and its
  // values below that: (2L + 1) w q / 2^(shift + 1) rounded (exact for even w q), a unit
  // step giving L itself.
  for (uint32_t cid : {1237u, 1235u, 1252u}) {
    const CIDTableEntry& e = *FindCIDEntry(cid);
    const uint32_t maxMagnitude = enc::MaxCodedMagnitude(e.bitDepth);
    enc::DequantTables t;
    enc::BuildDequantTables(e, maxMagnitude, &t);
    const int shift = e.bitDepth == 10 ? 3 : 5;
    for (int kind = 0; kind < 2; ++kind)
      for (int raster = 0; raster < 64; ++raster) {
        const int z = g_fdctInverseScanTable[raster];
        const uint32_t w = kind ? e.chromaWeights[raster] : e.lumaWeights[raster];
        ASSERT_EQ(t.weights[kind][z], w);
        for (int level = 0; level <= enc::kMaxRaisedLevelIndex; ++level) {
          uint32_t first = 1;
          while (first <= maxMagnitude && !vlcfix::DequantisationWraps(int(first), w, 1u << level, e.bitDepth)) ++first;
          const uint32_t want = z == 0 || first > maxMagnitude ? 0xFFFF : first;
          ASSERT_EQ(t.wrapFrom[kind][level][z], want) << cid << " position " << z << " level " << level;
          for (uint32_t L : {1u, 2u, 3u, 40u, first - 1}) {
            if (L == 0 || L >= first || (w << level) % 2 || (level == 0 && w == 1u << shift)) continue;
            const uint64_t exact = (uint64_t(2 * L + 1) * (w << level) + (1u << shift)) >> (shift + 1);
            ASSERT_EQ(enc::DecodedMagnitude(L, w, level, shift), int32_t(exact)) << L << " " << w << " " << level;
          }
        }
      }
  }
  EXPECT_EQ(enc::DecodedMagnitude(7, 32, 0, 5), 7);  // unit steps
  EXPECT_EQ(enc::DecodedMagnitude(7, 8, 0, 3), 7);
}

// The prescreen of the wrap walk reads the store: per kind and AC position the largest
// weighted magnitude that wraps at no level, against the test's own decoder model. And at
// every production ID the coefficients below the coefficient bound safeMagnitude stay at
// or under it (the weighted magnitude grows with |c| below 8192), so the prescreen sends a
// macroblock to the exact walk no more often than a test of |c| against that bound did.
TEST(Stage2And3, WrapGateIsTheLargestMagnitudeThatNeverWraps) {
  for (uint32_t cid : {1235u, 1237u, 1238u, 1241u, 1242u, 1243u, 1244u, 1250u, 1251u, 1252u, 1253u, 1254u}) {
    const CIDTableEntry& e = *FindCIDEntry(cid);
    const uint32_t maxMagnitude = enc::MaxCodedMagnitude(e.bitDepth);
    enc::DequantTables t;
    enc::BuildDequantTables(e, maxMagnitude, &t);
    for (int kind = 0; kind < 2; ++kind) {
      alignas(16) int16_t weights[64];
      enc::PrepareMagnitudeWeights(vlcfix::Reciprocals(e, kind == 1).data(), weights);
      ASSERT_EQ(t.wrapGate[kind][0], 32767) << cid;
      for (int raster = 0; raster < 64; ++raster) {
        const int z = g_fdctInverseScanTable[raster];
        if (z == 0) continue;
        const uint32_t w = kind ? e.chromaWeights[raster] : e.lumaWeights[raster];
        uint32_t least = 32768;  // weighted magnitudes are at most 32767
        for (int level = 0; level <= enc::kMaxRaisedLevelIndex; ++level) {
          // The least coded level that wraps (wrapping grows with the level), if one does.
          if (!vlcfix::DequantisationWraps(int(maxMagnitude), w, 1u << level, e.bitDepth)) continue;
          uint32_t lo = 1, hi = maxMagnitude;
          while (lo < hi) {
            const uint32_t mid = (lo + hi) / 2;
            if (vlcfix::DequantisationWraps(int(mid), w, 1u << level, e.bitDepth)) hi = mid; else lo = mid + 1;
          }
          least = std::min(least, lo << level);
        }
        ASSERT_EQ(t.wrapGate[kind][z], int32_t(least) - 1) << cid << " kind " << kind << " position " << z;
        ASSERT_GE(weights[z], 0);
        const int16_t below = int16_t(t.safeMagnitude - 1);
        ASSERT_LE(vlcfix::StoreWord(below, weights[z]), t.wrapGate[kind][z]) << cid << " kind " << kind << " position " << z;
      }
    }
  }
}

TEST(Stage2And3, NoLevelWhoseDequantisationWrapsWhileAnotherFits) {
  // One chroma coefficient of +-1020 per macroblock at the heaviest chroma weight of 1237
  // (109): it dequantises past 16 bits at level indices 5, 7 and 8, not at 4, 6 or 9.
  Picture p(1237, 4, 40);
  int raster = 0;
  for (int i = 0; i < 64; ++i)
    if (p.entry->chromaWeights[i] > p.entry->chromaWeights[raster]) raster = i;
  const uint32_t w = p.entry->chromaWeights[raster];
  const int z = g_fdctInverseScanTable[raster];
  ASSERT_EQ(w, 109u);
  for (uint32_t m = 0; m < p.n; ++m) p.coeffs[512 * m + 64 * 4 + z] = int16_t(m % 2 ? 1020 : -1020);
  p.Model();
  // Budgets from the finest level's bits down to a little above a picture of DC values.
  uint64_t finest = 0, floorBits = 0;
  ASSERT_EQ(p.Stage2(1, 0xFFFFFFFFu), 0);
  for (uint32_t m = 0; m < p.n; ++m) finest += p.mbBits[m], floorBits += p.dcBits[m] + p.lcb[0];
  int wrapping = 0;
  for (uint32_t level = 0; level <= 8; ++level)
    wrapping += vlcfix::DequantisationWraps(vlcfix::ReferenceQuantise(1020, p.chromaR[z], int(level)), w, 1u << level, 8);
  ASSERT_EQ(wrapping, 3);
  for (int k = 0; k <= 12; ++k) {
    const uint64_t target = floorBits + (finest - floorBits) * uint64_t(12 - k) / 12 + 8;
    SCOPED_TRACE(::testing::Message() << "target " << target);
    ASSERT_EQ(p.Stage2(1, uint32_t(target)), 0);
    uint64_t sum = 0;
    for (uint32_t m = 0; m < p.n; ++m) {
      sum += p.mbBits[m];
      const int L = vlcfix::ReferenceQuantise(1020, p.chromaR[z], p.levels[m]);
      ASSERT_FALSE(vlcfix::DequantisationWraps(L, w, 1u << p.levels[m], 8)) << "mb " << m << " level " << p.levels[m];
    }
    EXPECT_LE(sum, target);
    WriteAndCheckRows(p);
  }
}

TEST(Stage2And3, ModelOverBudgetStillEncodesFromTheExactCounts) {
  // Estimates far above the truth: the model pass ends over budget at index 7 everywhere;
  // the exact counts around it and the raise must still fit the share.
  TestRng rng(TestSeed() + 9);
  Picture p(1253, 8, 120);
  p.Fill(rng, 900);
  p.Model();
  for (uint16_t& e : p.estimates) e = 60000;
  uint64_t floorBits = 0;
  for (uint32_t m = 0; m < p.n; ++m) floorBits += p.dcBits[m] + p.lcb[0];
  const uint32_t target = uint32_t(3 * floorBits);
  ASSERT_EQ(p.Stage2(2, target), 0);
  for (uint32_t j = 0; j < 2; ++j) {
    uint64_t sum = 0;
    enc::ForEachShareMB(2, j, p.rows, p.cols, [&](uint32_t m) { sum += p.mbBits[m]; });
    EXPECT_LE(sum, target / 2);
  }
  WriteAndCheckRows(p);
}

TEST(Stage2And3, OutputIsDeterministicAndKernelSetsAgree) {
  TestRng rng(TestSeed() + 8);
  Picture a(1238, 8, 120), b(1238, 8, 120);
  a.Fill(rng, 700);
  b.coeffs = a.coeffs;
  a.Model();
  b.Model();
  // The second run uses the reference kernels throughout: same levels, same bytes.
  ASSERT_EQ(a.Stage2(4, 700000), 0);
  ASSERT_EQ(b.Stage2(4, 700000, true), 0);
  EXPECT_EQ(a.levels, b.levels);
  EXPECT_EQ(a.mbBits, b.mbBits);
  std::vector<uint8_t> oa, ob;
  std::vector<uint32_t> fa, fb;
  ASSERT_EQ(a.Stage3(&oa, &fa), 0);
  ASSERT_EQ(b.Stage3(&ob, &fb, true), 0);
  EXPECT_EQ(oa, ob);
}

// A row that stage 2 counted a word short would run into the next row: the job fails
// with -17 instead, and the row stops at its slot.
TEST(Stage2And3, RowLongerThanItsSlotFailsTheJob) {
  TestRng rng(TestSeed() + 9);
  Picture p(1238, 4, 40);
  p.Fill(rng, 500);
  p.Model();
  ASSERT_EQ(p.Stage2(1, 0xFFFFFFFFu), 0);
  for (uint32_t shortRow : {0u, 2u, 3u}) {
    SCOPED_TRACE(shortRow);
    std::vector<uint8_t> out;
    std::vector<uint32_t> off;
    EXPECT_EQ(p.Stage3(&out, &off, false, shortRow), kErrEncodeBufferOverflow);
    for (size_t i = off[shortRow + 1]; i < out.size(); ++i) ASSERT_EQ(out[i], 0xCC) << "byte " << i;
  }
}

TEST(StageJobs, FailureCodesAndTexts) {
  Picture p(1238, 2, 8);
  HDEncMainBody body;
  JobParameter rec;
  EXPECT_EQ(body.ProcessJob(nullptr), kErrInFile);
  // No controller (Init never ran, or failed without a stage-3 handler): -8, not a crash.
  Stage2JobDesc d = p.Desc2();
  rec.SetContext(&d);
  EXPECT_EQ(body.ProcessJob(&rec), kErrNoInitialization);
  EXPECT_EQ(rec.status, uint32_t(kJobFailed));
  EXPECT_STREQ(rec.text, "HDCODEC Error No Initialization\t\t");
  p.p2.bitStreamGen = nullptr;
  EXPECT_EQ(body.Init(&p.p2, 1), kErrNoInitialization);
  EXPECT_EQ(body.ProcessJob(&rec), kErrNoInitialization);

  HDBitStreamGen gen;
  gen.Init(&p.p3, 1);
  EXPECT_EQ(gen.ProcessJob(nullptr), kErrInFile);
  JobParameter empty;
  EXPECT_EQ(gen.ProcessJob(&empty), kErrNoInitialization);
  EXPECT_EQ(empty.errorCode, kErrNoInitialization);
  EXPECT_STREQ(empty.text, "HDCODEC Error No Initialization\t\t");
  // A descriptor without its arrays fails the job instead of writing through null.
  Stage3JobDesc partial;
  std::vector<uint8_t> out(64);
  partial.coefficients = p.coeffs.data();
  partial.payloadStart = out.data();
  partial.mbRows = 1;
  JobParameter r3;
  r3.SetContext(&partial);
  EXPECT_EQ(gen.ProcessJob(&r3), kErrNoInitialization);
  EXPECT_EQ(r3.status, uint32_t(kJobFailed));
  HDBitStreamGen bound;
  bound.Init(&p.p3, 1);
  p.p2.bitStreamGen = &bound;
  p.p2.mbStride = 1;
  HDEncMainBody ready;
  ASSERT_EQ(ready.Init(&p.p2, 1), 0);
  Stage2JobDesc noLevels = p.Desc2();
  noLevels.levelRange = nullptr;
  JobParameter r2;
  r2.SetContext(&noLevels);
  EXPECT_EQ(ready.ProcessJob(&r2), kErrNoInitialization);
  // Picture bytes: half the frame for field-coded IDs.
  EXPECT_EQ(gen.PictureBytes(), p.entry->frameSize);
  Picture f(1243, 2, 8);
  HDBitStreamGen g2;
  g2.Init(&f.p3, 1);
  EXPECT_EQ(g2.PictureBytes(), f.entry->frameSize / 2);
}

}  // namespace
