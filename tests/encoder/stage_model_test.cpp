// Model-based rate control (mode word 0): scale pickers, whole pictures coded through the
// stage-2 and stage-3 handlers and read back, one binding per picture, and pictures too
// small for their content, which must fail without a byte past their end marker.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "base/cid_table.h"
#include "base/status.h"
#include "encoder/bit_model.h"
#include "encoder/bitstream_gen.h"
#include "encoder/encoder_records.h"
#include "encoder/main_body.h"
#include "decoder/frame_validation.h"
#include "encoder/frame_header_writer.h"
#include "encoder/input_stage.h"
#include "encoder/model_rate.h"
#include "orvex_codec.h"
#include "support/test_support.h"
#include "support/uncomp_format.h"
#include "vlc_fixture.h"

namespace {

using testsupport::GuardedBuffer;
using testsupport::TestRng;
using testsupport::TestSeed;

// Covers both ways a scale is chosen: rounding a wanted scale to a level, and solving a fitted
// bits-against-scale curve for a bit budget. Wanted scales beyond the ends clamp, so 1000 gives
// 128 and 0.2 gives 1.
TEST(ModelRate, ScalePickers) {
  using enc::ModelRateCoder;
  EXPECT_EQ(ModelRateCoder::NearestQScaleLevel(9), 8);    // ties to the smaller scale
  EXPECT_EQ(ModelRateCoder::NearestQScaleLevel(11), 10);
  EXPECT_EQ(ModelRateCoder::NearestQScaleLevel(1000), 128);
  EXPECT_EQ(ModelRateCoder::NearestQScaleLevel(0.2), 1);
  EXPECT_EQ(ModelRateCoder::NearestQScaleLevel(2.6), 3);
  ModelRateCoder c;
  // bits(q) = exp(a + b ln q): a = ln 1000, b = -1 gives 1000 / q.
  const double a = std::log(1000.0), b = -1.0;
  // Solving exp(a + b ln q) = target gives lq = (ln target - a) / b. A target of 2000 gives -ln 2,
  // about -0.69, which lies below ln 1, so the finest scale already meets the budget.
  EXPECT_EQ(c.PickQScaleForBits(a, b, 2000.0), 1);          // lq <= 0
  EXPECT_EQ(c.PickQScaleForBits(a, b, -5.0), 1);            // not a number
  // The target is 10 bits. Scale 64 would cost 15.6 and scale 128 costs 7.8, so 128 is the nearer
  // of the two.
  EXPECT_EQ(c.PickQScaleForBits(a, b, 1000.0 / 100.0), 128);  // lq between ln 64 and ln 128
  EXPECT_EQ(c.PickQScaleForBits(a, b, 1000.0 / 5.2), 5);    // 192.3: 200 at 5 beats 166.7 at 6
  EXPECT_EQ(enc::QScaleIndex(24), 12);
  // 9 is not a level, and the lookup answers index 0 instead of the nearest level's index, so
  // callers must round to a level first.
  EXPECT_EQ(enc::QScaleIndex(9), 0);
}

// The arrays of one or two pictures and the handlers' parameter blocks.
struct ModelFixture {
  // All pictures share one run of arrays, indexed by macroblock across pictures. A macroblock
  // takes 512 coefficients, 8 blocks of 64, so macroblock m starts at 512 * m.
  ModelFixture(uint32_t cid, uint32_t rows_, uint32_t cols_, uint32_t pictures_)
      : entry(FindCIDEntry(cid)), rows(rows_), cols(cols_), pictures(pictures_),
        n(rows_ * cols_ * pictures_), coeffs(512 * n) {
    EXPECT_TRUE(storage.Allocate(n));
    // These point at the start of the whole storage, so they take the same global macroblock index
    // as coeffs, not an index within a picture.
    codedScale = storage.At(0).codedScale;
    fixed = storage.At(0).fixed;
    dc = vlcfix::BuildDCTable(*entry);
    lumaR = vlcfix::Reciprocals(*entry, false);
    chromaR = vlcfix::Reciprocals(*entry, true);
    enc::BuildLevelCodeBits(*entry, lcb);
    enc::BuildRunCodeBits(*entry, rcb);
    quant.resize(16 * 2 * 64);
    for (int s = 0; s < 16; ++s)
      for (int k = 0; k < 64; ++k) {
        const uint32_t Q = uint32_t(QScaleLevels[s]);
        // The reciprocal loses 10 - bitDepth bits here and Quantised gives them back on the
        // coefficient, which keeps the product in scale. Adding Q / 2 rounds the division: at 8
        // bits a reciprocal of 4096 becomes 1024, and for Q = 6 (1024 + 3) / 6 = 171.
        quant[(s * 2 + 0) * 64 + k] = uint16_t(((lumaR[k] >> (10 - entry->bitDepth)) + Q / 2) / Q);
        quant[(s * 2 + 1) * 64 + k] = uint16_t(((chromaR[k] >> (10 - entry->bitDepth)) + Q / 2) / Q);
      }
    p3.entry = entry;
    p3.mbColumns = cols;
    p3.mbRows = rows;
    p3.lumaRecip = lumaR.data();
    p3.chromaRecip = chromaR.data();
    p3.dcCodes = dc.centre;
    p3.quantRecip = quant.data();
    p3.mbRows16 = uint16_t(rows);
    p3.mbColumns16 = uint16_t(cols);
    p2.mbColumns = cols;
    p2.mbRows = uint16_t(rows);
    p2.mbColumns16 = uint16_t(cols);
    p2.targetBitsPerJob = entry->targetBits;
    // One stage-2 job covers a whole picture, so the job's macroblock count and its target bits
    // both describe a full picture.
    p2.mbsPerJob = rows * cols;
    p2.mbStride = 1;
    p2.lumaRecip = lumaR.data();
    p2.chromaRecip = chromaR.data();
    p2.dcCodes = dc.centre;
    p2.entry = entry;
    p2.levelCodeBits = lcb;
    p2.runCodeBits = rcb;
    // Built last, because each descriptor takes addresses inside coeffs and storage, which must
    // have their final size by now.
    for (uint32_t f = 0; f < pictures; ++f) descs.push_back(Desc(f));
  }

