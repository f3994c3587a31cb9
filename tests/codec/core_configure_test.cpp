// Codec core: compression-ID selection, Configure in both directions, its refusals, and
// the records Configure fills for the kernels.
#include <gtest/gtest.h>

#include <cstring>

#include "base/cid_table.h"
#include "base/geometry.h"
#include "base/served_formats.h"
#include "codec/signed_value_table.h"
#include "base/status.h"
#include "core_test_support.h"
#include "decoder/hd_decoder.h"
#include "decoder/scan_order.h"
#include "formatters/output/output_formatter.h"

namespace {

using coretest::UnCompFormat;
using coretest::Uyvy;

// Bytes per pixel depend on both codes together: pixel format 1 gives 4 bytes with component 2,
// and format 16 doubles that to 8.
TEST(BytesPerPixel, FactorsOfFormatAndComponent) {
  struct Case { uint32_t pf, comp; uint16_t want; };
  // A want of 0 marks a pair with no defined size: format 128 is unknown, and component 3 matches
  // no component even though it is the bits of 1 and 2 combined. Code that divides by the result
  // or multiplies sizes by it has to handle that zero.
  const Case cases[] = {{1, 2, 4}, {1024, 4, 2}, {32, 8, 8}, {2, 1, 2}, {128, 4, 0},
                        {64, 8, 2}, {16, 2, 8}, {4, 3, 0}};
  for (const Case& c : cases)
    EXPECT_EQ(c.want, BytesPerPixelForFormat(c.pf, c.comp)) << c.pf << "," << c.comp;
}

// The table is indexed by (1 << s) + r, where s is the number of bits in the value and r the bits
// as read. The lower half of each size holds negatives, r - (2^s - 1), and the upper half holds r
// itself.
TEST(SignedValueTable, DecodesEveryCodeSize) {
  const int16_t* t = EnsureSignedValueTable();
  // The call returns the global array itself, not a copy, so a reader of either sees the same
  // values.
  EXPECT_EQ(t, &g_signedValueTable[0]);
  EXPECT_EQ(0, t[1]);
  EXPECT_EQ(-1, t[2]);
  EXPECT_EQ(1, t[3]);
  // Size 2 occupies indices 4 to 7. The jump from -2 to 2 is right, because -1, 0 and 1 belong to
  // the shorter sizes.
  const int16_t four[] = {-3, -2, 2, 3};
  for (int r = 0; r < 4; ++r) EXPECT_EQ(four[r], t[4 + r]);
  EXPECT_EQ(-8191, t[8192]);      // s = 13, r = 0
  EXPECT_EQ(-4096, t[8192 + 4095]);
  EXPECT_EQ(4096, t[8192 + 4096]);
  EXPECT_EQ(8191, t[16383]);
}

// Rows and columns count 16 x 16 macroblocks, rounded up. 1080 lines need 68 rows (67.5 rounded
// up), while a 540-line field needs 34. 1244 has 90 columns because its coded width is 1440.
TEST(SelectCID, GeometryOfEachRasterAndTestEntries) {
  HDCodecCore core;
  struct Case { uint16_t id; uint16_t rows, cols, depth; };
  const Case cases[] = {{1235, 68, 120, 10}, {1241, 34, 120, 10}, {1250, 45, 80, 10},
                        {1244, 34, 90, 8}, {1237, 68, 120, 8}, {1254, 34, 120, 8}};
  for (const Case& c : cases) {
    ASSERT_EQ(kStatusOk, core.SelectCID(c.id)) << c.id;
    EXPECT_EQ(c.rows, core.MacroblockRows()) << c.id;
    EXPECT_EQ(c.cols, core.MacroblockColumns()) << c.id;
    EXPECT_EQ(c.depth, core.BitDepth()) << c.id;
    EXPECT_EQ(c.depth == 10 ? 2u : 1u, core.BitDepthCode()) << c.id;
  }
  ASSERT_EQ(kStatusOk, core.SelectCID(1234));  // a test entry of the table
  EXPECT_EQ(1234u, core.SelectedEntry()->compressionID);
  // An unknown ID must set the last error and leave the earlier selection in place, so 1234 is
  // still the selected entry after the failed call.
  EXPECT_EQ(kErrNonHdFormat, core.SelectCID(1300));
  EXPECT_EQ(kErrNonHdFormat, core.GetLastError());
  EXPECT_EQ(1234u, core.SelectedEntry()->compressionID);
}

// Weights are stored in raster order and reciprocals in scan order, so the test maps the index
// through kRasterToZigzag before comparing. Comparing at the same index would match the wrong
// coefficients.
TEST(SelectCID, ReciprocalWeightsInZigzagOrder) {
  HDCodecCore core;
  // The fixed-value checks below run only where a weight happens to be 32 or 31. This counter
  // makes the test fail if no entry reached them, instead of passing without having compared
  // anything.
  int checked = 0;
  for (uint32_t id : coretest::kProductionIds) {
    ASSERT_EQ(kStatusOk, core.SelectCID(static_cast<uint16_t>(id)));
    const CIDTableEntry& e = *core.SelectedEntry();
    // Aligned SSE loads fault on an address that is not a multiple of 16, so both arrays must keep
    // this alignment wherever the core is placed, including on the stack as here.
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(core.LumaReciprocals()) % 16);
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(core.ChromaReciprocals()) % 16);
    for (int i = 0; i < 64; ++i) {
      const int z = kRasterToZigzag[i];
      // Worked values: weight 32 gives 65536 at 8 bits and 16384 at 10 bits; 31 gives
      // 2114 << 5 at 8 bits.
      if (e.lumaWeights[i] == 32) {
        EXPECT_EQ(e.bitDepth == 10 ? 16384u : 65536u, core.LumaReciprocals()[z]) << id;
        ++checked;
      }
      if (e.lumaWeights[i] == 31 && e.bitDepth == 8) {
        EXPECT_EQ(2114u << 5, core.LumaReciprocals()[z]) << id;
        ++checked;
      }
    }
    // Raster index 0 is scan position 0; the first row's second sample is scan position 1.
    const uint32_t shift = e.bitDepth == 10 ? 3 : 5;
    // The reciprocal is 65536 / weight rounded to nearest, then shifted. For weight 31 at 8 bits,
    // (15 + 65536) / 31 is 2114, shifted left by 5. The rounding comes before the shift, so
    // swapping the two steps would change the low bits.
    EXPECT_EQ(((e.chromaWeights[1] / 2 + 65536u) / e.chromaWeights[1]) << shift,
              core.ChromaReciprocals()[1]) << id;
    // Raster index 8 is the first sample of the second row, which is scan position 2. Together
    // with the check above, this catches a transposed scan, which would swap positions 1 and 2.
    EXPECT_EQ(((e.lumaWeights[8] / 2 + 65536u) / e.lumaWeights[8]) << shift,
              core.LumaReciprocals()[2]) << id;
  }
  EXPECT_GT(checked, 0);
}

