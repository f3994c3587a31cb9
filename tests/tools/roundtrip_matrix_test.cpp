// Encode-then-decode matrix through the public interface: every production compression
// ID, every format both directions support, thread counts and kernel sets.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "tools/orvex/commands.h"
#include "tools/orvex/io.h"
#include "tools/orvex/rgb_picture.h"
#include "tools/orvex/session.h"

namespace {

using orvex::Direction;
using orvex::Session;
using orvex::SessionSettings;

// PSNR floors (dB) on the generated picture, luma and chroma, set a little under what the
// codec measured: 8-bit scale for 8-bit IDs, 10-bit scale for 10-bit IDs.
struct Floor {
  uint32_t cid;
  double luma;
  double chroma;
};
const Floor kFloors[] = {
    {1235, 47.5, 48.5}, {1237, 44.0, 47.0}, {1238, 46.0, 47.0}, {1241, 46.5, 48.5},
    {1242, 43.0, 47.0}, {1243, 45.5, 47.0}, {1244, 44.5, 47.0}, {1250, 48.5, 49.0},
    {1251, 46.5, 47.0}, {1252, 44.5, 47.0}, {1253, 34.0, 46.0}, {1254, 32.5, 44.5},
};

struct Case {
  uint32_t cid;
  const char* format;
  bool reference;
};

std::vector<Case> AllCases() {
  std::vector<Case> cases;
  for (const Floor& f : kFloors)
    for (const char* fmt : {"uyvy", "yuy2", "yuv16"})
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
  orvex::Planes planes;
  std::unique_ptr<orvex::AlignedBytes> frame;
};

Picture MakePicture(const Case& c) {
  Picture p;
  p.raster = orvex::FindRaster(c.cid);
  p.format = orvex::FindFormat(c.format);
  p.planes = orvex::GenerateTestPicture(p.raster->width, p.raster->height);
  p.frame = std::make_unique<orvex::AlignedBytes>(
      orvex::HostFrameBytes(*p.format, p.raster->width, p.raster->height, 0));
  EXPECT_TRUE(orvex::PackPlanes(p.planes, *p.format, 0, p.frame->data()));
  return p;
}

std::unique_ptr<Session> OpenSession(const Case& c, const Picture& p, int threads, Direction d) {
  SessionSettings s;
  s.cid = c.cid;
  s.format = p.format;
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
  orvex::AlignedBytes in(frame.size()), out(p.frame->size());
  std::memcpy(in.data(), frame.data(), frame.size());
  const int32_t rc = dec->Decode(in.data(), out.data());
  EXPECT_EQ(0, rc) << orvex::StatusText(rc);
  return std::vector<uint8_t>(out.data(), out.data() + out.size());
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
    ASSERT_TRUE(orvex::UnpackPlanes(d1.data(), *p.format, p.raster->width, p.raster->height, 0, &back));
    const orvex::Psnr q = orvex::ComputePsnr(p.planes, back, p.raster->bitDepth);
    EXPECT_GE(q.y, floor.luma);
    EXPECT_GE(q.cb, floor.chroma);
    EXPECT_GE(q.cr, floor.chroma);
  }
}

INSTANTIATE_TEST_SUITE_P(AllIds, RoundTrip, ::testing::ValuesIn(AllCases()), CaseName);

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

double PlanePsnr(const std::vector<uint16_t>& a, const std::vector<uint16_t>& b) {
  double sse = 0;
  for (size_t i = 0; i < a.size(); ++i) sse += (double(a[i]) - b[i]) * (double(a[i]) - b[i]);
  return sse == 0 ? 99.0 : 10.0 * std::log10(1023.0 * 1023.0 * double(a.size()) / sse);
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
  rgb.frame = std::make_unique<orvex::AlignedBytes>(
      orvex::HostFrameBytes(*rgb.format, p.raster->width, p.raster->height, 0));
  const std::vector<uint8_t> d1 = Decode(c, rgb, frame, 1);
  EXPECT_TRUE(d1 == Decode(c, rgb, frame, 4)) << "decoded bytes differ between 1 and 4 decode threads";
  orvex::RgbPlanes back;
  ASSERT_TRUE(orvex::UnpackRgb(d1.data(), *rgb.format, p.raster->width, p.raster->height, 0, &back));
  const orvex::RgbPlanes want = RgbOf(p.planes);
  double floor = 0;
  for (const RgbFloor& f : kRgbFloors)
    if (f.cid == c.cid) floor = f.rgb;
  EXPECT_GE(PlanePsnr(want.r, back.r), floor) << "R";
  EXPECT_GE(PlanePsnr(want.g, back.g), floor) << "G";
  EXPECT_GE(PlanePsnr(want.b, back.b), floor) << "B";
}

INSTANTIATE_TEST_SUITE_P(AllIds, RgbRoundTrip, ::testing::ValuesIn(RgbCases()), CaseName);

}  // namespace
