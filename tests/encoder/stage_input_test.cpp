// Stage 1 (InputFormatAndFDCTRes): SSE2 and reference kernel sets give identical
// coefficients and estimates, flat frames measure as flat, the last row of a picture
// reads nothing below it, the core's records stay untouched, and the failure codes.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "base/cid_table.h"
#include "base/status.h"
#include "encoder/bit_model.h"
#include "encoder/encoder_records.h"
#include "encoder/input_stage.h"
#include "resampler/quality_polyline.h"
#include "support/test_support.h"
#include "vlc_fixture.h"

namespace {

using testsupport::TestRng;
using testsupport::TestSeed;

// The records an encode Configure fills for 1238 with packed 8-bit 4:2:2 input.
struct Stage1Fixture : vlcfix::Stage1Records {
  explicit Stage1Fixture(uint32_t cid = 1238) : Stage1Fixture(*FindCIDEntry(cid)) {}
  explicit Stage1Fixture(const CIDTableEntry& e)
      : vlcfix::Stage1Records(e, e.frameCoded ? 68 : 34, e.frameWidth / 16, e.frameCoded ? 68 * 16 - 1080 : 34 * 16 - 540) {
    pitch = size_t(entry->frameWidth) * 2;
    frame.assign(pitch * entry->frameHeight, 0x80);
  }

  // Arrays of `rows` macroblock rows and a descriptor over them starting at MB row `first`.
  struct Outputs {
    explicit Outputs(size_t mbs)
        : coeffs(new MBBlockRecord[mbs]), estimates(8 * mbs), dcBits(mbs), counts(3 * mbs),
          last(8 * mbs, 0xEE), n(mbs) {}
    std::unique_ptr<MBBlockRecord[]> coeffs;
    std::vector<uint16_t> estimates, dcBits, counts;
    std::vector<uint8_t> last;
    size_t n;
  };

  Stage1JobDesc Desc(Outputs& o, uint32_t firstRow, uint32_t rows, bool lastGroup) {
    Stage1JobDesc d;
    d.coefficients = o.coeffs[0].block[0];
    d.source = frame.data() + firstRow * 16 * pitch;
    d.lsbPlane = d.source;
    d.bitEstimates = o.estimates.data();
    d.lastNonZero = o.last.data();
    d.dcBits = o.dcBits.data();
    d.classCounts = o.counts.data();
    d.sourceBytesPerMBRow = uint32_t(16 * pitch);
    d.lastGroupOfPicture = lastGroup ? 1 : 0;
    d.mbRows = rows;
    return d;
  }

  int32_t RunJob(InputFormatAndFDCTRes& h, Stage1JobDesc& d, JobParameter* rec, uint32_t mode = 1) {
    h.BindParameters(&params, mode);
    rec->SetContext(&d);
    const int32_t c = h.ConfigureJob(rec);
    if (c != 0) return c;
    return h.ProcessJob(rec);
  }