// The DC code table holds, for every difference, its size code followed by the
// difference's bits; reading those bits back through the sign-extension table must give
// the difference again.
TEST(SelectCID, DcCodeTableRoundTripsThroughTheSignedValueTable) {
  HDCodecCore core;
  ASSERT_EQ(kStatusOk, core.SelectCID(1237));
  // The low byte of a word is the total code length and the bits above it are the code. 0x1905 is
  // 5 bits, 11001: the size code 1100 followed by the value bit 1. For -1 the value bit is 0,
  // giving 0x1805. The pointer refers to the middle of the table, so negative indices are valid.
  EXPECT_EQ(0x0003u, core.DcCodeTableCentre()[0]);
  EXPECT_EQ(0x1905u, core.DcCodeTableCentre()[1]);
  EXPECT_EQ(0x1805u, core.DcCodeTableCentre()[-1]);
  const int16_t* sv = EnsureSignedValueTable();
  for (uint16_t id : {uint16_t(1237), uint16_t(1235)}) {
    ASSERT_EQ(kStatusOk, core.SelectCID(id));
    const CIDTableEntry& e = *core.SelectedEntry();
    // The largest difference takes 13 bits for 10-bit entries and 11 bits for 8-bit ones, so the
    // table must cover this range on both sides of the centre.
    const int half = e.bitDepth == 10 ? 8191 : 2047;
    const uint32_t* centre = core.DcCodeTableCentre();
    for (int d = -half; d <= half; ++d) {
      const uint32_t word = centre[d];
      // s becomes the bit count of the magnitude: for d = -5, the value goes 5, 2, 1, 0 and s is
      // 3. A difference of 0 leaves s at 0, so no value bits follow the size code.
      int s = 0;
      for (int a = d < 0 ? -d : d; a != 0; a >>= 1) ++s;
      const uint32_t sizeLength = e.dcEncode[s] & 0xFF;
      ASSERT_EQ(sizeLength + s, word & 0xFF) << id << " d " << d;
      const uint32_t code = word >> 8;
      ASSERT_EQ(e.dcEncode[s] >> 8, code >> s) << id << " d " << d;
      // For d = -3, s is 2 and the value bits are 00, so the lookup reads sv[4], which is -3. For
      // d = 3 the bits are 11 and sv[7] is 3.
      const uint32_t bits = code & ((1u << s) - 1);
      ASSERT_EQ(d, s == 0 ? 0 : sv[(1 << s) + bits]) << id << " d " << d;
    }
  }
}