  Stage2JobDesc Desc(uint32_t picture) {
    const size_t o = size_t(picture) * rows * cols;
    Stage2JobDesc d;
    d.coefficients = &coeffs[512 * o];
    d.bitEstimates = storage.BitEstimatesAt(o);
    d.model = storage.At(o);
    return d;
  }

  // DC is random at any activity, while AC amplitude falls with position: activity 700 allows
  // about 600 at i = 1 and 60 at i = 63. Activity 0 clears all AC, leaving blocks whose only cost
  // is DC and the codes around it.
  void Fill(TestRng& rng, int activity) {
    for (uint32_t m = 0; m < n; ++m)
      for (int b = 0; b < 8; ++b) {
        int16_t* blk = &coeffs[512 * m + 64 * b];
        blk[0] = int16_t(rng.Range(-1000, 1000));
        for (int i = 1; i < 64; ++i)
          blk[i] = activity ? int16_t(rng.Range(-activity, activity) * 6 / (6 + i)) : 0;
      }
  }

  // Mode-0 quantised magnitude, written out: (|c << (10 - d)| x R[s][comp][i]) >> 16.
  int Quantised(int c, int scale, int comp, int i) const {
    const int s = enc::QScaleIndex(scale);
    // Widened to 64 bits before the product. With 8-bit depth and an entry of 171, a coefficient
    // of 100 becomes 400, 400 * 171 = 68400, and the shift by 16 truncates to level 1. The sign is
    // dropped here and put back by CheckPicture.
    const long long t = std::llabs((long long)c * (1 << (10 - entry->bitDepth)));
    return int((t * quant[(s * 2 + comp) * 64 + i]) >> 16);
  }

  // Stage 2 then stage 3 of picture f into `out` (the picture's bytes).
  int32_t Encode(uint32_t f, uint8_t* out, HDBitStreamGen& gen, uint32_t* written) {
    // Init receives the address of p2, so the generator has to be in place before it. A stage-2
    // error returns early and leaves *written untouched.
    p2.bitStreamGen = &gen;
    HDEncMainBody body;
    EXPECT_EQ(body.Init(&p2, 0), 0);
    JobParameter r2;
    r2.SetContext(&descs[f]);
    const int32_t a = body.ProcessJob(&r2);
    if (a != 0) return a;
    return Stage3(f, out, gen, written);
  }

