// Row decoder objects: row destinations, kernel wiring and result mapping, and decoded
// rows of written frames reaching the host frame (or not, when the row fails).
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <vector>

#include "base/cid_table.h"
#include "base/geometry.h"
#include "base/status.h"
#include "decoder/frame_header.h"
#include "decoder/hd_decoder.h"
#include "support/frame_writer.h"
#include "support/test_support.h"

using namespace testsupport;

namespace {

const CIDTableEntry& Entry(uint32_t id) { return *FindCIDEntry(id); }

DecoderPicture Geometry(uint32_t layout, uint32_t res, uint32_t rowBytes, uint32_t width,
                        uint32_t lines, uint8_t fieldIndex = 0) {
  DecoderPicture p;
  p.fieldLayout = layout;
  p.resolution = res;
  p.rowBytes = rowBytes;
  p.rasterWidth = width;
  p.rasterLines = lines;
  p.fieldIndex = fieldIndex;
  return p;
}

// The records a decode Configure would give the kernels for a frame-coded 8-bit picture
// written as UYVY (pixel format 1, component 8) with layout 2.
struct KernelRecords {
  IDCTParams idct;
  FormatterInfo_t info;
  explicit KernelRecords(const CIDTableEntry& e) {
    idct.fieldLayout = 2;
    idct.resolution = 1;
    idct.frameCoded = e.frameCoded;
    idct.planarPitch = e.frameWidth;
    info.componentCode = kComponentYcbcr709;
    info.chromaMode = 1;
    info.componentOrder = 1;
    info.fieldLayout = 2;
    info.resolution = 1;
    info.bitDepth = e.bitDepth;
    info.height = e.frameHeight;
    info.width = e.frameWidth;
    info.mbColumns = uint16_t(MacroblockColumns(e));
    info.mbRows = uint16_t(MacroblockRowsPerPicture(e));
    info.padLines = uint16_t(info.mbRows * 16 - e.frameHeight);
    info.blockLayout = 7;
    info.frameCoded = e.frameCoded;
    info.lumaMax = info.chromaMax = 255;
    info.lumaMin = info.chromaMin = 0;
  }
};

struct PictureFor {
  DecoderPicture pic;
  FrameHeaderInfo header;
  PictureFor(const CIDTableEntry& e, const std::vector<uint8_t>& frame, uint8_t* out) {
    EXPECT_EQ(kStatusOk, ParseFrameHeader(frame.data(), frame.size(), e, &header));
    pic.entry = &e;
    pic.pictureStart = frame.data();
    pic.pictureBytes = PictureBytes(e);
    pic.payloadOffset = header.headerSizeWord & ~3u;
    pic.rowTableOffset = header.rowTableOffset;
    std::copy(header.lumaWeights, header.lumaWeights + 64, pic.lumaWeights);
    std::copy(header.chromaWeights, header.chromaWeights + 64, pic.chromaWeights);
    pic.outputBase = out;
    pic.fieldLayout = 2;
    pic.resolution = 1;
    pic.rasterLines = e.frameHeight;
    pic.rasterWidth = e.frameWidth;
    pic.mbRows = uint32_t(MacroblockRowsPerPicture(e));
    pic.padLines = pic.mbRows * 16 - e.frameHeight;
  }
};

}  // namespace

TEST(RowDestinations, OffsetsPerLayoutCodingAndResolution) {
  const uint32_t R = 3840;  // 1920 UYVY pixels
  struct Case {
    uint32_t layout, res, frameCoded;
    uint64_t perRow;
  };
  const Case cases[] = {
      {1, 1, 0, 32 * R}, {2, 1, 0, 32 * R}, {64, 1, 0, 32 * R}, {1, 1, 1, 16 * R},
      {4, 1, 0, 16 * R}, {8, 1, 1, 8 * R},  {16, 1, 0, 16 * R}, {32, 4, 0, 8 * R},
      {16, 4, 1, 4 * R}, {512, 2, 0, 16 * R}, {16, 3, 1, 8 * R},  // code 3 acts as 1
  };
  for (const Case& c : cases) {
    DecoderPicture p = Geometry(c.layout, c.res, R, 1920, 1080);
    for (int row : {0, 1, 33}) {
      const RowDestinations d = ComputeRowDestinations(p, 1, 8, c.frameCoded, row);
      EXPECT_EQ(d.imageRow, c.perRow * row) << c.layout << " res " << c.res << " row " << row;
      EXPECT_EQ(d.twoBitRow, (c.perRow * row) >> 2);
    }
  }
}

TEST(RowDestinations, DefaultRowLengthsFollowTheFormatterStride) {
  // Row bytes 0: the packed length at the output resolution (v210 in 128-byte groups of
  // 48 pixels); host row bytes are used unchanged.
  EXPECT_EQ(ComputeRowDestinations(Geometry(2, 1, 0, 1920, 1080), 1, 8, 1, 1).imageRow, 16u * 3840);
  EXPECT_EQ(ComputeRowDestinations(Geometry(2, 1, 0, 1920, 1080), 1024, 8, 1, 1).imageRow, 16u * 5120);
  EXPECT_EQ(ComputeRowDestinations(Geometry(2, 1, 0, 1280, 720), 1024, 8, 1, 1).imageRow,
            16u * 27 * 128);
  EXPECT_EQ(ComputeRowDestinations(Geometry(16, 2, 0, 1920, 1080), 1, 8, 0, 1).imageRow, 16u * 1920);
  EXPECT_EQ(ComputeRowDestinations(Geometry(16, 4, 0, 1920, 1080), 4, 8, 1, 1).imageRow, 4u * 1920);
  EXPECT_EQ(ComputeRowDestinations(Geometry(2, 1, 8192, 1920, 1080), 1, 8, 1, 2).imageRow, 32u * 8192);
}