// Configure for decoding, every production ID: the records carry the entry's raster.
TEST(Configure, DecodeEveryProductionId) {
  coretest::MarkCodecReady();
  ASSERT_HAS_WRITER(Uyvy(4), false);
  // One core serves all IDs in turn, so values left over from the previous Configure would show up
  // as mismatches in the next pass.
  HDCodecCore core;
  for (uint32_t id : coretest::kProductionIds) {
    const CompInfo* d = FindCompInfo(id);
    ASSERT_NE(nullptr, d) << id;
    const UnCompInfo f = Uyvy(4);
    ASSERT_EQ(kStatusOk, core.Configure(&f, d, kModeDecode)) << id;
    EXPECT_EQ(kStatusOk, core.GetLastError());
    EXPECT_EQ(kModeDecode, core.ConfiguredMode());
    const CIDTableEntry& e = *core.SelectedEntry();
    const FormatterInfo_t& info = core.FormatterInfo();
    EXPECT_EQ(id, e.compressionID);
    EXPECT_EQ(e.frameWidth, info.width) << id;
    EXPECT_EQ(e.frameHeight, info.height) << id;
    EXPECT_EQ(e.bitDepth, info.bitDepth) << id;
    EXPECT_EQ(e.frameCoded, info.frameCoded) << id;
    EXPECT_EQ(1u, info.chromaMode);
    EXPECT_EQ(7u, info.blockLayout);
    // Field-coded entries code one field at a time, so padding is measured against half the frame
    // height. For 1241 that is 34 x 16 - 540 = 4 lines, and for 1235 it is 68 x 16 - 1080 = 8.
    const uint32_t pictureLines = e.frameCoded ? e.frameHeight : e.frameHeight / 2u;
    EXPECT_EQ(info.mbRows * 16u - pictureLines, info.padLines) << id;
    EXPECT_EQ(d->linesPerField * d->fieldsPerFrame, core.RasterLines());
    EXPECT_EQ(d->codedWidth, core.RasterWidth());
    // This stops the test on a wrong count, because the checks below dereference Decoder(0).
    ASSERT_EQ(1u, core.DecoderCount());
    EXPECT_NE(nullptr, core.Decoder(0)->OutputFormatter());
    // Every x86-64 processor has MMX and SSE: the SSE2 row decoder is chosen.
    EXPECT_NE(nullptr, dynamic_cast<HDDecoder_IntelSSE2*>(core.Decoder(0)));
    EXPECT_EQ(static_cast<int16_t>(e.frameWidth), core.TransformParams().planarPitch);
  }
}