  size_t pitch;
  std::vector<uint8_t> frame;
};

TEST(Stage1, Sse2AndReferenceKernelsAgree) {
  for (uint32_t cid : {1238u, 1252u}) {
    Stage1Fixture f(cid);
    TestRng rng(TestSeed() + cid);
    for (size_t i = 0; i < f.frame.size(); ++i)
      f.frame[i] = uint8_t(i % 7 == 0 ? rng.Byte() : 16 + (i / f.pitch + (i % f.pitch) / 9) % 220);
    const size_t cols = f.info.mbColumns;
    Stage1Fixture::Outputs a(3 * cols), b(3 * cols);
    InputFormatAndFDCTRes opt(1, 8, f.entry->bitDepth, 0, false), ref(1, 8, f.entry->bitDepth, 0, true);
    ASSERT_TRUE(opt.Ready());
    ASSERT_TRUE(ref.Ready());
    Stage1JobDesc da = f.Desc(a, 10, 3, false), db = f.Desc(b, 10, 3, false);
    JobParameter ra, rb;
    ASSERT_EQ(f.RunJob(opt, da, &ra), 0);
    ASSERT_EQ(f.RunJob(ref, db, &rb), 0);
    EXPECT_EQ(ra.status, uint32_t(kJobDone));
    EXPECT_STREQ(ra.text, "HDCODEC SUCCESSFUL\t\t\t\t\t\t");
    ASSERT_EQ(0, std::memcmp(a.coeffs.get(), b.coeffs.get(), 3 * cols * 1024)) << cid;
    EXPECT_EQ(a.estimates, b.estimates);
    EXPECT_EQ(a.dcBits, b.dcBits);
    EXPECT_EQ(a.counts, b.counts);
    for (uint8_t v : a.last) EXPECT_EQ(v, 0);
    // The descriptor's pointers end one row past the group.
    EXPECT_EQ(da.coefficients, a.coeffs[3 * cols].block[0]);
    EXPECT_EQ(da.dcBits, a.dcBits.data() + 3 * cols);
    EXPECT_GT(a.counts[0], 0);
  }
}

TEST(Stage1, FlatFrameMeasuresFlat) {
  Stage1Fixture f;  // every byte 0x80: centred samples 0
  const size_t cols = f.info.mbColumns;
  Stage1Fixture::Outputs o(cols);
  InputFormatAndFDCTRes h(1, 8, 8, 0);
  Stage1JobDesc d = f.Desc(o, 0, 1, false);
  JobParameter rec;
  ASSERT_EQ(f.RunJob(h, d, &rec), 0);
  for (size_t m = 0; m < cols; ++m) {
    EXPECT_EQ(o.dcBits[m], 8 * (f.entry->dcEncode[0] & 0xFF)) << m;
    for (int j = 0; j < 3; ++j) EXPECT_EQ(o.counts[3 * m + j], 0);
    for (int k = 0; k < 8; ++k) EXPECT_EQ(o.estimates[8 * m + k], o.dcBits[m] + f.lcb[0]);
  }
}

TEST(Stage1, LastRowOfThePictureStaysInsideTheFrame) {
  // Row 67 of a 1080-line frame has 8 lines below the picture; the frame buffer ends at
  // line 1080 exactly (the sanitizer build sees any read past it).
  Stage1Fixture f;
  std::vector<uint8_t> exact(f.frame);
  const size_t cols = f.info.mbColumns;
  Stage1Fixture::Outputs o(cols);
  InputFormatAndFDCTRes h(1, 8, 8, 0);
  Stage1JobDesc d = f.Desc(o, 67, 1, true);
  d.source = exact.data() + 67 * 16 * f.pitch;
  JobParameter rec;
  ASSERT_EQ(f.RunJob(h, d, &rec), 0);
  // The pad lines repeat the picture's last line, so the flat frame's last row is flat
  // to its lower blocks: every DC difference 0, no AC coefficient.
  for (size_t m = 0; m < cols; ++m) {
    ASSERT_EQ(o.dcBits[m], 8 * (f.entry->dcEncode[0] & 0xFF)) << m;
    for (int j = 0; j < 3; ++j) ASSERT_EQ(o.counts[3 * m + j], 0) << m;
  }
}

TEST(Stage1, CoreRecordsAreNotWritten) {
  Stage1Fixture f;
  const FormatterInfo_t before = f.info;
  Stage1Fixture::Outputs o(f.info.mbColumns);
  InputFormatAndFDCTRes h(1, 8, 8, 0);
  h.SetResamplePath(0);
  Stage1JobDesc d = f.Desc(o, 0, 1, false);
  JobParameter rec;
  ASSERT_EQ(f.RunJob(h, d, &rec), 0);
  EXPECT_EQ(0, std::memcmp(&before, &f.info, sizeof before));
}

TEST(Stage1, FailureCodesAndTexts) {
  Stage1Fixture f;
  Stage1Fixture::Outputs o(f.info.mbColumns);
  // No formatter for the pair: not ready, ConfigureJob -8 with its text.
  InputFormatAndFDCTRes none(2, 8, 8, 0);
  EXPECT_FALSE(none.Ready());
  Stage1JobDesc d = f.Desc(o, 0, 1, false);
  JobParameter rec;
  EXPECT_EQ(f.RunJob(none, d, &rec), kErrNoInitialization);
  EXPECT_STREQ(rec.text, "HDCODEC Error No Initialization\t\t");
  EXPECT_EQ(none.ProcessJob(&rec), kErrNoInitialization);
  EXPECT_EQ(rec.status, uint32_t(kJobFailed));

  InputFormatAndFDCTRes h(1, 8, 8, 0);
  h.BindParameters(&f.params, 1);
  EXPECT_EQ(h.ProcessJob(nullptr), kErrInFile);
  JobParameter empty;
  EXPECT_EQ(h.ConfigureJob(&empty), kKernelNullPointer);
  EXPECT_STREQ(empty.text, "HDCODEC Error in Memory Allocatin\t\t");

  // Null source: the formatter's -2 becomes -7 with its text.
  Stage1JobDesc nul = f.Desc(o, 0, 1, false);
  nul.source = nullptr;
  JobParameter r2;
  EXPECT_EQ(f.RunJob(h, nul, &r2), kErrMemoryAllocation);
  EXPECT_EQ(r2.status, uint32_t(kJobFailed));
  EXPECT_EQ(r2.errorCode, kErrMemoryAllocation);
  EXPECT_STREQ(r2.text, "HDCODEC Error in Memory Allocatin\t\t");

  // An unsupported field layout: the formatter's -3 passes through with its own text.
  f.info.fieldLayout = 3;
  Stage1JobDesc bad = f.Desc(o, 0, 1, false);
  JobParameter r3;
  EXPECT_EQ(f.RunJob(h, bad, &r3), kErrInBitStream);
  EXPECT_EQ(r3.errorCode, kErrInBitStream);
  EXPECT_STREQ(r3.text, JobStatusText(kErrInBitStream));
}

}  // namespace