  int32_t Stage3(uint32_t f, uint8_t* out, HDBitStreamGen& gen, uint32_t* written) {
    // Stage 3 is given every picture's bindings, and its own descriptor carries no picture number.
    // The coefficient pointer is the one value set in both.
    gen.SetModelBindings(descs.data(), uint32_t(descs.size()));
    Stage3JobDesc d;
    d.coefficients = descs[f].coefficients;
    // This is the picture's first byte, header area included. Row data begins 640 bytes further
    // on, and bytesWritten counts from there.
    d.payloadStart = out;
    JobParameter r3;
    r3.SetContext(&d);
    const int32_t r = gen.ProcessJob(&r3);
    *written = d.bytesWritten;
    return r;
  }

  // Reads picture f's rows through its row table and checks every level.
  void CheckPicture(uint32_t f, const uint8_t* pic, uint32_t pictureBytes) {
    const size_t o = size_t(f) * rows * cols;
    for (uint32_t r = 0; r < rows; ++r) {
      const uint8_t* e = pic + 0x170 + 4 * r;
      // Row offsets are 32-bit big-endian and relative to byte 640: bytes 00 00 01 2C mean 300, so
      // that row starts at byte 940. The picture's last 4 bytes belong to the end marker and are
      // kept out of the reader's range.
      const uint32_t off = uint32_t(e[0]) << 24 | e[1] << 16 | e[2] << 8 | e[3];
      ASSERT_LT(640 + off, pictureBytes - 4);
      std::vector<vlcfix::DecodedMB> mbs;
      size_t bits = 0;
      ASSERT_TRUE(vlcfix::ReadRow(*entry, pic + 640 + off, pictureBytes - 4 - 640 - off, int(cols), &mbs, &bits))
          << "picture " << f << " row " << r;
      for (uint32_t c = 0; c < cols; ++c) {
        const size_t m = o + r * cols + c;
        ASSERT_EQ(mbs[c].scale, codedScale[m]);
        ASSERT_EQ(mbs[c].headerBit, int(entry->frameCoded & 1));
        for (int b = 0; b < 8; ++b) {
          const int16_t* blk = &coeffs[512 * m + 64 * b];
          // DC is compared with the input unchanged, since the scale applies to AC only. The
          // comparison also relies on the coders leaving coeffs as they found them.
          ASSERT_EQ(mbs[c].dc[b], blk[0]);
          for (int i = 1; i < 64; ++i) {
            int q = Quantised(blk[i], codedScale[m], b < 4 ? 0 : 1, i);
            if (blk[i] < 0) q = -q;
            ASSERT_EQ(mbs[c].level[b][i], q) << "mb " << m << " block " << b << " pos " << i;
          }
        }
      }
    }
  }