TEST(RowDestinations, TwoPlaneFormat) {
  // Pixel format 64: the 2-bit plane (R / 4 per line) precedes the 8-bit plane; in the
  // interleaved group the second field's 8-bit plane starts one line lower.
  const uint32_t R = 1920 * 2;  // 8-bit plane row of 4:2:2
  for (uint8_t field : {0, 1}) {
    const RowDestinations d = ComputeRowDestinations(Geometry(1, 1, R, 1920, 1080, field), 64, 8, 0, 2);
    EXPECT_EQ(d.imageRow, uint64_t(1080) * R / 4 + (R - R / 4) * field + 64u * R);
    EXPECT_EQ(d.twoBitRow, 64u * R / 4);
    const RowDestinations s = ComputeRowDestinations(Geometry(4, 1, R, 1920, 1080, field), 64, 8, 0, 2);
    EXPECT_EQ(s.imageRow, uint64_t(540) * R / 4 + 32u * R);
  }
}

TEST(HDDecoderObject, ResultCodesOfMissingPiecesAndKernels) {
  const CIDTableEntry& e = Entry(36864);
  std::vector<uint8_t> frame = WriteFrame(e, {FlatPicture(e, 0, 0, 1)});
  ASSERT_FALSE(frame.empty());
  const size_t outBytes = size_t(e.frameWidth) * 2 * e.frameHeight;
  GuardedBuffer out(outBytes);
  std::vector<MBBlockRecord> coeffs(kMaxMacroblocksPerRow);
  PictureFor pf(e, frame, out.data());

  HDDecoder_IntelSSE2 noPicture(1, 1, 8, 8, 0);
  EXPECT_EQ(noPicture.DecodeRowAt(0), kErrNoInitialization);

  // Pixel format 2 has no formatter outside thin raster: every row returns -8.
  HDDecoder_IntelSSE2 noFormatter(1, 2, 8, 8, 0);
  EXPECT_NE(noFormatter.InverseDct(), nullptr);
  EXPECT_EQ(noFormatter.OutputFormatter(), nullptr);
  KernelRecords rec(e);
  EXPECT_EQ(noFormatter.InitKernels(&rec.idct, &rec.info, nullptr), kErrMemoryAllocation);
  noFormatter.SetBuffers(coeffs.data(), nullptr);
  noFormatter.SetPicture(pf.pic);
  EXPECT_EQ(noFormatter.DecodeRowAt(0), kErrNoInitialization);

  // Kernels not initialised: the inverse DCT's -1 becomes -8.
  HDDecoder_IntelSSE2 uninitialised(1, 1, 8, 8, 0);
  uninitialised.SetBuffers(coeffs.data(), nullptr);
  uninitialised.SetPicture(pf.pic);
  EXPECT_EQ(uninitialised.DecodeRowAt(0), kErrNoInitialization);
  // A row outside the picture is refused before anything is written.
  EXPECT_EQ(uninitialised.DecodeRowAt(int(pf.pic.mbRows)), kErrNoInitialization);
  EXPECT_TRUE(out.GuardsIntact());
}

TEST(HDDecoderObject, DecodesRowsIntoTheFrameAndFailedRowsWriteNothing) {
  const CIDTableEntry& e = Entry(36864);  // 720 x 512, 8-bit, frame-coded
  // DC 8d decodes to midpoint + d: luma 128 + 40, chroma 128 - 20.
  std::vector<uint8_t> frame = WriteFrame(e, {FlatPicture(e, 320, -160, 1)});
  ASSERT_FALSE(frame.empty());
  const size_t rowBytes = size_t(e.frameWidth) * 2;
  const size_t outBytes = rowBytes * e.frameHeight;
  for (int cls = 0; cls < 2; ++cls) {
    std::unique_ptr<HDDecoder> dec = cls == 0 ? std::make_unique<HDDecoder>(1, 1, 8, 8, 0)
                                              : std::make_unique<HDDecoder_IntelSSE2>(1, 1, 8, 8, 0);
    KernelRecords rec(e);
    ASSERT_EQ(dec->InitKernels(&rec.idct, &rec.info, nullptr), kStatusOk);
    std::vector<MBBlockRecord> coeffs(kMaxMacroblocksPerRow);
    GuardedBuffer out(outBytes, 0x11);
    PictureFor pf(e, frame, out.data());
    dec->SetBuffers(coeffs.data(), nullptr);
    // Damage row 5: its start past the picture end.
    std::vector<uint8_t> damaged = frame;
    WriteBe32(&damaged[pf.header.rowTableOffset + 4 * 5], 0x7FFFFFF0u);
    DecoderPicture pic = pf.pic;
    pic.pictureStart = damaged.data();
    dec->SetPicture(pic);
    for (int r = 0; r < int(pic.mbRows); ++r)
      ASSERT_EQ(dec->DecodeRowAt(r), r == 5 ? kErrHuffmanDecode : kStatusOk) << "row " << r;
    ASSERT_TRUE(out.GuardsIntact());
    for (size_t line = 0; line < e.frameHeight; ++line) {
      std::set<uint8_t> values(out.data() + line * rowBytes, out.data() + (line + 1) * rowBytes);
      if (line / 16 == 5) {
        EXPECT_EQ(values, std::set<uint8_t>({0x11})) << "failed row wrote line " << line;
      } else {
        EXPECT_EQ(values, std::set<uint8_t>({168, 108})) << "line " << line;
      }
    }
  }
}