TEST(Configure, EncodeEveryProductionIdFillsTheEncoderSetup) {
  HDCodecCore core;
  for (uint32_t id : coretest::kProductionIds) {
    const UnCompInfo f = UnCompFormat(8, 1, 1, 4, 1);
    EXPECT_EQ(kStatusOk, core.Configure(&f, FindCompInfo(id), kModeEncode)) << id;
    EXPECT_EQ(kModeEncode, core.ConfiguredMode());
    // The setup holds addresses inside the core, not copies, as the pointer comparisons below
    // prove. It must not outlive the core, and a later Configure changes what it points to.
    const EncoderSetupParams& s = core.EncoderSetup();
    EXPECT_EQ(core.SelectedEntry(), s.entry);
    EXPECT_EQ(core.LumaReciprocals(), s.lumaReciprocals);
    EXPECT_EQ(core.DcCodeTableCentre(), s.dcCodeTable);
    EXPECT_EQ(&core.FormatterInfo(), s.formatterInfo);
    EXPECT_EQ(&core.TransformParams(), s.transformParams);
    EXPECT_EQ(4u, s.pixelFormat);
    EXPECT_EQ(4u, s.bytesPerPixel);
    EXPECT_EQ(core.SelectedEntry()->bitDepth, s.bitDepth);
    EXPECT_EQ(1, core.TransformParams().zigzagFlag);
    // Eight 8 x 8 blocks per macroblock is the 4:2:2 count: four luma, two Cb and two Cr.
    EXPECT_EQ(8u, core.TransformParams().blocksPerMacroblock);
    EXPECT_EQ(0u, core.DecoderCount());  // an encode Configure leaves no decoder
  }
}

TEST(Configure, WorkedFormatterRecords) {
  HDCodecCore core;
  // Mode 3 fills the records without building decoders or initialising the encoder.
  UnCompInfo f = UnCompFormat(4, 1, 1, 1, 1);
  ASSERT_EQ(kStatusOk, core.Configure(&f, FindCompInfo(1235), 3));
  const FormatterInfo_t& a = core.FormatterInfo();
  EXPECT_EQ(1920, a.width);
  EXPECT_EQ(1080, a.height);
  EXPECT_EQ(68, a.mbRows);
  EXPECT_EQ(120, a.mbColumns);
  EXPECT_EQ(8, a.padLines);
  EXPECT_EQ(10, a.bitDepth);
  EXPECT_EQ(1023, a.lumaMax);
  EXPECT_EQ(1023, a.chromaMax);
  // Component code 4 sets the rematrix flag. Changing the component to 8 below clears it.
  EXPECT_EQ(1u, a.rematrixFlag);
  EXPECT_EQ(2u, a.planarSampleCode);

  f.componentCode = 8;
  ASSERT_EQ(kStatusOk, core.Configure(&f, FindCompInfo(1241), 3));
  EXPECT_EQ(0u, core.FormatterInfo().rematrixFlag);
  EXPECT_EQ(4, core.FormatterInfo().padLines);  // 34 x 16 - 540

  // Thin raster at half and quarter resolution: 10-bit lines from the resampler. A
  // records-only Configure (mode 3) fills the records; the resampler record then holds
  // the encode column and only its constants are checked here.
  for (uint32_t res : {2u, 4u}) {
    const UnCompInfo t = UnCompFormat(8, 2, res, 1, 4, 1);
    ASSERT_EQ(kStatusOk, core.Configure(&t, FindCompInfo(1244), 3)) << res;
    const FormatterInfo_t& i = core.FormatterInfo();
    EXPECT_EQ(1u, core.ThinRaster());
    // The entry for 1244 is 8-bit, yet the records report 10, because they describe the resampled
    // lines the formatter receives. The width likewise follows 1920 and not the coded 1440: 960 x
    // 540 at half and 480 x 270 at quarter resolution.
    EXPECT_EQ(10, i.bitDepth);
    EXPECT_EQ(1920 / res, i.width);
    EXPECT_EQ(1080 / res, i.height);
    EXPECT_EQ(0, i.padLines);
    EXPECT_EQ(1023, i.lumaMax);
    const ResamplerParams& r = core.ResamplerRecord();
    EXPECT_EQ(1u, r.filterMode);
    // Four outputs for three inputs is the ratio of 1920 to 1440.
    EXPECT_EQ(4u, r.outputsPerGroup);
    EXPECT_EQ(3u, r.inputsPerGroup);
    EXPECT_EQ(2048u, r.normaliser);
    EXPECT_EQ(1u, r.offsetBinary);
    EXPECT_EQ(8, r.tapCount);
    EXPECT_EQ(1u, core.TransformParams().planarOutput);
  }
}