namespace {

TEST(Stage1, ReorderOfResampledLines) {
  const uint32_t n = 3, W = 16 * n;
  std::vector<int16_t> lines(16 * W * 2);
  // Y sample (line l, x) = 1000 + 40 l + x; Cb = 2000 + ..., Cr = 3000 + ...
  for (uint32_t l = 0; l < 16; ++l) {
    for (uint32_t x = 0; x < W; ++x) lines[l * W + x] = int16_t(1000 + 40 * l + x);
    for (uint32_t x = 0; x < W / 2; ++x) {
      lines[16 * W + l * (W / 2) + x] = int16_t(2000 + 40 * l + x);
      lines[16 * W + 16 * (W / 2) + l * (W / 2) + x] = int16_t(3000 + 40 * l + x);
    }
  }
  std::vector<int16_t> rec(512 * n, -1);
  enc::ReorderLinesToBlocks(lines.data(), n, 10, 0, rec.data());
  for (uint32_t m = 0; m < n; ++m)
    for (int k = 0; k < 8; ++k)
      for (int i = 0; i < 8; ++i) {
        const int16_t* mb = &rec[512 * m];
        ASSERT_EQ(mb[0 * 64 + 8 * k + i], 1000 + 40 * k + 16 * m + i);
        ASSERT_EQ(mb[1 * 64 + 8 * k + i], 1000 + 40 * k + 16 * m + 8 + i);
        ASSERT_EQ(mb[2 * 64 + 8 * k + i], 1000 + 40 * (8 + k) + 16 * m + i);
        ASSERT_EQ(mb[3 * 64 + 8 * k + i], 1000 + 40 * (8 + k) + 16 * m + 8 + i);
        ASSERT_EQ(mb[4 * 64 + 8 * k + i], 2000 + 40 * k + 8 * m + i);
        ASSERT_EQ(mb[5 * 64 + 8 * k + i], 2000 + 40 * (8 + k) + 8 * m + i);
        ASSERT_EQ(mb[6 * 64 + 8 * k + i], 3000 + 40 * k + 8 * m + i);
        ASSERT_EQ(mb[7 * 64 + 8 * k + i], 3000 + 40 * (8 + k) + 8 * m + i);
      }
  // 8 bits: the resampler's 10-bit samples 1023 and 4 become 255 and 1.
  lines[0] = 1023;
  lines[1] = 4;
  enc::ReorderLinesToBlocks(lines.data(), n, 8, 0, rec.data());
  EXPECT_EQ(rec[0], 255);
  EXPECT_EQ(rec[1], 1);
  // rowFill: lines 12..15 of the row (4..7 of the lower blocks) hold the midpoint.
  enc::ReorderLinesToBlocks(lines.data(), n, 10, 1, rec.data());
  EXPECT_EQ(rec[2 * 64 + 8 * 4], 512);
  EXPECT_EQ(rec[7 * 64 + 8 * 7 + 7], 512);
  EXPECT_EQ(rec[2 * 64 + 8 * 3], 1000 + 40 * 11);
  EXPECT_EQ(rec[0 * 64 + 8 * 7], 1000 + 40 * 7);
}

}  // namespace

