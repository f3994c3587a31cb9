// Ancillary-data packets placed into encoded frame headers.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "base/cid_table.h"
#include "base/status.h"
#include "encoder/ancillary_insert.h"
#include "encoder/frame_header_writer.h"
#include "support/test_support.h"

namespace {

std::vector<uint8_t> Packet(uint32_t line, uint8_t count, bool fieldFlag = true, uint8_t fill = 0x11) {
  std::vector<uint8_t> p = {0xFF, static_cast<uint8_t>((line & 0x7F) | (fieldFlag ? 0x80 : 0)),
                            static_cast<uint8_t>((line >> 7) & 0x0F), 0x61, 0x62, count};
  // The payload counts up from fill and wraps at 256. With 241 bytes from 0x11 it holds both 0xFF
  // and 0x00, the values that start a packet and end the list, so the list has to be walked by
  // each packet's count.
  for (uint8_t i = 0; i < count; ++i) p.push_back(static_cast<uint8_t>(fill + i));
  p.push_back(0xC5);
  return p;
}

std::vector<uint8_t> List(std::initializer_list<std::vector<uint8_t>> packets) {
  std::vector<uint8_t> out;
  for (const auto& p : packets) out.insert(out.end(), p.begin(), p.end());
  out.push_back(0x00);  // end of the list
  return out;
}

class AncillaryTest : public ::testing::Test {
 protected:
  // Each call replaces the frame and the snapshot, so pointers taken from Header() before it no
  // longer hold. A failed ASSERT here returns from this helper only, not from the test that called
  // it.
  void Encode(uint32_t id) {
    entry = FindCIDEntry(id);
    ASSERT_NE(entry, nullptr);
    frame = std::make_unique<testsupport::GuardedBuffer>(entry->frameSize);
    FrameHeaderWriter w;
    const uint32_t pictures = entry->frameCoded == 1 ? 1 : 2;
    for (uint32_t f = 0; f < pictures; ++f)
      w.Write(frame->data() + f * entry->frameSize / 2, *entry,
              pictures == 1 ? kPictureProgressive : kPictureFirstField + f, entry->frameHeight,
              pictures == 1 ? 68 : 34, entry->bitDepth);
    // Taken after the headers are written, so comparisons show only what the insertion changed.
    original.assign(frame->data(), frame->data() + entry->frameSize);
  }
  uint8_t* Header(uint32_t f) { return frame->data() + f * entry->frameSize / 2; }
  bool Unchanged() { return std::memcmp(frame->data(), original.data(), original.size()) == 0; }