// The decode column of the thin-raster resampler record.
TEST(Configure, ThinRasterDecodeResamplerRecord) {
  FormatRequest thin;
  thin.componentCode = 8;
  thin.componentOrder = 2;
  thin.pixelFormat = 1;
  thin.resolution = 2;
  thin.thinRaster = true;
  thin.fieldLayout = 16;
  // Checking first that the half-resolution request is served separates a missing format from a
  // fault in the resampler record.
  ASSERT_TRUE(IsServed(CodecDirection::kDecode, thin));
  HDCodecCore core;
  for (uint32_t res : {1u, 2u, 4u}) {
    // Full resolution uses field layout 1, and the reduced resolutions use 16.
    const UnCompInfo t = UnCompFormat(8, 2, res, 1, res == 1 ? 1 : 16, 1);
    ASSERT_EQ(kStatusOk, core.Configure(&t, FindCompInfo(1244), kModeDecode)) << res;
    const ResamplerParams& r = core.ResamplerRecord();
    EXPECT_EQ(1, r.direction);
    // Sixteen lines apply at full and half resolution and 8 at quarter. The widths scale with the
    // resolution code: 720 to 960 at half, 360 to 480 at quarter.
    EXPECT_EQ(res == 4 ? 8u : 16u, r.lines);
    EXPECT_EQ(1440 / static_cast<int32_t>(res), r.sourceWidth);
    EXPECT_EQ(1920 / res, r.destinationWidth);
    EXPECT_EQ(0u, r.frameCoded);
  }
  // The encode column: 1920 narrowed to 1440, the frame's 1080 lines (stage 1 uses 16).
  const UnCompInfo encode = UnCompFormat(8, 2, 1, 1, 1, 1);
  ASSERT_EQ(kStatusOk, core.Configure(&encode, FindCompInfo(1244), kModeEncode));
  const ResamplerParams& e = core.ResamplerRecord();
  // Direction is 0 for encoding and 1 for decoding, and source and destination widths swap roles
  // with it.
  EXPECT_EQ(0, e.direction);
  EXPECT_EQ(1920, e.sourceWidth);
  EXPECT_EQ(1440u, e.destinationWidth);
  EXPECT_EQ(1080u, e.lines);
  EXPECT_EQ(1u, e.filterMode);
  EXPECT_EQ(1u, e.offsetBinary);
  EXPECT_EQ(8, e.tapCount);
  // The draft filter hands 8-bit lines: the planar format 2, whose writer reads 16-bit
  // ones, would decode to a blank frame, so it is refused; so is a resolution code the
  // draft filter's widths do not follow.
  const UnCompInfo planar = UnCompFormat(8, 2, 2, 2, 16, 1);
  EXPECT_EQ(kErrUnCompInfoValidation, core.Configure(&planar, FindCompInfo(1244), kModeDecode));
  const UnCompInfo three = UnCompFormat(8, 2, 3, 1, 16, 1);
  EXPECT_EQ(kErrUnCompInfoValidation, core.Configure(&three, FindCompInfo(1244), kModeDecode));
}

TEST(Configure, ThinRasterFlagNeeds1244AndTheOption) {
  HDCodecCore core;
  struct Case { uint32_t id, option; uint8_t flag; uint32_t width; };
  // The option must be exactly 1: a value of 2 is not taken as set. Without the flag, 1244 keeps
  // its coded width of 1440. 1235 is 1920 wide by itself, so for that row the flag check is the
  // one that matters.
  const Case cases[] = {{1244, 1, 1, 1920}, {1244, 0, 0, 1440}, {1244, 2, 0, 1440},
                        {1235, 1, 0, 1920}};
  for (const Case& c : cases) {
    const UnCompInfo f = UnCompFormat(8, 2, 1, 1, 4, c.option);
    ASSERT_EQ(kStatusOk, core.Configure(&f, FindCompInfo(c.id), 3)) << c.id;
    EXPECT_EQ(c.flag, core.ThinRaster()) << c.id << " option " << c.option;
    EXPECT_EQ(c.width, core.RasterWidth()) << c.id << " option " << c.option;
  }
}