// The resample path with a stand-in resampler (every fourth sample dropped), so the path
// is tested while the real one is built elsewhere.
namespace {

class DropFourthResampler : public CBaseQualityPolyLine {
 public:
  int32_t Configure(const ResamplerParams*) override {
    configured = 1;
    return 0;
  }
  int32_t Resample(const void* source, void* destination, CDCTOutputFormatter*, const LineRange* range) override {
    if (source == nullptr || range == nullptr) return kResamplerNullArgument;
    if (!configured) return kResamplerNotConfigured;
    const int16_t* in = static_cast<const int16_t*>(source);
    int16_t* out = static_cast<int16_t*>(destination);
    const size_t wi[3] = {1920, 960, 960}, wo[3] = {1440, 720, 720};
    for (int p = 0; p < 3; ++p) {
      for (int l = 0; l < 16; ++l)
        for (size_t x = 0; x < wo[p]; ++x) out[l * wo[p] + x] = in[l * wi[p] + x * 4 / 3];
      in += 16 * wi[p];
      out += 16 * wo[p];
    }
    return 0;
  }
};

class ThinRasterProbe : public InputFormatAndFDCTRes {
 public:
  ThinRasterProbe() : InputFormatAndFDCTRes(1, 8, 8, 1) {
    resampler_.reset(new DropFourthResampler());
    ready_ = formatter_ && fdct_ && !formattedLines_.empty() && !resampledLines_.empty();
    SetResamplePath(1);
  }
  const int16_t* FormattedLines() const { return reinterpret_cast<const int16_t*>(formattedLines_.data()); }
  void UseResampler(CResampler* r) { resampler_.reset(r); }
};

// A resampler that configures and then fails every row with its code.
class FailingResampler : public CBaseQualityPolyLine {
 public:
  explicit FailingResampler(int32_t code) : code_(code) {}
  int32_t Configure(const ResamplerParams*) override { return 0; }
  int32_t Resample(const void*, void*, CDCTOutputFormatter*, const LineRange*) override { return code_; }