  const CIDTableEntry* entry;
  uint32_t rows, cols, pictures, n;
  vlcfix::DCTable dc;
  std::vector<uint32_t> lumaR, chromaR;
  std::vector<uint16_t> quant;
  uint8_t lcb[257], rcb[63];
  std::vector<int16_t> coeffs;
  enc::ModelArrayStorage storage;
  uint16_t* codedScale = nullptr;  // the frame's, from the storage
  uint8_t* fixed = nullptr;
  // Both blocks hold raw pointers into this fixture's vectors and arrays, so a copied fixture
  // would still point into the original, and resizing a vector would leave them dangling.
  Stage2Params p2;
  Stage3Params p3;
  std::vector<Stage2JobDesc> descs;
};

TEST(ModelRate, FlatPictureFitsAtScaleOne) {
  ModelFixture f(1238, 68, 120, 1);
  TestRng rng(TestSeed() + 21);
  f.Fill(rng, 0);
  HDBitStreamGen gen;
  gen.Init(&f.p3, 0);
  GuardedBuffer out(f.entry->frameSize);
  uint32_t written = 0;
  ASSERT_EQ(f.Encode(0, out.data(), gen, &written), 0);
  for (uint32_t m = 0; m < f.n; ++m) {
    ASSERT_EQ(f.fixed[m], 1);
    ASSERT_EQ(f.codedScale[m], 1);
  }
  f.CheckPicture(0, out.data(), f.entry->frameSize);
  EXPECT_TRUE(out.GuardsIntact());
  // 644 is the 640 bytes ahead of the row data plus the 4-byte end marker.
  EXPECT_LE(written + 644, f.entry->frameSize);
}

TEST(ModelRate, BusyPictureIsRateControlledAndReadsBack) {
  ModelFixture f(1238, 68, 120, 1);
  TestRng rng(TestSeed() + 22);
  f.Fill(rng, 700);
  HDBitStreamGen gen;
  gen.Init(&f.p3, 0);
  GuardedBuffer out(f.entry->frameSize, 0xCC);
  uint32_t written = 0;
  ASSERT_EQ(f.Encode(0, out.data(), gen, &written), 0);
  int coarse = 0;
  for (uint32_t m = 0; m < f.n; ++m) coarse += f.codedScale[m] > 1;
  EXPECT_GT(coarse, 1000) << "the content should not fit at scale 1";
  EXPECT_LE(written + 644, f.entry->frameSize);
  EXPECT_GT(written, f.entry->frameSize / 2) << "the budget is mostly used";
  f.CheckPicture(0, out.data(), f.entry->frameSize);
  // Stage 3 adds neither padding nor an end marker, so the fill value must survive from the end of
  // the row data to the end of the picture.
  for (uint32_t i = 640 + written; i < f.entry->frameSize; ++i) ASSERT_EQ(out.data()[i], 0xCC);
  EXPECT_TRUE(out.GuardsIntact());
}

TEST(ModelRate, EachPictureUsesItsOwnArrays) {
  // Two fields, one stage-3 handler, the second field coded first: each must code its own
  // picture's model arrays, whichever handler ran its stage-2 job.
  ModelFixture f(1243, 34, 120, 2);
  TestRng rng(TestSeed() + 23);
  f.Fill(rng, 300);
  const uint32_t P = f.entry->frameSize / 2;
  // The generator bound to stage 2 is deliberately not the one that codes, so stage 3 can't lean
  // on state left by the stage-2 job and must find the arrays through its bindings.
  HDBitStreamGen gen2, gen3;
  gen2.Init(&f.p3, 0);
  gen3.Init(&f.p3, 0);
  f.p2.bitStreamGen = &gen2;
  HDEncMainBody body;
  ASSERT_EQ(body.Init(&f.p2, 0), 0);
  for (uint32_t pic = 0; pic < 2; ++pic) {
    JobParameter r;
    r.SetContext(&f.descs[pic]);
    ASSERT_EQ(body.ProcessJob(&r), 0);
  }
  GuardedBuffer out(2 * P);
  uint32_t w1 = 0, w0 = 0;
  ASSERT_EQ(f.Stage3(1, out.data() + P, gen3, &w1), 0);
  ASSERT_EQ(f.Stage3(0, out.data(), gen3, &w0), 0);
  f.CheckPicture(0, out.data(), P);
  f.CheckPicture(1, out.data() + P, P);
  EXPECT_TRUE(out.GuardsIntact());
}

TEST(ModelRate, PictureTooSmallNeverWritesPastItsEnd) {
  ModelFixture f(1238, 20, 120, 1);
  TestRng rng(TestSeed() + 24);
  f.Fill(rng, 900);
  HDBitStreamGen gen;
  gen.Init(&f.p3, 0);
  f.p2.bitStreamGen = &gen;
  HDEncMainBody body;
  ASSERT_EQ(body.Init(&f.p2, 0), 0);
  JobParameter r2;
  r2.SetContext(&f.descs[0]);
  ASSERT_EQ(body.ProcessJob(&r2), 0);
  // With 2400 macroblocks, these sizes leave about 131, 398 and 665 bits each after the 644 fixed
  // bytes. The middle size may succeed or overflow; the outer two have a required result.
  for (uint32_t P : {40000u, 120000u, 200000u}) {
    enc::ModelRateCoder coder;
    ASSERT_TRUE(gen.BindModelPicture(f.descs[0], &coder));
    enc::ModelPictureSetup s;
    s.entry = f.entry;
    s.dc.centre = f.dc.centre;
    s.dc.limit = f.dc.limit;
    s.quantRecip = f.quant.data();
    s.rows = f.rows;
    s.columns = f.cols;
    // The size comes from the setup, not the table entry, so one stage-2 result can be tried
    // against several budgets.
    s.pictureBytes = P;
    enc::ModelPicture pic;
    pic.coefficients = f.descs[0].coefficients;
    pic.bitEstimates = f.descs[0].bitEstimates;
    pic.a = f.descs[0].model;
    coder.Bind(s, pic);
    GuardedBuffer out(P - 4);  // the end marker's 4 bytes lie past the guard
    uint32_t written = 0;
    const int32_t r = coder.EncodePicture(out.data(), &written);
    EXPECT_TRUE(out.GuardsIntact()) << P;
    if (P == 40000u) {
      EXPECT_EQ(r, kErrEncodeBufferOverflow);  // not even the DC codes fit
    }
    if (P == 200000u) {
      EXPECT_EQ(r, 0);
    }
    if (r == 0) {
      EXPECT_LE(written + 644, P);
      // Has to run before the next size is tried, because codedScale is shared storage that the
      // next encode may rewrite.
      f.CheckPicture(0, out.data(), P);
    } else {
      EXPECT_EQ(r, kErrEncodeBufferOverflow) << P;
    }
  }
}

}  // namespace