TEST(Configure, RefusalsChangeNothing) {
  ASSERT_HAS_WRITER(Uyvy(), false);
  HDCodecCore core;
  const UnCompInfo good = Uyvy();
  ASSERT_EQ(kStatusOk, core.Configure(&good, FindCompInfo(1237), kModeDecode));
  // The pointer is kept for comparison at the end: a refused Configure must be turned down before
  // the existing decoder is replaced.
  HDDecoder* decoder = core.Decoder(0);
  // A missing descriptor and a missing format give different errors, so a caller can tell which
  // argument was rejected.
  EXPECT_EQ(kErrNonHdFormat, core.Configure(&good, nullptr, kModeDecode));
  EXPECT_EQ(kErrNonHdFormat, core.GetLastError());
  EXPECT_EQ(kErrUnCompInfoValidation, core.Configure(nullptr, FindCompInfo(1235), kModeDecode));
  EXPECT_EQ(kErrUnCompInfoValidation, core.GetLastError());

  struct Case { const char* what; UnCompInfo f; int32_t mode; };
  // The arguments are component, component order, resolution, pixel format and field layout. The
  // first rows hold codes that are refused on their own, the middle rows known codes that do not
  // go together, and the last two rows values with two bits set, such as 12 for 8 and 4. Codes
  // must therefore be matched as whole values, not tested bit by bit.
  const Case cases[] = {
      {"component 1", UnCompFormat(1, 1, 1, 1, 1), kModeDecode},
      {"component order 3", UnCompFormat(8, 3, 1, 1, 1), kModeDecode},
      {"resolution 3", UnCompFormat(8, 1, 3, 1, 1), kModeDecode},
      {"pixel format 128", UnCompFormat(8, 1, 1, 128, 1), kModeDecode},
      {"field layout 0", UnCompFormat(8, 1, 1, 1, 0), kModeDecode},
      {"field layout 3", UnCompFormat(8, 1, 1, 1, 3), kModeDecode},
      {"field layout 2048", UnCompFormat(8, 1, 1, 1, 2048), kModeDecode},
      {"RGB at half resolution", UnCompFormat(2, 4, 2, 1, 1), kModeDecode},
      {"10-bit YCbCr at quarter resolution", UnCompFormat(8, 1, 4, 4, 1), kModeDecode},
      {"v210 at half resolution", UnCompFormat(8, 1, 2, 1024, 1), kModeDecode},
      {"planar 8-bit without thin raster", UnCompFormat(8, 1, 2, 2, 1), kModeDecode},
      {"YCbCr 16-bit words", UnCompFormat(8, 1, 1, 16, 1), kModeDecode},
      {"half resolution, interleaved fields", UnCompFormat(8, 2, 2, 1, 1), kModeDecode},
      {"quarter resolution, stacked fields", UnCompFormat(8, 2, 4, 1, 4), kModeDecode},
      {"RGB float", UnCompFormat(2, 4, 1, 32, 1), kModeEncode},
      {"planar 8-bit encode", UnCompFormat(8, 1, 1, 2, 1), kModeEncode},
      {"YCbCr in the ARGB order", UnCompFormat(8, 4, 1, 1, 1), kModeDecode},
      {"BT.601 YCbCr in the BGRA order", UnCompFormat(4, 8, 1, 4, 1), kModeEncode},
      {"RGB in the Cb Y0 Cr Y1 order", UnCompFormat(2, 2, 1, 1, 1), kModeDecode},
      {"RGB in the Y0 Cb Y1 Cr order", UnCompFormat(2, 1, 1, 16, 1), kModeEncode},
      {"two component codes at once", UnCompFormat(12, 1, 1, 1, 1), kModeDecode},
      {"two field layouts at once", UnCompFormat(8, 1, 1, 1, 5), kModeEncode},
  };
  for (const Case& c : cases) {
    // The descriptor is 1235 while the core is set up for 1237, so a refusal that had already
    // switched the selection would be caught by the ID check after the loop.
    EXPECT_EQ(kErrUnCompInfoValidation, core.Configure(&c.f, FindCompInfo(1235), c.mode)) << c.what;
    EXPECT_EQ(kErrUnCompInfoValidation, core.GetLastError()) << c.what;
  }
  // Still configured as before: 1237, 8-bit packed, the same decoder.
  EXPECT_EQ(1237u, core.SelectedEntry()->compressionID);
  EXPECT_EQ(kModeDecode, core.ConfiguredMode());
  EXPECT_EQ(1u, core.FormatCopy().pixelFormatCode);
  EXPECT_EQ(decoder, core.Decoder(0));
}

