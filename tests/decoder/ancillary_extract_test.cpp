// Ancillary-data extraction from written frames.
#include <gtest/gtest.h>

#include <vector>

#include "base/cid_table.h"
#include "base/status.h"
#include "decoder/ancillary.h"
#include "support/frame_writer.h"

using namespace testsupport;

namespace {

const CIDTableEntry& Entry(uint32_t id) { return *FindCIDEntry(id); }

std::vector<uint8_t> Packet(uint32_t line, int dataBytes, uint8_t fill) {
  std::vector<uint8_t> p = {0xFF, uint8_t(line & 0x7F), uint8_t((line >> 7) & 0x0F), 0x61, 0x62,
                            uint8_t(dataBytes)};
  for (int i = 0; i < dataBytes; ++i) p.push_back(uint8_t(fill + i));
  p.push_back(0x5C);  // checksum, copied as it is
  return p;
}

std::vector<uint8_t> Concat(std::initializer_list<std::vector<uint8_t>> parts) {
  std::vector<uint8_t> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

std::vector<uint8_t> FrameWith(uint32_t id, const std::vector<uint8_t>& first,
                               const std::vector<uint8_t>& second = {}) {
  const CIDTableEntry& e = Entry(id);
  std::vector<PictureSpec> pics(PicturesPerFrame(e), FlatPicture(e, 0, 0, 1));
  pics[0].ancillary = first;
  if (pics.size() > 1) pics[1].ancillary = second;
  return WriteFrame(e, pics);
}

std::vector<uint8_t> Extract(const std::vector<uint8_t>& frame, int32_t* result) {
  std::vector<uint8_t> out(256 + 16, 0xEE);
  *result = ExtractMetadata(frame.data(), out.data());
  for (int i = 256; i < 272; ++i) EXPECT_EQ(out[i], 0xEE) << "wrote past 256 bytes";
  out.resize(256);
  return out;
}

std::vector<uint8_t> Padded(std::vector<uint8_t> v) {
  v.resize(256, 0);
  return v;
}

}  // namespace

TEST(Ancillary, NoPacketsGives256Zeros) {
  int32_t r = -1;
  EXPECT_EQ(Extract(FrameWith(36864, {}), &r), std::vector<uint8_t>(256, 0));
  EXPECT_EQ(r, kStatusOk);
  EXPECT_EQ(Extract(FrameWith(1254, {}, {}), &r), std::vector<uint8_t>(256, 0));
  EXPECT_EQ(r, kStatusOk);
}

TEST(Ancillary, LineNumbersAndFieldSelection) {
  const std::vector<uint8_t> a = Packet(517, 3, 1);
  std::vector<uint8_t> raw = a;
  raw[1] = 0x85;  // high bits of the line bytes are not part of the line
  raw[2] = 0xF4;
  int32_t r = -1;
  EXPECT_EQ(Extract(FrameWith(36864, raw), &r), Padded(raw)) << "progressive: every packet";
  const std::vector<uint8_t> l570 = Packet(570, 2, 9), l563 = Packet(563, 0, 0), l600 = Packet(600, 1, 7);
  // First header in mode 2 (lines below 564), second in mode 3 when its byte 5 is 3.
  std::vector<uint8_t> f = FrameWith(1254, Concat({l570, l563}), Concat({l563, l600}));
  EXPECT_EQ(Extract(f, &r), Padded(Concat({l563, l600})));
  EXPECT_EQ(r, kStatusOk);
  f[Entry(1254).frameSize / 2 + 5] = 2;  // second header not marked as the second field
  EXPECT_EQ(Extract(f, &r), Padded(Concat({l563, l563})));
}

TEST(Ancillary, TotalLimitOf256Bytes) {
  // Two headers of 128 bytes each fill the output exactly; one byte more drops the whole
  // second header.
  const std::vector<uint8_t> p121 = Packet(10, 121, 0), p121b = Packet(600, 121, 50);
  int32_t r = -1;
  std::vector<uint8_t> out = Extract(FrameWith(1254, p121, p121b), &r);
  EXPECT_EQ(out, Concat({p121, p121b}));
  const std::vector<uint8_t> p122 = Packet(600, 122, 50);
  out = Extract(FrameWith(1254, p121, p122), &r);
  EXPECT_EQ(out, Padded(p121));
  EXPECT_EQ(r, kStatusOk);
}

TEST(Ancillary, DamagedAreasContributeNothing) {
  const std::vector<uint8_t> good = Packet(5, 4, 1);
  int32_t r = -1;
  // A packet area not starting with FF.
  std::vector<uint8_t> bad = Concat({good, good});
  bad[good.size()] = 0xFE;
  EXPECT_EQ(Extract(FrameWith(36864, bad), &r), std::vector<uint8_t>(256, 0));
  EXPECT_EQ(r, kStatusOk);
  // A packet whose count runs past the area end (into the row-table tag): nothing.
  std::vector<uint8_t> over = Concat({good, good});
  over[good.size() + 5] = 200;
  EXPECT_EQ(Extract(FrameWith(36864, over), &r), std::vector<uint8_t>(256, 0));
  // A count of 255 reads the packets from 0x65; a count byte of 0 means no packets.
  std::vector<uint8_t> full = Packet(5, 248, 3);
  ASSERT_EQ(full.size(), 255u);
  std::vector<uint8_t> f = FrameWith(36864, full);
  EXPECT_EQ(f[0x65], 0xFF);
  EXPECT_EQ(Extract(f, &r), Padded(full));
  f[0x60] = 0;
  EXPECT_EQ(Extract(f, &r), std::vector<uint8_t>(256, 0));
  EXPECT_EQ(r, kStatusOk);
}

TEST(Ancillary, StructureByteAndIds) {
  std::vector<uint8_t> f = FrameWith(36864, Packet(1, 1, 1));
  std::vector<uint8_t> out(256, 0xEE);
  f[5] = 4;
  EXPECT_EQ(ExtractMetadata(f.data(), out.data()), kErrNonHdFormat);
  EXPECT_EQ(out, std::vector<uint8_t>(256, 0xEE)) << "output untouched";
  f[5] = 2;
  WriteBe32(&f[0x28], 1245);
  EXPECT_EQ(ExtractMetadata(f.data(), out.data()), kErrNonHdFormat);
  EXPECT_EQ(ExtractMetadata(nullptr, out.data()), kErrMemoryAllocation);
  // A two-field frame naming a larger ID than the caller's buffer holds is not read.
  std::vector<uint8_t> g = FrameWith(1254, Packet(2, 2, 2), Packet(600, 1, 1));
  WriteBe32(&g[0x28], 1243);  // 917504-byte frames: the second header would be past the end
  EXPECT_EQ(ExtractMetadata(g.data(), out.data(), g.size()), kErrNonHdFormat);
  WriteBe32(&g[0x28], 1254);
  EXPECT_EQ(ExtractMetadata(g.data(), out.data(), g.size()), kStatusOk);
  uint32_t total = 0;
  EXPECT_EQ(ExtractAncillaryPackets(FrameWith(36864, {}).data(), out.data(), &total, 1),
            kErrInvalidParameterCode);
}
