// Encode-then-decode matrix through the public interface: every production compression
// ID, every format both directions support and every RGB format (decoded as 16-bit
// YCbCr), thread counts and kernel sets.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "base/served_formats.h"
#include "tests/support/uncomp_format.h"
#include "tools/orvex/commands.h"
#include "tools/orvex/io.h"
#include "tools/orvex/rgb_picture.h"
#include "tools/orvex/rgb_preview.h"
#include "tools/orvex/session.h"

namespace {

using orvex::Direction;
using orvex::Session;
using orvex::SessionSettings;

// PSNR floors (dB) on the generated picture, luma and chroma, set a little under what the
// codec measured: 8-bit scale for 8-bit IDs, 10-bit scale for 10-bit IDs. RGB frames are
// the picture converted to RGB (clipped to the RGB gamut); decoded to 16-bit YCbCr they
// are compared with the BT.709 YCbCr of those RGB pixels, decoded to their own format
// with the RGB frame itself (R, G, B at 10-bit scale; the 4:2:2 chroma of the picture's
// out-of-gamut colours keeps these near 35 dB at every rate).
struct Floor {
  uint32_t cid;
  double luma;
  double chroma;
  double rgbLuma;
  double rgbChroma;
  double rgbOwn;  // RGB decoded to its own format: R, G and B at 10-bit scale
};
const Floor kFloors[] = {
    {1235, 47.5, 48.5, 47.5, 47.5, 34.5}, {1237, 44.0, 47.0, 43.5, 43.5, 34.5},
    {1238, 46.0, 47.0, 46.0, 46.0, 34.5}, {1241, 46.5, 48.5, 46.0, 47.0, 34.5},
    {1242, 43.0, 47.0, 42.0, 42.0, 34.0}, {1243, 45.5, 47.0, 44.5, 45.5, 34.5},
    {1244, 44.5, 47.0, 43.0, 43.5, 34.0}, {1250, 48.5, 49.0, 48.5, 48.5, 34.5},
    {1251, 46.5, 47.0, 46.0, 46.5, 34.5}, {1252, 44.5, 47.0, 44.5, 45.5, 34.5},
    {1253, 34.0, 46.0, 34.0, 32.5, 28.5}, {1254, 33.5, 45.5, 33.0, 32.0, 28.0},
};

struct Case {
  uint32_t cid;
  const char* format;
  bool reference;
};

// The host formats both directions serve: packed 8-bit in both orders, 10 bits in 16-bit
// words, 2.14, float, the 8-bit image with a 2-bit plane, v210.
const char* const kFormats[] = {"uyvy", "yuy2", "yuv16", "yuv2.14", "yuvf", "yuv10p", "v210"};

std::vector<Case> AllCases() {
  std::vector<Case> cases;
  for (const Floor& f : kFloors)
    for (const char* fmt :
         {"uyvy", "yuy2", "yuv16", "yuv2.14", "yuvf", "yuv10p", "v210", "argb", "bgra", "rgb16", "rgb2.14", "rgbs"})
      for (bool ref : {false, true}) cases.push_back({f.cid, fmt, ref});
  return cases;
}

std::string CaseName(const ::testing::TestParamInfo<Case>& info) {
  std::string f = info.param.format;
  for (char& c : f)
    if (!isalnum(static_cast<unsigned char>(c))) c = '_';
  return std::to_string(info.param.cid) + "_" + f + (info.param.reference ? "_reference" : "_sse2");
}

class RoundTrip : public ::testing::TestWithParam<Case> {};

struct Picture {
  const orvex::Raster* raster;
  const orvex::PixelFormat* format;
  const orvex::PixelFormat* decodeFormat = nullptr;  // RGB frames decode to 16-bit YCbCr
  bool rgb = false;
  orvex::Planes planes;  // what the frame holds, as 4:2:2 YCbCr
  std::unique_ptr<orvex::AlignedBytes> frame;
};

// The generated picture, or `planes` of the raster's size.
Picture MakePicture(const Case& c, orvex::Planes planes = {}) {
  Picture p;
  p.raster = orvex::FindRaster(c.cid);
  p.format = orvex::FindFormat(c.format);
  p.rgb = p.format->componentCode == 2;
  p.decodeFormat = p.rgb ? orvex::FindFormat("yuv16") : p.format;
  p.planes = planes.y.empty() ? orvex::GenerateTestPicture(p.raster->width, p.raster->height) : std::move(planes);
  p.frame = std::make_unique<orvex::AlignedBytes>(
      orvex::HostFrameBytes(*p.format, p.raster->width, p.raster->height, 0));
  EXPECT_TRUE(orvex::PackPlanes(p.planes, *p.format, 0, p.frame->data()));
  if (p.rgb) {
    EXPECT_TRUE(orvex::UnpackPlanes(p.frame->data(), *p.format, p.raster->width, p.raster->height, 0, &p.planes));
  }
  return p;
}

std::unique_ptr<Session> OpenSession(const Case& c, const Picture& p, int threads, Direction d) {
  SessionSettings s;
  s.cid = c.cid;
  s.format = d == Direction::kDecode ? p.decodeFormat : p.format;
  s.threads = threads;
  s.referenceKernels = c.reference;
  std::string error;
  std::unique_ptr<Session> session = Session::Open(s, d, &error);
  if (!session) ADD_FAILURE() << error;
  return session;
}

std::vector<uint8_t> Encode(const Case& c, const Picture& p, int threads) {
  std::unique_ptr<Session> enc = OpenSession(c, p, threads, Direction::kEncode);
  if (!enc) return {};
  orvex::AlignedBytes out(enc->CompressedFrameSize());
  uint32_t size = 0;
  const int32_t rc = enc->Encode(p.frame->data(), out.data(), &size);
  EXPECT_EQ(0, rc) << orvex::StatusText(rc);
  EXPECT_EQ(enc->CompressedFrameSize(), size);
  return std::vector<uint8_t>(out.data(), out.data() + enc->CompressedFrameSize());
}

std::vector<uint8_t> Decode(const Case& c, const Picture& p, const std::vector<uint8_t>& frame, int threads) {
  std::unique_ptr<Session> dec = OpenSession(c, p, threads, Direction::kDecode);
  if (!dec) return {};
  orvex::AlignedBytes in(frame.size()), out(orvex::HostFrameBytes(*p.decodeFormat, p.raster->width, p.raster->height, 0));
  std::memcpy(in.data(), frame.data(), frame.size());
  const int32_t rc = dec->Decode(in.data(), out.data());
  EXPECT_EQ(0, rc) << orvex::StatusText(rc);
  return std::vector<uint8_t>(out.data(), out.data() + out.size());
}

double PlanePsnr(const std::vector<uint16_t>& a, const std::vector<uint16_t>& b) {
  double sse = 0;
  for (size_t i = 0; i < a.size(); ++i) sse += (double(a[i]) - b[i]) * (double(a[i]) - b[i]);
  return sse == 0 ? 99.0 : 10.0 * std::log10(1023.0 * 1023.0 * double(a.size()) / sse);
}

const Floor& FloorOf(uint32_t cid) {
  for (const Floor& f : kFloors)
    if (f.cid == cid) return f;
  ADD_FAILURE() << "no floor for " << cid;
  return kFloors[0];
}

TEST_P(RoundTrip, MeetsFloorAndIsThreadIndependent) {
  const Case c = GetParam();
  const Picture p = MakePicture(c);
  const Floor& floor = FloorOf(c.cid);
  const uint8_t tail[4] = {0x60, 0x0D, 0xC0, 0xDE};
  for (int threads : {1, 2, 8}) {
    SCOPED_TRACE(::testing::Message() << threads << " encode thread(s)");
    const std::vector<uint8_t> frame = Encode(c, p, threads);
    ASSERT_FALSE(frame.empty());
    EXPECT_EQ(0, std::memcmp(frame.data() + frame.size() - 4, tail, 4));
    if (threads == 1) {
      EXPECT_EQ(frame, Encode(c, p, 1)) << "encoding is not deterministic";
    }
    if (threads == 2) {
      EXPECT_TRUE(frame == Encode(c, p, 3)) << "2 and 3 threads share a job stride";
    }

    const std::vector<uint8_t> d1 = Decode(c, p, frame, 1);
    EXPECT_TRUE(d1 == Decode(c, p, frame, 4)) << "decoded bytes differ between 1 and 4 decode threads";
    orvex::Planes back;
    ASSERT_TRUE(orvex::UnpackPlanes(d1.data(), *p.decodeFormat, p.raster->width, p.raster->height, 0, &back));
    const orvex::Psnr q = orvex::ComputePsnr(p.planes, back, p.raster->bitDepth);
    EXPECT_GE(q.y, p.rgb ? floor.rgbLuma : floor.luma);
    EXPECT_GE(q.cb, p.rgb ? floor.rgbChroma : floor.chroma);
    EXPECT_GE(q.cr, p.rgb ? floor.rgbChroma : floor.chroma);
    if (p.rgb) {  // and back to the RGB format itself, against the RGB frame it coded
      Picture asRgb;
      asRgb.raster = p.raster, asRgb.format = asRgb.decodeFormat = p.format;
      orvex::RgbPlanes want, got;
      ASSERT_TRUE(orvex::ReadRgbCodes(p.frame->data(), *p.format, p.raster->width, p.raster->height, 0, &want));
      ASSERT_TRUE(orvex::ReadRgbCodes(Decode(c, asRgb, frame, 1).data(), *p.format, p.raster->width,
                                      p.raster->height, 0, &got));
      const double r = PlanePsnr(want.r, got.r), g = PlanePsnr(want.g, got.g), b = PlanePsnr(want.b, got.b);
      EXPECT_GE(std::min(r, std::min(g, b)), floor.rgbOwn) << "R " << r << " G " << g << " B " << b;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(AllIds, RoundTrip, ::testing::ValuesIn(AllCases()), CaseName);

// Encodes and decodes the picture with 4 threads each way; the decoded planes.
orvex::Planes RoundTripPlanes(const Case& c, const Picture& p) {
  orvex::Planes back;
  const std::vector<uint8_t> frame = Encode(c, p, 4);
  if (frame.empty()) return back;
  const std::vector<uint8_t> d = Decode(c, p, frame, 4);
  EXPECT_TRUE(orvex::UnpackPlanes(d.data(), *p.format, p.raster->width, p.raster->height, 0, &back));
  return back;
}

orvex::Planes FlatPlanes(uint32_t width, uint32_t height, uint16_t y, uint16_t cb, uint16_t cr) {
  orvex::Planes p;
  p.Resize(width, height);
  std::fill(p.y.begin(), p.y.end(), y);
  std::fill(p.cb.begin(), p.cb.end(), cb);
  std::fill(p.cr.begin(), p.cr.end(), cr);
  return p;
}

// Flat pictures decode exactly at every ID and format, to the last line: the lines below
// the picture in its last macroblock row copy the last picture line, so no block of a
// flat picture holds an edge. Colours at 10-bit scale, one inside the range and one at its
// ends; multiples of 4 are exact at 8 bits, the last only where both the ID and the format
// (yuv16, yuv10p, v210) carry 10 bits.
TEST(RoundTripFlat, EveryIdAndFormatDecodesAFlatPictureExactly) {
  struct Colour {
    uint16_t y, cb, cr;
    bool tenBitOnly;
  };
  const Colour colours[] = {{360, 804, 188, false}, {1020, 0, 1020, false}, {361, 803, 190, true}};
  for (const Floor& f : kFloors)
    for (const char* fmt : kFormats)
      for (const Colour& k : colours) {
        const Case c{f.cid, fmt, false};
        const orvex::Raster* r = orvex::FindRaster(c.cid);
        const bool tenBitFormat =
            std::string(fmt) == "yuv16" || std::string(fmt) == "yuv10p" || std::string(fmt) == "v210";
        if (k.tenBitOnly && (r->bitDepth != 10 || !tenBitFormat)) continue;
        SCOPED_TRACE(::testing::Message() << c.cid << " " << fmt << " Y " << k.y << " Cb " << k.cb << " Cr " << k.cr);
        const Picture p = MakePicture(c, FlatPlanes(r->width, r->height, k.y, k.cb, k.cr));
        const orvex::Planes back = RoundTripPlanes(c, p);
        ASSERT_EQ(back.y.size(), p.planes.y.size());
        EXPECT_TRUE(back.y == p.planes.y);
        EXPECT_TRUE(back.cb == p.planes.cb);
        EXPECT_TRUE(back.cr == p.planes.cr);
      }
}

// Squared error and sample count of lines [first, end) over the three planes.
struct LineError {
  double sum = 0;
  size_t samples = 0;
};
LineError ErrorOfLines(const orvex::Planes& a, const orvex::Planes& b, uint32_t first, uint32_t end) {
  LineError e;
  const auto add = [&](const std::vector<uint16_t>& x, const std::vector<uint16_t>& y, uint32_t width) {
    for (size_t i = size_t(first) * width; i < size_t(end) * width; ++i) {
      const double d = double(x[i]) - double(y[i]);
      e.sum += d * d;
    }
    e.samples += size_t(end - first) * width;
  };
  add(a.y, b.y, a.width);
  add(a.cb, b.cb, a.width / 2);
  add(a.cr, b.cr, a.width / 2);
  return e;
}

double PsnrOf(const LineError& e, int bitDepth) {
  const double peak = bitDepth == 10 ? 1023.0 : 255.0;
  const double scale = bitDepth == 10 ? 1.0 : 4.0;  // the planes are at 10-bit scale
  const double mse = e.sum / (scale * scale) / double(e.samples);
  return mse == 0 ? 99.0 : 10.0 * std::log10(peak * peak / mse);
}

// Smooth waves in all three planes, exact at the ID's depth.
orvex::Planes SmoothPlanes(uint32_t width, uint32_t height, int bitDepth) {
  orvex::Planes p;
  p.Resize(width, height);
  const uint16_t step = bitDepth == 10 ? 1 : 4;
  const auto q = [step](double v) { return uint16_t(uint16_t(v) / step * step); };
  for (uint32_t r = 0; r < height; ++r) {
    for (uint32_t x = 0; x < width; ++x)
      p.y[size_t(r) * width + x] = q(512 + 300 * std::sin(x / 97.0 + r / 61.0) + 120 * std::cos(r / 43.0 - x / 151.0));
    for (uint32_t x = 0; x < width / 2; ++x) {
      p.cb[size_t(r) * (width / 2) + x] = q(512 + 200 * std::sin(x / 53.0 - r / 71.0));
      p.cr[size_t(r) * (width / 2) + x] = q(512 + 200 * std::cos(x / 67.0 + r / 47.0));
    }
  }
  return p;
}

// A field of 540 lines ends 4 lines into its last macroblock row. Those pad lines must
// cost the visible lines above them nothing: the frame's last 8 lines (the last 4 of
// each field) code within 0.3 dB of the rest of the picture.
TEST(RoundTripPadLines, LastLinesOfFieldCodedIdsCodeLikeTheRest) {
  for (uint32_t cid : {1241u, 1242u, 1243u, 1244u}) {
    const orvex::Raster* r = orvex::FindRaster(cid);
    const Case c{cid, r->bitDepth == 10 ? "yuv16" : "uyvy", false};
    const Picture p = MakePicture(c, SmoothPlanes(r->width, r->height, r->bitDepth));
    const orvex::Planes back = RoundTripPlanes(c, p);
    ASSERT_EQ(back.y.size(), p.planes.y.size()) << cid;
    const double rest = PsnrOf(ErrorOfLines(p.planes, back, 0, r->height - 8), r->bitDepth);
    const double last = PsnrOf(ErrorOfLines(p.planes, back, r->height - 8, r->height), r->bitDepth);
    EXPECT_GE(last, rest - 0.3) << cid << ": rest " << rest << " dB, last 8 lines " << last << " dB";
  }
}

// A 220 Mbit/s ID is never worse than the 145 Mbit/s ID of the same raster.
TEST(RoundTripRates, HigherRateIsNotWorse) {
  const uint32_t pairs[][2] = {{1238, 1237}, {1243, 1242}, {1251, 1252}};
  for (const auto& pr : pairs) {
    double luma[2];
    for (int k = 0; k < 2; ++k) {
      const Case c{pr[k], "uyvy", false};
      const Picture p = MakePicture(c);
      const std::vector<uint8_t> d = Decode(c, p, Encode(c, p, 4), 4);
      orvex::Planes back;
      ASSERT_TRUE(orvex::UnpackPlanes(d.data(), *p.format, p.raster->width, p.raster->height, 0, &back));
      luma[k] = orvex::ComputePsnr(p.planes, back, p.raster->bitDepth).y;
    }
    EXPECT_GE(luma[0], luma[1]) << pr[0] << " vs " << pr[1];
  }
}

// ---------------------------------------------------------------------------------
// RGB decoding: frames encoded from 16-bit YCbCr decode into every RGB format close to
// the BT.709 video-range RGB of the source picture, the same bytes at 1 and 4 threads.
// ---------------------------------------------------------------------------------

// R, G, B floors (dB, 10-bit scale), a little under what the codec measured.
struct RgbFloor {
  uint32_t cid;
  double rgb;
};
const RgbFloor kRgbFloors[] = {
    {1235, 45.8}, {1237, 43.8}, {1238, 45.0}, {1241, 45.4}, {1242, 43.3}, {1243, 44.6},
    {1244, 44.0}, {1250, 46.4}, {1251, 45.3}, {1252, 44.0}, {1253, 35.0}, {1254, 33.6},
};

std::vector<Case> RgbCases() {
  std::vector<Case> cases;
  for (const RgbFloor& f : kRgbFloors)
    for (const char* fmt : {"argb", "bgra", "rgb16", "rgb2.14", "rgbs"})
      for (bool ref : {false, true}) cases.push_back({f.cid, fmt, ref});
  return cases;
}

// The video-range RGB of a 4:2:2 picture at 10-bit scale, in double: BT.709 colour
// differences times 219/224; odd pixels take the mean of their two chroma neighbours.
orvex::RgbPlanes RgbOf(const orvex::Planes& p) {
  orvex::RgbPlanes out;
  out.width = p.width;
  out.height = p.height;
  const size_t n = size_t(p.width) * p.height;
  out.r.resize(n);
  out.g.resize(n);
  out.b.resize(n);
  const double s = 219.0 / 224.0;
  auto clamp = [](double v) { return static_cast<uint16_t>(std::lround(std::min(1023.0, std::max(0.0, v)))); };
  for (uint32_t y = 0; y < p.height; ++y)
    for (uint32_t x = 0; x < p.width; ++x) {
      const size_t c0 = size_t(y) * (p.width / 2) + x / 2;
      const size_t c1 = x % 2 == 1 && x / 2 + 1 < p.width / 2 ? c0 + 1 : c0;
      const double cb = (p.cb[c0] + p.cb[c1]) / 2.0 - 512, cr = (p.cr[c0] + p.cr[c1]) / 2.0 - 512;
      const double l = p.y[size_t(y) * p.width + x];
      const size_t i = size_t(y) * p.width + x;
      out.r[i] = clamp(l + 1.5748 * s * cr);
      out.g[i] = clamp(l - (0.1873 * cb + 0.4681 * cr) * s);
      out.b[i] = clamp(l + 1.8556 * s * cb);
    }
  return out;
}

class RgbRoundTrip : public ::testing::TestWithParam<Case> {};

TEST_P(RgbRoundTrip, MeetsFloorAndIsThreadIndependent) {
  const Case c = GetParam();
  const Case source{c.cid, "yuv16", false};
  const Picture p = MakePicture(source);
  const std::vector<uint8_t> frame = Encode(source, p, 4);
  ASSERT_FALSE(frame.empty());
  Picture rgb;
  rgb.raster = p.raster;
  rgb.format = orvex::FindFormat(c.format);
  rgb.decodeFormat = rgb.format;  // decoded to the RGB format itself
  rgb.rgb = true;
  rgb.frame = std::make_unique<orvex::AlignedBytes>(
      orvex::HostFrameBytes(*rgb.format, p.raster->width, p.raster->height, 0));
  const std::vector<uint8_t> d1 = Decode(c, rgb, frame, 1);
  EXPECT_TRUE(d1 == Decode(c, rgb, frame, 4)) << "decoded bytes differ between 1 and 4 decode threads";
  orvex::RgbPlanes back;
  ASSERT_TRUE(orvex::ReadRgbCodes(d1.data(), *rgb.format, p.raster->width, p.raster->height, 0, &back));
  const orvex::RgbPlanes want = RgbOf(p.planes);
  double floor = 0;
  for (const RgbFloor& f : kRgbFloors)
    if (f.cid == c.cid) floor = f.rgb;
  EXPECT_GE(PlanePsnr(want.r, back.r), floor) << "R";
  EXPECT_GE(PlanePsnr(want.g, back.g), floor) << "G";
  EXPECT_GE(PlanePsnr(want.b, back.b), floor) << "B";
}

INSTANTIATE_TEST_SUITE_P(AllIds, RgbRoundTrip, ::testing::ValuesIn(RgbCases()), CaseName);

// ---------------------------------------------------------------------------------
// Thin raster: compression ID 1244 from and to 1920-wide host frames.
// ---------------------------------------------------------------------------------
constexpr uint32_t kThinWidth = 1920, kThinLines = 1080;

struct ThinSession {
  const orvex::PixelFormat* format;
  uint32_t resolution;
  uint32_t fieldLayout;  // 0: the lowest served
};

std::unique_ptr<Session> OpenThin(const ThinSession& t, int threads, Direction d) {
  SessionSettings s;
  s.cid = 1244;
  s.format = t.format;
  s.resolution = t.resolution;
  s.fieldLayout = t.fieldLayout;
  s.thinRaster = true;
  s.threads = threads;
  std::string error;
  std::unique_ptr<Session> session = Session::Open(s, d, &error);
  if (!session) ADD_FAILURE() << error;
  return session;
}

bool ThinServed(const orvex::PixelFormat& f, uint32_t resolution, CodecDirection d, uint32_t layout) {
  const UnCompInfo u =
      testsupport::UnCompFormat(f.componentCode, f.componentOrder, resolution, f.pixelFormat, layout, 1);
  return IsServed(d, FormatRequestOf(u, true));
}

// The generated 1920-wide picture in a format (`planes` is what the frame holds, as 4:2:2
// YCbCr: for RGB the picture clipped to the RGB gamut), and its thin-raster frames at the
// encode thread counts given (by default 1, 2, 3 and 8).
struct ThinFrames {
  orvex::Planes planes;
  std::vector<std::vector<uint8_t>> frames;  // in the order of the thread counts
};

ThinFrames EncodeThin(const orvex::PixelFormat& f, std::initializer_list<int> threadCounts = {1, 2, 3, 8}) {
  ThinFrames t;
  t.planes = orvex::GenerateTestPicture(kThinWidth, kThinLines);
  orvex::AlignedBytes src(orvex::HostFrameBytes(f, kThinWidth, kThinLines, 0));
  EXPECT_TRUE(orvex::PackPlanes(t.planes, f, 0, src.data()));
  if (f.componentCode == 2) {
    EXPECT_TRUE(orvex::UnpackPlanes(src.data(), f, kThinWidth, kThinLines, 0, &t.planes));
  }
  for (int threads : threadCounts) {
    std::unique_ptr<Session> enc = OpenThin({&f, 1, 0}, threads, Direction::kEncode);
    if (!enc) return t;
    orvex::AlignedBytes out(enc->CompressedFrameSize());
    uint32_t size = 0;
    const int32_t rc = enc->Encode(src.data(), out.data(), &size);
    EXPECT_EQ(0, rc) << orvex::StatusText(rc);
    EXPECT_EQ(enc->CompressedFrameSize(), size);
    t.frames.emplace_back(out.data(), out.data() + enc->CompressedFrameSize());
  }
  return t;
}

std::vector<uint8_t> DecodeThin(const ThinSession& t, const std::vector<uint8_t>& frame, int threads) {
  std::unique_ptr<Session> dec = OpenThin(t, threads, Direction::kDecode);
  if (!dec) return {};
  orvex::AlignedBytes in(frame.size());
  std::memcpy(in.data(), frame.data(), frame.size());
  const size_t bytes = orvex::HostFrameBytes(*t.format, kThinWidth / t.resolution, kThinLines / t.resolution, 0);
  orvex::AlignedBytes dst(bytes + 16);  // 16 guard bytes behind the frame
  std::memset(dst.data(), 0xA5, bytes + 16);
  const int32_t rc = dec->Decode(in.data(), dst.data());
  EXPECT_EQ(0, rc) << orvex::StatusText(rc);
  for (size_t i = bytes; i < bytes + 16; ++i) EXPECT_EQ(0xA5, dst.data()[i]) << "written past the frame";
  return std::vector<uint8_t>(dst.data(), dst.data() + bytes);
}

// Every format served for thin-raster encoding: the frames have the frame size, end in
// the end-of-field markers, pass the library's validation, repeat exactly and share bytes
// across the encode thread counts of one job stride (1 to 3 for a two-field ID); decoded
// back to 1920 wide they stay above a floor measured on the generated picture (8-bit
// scale: 38.2 dB luma, 48.2 .. 48.6 chroma from YCbCr; from RGB 37.9 chroma, whose
// gamut-clipped edges lose to the narrowing what the luma loses).
TEST(ThinRaster, EncodesEveryServedFormatFromTheDisplayWidth) {
  const orvex::PixelFormat* yuv16 = orvex::FindFormat("yuv16");
  int served = 0;
  for (const orvex::PixelFormat& f : orvex::AllFormats()) {
    if (!ThinServed(f, 1, CodecDirection::kEncode, kLayoutInterleaved)) continue;
    SCOPED_TRACE(f.name);
    ++served;
    const ThinFrames t = EncodeThin(f);
    ASSERT_EQ(4u, t.frames.size());
    const uint8_t tail[4] = {0x60, 0x0D, 0xC0, 0xDE};
    for (const std::vector<uint8_t>& frame : t.frames) {
      ASSERT_EQ(frame.size(), 606208u);
      EXPECT_EQ(0, std::memcmp(frame.data() + frame.size() / 2 - 4, tail, 4));
      EXPECT_EQ(0, std::memcmp(frame.data() + frame.size() - 4, tail, 4));
      orvex::AlignedBytes copy(frame.size());
      std::memcpy(copy.data(), frame.data(), frame.size());
      EXPECT_EQ(0, orvex::ValidateFrame(copy.data(), 1244));
    }
    EXPECT_EQ(t.frames[0], EncodeThin(f).frames[0]) << "encoding is not deterministic";
    EXPECT_TRUE(t.frames[0] == t.frames[1] && t.frames[1] == t.frames[2]) << "1 to 3 threads share a job stride";
    const std::vector<uint8_t> back = DecodeThin({yuv16, 1, 0}, t.frames[3], 1);
    orvex::Planes planes;
    ASSERT_TRUE(orvex::UnpackPlanes(back.data(), *yuv16, kThinWidth, kThinLines, 0, &planes));
    const orvex::Psnr q = orvex::ComputePsnr(t.planes, planes, 8);
    const bool rgb = f.componentCode == 2;
    EXPECT_GE(q.y, rgb ? 37.0 : 37.5);
    EXPECT_GE(std::min(q.cb, q.cr), rgb ? 37.0 : 46.5);
  }
  EXPECT_GE(served, 9);
}

// The job strides beyond 1 to 3 threads: 4 to 7 threads share one, 8 and more another.
TEST(ThinRaster, EncodeThreadCountsOfOneJobStrideGiveTheSameFrame) {
  const ThinFrames t = EncodeThin(*orvex::FindFormat("uyvy"), {4, 7, 8, 16});
  ASSERT_EQ(4u, t.frames.size());
  EXPECT_TRUE(t.frames[0] == t.frames[1]) << "4 and 7 threads";
  EXPECT_TRUE(t.frames[2] == t.frames[3]) << "8 and 16 threads";
}

// The source picture as the half- and quarter-resolution decode sees it: the first
// field's lines (every other frame line), at quarter resolution pairs of them, and the
// samples averaged in runs of `d` across.
orvex::Planes Reduced(const orvex::Planes& p, uint32_t d) {
  orvex::Planes r;
  r.Resize(p.width / d, p.height / d);
  const uint32_t rows = d / 2;  // field lines per output line
  auto average = [&](const std::vector<uint16_t>& plane, uint32_t width, uint32_t line, uint32_t x) {
    uint32_t sum = 0;
    for (uint32_t i = 0; i < rows; ++i)
      for (uint32_t j = 0; j < d; ++j) sum += plane[size_t(2 * (line * rows + i)) * width + x * d + j];
    return static_cast<uint16_t>((sum + rows * d / 2) / (rows * d));
  };
  for (uint32_t line = 0; line < r.height; ++line) {
    for (uint32_t x = 0; x < r.width; ++x) r.y[size_t(line) * r.width + x] = average(p.y, p.width, line, x);
    for (uint32_t x = 0; x < r.width / 2; ++x) {
      r.cb[size_t(line) * (r.width / 2) + x] = average(p.cb, p.width / 2, line, x);
      r.cr[size_t(line) * (r.width / 2) + x] = average(p.cr, p.width / 2, line, x);
    }
  }
  return r;
}

orvex::Planes TopLines(const orvex::Planes& p, uint32_t lines) {
  orvex::Planes r;
  r.Resize(p.width, lines);
  std::copy(p.y.begin(), p.y.begin() + r.y.size(), r.y.begin());
  std::copy(p.cb.begin(), p.cb.begin() + r.cb.size(), r.cb.begin());
  std::copy(p.cr.begin(), p.cr.begin() + r.cr.size(), r.cr.begin());
  return r;
}

// Half and quarter resolution widen through the draft filter into 960- and 480-wide
// packed 8-bit pictures of the first field, alike for every decode thread count.
TEST(ThinRaster, HalfAndQuarterGivePacked8BitPictures) {
  const ThinFrames t = EncodeThin(*orvex::FindFormat("uyvy"));
  ASSERT_FALSE(t.frames.empty());
  for (const char* name : {"uyvy", "yuy2"}) {
    const orvex::PixelFormat* f = orvex::FindFormat(name);
    for (uint32_t d : {2u, 4u}) {
      SCOPED_TRACE(::testing::Message() << name << " at 1/" << d);
      ASSERT_TRUE(ThinServed(*f, d, CodecDirection::kDecode, kLayoutFirstFieldOnly));
      const ThinSession session{f, d, 0};
      const std::vector<uint8_t> one = DecodeThin(session, t.frames[0], 1);
      ASSERT_EQ(orvex::HostFrameBytes(*f, 1920 / d, 1080 / d, 0), one.size());
      EXPECT_TRUE(one == DecodeThin(session, t.frames[0], 8)) << "1 and 8 decode threads differ";
      orvex::Planes back;
      ASSERT_TRUE(orvex::UnpackPlanes(one.data(), *f, 1920 / d, 1080 / d, 0, &back));
      const orvex::Planes want = Reduced(t.planes, d);
      // The whole picture (its zone plate aliases differently from a plain average), and
      // its smooth top band (the first eighth of the lines).
      const orvex::Psnr q = orvex::ComputePsnr(want, back, 8);
      const orvex::Psnr top = orvex::ComputePsnr(TopLines(want, want.height / 8), TopLines(back, want.height / 8), 8);
      // Measured 26.3 / 19.8 dB luma (whole) and 46.9 / 51.0 (top band), chroma 49.7 .. 52.0.
      EXPECT_GE(q.y, d == 2 ? 25.5 : 19.0);
      EXPECT_GE(top.y, 45.0);
      EXPECT_GE(std::min(q.cb, q.cr), 48.0);
      EXPECT_GE(std::min(top.cb, top.cr), 48.0);
    }
  }
  // The planar 8-bit format 2 has no writer of the draft filter's 8-bit lines.
  const orvex::PixelFormat planar{"planar", 8, 2, 2};
  EXPECT_FALSE(ThinServed(planar, 2, CodecDirection::kDecode, kLayoutFirstFieldOnly));
}

// Full resolution widens 1440 to 1920 into every pixel format served there, alike for
// every decode thread count, above floors measured on the generated picture: YCbCr
// against the source (38.2 dB luma, 48.2 .. 48.6 chroma), RGB against the source's
// video-range RGB (10-bit scale).
TEST(ThinRaster, DecodesToTheDisplayWidthInEveryServedFormat) {
  const ThinFrames t = EncodeThin(*orvex::FindFormat("uyvy"));
  ASSERT_FALSE(t.frames.empty());
  const orvex::RgbPlanes rgbWant = RgbOf(t.planes);
  int served = 0;
  for (const orvex::PixelFormat& f : orvex::AllFormats()) {
    if (!ThinServed(f, 1, CodecDirection::kDecode, kLayoutInterleaved)) continue;
    SCOPED_TRACE(f.name);
    ++served;
    const ThinSession session{&f, 1, 0};
    const std::vector<uint8_t> one = DecodeThin(session, t.frames[0], 1);
    ASSERT_EQ(orvex::HostFrameBytes(f, 1920, 1080, 0), one.size());
    EXPECT_TRUE(one == DecodeThin(session, t.frames[0], 8)) << "1 and 8 decode threads differ";
    if (f.componentCode == 2) {
      orvex::RgbPlanes back;
      ASSERT_TRUE(orvex::ReadRgbCodes(one.data(), f, 1920, 1080, 0, &back));
      EXPECT_GE(PlanePsnr(rgbWant.r, back.r), 36.0) << "R";
      EXPECT_GE(PlanePsnr(rgbWant.g, back.g), 36.0) << "G";
      EXPECT_GE(PlanePsnr(rgbWant.b, back.b), 36.0) << "B";
      continue;
    }
    if (!orvex::CanConvert(f)) continue;
    orvex::Planes back;
    ASSERT_TRUE(orvex::UnpackPlanes(one.data(), f, 1920, 1080, 0, &back));
    const orvex::Psnr q = orvex::ComputePsnr(t.planes, back, 8);
    EXPECT_GE(q.y, 37.5);
    EXPECT_GE(std::min(q.cb, q.cr), 47.5);
  }
  EXPECT_GE(served, 9);
}

}  // namespace