 private:
  int32_t code_;
};

// The records of 1244 in thin raster: 1920-wide host lines, 1440 coded, two fields.
struct ThinFixture : Stage1Fixture {
  ThinFixture() : Stage1Fixture(1244) {
    info.width = 1920;
    info.bitDepth = 10;
    info.lumaMax = info.chromaMax = 1023;
    info.padLines = 0;
    params.resamplerParams = &resampler;
    pitch = 3840;
    frame.assign(pitch * 1080, 0x80);
  }
  ResamplerParams resampler;
};

TEST(Stage1ThinRaster, FlatFieldIsFlatAndPadLinesDoNotDependOnEarlierRows) {
  ThinFixture f;
  ASSERT_EQ(f.info.mbColumns, 90);
  TestRng rng(TestSeed() + 31);
  for (size_t i = 0; i < 32 * f.pitch; ++i) f.frame[i] = rng.Byte();  // the first rows textured
  const size_t cols = 90;
  // Handler A codes a textured row, then the field's last row; handler B only the last row.
  Stage1Fixture::Outputs a(2 * cols), b(cols);
  ThinRasterProbe ha, hb;
  ASSERT_TRUE(ha.Ready());
  Stage1JobDesc first = f.Desc(a, 0, 1, false);
  first.sourceBytesPerMBRow = uint32_t(32 * f.pitch);
  JobParameter r1;
  ASSERT_EQ(f.RunJob(ha, first, &r1), 0);
  Stage1JobDesc lastA = f.Desc(a, 0, 1, true);
  lastA.coefficients = a.coeffs[cols].block[0];
  lastA.bitEstimates = &a.estimates[8 * cols];
  lastA.dcBits = &a.dcBits[cols];
  lastA.classCounts = &a.counts[3 * cols];
  lastA.lastNonZero = &a.last[8 * cols];
  lastA.source = f.frame.data() + 33 * 32 * f.pitch;  // field 1, macroblock row 33
  // The field's last row is flat at another level than the rows above (0x90, not 0x80).
  for (size_t line = 0; line < 12; ++line)
    std::memset(f.frame.data() + (33 * 32 + 2 * line) * f.pitch, 0x90, f.pitch);
  Stage1JobDesc lastB = f.Desc(b, 0, 1, true);
  lastB.source = lastA.source;
  JobParameter r2, r3;
  ASSERT_EQ(f.RunJob(ha, lastA, &r2), 0);
  ASSERT_EQ(f.RunJob(hb, lastB, &r3), 0);
  // Lines 12..15 of every formatted plane repeat line 11, so the row stays flat.
  const int16_t* lines = ha.FormattedLines();
  const int16_t level = int16_t(0x90 * 4 - 512);
  for (int l = 11; l < 16; ++l) {
    ASSERT_EQ(lines[l * 1920 + 5], level) << l;
    ASSERT_EQ(lines[16 * 1920 + l * 960 + 959], level) << l;         // Cb
    ASSERT_EQ(lines[16 * 1920 + 16 * 960 + l * 960], level) << l;    // Cr
  }
  ASSERT_EQ(0, std::memcmp(a.coeffs[cols].block[0], b.coeffs[0].block[0], cols * 1024));
  for (size_t m = 0; m < cols; ++m)
    for (int j = 0; j < 3; ++j) EXPECT_EQ(b.counts[3 * m + j], 0) << m;
  EXPECT_GT(a.counts[0] + a.counts[3], 0) << "the textured row is not flat";
}

// The table-driven mode (mode word 1) leaves the coefficient store, the model-based mode
// (0) the transformed coefficients it quantises itself: on the plain path at 8 and 10
// bits and on the thin-raster path, mode 1's rows are the store of mode 0's.
TEST(Stage1ThinRaster, TableDrivenModeLeavesTheStoreOfTheTransform) {
  for (int path = 0; path < 3; ++path) {
    SCOPED_TRACE(path);
    ThinFixture thin;
    Stage1Fixture plain(path == 1 ? 1235 : 1238);
    Stage1Fixture& f = path == 2 ? static_cast<Stage1Fixture&>(thin) : plain;
    TestRng rng(TestSeed() + 37 + path);
    for (size_t i = 0; i < 32 * f.pitch; ++i) f.frame[i] = rng.Byte();
    const size_t cols = f.info.mbColumns;
    Stage1Fixture::Outputs raw(cols), stored(cols);
    for (uint32_t mode : {0u, 1u}) {
      std::unique_ptr<InputFormatAndFDCTRes> h;
      if (path == 2) h.reset(new ThinRasterProbe());
      else h.reset(new InputFormatAndFDCTRes(1, 8, f.entry->bitDepth, 0, mode == 0));
      ASSERT_TRUE(h->Ready());
      Stage1JobDesc d = f.Desc(mode == 0 ? raw : stored, 0, 1, false);
      JobParameter rec;
      ASSERT_EQ(f.RunJob(*h, d, &rec, mode), 0);
    }
    alignas(16) int16_t luma[64], chroma[64];
    enc::PrepareMagnitudeWeights(f.lumaR.data(), luma);
    enc::PrepareMagnitudeWeights(f.chromaR.data(), chroma);
    const std::vector<int16_t> want = vlcfix::StoreOf(raw.coeffs[0].block[0], cols, luma, chroma);
    ASSERT_EQ(0, std::memcmp(want.data(), stored.coeffs[0].block[0], cols * 1024));
    ASSERT_NE(0, std::memcmp(raw.coeffs[0].block[0], stored.coeffs[0].block[0], cols * 1024));
  }
}

// The resampler's positive results become the job's errors: not configured (3) -8, a
// missing argument (1) -7.
TEST(Stage1ThinRaster, ResamplerFailuresFailTheJob) {
  ThinFixture f;
  const struct { int32_t resampler, job; } cases[] = {{3, kErrNoInitialization}, {1, kErrMemoryAllocation}};
  for (const auto& c : cases) {
    Stage1Fixture::Outputs out(90);
    ThinRasterProbe h;
    h.UseResampler(new FailingResampler(c.resampler));
    Stage1JobDesc desc = f.Desc(out, 0, 1, false);
    JobParameter record;
    EXPECT_EQ(f.RunJob(h, desc, &record), c.job) << c.resampler;
  }
}

// A job that fails in the picture's last row leaves nothing for the handler's next job:
// that job's row comes out as a fresh handler's (a pad-line count kept from the failed row
// would cut the next row's formatted lines short).
TEST(Stage1ThinRaster, AFailedLastRowLeavesNoPadLinesForTheNextJob) {
  ThinFixture f;
  TestRng rng(TestSeed() + 41);
  for (size_t i = 0; i < 32 * f.pitch; ++i) f.frame[i] = rng.Byte();
  const size_t cols = 90;
  ThinRasterProbe h, fresh;
  ASSERT_TRUE(h.Ready() && fresh.Ready());
  Stage1Fixture::Outputs failed(cols), again(cols), want(cols);
  h.UseResampler(new FailingResampler(1));
  Stage1JobDesc last = f.Desc(failed, 0, 1, true);
  JobParameter r1, r2, r3;
  ASSERT_EQ(f.RunJob(h, last, &r1), kErrMemoryAllocation);
  h.UseResampler(new DropFourthResampler());
  Stage1JobDesc next = f.Desc(again, 0, 1, false);
  ASSERT_EQ(f.RunJob(h, next, &r2), 0);
  Stage1JobDesc reference = f.Desc(want, 0, 1, false);
  ASSERT_EQ(f.RunJob(fresh, reference, &r3), 0);
  ASSERT_EQ(0, std::memcmp(want.coeffs[0].block[0], again.coeffs[0].block[0], cols * 1024));
}

}  // namespace
