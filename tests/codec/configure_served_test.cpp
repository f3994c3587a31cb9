// Configure serves exactly what the library states it serves (written out in this test,
// apart from base/served_formats.h): over component code x order x pixel format x
// resolution x thin raster x field layout, in both directions, a served combination
// configures and its frames are coded in full, and every other is refused with -36 before
// anything is built, the last good setting still in force.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "base/cid_table.h"
#include "base/served_formats.h"
#include "base/status.h"
#include "codec/host_frame.h"
#include "core_test_support.h"
#include "decoder/hd_decoder.h"
#include "support/frame_writer.h"
#include "support/two_plane_frame.h"
#include "support/v210_rows.h"

namespace {

using coretest::UnCompFormat;
using testsupport::GuardedBuffer;

// Two rasters: 1252 is progressive, 1244 field-coded and the one thin-raster ID.
constexpr uint32_t kIds[] = {1252, 1244};

FormatRequest RequestOf(const UnCompInfo& f, uint32_t id) {
  return FormatRequestOf(f, id == 1244 && f.thinRasterOption == 1);
}

bool OneOf(uint32_t code, std::initializer_list<uint32_t> codes) {
  for (uint32_t c : codes)
    if (c == code) return true;
  return false;
}

// What the library serves, written out here apart from base/served_formats.h (as the
// README's table states it), so that a row narrowed or widened there fails the sweep:
// YCbCr (4, 8) in orders 1 and 2 from six pixel formats, RGB (2) in orders 4 and 8 from
// four; encoding at full resolution from the layouts that hold both fields, decoding at
// full resolution into every layout and, for packed 8-bit YCbCr only, at half and
// quarter resolution into the one-field layouts. Thin raster serves the same.
bool ExpectServed(CodecDirection direction, const FormatRequest& r) {
  const bool ycbcr = OneOf(r.componentCode, {4, 8}) && OneOf(r.componentOrder, {1, 2}) &&
                     OneOf(r.pixelFormat, {1, 4, 8, 32, 64, 1024});
  const bool rgb = r.componentCode == 2 && OneOf(r.componentOrder, {4, 8}) && OneOf(r.pixelFormat, {1, 4, 8, 16});
  if (!ycbcr && !rgb) return false;
  const bool bothFields = OneOf(r.fieldLayout, {1, 2, 4, 8, 64, 128, 256});
  const bool oneField = OneOf(r.fieldLayout, {16, 32, 512, 1024});
  const bool decode = direction == CodecDirection::kDecode;
  if (r.resolution == 1) return bothFields || (decode && oneField);
  if (OneOf(r.resolution, {2, 4})) return decode && ycbcr && r.pixelFormat == 1 && oneField;
  return false;
}

std::string Describe(const UnCompInfo& f, uint32_t id, int32_t mode) {
  return std::string(mode == kModeEncode ? "encode" : "decode") + " id " + std::to_string(id) +
         " component " + std::to_string(f.componentCode) + " order " + std::to_string(f.componentOrderCode) +
         " pixel format " + std::to_string(f.pixelFormatCode) + " resolution " +
         std::to_string(f.resolutionCode) + " thin option " + std::to_string(f.thinRasterOption) +
         " layout " + std::to_string(f.fieldLayoutCode);
}

// Every combination of the listed codes, each of the valid ones plus neighbours that
// are not codes or hold two codes at once.
template <class Fn>
void ForEachCombination(Fn&& fn) {
  const uint32_t components[] = {0, 1, 2, 4, 8, 12, 16};
  const uint32_t orders[] = {0, 1, 2, 3, 4, 8};
  const uint32_t pixelFormats[] = {0, 1, 2, 3, 4, 8, 16, 32, 64, 128, 1024, 1025};
  const uint32_t resolutions[] = {0, 1, 2, 3, 4, 8};
  const uint32_t layouts[] = {0, 1, 2, 3, 4, 8, 16, 32, 48, 64, 128, 256, 512, 1024, 2048};
  for (uint32_t c : components)
    for (uint32_t o : orders)
      for (uint32_t pf : pixelFormats)
        for (uint32_t r : resolutions)
          for (uint32_t thin : {0u, 1u})
            for (uint32_t l : layouts) fn(UnCompFormat(c, o, r, pf, l, thin));
}

// What a refused Configure must leave as it was: the selected entry, the direction, the
// format copy, the decoders, the encoder's set-up and the formatter record.
struct CoreState {
  const CIDTableEntry* entry;
  int32_t mode;
  UnCompInfo format;
  size_t decoders;
  const HDDecoder* firstDecoder;
  const CIDTableEntry* encoderEntry;
  uint32_t encoderPixelFormat;
  uint32_t formatterLayout, formatterResolution, formatterComponent;