// Whole frames in the model-based mode: stage 1 on a host frame, one stage-2 and one
// stage-3 job per picture, the engine's header and end of picture; the frame must pass
// validation and decode close to its source.
namespace {

struct SdkDeleter {
  void operator()(QuorHDCodecSDK* p) const { DeleteQuorOptimizedOrvexCodec(p); }
};

std::vector<uint8_t> SmoothFrame(int width, int height, uint32_t seed) {
  TestRng rng(seed);
  std::vector<uint8_t> p(size_t(width) * height * 2);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width * 2; ++x) {
      // x counts bytes, not pixels, so luma and chroma bytes follow the same wave, with a little
      // noise on top to give the coder some AC.
      const double v = 128 + 70 * std::sin(x / 37.0) * std::cos(y / 23.0) + rng.Range(-6, 6);
      p[size_t(y) * width * 2 + x] = uint8_t(std::min(235.0, std::max(16.0, v)));
    }
  return p;
}

// Returns void because ASSERT macros need it; the frame comes back through the pointer, and the
// caller must check for a fatal failure before using it.
void EncodeModelFrame(uint32_t cid, const std::vector<uint8_t>& source, std::vector<uint8_t>* frame) {
  const uint32_t pictures = FindCIDEntry(cid)->frameCoded ? 1 : 2;
  // 1080 lines need 68 rows of 16 (1088, 8 of them padding), and a 540-line field needs 34 (544, 4
  // padding).
  const uint32_t rows = pictures == 1 ? 68 : 34;
  ModelFixture f(cid, rows, 120, pictures);
  // Stage 1 in mode 0: formats and transforms, no table model.
  vlcfix::Stage1Records s1(*f.entry, rows, 120, rows * 16 - 1080 / pictures);
  Stage1Params& p1 = s1.params;
  const size_t pitch = 3840;
  std::vector<uint16_t> est8(8 * f.n), dcb(f.n), counts(3 * f.n);
  std::vector<uint8_t> last(8 * f.n);
  std::unique_ptr<MBBlockRecord[]> coeffs(new MBBlockRecord[f.n]);
  InputFormatAndFDCTRes h1(1, 8, f.entry->bitDepth, 0);
  h1.BindParameters(&p1, 0);
  for (uint32_t pic = 0; pic < pictures; ++pic) {
    const size_t o = size_t(pic) * rows * 120;
    Stage1JobDesc d;
    d.coefficients = coeffs[o].block[0];
    // Fields are interleaved in the host frame: field 1 starts one line down, and the row step
    // below doubles to 122880 bytes to skip the other field's lines.
    d.source = source.data() + pic * pitch;
    d.lsbPlane = d.source;
    d.bitEstimates = &est8[8 * o];
    d.lastNonZero = &last[8 * o];
    d.dcBits = &dcb[o];
    d.classCounts = &counts[3 * o];
    d.sourceBytesPerMBRow = uint32_t(16 * pitch * pictures);
    d.lastGroupOfPicture = 1;
    d.mbRows = rows;
    JobParameter r;
    r.SetContext(&d);
    ASSERT_EQ(h1.ConfigureJob(&r), 0);
    ASSERT_EQ(h1.ProcessJob(&r), 0);
  }
  // Stage 2, stage 3 and CheckPicture read the fixture's coeffs, so the transform output is moved
  // there; a macroblock is 512 values of 2 bytes.
  std::memcpy(f.coeffs.data(), coeffs.get(), size_t(f.n) * 1024);

  const uint32_t P = pictures == 1 ? f.entry->frameSize : f.entry->frameSize / 2;
  frame->assign(f.entry->frameSize, 0xEE);
  HDBitStreamGen gen;
  gen.Init(&f.p3, 0);
  for (uint32_t pic = 0; pic < pictures; ++pic) {
    uint8_t* picture = frame->data() + pic * P;
    FrameHeaderWriter header;
    // Written before the encode, because the row table at 0x170 lies inside the same 640 bytes and
    // is filled by stage 3.
    header.Write(picture, *f.entry, pictures == 1 ? kPictureProgressive : kPictureFirstField + pic, 1080,
                 rows, f.entry->bitDepth);
    uint32_t written = 0;
    ASSERT_EQ(f.Encode(pic, picture, gen, &written), 0) << cid << " picture " << pic;
    ASSERT_EQ(PadFieldAndTerminate(640 + written, picture, P), 0);
    f.CheckPicture(pic, picture, P);
  }
  int coarse = 0;
  for (uint32_t m = 0; m < f.n; ++m) coarse += f.codedScale[m] > 1;
  EXPECT_GT(coarse, 0) << "the frame should need more than scale 1";
}