  const CIDTableEntry* entry = nullptr;
  std::unique_ptr<testsupport::GuardedBuffer> frame;
  std::vector<uint8_t> original;
};

TEST_F(AncillaryTest, OneEmptyPacketInAFrameCodedHeader) {
  Encode(1238);
  const auto list = List({Packet(9, 0)});
  uint32_t accepted = 0;
  ASSERT_EQ(InsertAncillaryPackets(frame->data(), list.data(), *entry, &accepted), 0);
  EXPECT_EQ(accepted, 7u);
  const uint8_t* h = Header(0);
  EXPECT_EQ(h[0x60], 7);
  EXPECT_EQ(h[0x5F], 0x81);
  // Packets lie against the end of the area at 0x164: 0x164 - 7 = 0x15D. The list's closing zero
  // is not copied.
  EXPECT_EQ(std::memcmp(h + 0x15D, list.data(), 7), 0);
  // Nothing else changed.
  for (uint32_t i = 0; i < entry->frameSize; ++i) {
    if (i != 0x5F && i != 0x60 && (i < 0x15D || i >= 0x164)) {
      ASSERT_EQ(h[i], original[i]) << i;
    }
  }
  EXPECT_TRUE(frame->GuardsIntact());
}

TEST_F(AncillaryTest, TheLimitOf255BytesKeepsAPrefixOfTheList) {
  Encode(1238);
  // 7 + 241 = 248, then 7 + 0 = 255 exactly; the next packet of any size is dropped
  // and so is everything after it.
  const auto list = List({Packet(9, 241), Packet(10, 0), Packet(11, 0), Packet(12, 0)});
  uint32_t accepted = 0;
  ASSERT_EQ(InsertAncillaryPackets(frame->data(), list.data(), *entry, &accepted), 0);
  EXPECT_EQ(accepted, 255u);
  const uint8_t* h = Header(0);
  EXPECT_EQ(h[0x60], 255);
  EXPECT_EQ(std::memcmp(h + 0x164 - 255, list.data(), 255), 0);
  EXPECT_EQ(h[0x164 - 256], original[0x164 - 256]);
  EXPECT_EQ(LoadBE32(h + 0x164), 2u);  // row-table record untouched

  // A first packet above the limit: the flag is still set and the count is 0.
  Encode(1238);
  // This packet takes 7 + 250 = 257 bytes. The call still returns 0, so the accepted count is what
  // tells that nothing was stored.
  const auto big = List({Packet(9, 250)});
  ASSERT_EQ(InsertAncillaryPackets(frame->data(), big.data(), *entry, &accepted), 0);
  EXPECT_EQ(accepted, 0u);
  EXPECT_EQ(Header(0)[0x5F], 0x81);
  EXPECT_EQ(Header(0)[0x60], 0);
  EXPECT_EQ(std::memcmp(Header(0) + 0x61, original.data() + 0x61, 0x164 - 0x61), 0);
}

TEST_F(AncillaryTest, FieldCodedPacketsGoToTheFieldOfTheirLine) {
  Encode(1243);
  const auto a = Packet(20, 3, true, 0x20);
  const auto b = Packet(583, 5, true, 0x40);
  const auto c = Packet(563, 1, true, 0x60);
  const auto d = Packet(564, 2, true, 0x70);
  const auto list = List({a, b, c, d});
  ASSERT_EQ(InsertAncillaryPackets(frame->data(), list.data(), *entry, nullptr), 0);
  const uint8_t* h0 = Header(0);
  const uint8_t* h1 = Header(1);
  // 10 + 8 = 18 bytes here and 12 + 9 = 21 in the second field; each field keeps its packets in
  // list order.
  EXPECT_EQ(h0[0x60], a.size() + c.size());
  EXPECT_EQ(h1[0x60], b.size() + d.size());
  std::vector<uint8_t> first(a);
  first.insert(first.end(), c.begin(), c.end());
  std::vector<uint8_t> second(b);
  second.insert(second.end(), d.begin(), d.end());
  EXPECT_EQ(std::memcmp(h0 + 0x164 - first.size(), first.data(), first.size()), 0);
  EXPECT_EQ(std::memcmp(h1 + 0x164 - second.size(), second.data(), second.size()), 0);
  EXPECT_EQ(h0[0x5F] & 0x80, 0x80);
  EXPECT_EQ(h1[0x5F] & 0x80, 0x80);
}

TEST_F(AncillaryTest, AFieldThatGetsNoPacketIsNotTouched) {
  Encode(1243);
  // Both lines fall in the first field: 10 + 7 = 17 bytes.
  const auto list = List({Packet(20, 3), Packet(100, 0)});
  ASSERT_EQ(InsertAncillaryPackets(frame->data(), list.data(), *entry, nullptr), 0);
  EXPECT_EQ(std::memcmp(Header(1), original.data() + entry->frameSize / 2, 640), 0);
  EXPECT_EQ(Header(0)[0x60], 17);
}

TEST_F(AncillaryTest, RejectedListsLeaveTheFrameUnchanged) {
  Encode(1243);
  const auto noFlag = List({Packet(20, 3, false)});
  EXPECT_EQ(InsertAncillaryPackets(frame->data(), noFlag.data(), *entry, nullptr),
            kErrMetaDataExtraction);
  EXPECT_TRUE(Unchanged());
  // The first packet is valid and the fault comes second, so an unchanged frame shows that a
  // rejected list leaves no earlier packet behind.
  const auto laterNoFlag = List({Packet(20, 3), Packet(600, 3, false)});
  EXPECT_EQ(InsertAncillaryPackets(frame->data(), laterNoFlag.data(), *entry, nullptr),
            kErrMetaDataExtraction);
  EXPECT_TRUE(Unchanged());
  // A list that begins with its end mark is an error, not a success with no packets.
  const uint8_t empty[] = {0x00, 0xFF};
  EXPECT_EQ(InsertAncillaryPackets(frame->data(), empty, *entry, nullptr), kErrMetaDataExtraction);
  EXPECT_EQ(InsertAncillaryPackets(frame->data(), nullptr, *entry, nullptr), kErrMetaDataExtraction);
  EXPECT_TRUE(Unchanged());
}

}  // namespace