TEST(Configure, OtherModesAndRowSettingsReset) {
  coretest::MarkCodecReady();
  ASSERT_HAS_WRITER(Uyvy(), false);
  HDCodecCore core;
  const UnCompInfo f = Uyvy();
  ASSERT_EQ(kStatusOk, core.Configure(&f, FindCompInfo(1237), kModeDecode));
  // Non-zero values make the reset visible. Configuring again with identical arguments must still
  // clear all four settings, so a caller has to set row bytes and field gaps after Configure, not
  // before it.
  core.SetDecodeRowBytes(7680);
  core.SetDecodeFieldGap(64);
  core.SetEncodeRowBytes(7680);
  core.SetEncodeFieldGap(32);
  ASSERT_EQ(7680u, core.DecodeRowBytes());
  ASSERT_EQ(kStatusOk, core.Configure(&f, FindCompInfo(1237), kModeDecode));
  EXPECT_EQ(0u, core.DecodeRowBytes());
  EXPECT_EQ(0u, core.DecodeFieldGap());
  EXPECT_EQ(0u, core.EncodeRowBytes());
  EXPECT_EQ(0u, core.EncodeFieldGap());
  // The records agree with the core's words, and so do the rebuilt decoders.
  EXPECT_EQ(0u, core.FormatterInfo().decodeRowBytes);
  EXPECT_EQ(0u, core.FormatterInfo().fieldGap);
  // The output formatter has its own row-bytes field, so a reset that cleared the core's value
  // alone would leave the decoder writing with the old pitch.
  EXPECT_EQ(0u, core.Decoder(0)->OutputFormatter()->decodeRowBytes);

  // Mode 3 also drops the decoder left by the earlier decode Configure, and the configured mode
  // then reads 0, not 3.
  ASSERT_EQ(kStatusOk, core.Configure(&f, FindCompInfo(1237), 3));
  EXPECT_EQ(0u, core.DecoderCount());
  EXPECT_EQ(0, core.ConfiguredMode());
  std::vector<uint8_t> frame(606208, 0);
  // The output is 64 bytes, far smaller than a frame, so DecodeFrame has to refuse before it
  // writes any picture data.
  alignas(16) static uint8_t out[64];
  EXPECT_EQ(kErrNoInitialization, core.DecodeFrame(frame.data(), out, 0, 0));
  EXPECT_EQ(kErrNoInitialization, core.GetLastError());
}

TEST(Configure, ForeignDescriptorMustDescribeItsOwnRaster) {
  HDCodecCore core;
  // The descriptor is copied so that one field can be altered without touching the one
  // FindCompInfo returned. It still claims to be 1235, but its width of 1280 contradicts that
  // entry's 1920.
  CompInfo d = *FindCompInfo(1235);
  d.codedWidth = 1280;
  const UnCompInfo f = Uyvy();
  EXPECT_EQ(kErrCompInfoValidation, core.Configure(&f, &d, kModeDecode));
  EXPECT_EQ(kErrCompInfoValidation, core.GetLastError());
  // On a core that was never configured, the refusal must leave no entry selected, so the
  // descriptor has to be checked before the selection is stored.
  EXPECT_EQ(nullptr, core.SelectedEntry());
}

}  // namespace