TEST(ModelRateFrames, FramesValidateAndDecode) {
  ASSERT_TRUE(InitializeQuorOptimizedOrvexCodec() == kStatusOk ||
              InitializeQuorOptimizedOrvexCodec() == kErrNoInitialization);
  const std::vector<uint8_t> source = SmoothFrame(1920, 1080, TestSeed());
  for (uint32_t cid : {1238u, 1243u}) {
    SCOPED_TRACE(cid);
    std::vector<uint8_t> frame;
    EncodeModelFrame(cid, source, &frame);
    // A failed ASSERT leaves just the helper, so without this test the loop would go on to
    // validate a partly written frame.
    if (HasFatalFailure()) return;
    GuardedBuffer aligned(frame.size());
    std::memcpy(aligned.data(), frame.data(), frame.size());
    EXPECT_EQ(ValidateFrame(uint16_t(cid), aligned.data(), true, nullptr), 0);
    std::unique_ptr<QuorHDCodecSDK, SdkDeleter> decoder(CreateQuorOptimizedOrvexCodec());
    ASSERT_NE(decoder, nullptr);
    UnCompInfo format = testsupport::UnCompFormat(8, 1, 1, 1, 1);
    ASSERT_EQ(decoder->SetCompressionID(uint16_t(cid)), 0);
    ASSERT_EQ(decoder->SetDecodeThreadCount(1), 0);
    ASSERT_EQ(decoder->Configure(&format, 2), 0);
    GuardedBuffer picture(source.size());
    ASSERT_EQ(decoder->DecodeFrame(aligned.data(), picture.data(), 0, 0), 0);
    double sum = 0;
    for (size_t i = 0; i < source.size(); ++i) {
      const double d = double(source[i]) - double(picture.data()[i]);
      sum += d * d;
    }
    // 38 dB corresponds to a mean squared error of about 10.3 per byte. The floor of 1.0 on the
    // sum avoids dividing by zero when the pictures match exactly.
    const double psnr = 10.0 * std::log10(255.0 * 255.0 * double(source.size()) / std::max(sum, 1.0));
    EXPECT_GT(psnr, 38.0);
    EXPECT_TRUE(picture.GuardsIntact());
  }
}

}  // namespace