  explicit CoreState(const HDCodecCore& core)
      : entry(core.SelectedEntry()),
        mode(core.ConfiguredMode()),
        format(core.FormatCopy()),
        decoders(core.DecoderCount()),
        firstDecoder(core.DecoderCount() != 0 ? core.Decoder(0) : nullptr),
        encoderEntry(core.EncoderSetup().entry),
        encoderPixelFormat(core.EncoderSetup().pixelFormat),
        formatterLayout(core.FormatterInfo().fieldLayout),
        formatterResolution(core.FormatterInfo().resolution),
        formatterComponent(core.FormatterInfo().componentCode) {}
  bool operator==(const CoreState& o) const {
    return entry == o.entry && mode == o.mode && std::memcmp(&format, &o.format, sizeof format) == 0 &&
           decoders == o.decoders && firstDecoder == o.firstDecoder && encoderEntry == o.encoderEntry &&
           encoderPixelFormat == o.encoderPixelFormat && formatterLayout == o.formatterLayout &&
           formatterResolution == o.formatterResolution && formatterComponent == o.formatterComponent;
  }
};

std::vector<uint8_t> RandomFrame(uint32_t id, uint32_t seed) {
  const CIDTableEntry& e = *FindCIDEntry(id);
  testsupport::TestRng rng(testsupport::TestSeed() + seed);
  std::vector<testsupport::PictureSpec> pictures;
  for (int p = 0; p < testsupport::PicturesPerFrame(e); ++p)
    pictures.push_back(testsupport::RandomPicture(e, rng, 3, 40, 300, 8));
  return testsupport::WriteFrame(e, pictures);
}

// A frame through a core configured with `f` into a buffer of the host frame, pre-filled.
int32_t DecodeInto(HDCodecCore& core, const std::vector<uint8_t>& frame, GuardedBuffer* out) {
  const int32_t r = core.DecodeFrame(frame.data(), out->data(), 0, 0);
  EXPECT_TRUE(out->GuardsIntact()) << "write outside the host frame";
  return r;
}

HostFrameLayout LayoutOf(const HDCodecCore& core, const UnCompInfo& f) {
  return ComputeHostFrameLayout(f.pixelFormatCode, f.componentCode, core.RasterWidth(), core.RasterLines(),
                                f.resolutionCode, 0, 0, f.fieldLayoutCode);
}

// Each combination is answered as the table says; a refusal records -36 and changes
// nothing, and after the sweep the baseline setting still codes the same frame.
TEST(ConfigureServed, AnswersTheTableInBothDirectionsAndRefusalsChangeNothing) {
  coretest::MarkCodecReady();
  const UnCompInfo baseline = coretest::Uyvy();
  for (uint32_t id : kIds)
    for (int32_t mode : {kModeEncode, kModeDecode}) {
      const CodecDirection direction = mode == kModeEncode ? CodecDirection::kEncode : CodecDirection::kDecode;
      HDCodecCore core;
      ASSERT_EQ(kStatusOk, core.SetEncodeThreadCount(1));
      ASSERT_EQ(kStatusOk, core.Configure(&baseline, FindCompInfo(id), mode)) << id;
      const std::vector<uint8_t> frame = RandomFrame(id, id);
      const CIDTableEntry& e = *FindCIDEntry(id);
      const size_t hostBytes = LayoutOf(core, baseline).totalBytes;
      const size_t outBytes = mode == kModeEncode ? e.frameSize : hostBytes;
      GuardedBuffer before(outBytes), after(outBytes);
      GuardedBuffer source(hostBytes, 0x80);
      auto run = [&](GuardedBuffer* out) {
        uint32_t size = 0;
        return mode == kModeEncode ? core.EncodeFrame(source.data(), out->data(), 0, 0, &size)
                                   : DecodeInto(core, frame, out);
      };
      ASSERT_EQ(kStatusOk, run(&before));

      CoreState state(core);
      int wrong = 0, served = 0;
      ForEachCombination([&](const UnCompInfo& f) {
        const bool listed = ExpectServed(direction, RequestOf(f, id));
        const int32_t got = core.Configure(&f, FindCompInfo(id), mode);
        const int32_t want = listed ? kStatusOk : kErrUnCompInfoValidation;
        if (got != want || core.GetLastError() != want || (!listed && !(CoreState(core) == state))) {
          if (++wrong <= 10) ADD_FAILURE() << Describe(f, id, mode) << ": " << got << ", want " << want;
          return;
        }
        if (listed) {
          ++served;
          ASSERT_EQ(kStatusOk, core.Configure(&baseline, FindCompInfo(id), mode));
          state = CoreState(core);
        }
      });
      EXPECT_EQ(0, wrong) << "combinations answered against the served formats";
      EXPECT_GT(served, 0);
      ASSERT_EQ(kStatusOk, run(&after)) << id << " mode " << mode;
      EXPECT_EQ(-1, testsupport::FirstDifference(before.data(), after.data(), before.size())) << id;
    }
}

// A refused Configure in one direction leaves a codec configured for the other unable to
// run a frame in the refused direction; a records-only Configure runs none at all.
TEST(ConfigureServed, NoRefusedSettingReachesAFrame) {
  coretest::MarkCodecReady();
  const UnCompInfo uyvy = coretest::Uyvy();
  const UnCompInfo unserved = UnCompFormat(8, 2, 1, 3, 1), ycbcrArgb = UnCompFormat(8, 4, 1, 1, 1);
  const std::vector<uint8_t> frame = RandomFrame(1252, 7);
  GuardedBuffer out(1280 * 720 * 2), compressed(FindCIDEntry(1252)->frameSize);
  uint32_t size = 0;

  HDCodecCore decoding;
  ASSERT_EQ(kStatusOk, decoding.Configure(&uyvy, FindCompInfo(1252), kModeDecode));
  EXPECT_EQ(kErrUnCompInfoValidation, decoding.Configure(&unserved, FindCompInfo(1252), kModeEncode));
  EXPECT_EQ(kErrNoInitialization, decoding.EncodeFrame(out.data(), compressed.data(), 0, 0, &size));
  EXPECT_EQ(kStatusOk, DecodeInto(decoding, frame, &out));

  HDCodecCore encoding;
  ASSERT_EQ(kStatusOk, encoding.SetEncodeThreadCount(2));
  ASSERT_EQ(kStatusOk, encoding.Configure(&uyvy, FindCompInfo(1252), kModeEncode));
  EXPECT_EQ(kErrUnCompInfoValidation, encoding.Configure(&ycbcrArgb, FindCompInfo(1252), kModeDecode));
  EXPECT_EQ(kErrNoInitialization, DecodeInto(encoding, frame, &out));
  EXPECT_EQ(kStatusOk, encoding.EncodeFrame(out.data(), compressed.data(), 0, 0, &size));

  HDCodecCore records;
  ASSERT_EQ(kStatusOk, records.Configure(&ycbcrArgb, FindCompInfo(1252), 3));
  EXPECT_EQ(kErrNoInitialization, DecodeInto(records, frame, &out));
  EXPECT_EQ(kErrNoInitialization, records.EncodeFrame(out.data(), compressed.data(), 0, 0, &size));
}

// Row (in lines of the layout-1 frame) that host row `row` of layout `layout` holds, or
// -1 for a row the decode leaves alone. Field-coded frames: layouts 2 and 1024 take the
// first coded field only, 2 on the even rows, 1024 packed.
long SourceRow(uint32_t layout, uint64_t row, uint64_t lines, bool fieldCoded) {
  const uint64_t half = lines / 2;
  const long even = long(2 * (row % half)), odd = even + 1;
  switch (FieldPlacementOf(layout)) {
    case FieldPlacement::kInterleaved:
      return layout == kLayoutInterleavedAlt && fieldCoded && row % 2 == 1 ? -1 : long(row);
    case FieldPlacement::kStackedUpperFirst: return row < half ? even : odd;
    case FieldPlacement::kStackedLowerFirst: return row < half ? odd : even;
    case FieldPlacement::kFirstFieldOnly: return row < half ? even : -1;
    case FieldPlacement::kSecondFieldOnly:
      if (row >= half) return -1;
      return layout == kLayoutSecondFieldOnly1024 && fieldCoded ? even : odd;
    default: return -1;
  }
}

constexpr uint8_t kUnwritten = 0x5A;

// Bytes of a host row that a decode writes: the packed row, except that a v210 row whose
// width is not a multiple of 48 pixels ends with its last word (the rest of its last
// 48-pixel group is not written).
uint64_t WrittenRowBytes(uint32_t pixelFormat, uint32_t width, uint64_t rowBytes) {
  return pixelFormat == kPixelV210 ? (uint64_t(width) * 2 + 2) / 3 * 4 : rowBytes;
}

// Each host row of a full-resolution decode in `layout` holds the row of the interleaved
// decode (rows of the packed row length, as every layout here) that the layout places
// there, and keeps its fill after the bytes a decode writes; a row the layout leaves alone
// keeps its fill.
void CheckPlacedRows(const uint8_t* out, const HostFrameLayout& l, const uint8_t* interleaved, uint32_t layout,
                     bool fieldCoded, uint64_t written, const std::string& what) {
  const std::vector<uint8_t> unwritten(l.rowBytes, kUnwritten);
  for (uint64_t r = 0; r < l.lines; ++r) {
    const long s = SourceRow(layout, r, l.lines, fieldCoded);
    const uint64_t at = IsStackedFieldLayout(layout) && r >= l.lines / 2
                            ? l.stackedSecondField + (r - l.lines / 2) * l.rowBytes
                            : r * l.rowBytes;
    const uint8_t* want = s < 0 ? unwritten.data() : interleaved + s * l.rowBytes;
    const uint64_t compared = s < 0 ? l.rowBytes : written;
    ASSERT_EQ(0, std::memcmp(out + at, want, compared))
        << what << " row " << r << (s < 0 ? " should stay unwritten" : " holds another row");
    ASSERT_EQ(0, std::memcmp(out + at + compared, unwritten.data(), l.rowBytes - compared))
        << what << " row " << r << ": bytes after the written row";
  }
}

// Pixel format 64: per picture area (the frame, or each field area of a stacked layout;
// a one-field layout's area is half the frame's lines) a 2-bit plane of R / 4 a line, then
// the 8-bit image. Each row of both planes holds the interleaved frame's row that the
// layout places there, as CheckPlacedRows says for one plane.
void CheckPlacedTwoPlaneRows(const uint8_t* out, const HostFrameLayout& l, const uint8_t* interleaved,
                             uint32_t layout, bool fieldCoded, const std::string& what) {
  const uint64_t R = l.rowBytes, Q = R / 4, half = l.lines / 2;
  const bool interleavedLayout = FieldPlacementOf(layout) == FieldPlacement::kInterleaved;
  const std::vector<uint8_t> unwritten(R, kUnwritten);
  for (uint64_t r = 0; r < l.lines; ++r) {
    const bool lowerArea = IsStackedFieldLayout(layout) && r >= half;
    if (!interleavedLayout && !IsStackedFieldLayout(layout) && r >= half) continue;  // outside the one area
    const uint64_t area = lowerArea ? l.stackedSecondField : 0, areaLines = interleavedLayout ? l.lines : half;
    const uint64_t index = lowerArea ? r - half : r;
    const long s = SourceRow(layout, r, l.lines, fieldCoded);
    const uint8_t* wantImage = s < 0 ? unwritten.data() : interleaved + l.lines * Q + s * R;
    const uint8_t* wantLow = s < 0 ? unwritten.data() : interleaved + s * Q;
    ASSERT_EQ(0, std::memcmp(out + area + areaLines * Q + index * R, wantImage, R)) << what << " image row " << r;
    ASSERT_EQ(0, std::memcmp(out + area + index * Q, wantLow, Q)) << what << " 2-bit row " << r;
  }
}

// Every served decode combination writes its whole host frame: at full resolution each
// row holds the row of the interleaved frame that its layout places there (rows it leaves
// alone keep their fill), at half and quarter resolution every byte is written (two
// fills agree).
TEST(ConfigureServed, EveryServedDecodeWritesItsFrame) {
  coretest::MarkCodecReady();
  int checked = 0;
  for (uint32_t id : kIds) {
    const std::vector<uint8_t> frame = RandomFrame(id, 100 + id);
    const bool fieldCoded = FindCIDEntry(id)->frameCoded == 0;
    for (const ServedFormatRow& row : kServedFormats) {
      if (row.direction != CodecDirection::kDecode || row.thinRaster) continue;
      ForEachCode(row.components, [&](uint32_t c) {
        ForEachCode(row.orders, [&](uint32_t o) {
          // The interleaved frame of this format, the reference of every full-resolution layout.
          HDCodecCore plain;
          const UnCompInfo f1 = UnCompFormat(c, o, 1, row.pixelFormat, 1);
          ASSERT_EQ(kStatusOk, plain.Configure(&f1, FindCompInfo(id), kModeDecode));
          const HostFrameLayout l1 = LayoutOf(plain, f1);
          GuardedBuffer interleaved(l1.totalBytes);
          ASSERT_EQ(kStatusOk, DecodeInto(plain, frame, &interleaved));
          HDCodecCore core;
          ASSERT_EQ(kStatusOk, core.SetDecodeThreadCount(4));  // the same bytes, sooner
          ForEachCode(row.resolutions, [&](uint32_t res) {
            ForEachCode(row.fieldLayouts, [&](uint32_t layout) {
              const UnCompInfo f = UnCompFormat(c, o, res, row.pixelFormat, layout);
              const std::string what = Describe(f, id, kModeDecode);
              ASSERT_EQ(kStatusOk, core.Configure(&f, FindCompInfo(id), kModeDecode)) << what;
              const HostFrameLayout l = LayoutOf(core, f);
              ++checked;
              if (res == kResolutionFull) {
                GuardedBuffer out(l.totalBytes, kUnwritten);
                ASSERT_EQ(kStatusOk, DecodeInto(core, frame, &out)) << what;
                if (row.pixelFormat == kPixel8Plus2)
                  return CheckPlacedTwoPlaneRows(out.data(), l, interleaved.data(), layout, fieldCoded, what);
                CheckPlacedRows(out.data(), l, interleaved.data(), layout, fieldCoded,
                                WrittenRowBytes(row.pixelFormat, core.RasterWidth(), l.rowBytes), what);
                return;
              }
              GuardedBuffer zeros(l.totalBytes, 0x00), ones(l.totalBytes, 0xFF);
              ASSERT_EQ(kStatusOk, DecodeInto(core, frame, &zeros)) << what;
              ASSERT_EQ(kStatusOk, DecodeInto(core, frame, &ones)) << what;
              EXPECT_EQ(-1, testsupport::FirstDifference(zeros.data(), ones.data(), l.totalBytes)) << what;
            });
          });
        });
      });
    }
  }
  EXPECT_GT(checked, 0);
}

// Sample s (0 .. 2 width - 1, in memory order) of row y of a host frame as a 10-bit code
// (8-bit formats: the 8-bit code): packed 8-bit (1), 10 bits in 16-bit words (4), signed
// 2.14 (8, 0.0 at code 64 and 1.0 at 940), float (32, the same levels) or v210 (1024,
// Cb Y0 Cr Y1 whatever the order code).
double SampleAt(const uint8_t* frame, uint32_t pixelFormat, uint64_t rowBytes, uint32_t y, uint32_t s) {
  const uint8_t* row = frame + y * rowBytes;
  switch (pixelFormat) {
    case kPixel8Bit: return row[s];
    case kPixelV210: return testsupport::V210Component(row, s);
    case kPixel2_14: {
      int16_t w;
      std::memcpy(&w, row + 2 * s, 2);
      return 64 + w * 876.0 / 16384;
    }
    case kPixelFloat: {
      float x;
      std::memcpy(&x, row + 4 * s, 4);
      return 64 + x * 876.0;
    }
    default: {
      uint16_t w;
      std::memcpy(&w, row + 2 * s, 2);
      return w >> 6;
    }
  }
}
void SetSampleAt(uint8_t* frame, uint32_t pixelFormat, uint64_t rowBytes, uint32_t y, uint32_t s, double v) {
  uint8_t* row = frame + y * rowBytes;
  if (pixelFormat == kPixel8Bit) {
    row[s] = static_cast<uint8_t>(16 + v * 219);
    return;
  }
  if (pixelFormat == kPixel2_14) {
    const int16_t w = static_cast<int16_t>(v * 16384);
    std::memcpy(row + 2 * s, &w, 2);
    return;
  }
  if (pixelFormat == kPixelFloat) {
    const float x = static_cast<float>(v);
    std::memcpy(row + 4 * s, &x, 4);
    return;
  }
  const uint32_t code = static_cast<uint32_t>(64 + v * 876);
  if (pixelFormat == kPixelV210) {
    testsupport::OrV210Component(row, s, code);
    return;
  }
  const uint16_t w = static_cast<uint16_t>(code << 6);
  std::memcpy(row + 2 * s, &w, 2);
}

// A smooth test picture in one of the formats of SampleAt, both fields interleaved.
std::vector<uint8_t> SmoothPicture(uint32_t pixelFormat, uint32_t width, uint32_t lines) {
  const uint64_t rowBytes = PackedRowBytes(pixelFormat, kComponentYcbcr709, width, 1);
  std::vector<uint8_t> p(rowBytes * lines, 0);
  for (uint32_t y = 0; y < lines; ++y)
    for (uint32_t s = 0; s < width * 2; ++s) {
      const double v = 0.5 + 0.3 * std::sin(s * 0.011 + y * 0.017) + 0.1 * std::cos(s * 0.003 - y * 0.029);
      SetSampleAt(p.data(), pixelFormat, rowBytes, y, s, v);
    }
  return p;
}

// Smooth video-range R, G, B levels (10-bit scale) of pixel x on line y.
void SmoothRgb(uint32_t x, uint32_t y, double rgb[3]) {
  for (int k = 0; k < 3; ++k)
    rgb[k] = 64 + 876 * (0.5 + 0.35 * std::sin(x * (0.007 + 0.002 * k) + y * 0.013 * (k + 1)));
}

// The smooth picture in an RGB pixel format (A R G B for order 4, B G R A otherwise),
// both fields interleaved; 2.14 takes 0.0 as level 64 and 1.0 as 940.
std::vector<uint8_t> SmoothRgbPicture(uint32_t pixelFormat, uint32_t order, uint32_t width, uint32_t lines) {
  const uint64_t rowBytes = PackedRowBytes(pixelFormat, kComponentRgb, width, 1);
  const size_t unit = pixelFormat == kPixel8Bit ? 1 : 2;
  std::vector<uint8_t> p(rowBytes * lines);
  for (uint32_t y = 0; y < lines; ++y)
    for (uint32_t x = 0; x < width; ++x) {
      double rgb[3];
      SmoothRgb(x, y, rgb);
      const int slot[3] = {order == kOrderArgb ? 1 : 2, order == kOrderArgb ? 2 : 1, order == kOrderArgb ? 3 : 0};
      for (int k = 0; k < 3; ++k) {
        uint8_t* at = p.data() + y * rowBytes + 4 * unit * x + unit * slot[k];
        const long v = std::lround(rgb[k]);
        const uint16_t w = pixelFormat == kPixel2_14 ? uint16_t(std::lround((rgb[k] - 64) * 16384 / 876))
                                                     : uint16_t(v << 6);
        if (unit == 1) {
          *at = uint8_t((v + 2) >> 2);
        } else {
          std::memcpy(at, &w, 2);
        }
      }
    }
  return p;
}

// Luma PSNR (10-bit steps) of 16-bit Y0 Cb Y1 Cr decoded from the smooth RGB picture,
// against its BT.709 luma.
double RgbLumaPsnr(const uint8_t* decoded, uint32_t width, uint32_t lines) {
  double se = 0;
  for (uint32_t y = 0; y < lines; ++y)
    for (uint32_t x = 0; x < width; ++x) {
      double rgb[3];
      SmoothRgb(x, y, rgb);
      uint16_t w;
      std::memcpy(&w, decoded + (size_t(y) * width + x) * 4, 2);
      const double d = (0.2126 * rgb[0] + 0.7152 * rgb[1] + 0.0722 * rgb[2]) - (w >> 6);
      se += d * d;
    }
  return 10 * std::log10(1023.0 * 1023.0 / (se / (double(width) * lines) + 1e-12));
}

// The host frame of `layout` holding the lines of the interleaved picture.
std::vector<uint8_t> Relayout(const std::vector<uint8_t>& interleaved, uint32_t layout, uint64_t rowBytes,
                              uint32_t lines) {
  std::vector<uint8_t> out(interleaved.size());
  for (uint64_t r = 0; r < lines; ++r) {
    const long s = SourceRow(layout, r, lines, false);
    std::memcpy(out.data() + r * rowBytes, interleaved.data() + s * rowBytes, rowBytes);
  }
  return out;
}

// Luma PSNR of the decoded picture against its source, in 10-bit or 8-bit steps.
double LumaPsnr(const uint8_t* a, const uint8_t* b, uint32_t pixelFormat, uint32_t width, uint32_t lines,
                bool cbFirst) {
  const uint64_t rowBytes = PackedRowBytes(pixelFormat, kComponentYcbcr709, width, 1);
  double se = 0;
  size_t n = 0;
  for (uint32_t y = 0; y < lines; ++y)
    for (uint32_t s = cbFirst || pixelFormat == kPixelV210 ? 1 : 0; s < 2 * width; s += 2, ++n) {
      const double d = SampleAt(a, pixelFormat, rowBytes, y, s) - SampleAt(b, pixelFormat, rowBytes, y, s);
      se += d * d;
    }
  const double peak = pixelFormat == kPixel8Bit ? 255.0 : 1023.0;
  return 10 * std::log10(peak * peak / (se / double(n) + 1e-12));
}

// Every served encode combination codes its frame: each layout of a format gives the
// same bytes as the interleaved frame of the same picture, and that frame decodes close
// to the picture.
TEST(ConfigureServed, EveryServedEncodeCodesItsFrame) {
  coretest::MarkCodecReady();
  int checked = 0;
  for (uint32_t id : kIds) {
    const CIDTableEntry& e = *FindCIDEntry(id);
    for (const ServedFormatRow& row : kServedFormats) {
      if (row.direction != CodecDirection::kEncode || row.thinRaster) continue;
      ForEachCode(row.components, [&](uint32_t c) {
        ForEachCode(row.orders, [&](uint32_t o) {
          const bool rgb = c == kComponentRgb;
          // Pixel format 64 is coded from the 10-bit words of a 16-bit picture and decoded
          // back to 16-bit words.
          const bool twoPlane = row.pixelFormat == kPixel8Plus2;
          const uint32_t pictureFormat = twoPlane ? uint32_t(kPixel16Bit10) : row.pixelFormat;
          const uint64_t rowBytes = PackedRowBytes(pictureFormat, c, e.frameWidth, 1);
          const std::vector<uint8_t> picture = rgb ? SmoothRgbPicture(row.pixelFormat, o, e.frameWidth, e.frameHeight)
                                                   : SmoothPicture(pictureFormat, e.frameWidth, e.frameHeight);
          std::vector<uint8_t> first;
          ForEachCode(row.resolutions, [&](uint32_t res) {
            ForEachCode(row.fieldLayouts, [&](uint32_t layout) {
              const UnCompInfo f = UnCompFormat(c, o, res, row.pixelFormat, layout);
              const std::string what = Describe(f, id, kModeEncode);
              const std::vector<uint8_t> host =
                  twoPlane ? testsupport::TwoPlaneFromWords(
                                 picture.data(), rowBytes, e.frameWidth, e.frameHeight, layout, 2u * e.frameWidth, 0,
                                 [&](uint64_t r) { return SourceRow(layout, r, e.frameHeight, false); })
                           : Relayout(picture, layout, rowBytes, e.frameHeight);
              GuardedBuffer source(host.size()), compressed(e.frameSize);
              std::memcpy(source.data(), host.data(), host.size());
              HDCodecCore core;
              ASSERT_EQ(kStatusOk, core.SetEncodeThreadCount(1));
              ASSERT_EQ(kStatusOk, core.Configure(&f, FindCompInfo(id), kModeEncode)) << what;
              uint32_t size = 0;
              ASSERT_EQ(kStatusOk, core.EncodeFrame(source.data(), compressed.data(), 0, 0, &size)) << what;
              ++checked;
              if (first.empty()) {
                first.assign(compressed.data(), compressed.data() + e.frameSize);
              } else {
                EXPECT_EQ(-1, testsupport::FirstDifference(first.data(), compressed.data(), e.frameSize)) << what;
              }
            });
          });
          // The encoder takes BT.601 and BT.709 YCbCr alike; component code 8 decodes
          // without re-matrixing. RGB decodes to 16-bit YCbCr for its luma.
          HDCodecCore decoder;
          const UnCompInfo back = rgb ? UnCompFormat(kComponentYcbcr709, kOrderYCbYCr, 1, kPixel16Bit10, 1)
                                      : UnCompFormat(kComponentYcbcr709, o, 1, pictureFormat, 1);
          ASSERT_EQ(kStatusOk, decoder.Configure(&back, FindCompInfo(id), kModeDecode));
          GuardedBuffer decoded(rgb ? size_t(e.frameWidth) * e.frameHeight * 4 : picture.size());
          ASSERT_EQ(kStatusOk, decoder.DecodeFrame(first.data(), decoded.data(), 0, 0));
          const double psnr =
              rgb ? RgbLumaPsnr(decoded.data(), e.frameWidth, e.frameHeight)
                  : LumaPsnr(picture.data(), decoded.data(), pictureFormat, e.frameWidth, e.frameHeight,
                             o == kOrderCbYCrY);
          EXPECT_GT(psnr, 40.0) << id << " component " << c << " order " << o << " pixel format " << row.pixelFormat;
        });
      });
    }
  }
  EXPECT_GT(checked, 0);
}

}  // namespace
