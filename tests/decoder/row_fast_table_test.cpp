// The row walk with the one-read AC table against the walk with the three-table lookup:
// the same sink calls, status and bit position for every code set, on random bits, on
// bits biased toward short codes and on written rows, and a changed code set at the same
// address.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "base/cid_table.h"
#include "base/status.h"
#include "decoder/bit_reader.h"
#include "decoder/row_decode.h"
#include "decoder/row_syntax.h"
#include "support/frame_writer.h"
#include "support/test_support.h"

using namespace testsupport;

namespace {

// Every call as numbers: kind, then its arguments.
struct RecordingSink {
  struct Block {
    std::vector<int64_t>* calls;
    int slot, comp;
    void Ac(int64_t p, uint32_t level, int32_t sign) const {
      calls->insert(calls->end(), {2, slot, comp, p, level, sign});
    }
  };
  std::vector<int64_t> calls;
  void BeginMacroblock(uint32_t q) { calls.insert(calls.end(), {0, q}); }
  Block Dc(int slot, int comp, int32_t diff) {
    calls.insert(calls.end(), {1, slot, comp, diff});
    return Block{&calls, slot, comp};
  }
};

struct WalkResult {
  int32_t status;
  uint64_t bits;
  std::vector<int64_t> calls;
};

WalkResult Walk(const CIDTableEntry& e, const std::vector<uint8_t>& data, int mbCount,
                const FastCodeTable* fast) {
  BitReader br(data.data(), data.size(), 0);
  RecordingSink sink;
  const int32_t status = WalkMacroblockRow(e, br, mbCount, sink, fast);
  return {status, br.BitPosition(), std::move(sink.calls)};
}

// Random bytes; with `sparse`, most bits 0 or 1 in long runs so that short codes, end of
// block and runs dominate and walks go on for many blocks.
std::vector<uint8_t> RandomBits(TestRng& rng, size_t n, bool sparse) {
  std::vector<uint8_t> v(n);
  for (auto& b : v) {
    b = rng.Byte();
    if (sparse && rng.Range(0, 3) != 0) b &= rng.Byte();
  }
  return v;
}

void ExpectSameWalk(const CIDTableEntry& e, const std::vector<uint8_t>& data, int mbCount,
                    const FastCodeTable& fast, const char* what) {
  const WalkResult slow = Walk(e, data, mbCount, nullptr);
  const WalkResult quick = Walk(e, data, mbCount, &fast);
  EXPECT_EQ(slow.status, quick.status) << what << " cid " << e.compressionID;
  EXPECT_EQ(slow.bits, quick.bits) << what << " cid " << e.compressionID;
  EXPECT_EQ(slow.calls, quick.calls) << what << " cid " << e.compressionID;
}

TEST(RowFastTable, WalkMatchesTheThreeTableLookupForEveryCodeSet) {
  TestRng rng(TestSeed());
  auto fast = std::make_unique<FastCodeTable>();
  for (const CIDTableEntry& e : g_cidTable) {
    BuildFastCodeTable(e, fast.get());
    for (int trial = 0; trial < 40; ++trial) {
      const bool sparse = trial % 2 == 1;
      const std::vector<uint8_t> data = RandomBits(rng, static_cast<size_t>(rng.Range(64, 4160)), sparse);
      ExpectSameWalk(e, data, rng.Range(1, 8), *fast, sparse ? "sparse" : "random");
    }
    // All zeros and all ones (the table's first and last entries, long runs of one code).
    ExpectSameWalk(e, std::vector<uint8_t>(512, 0x00), 4, *fast, "zeros");
    ExpectSameWalk(e, std::vector<uint8_t>(512, 0xFF), 4, *fast, "ones");
  }
}

// Written rows reach what random bits rarely do: end of block after any number of plain
// codes in one fill, long runs of short codes, escapes with every escape value followed by
// run codes, and positions up to 63. Each row is walked whole and cut short (its last
// word dropped: the walk then runs past the picture end).
TEST(RowFastTable, WalkMatchesTheThreeTableLookupOnWrittenRows) {
  TestRng rng(TestSeed() ^ 0x5157u);
  auto fast = std::make_unique<FastCodeTable>();
  for (const CIDTableEntry& e : g_cidTable) {
    BuildFastCodeTable(e, fast.get());
    const int maxLevel = e.bitDepth == 8 ? 1024 : 4096;
    const int dcRange = e.bitDepth == 8 ? 1023 : 4095;
    const int cols = MacroblockColumns(e);
    // Levels at about acPerBlock of the 63 positions, one in 16 of them up to the largest
    // escape; with acPerBlock 64 every position holds +-1, so the shortest codes fill whole
    // windows.
    for (const int acPerBlock : {1, 6, 20, 64}) {
      std::vector<MacroblockLevels> mbs(static_cast<size_t>(cols));
      for (MacroblockLevels& mb : mbs) {
        mb.q = static_cast<uint16_t>(rng.Range(1, 2047));
        for (auto& block : mb.level) {
          block[0] = static_cast<int16_t>(rng.Range(-dcRange, dcRange));
          for (int p = 1; p < 64; ++p) {
            if (rng.Range(0, 62) >= acPerBlock) continue;
            const int m = acPerBlock == 64 ? 1
                          : rng.Range(0, 15) == 0 ? rng.Range(1, maxLevel)
                                                  : rng.Range(1, 8);
            block[p] = static_cast<int16_t>(rng.Range(0, 1) ? m : -m);
          }
        }
      }
      std::vector<uint8_t> row = EncodeRow(e, mbs.data(), cols);
      ASSERT_FALSE(row.empty()) << e.compressionID;
      ExpectSameWalk(e, row, cols, *fast, "written row");
      row.resize(row.size() - 4);
      ExpectSameWalk(e, row, cols, *fast, "written row, cut short");
    }
  }
}

// The decoder keeps one table per thread, checked by content: an entry changed in place
// (its AC, DC or run codes) must not be decoded with the table of its old codes.
TEST(RowFastTable, ChangedCodeSetAtTheSameAddressIsNotDecodedWithTheOldTable) {
  TestRng rng(TestSeed() ^ 0x77u);
  std::vector<uint8_t> picture = RandomBits(rng, 1 << 16, true);
  std::memset(picture.data(), 0, 16);  // row table: row 0 starts at byte 16
  RowSource src;
  src.picture = picture.data();
  src.pictureBytes = picture.size();
  src.payloadOffset = 16;
  src.rowTableOffset = 0;
  const std::vector<uint16_t> w(64, 32);
  auto decode = [&](const CIDTableEntry& e, std::vector<MBBlockRecord>* out) {
    out->assign(static_cast<size_t>((e.frameWidth + 15) / 16), MBBlockRecord{});
    return DecodeMacroblockRow(src, 0, e, w.data(), w.data(), DequantVariant::kSse2, out->data(),
                               static_cast<int>(out->size()));
  };
  auto same = [](const std::vector<MBBlockRecord>& x, const std::vector<MBBlockRecord>& y) {
    return x.size() == y.size() && std::memcmp(x.data(), y.data(), x.size() * sizeof(MBBlockRecord)) == 0;
  };
  // Each swaps two different entries of one decode table in place.
  const struct {
    const char* what;
    void (*change)(CIDTableEntry&);
  } changes[] = {
      {"ac", [](CIDTableEntry& e) { std::swap(e.acDecode8[0], e.acDecode8[e.acLimit8]); }},
      {"dc", [](CIDTableEntry& e) { std::swap(e.dcDecode[0], e.dcDecode[(1 << e.dcLookupBits) - 1]); }},
      {"run", [](CIDTableEntry& e) { std::swap(e.runDecode[0], e.runDecode[1023]); }},
  };
  for (const auto& change : changes) {
    auto entry = std::make_unique<CIDTableEntry>(g_cidTable[0]);
    std::vector<MBBlockRecord> before, after, fresh;
    const int32_t r0 = decode(*entry, &before);
    change.change(*entry);
    const int32_t r1 = decode(*entry, &after);
    // The same changed codes from another address, after another code set was decoded.
    auto copy = std::make_unique<CIDTableEntry>(*entry);
    std::vector<MBBlockRecord> other;
    (void)decode(g_cidTable[1], &other);
    const int32_t r2 = decode(*copy, &fresh);
    EXPECT_EQ(r1, r2) << change.what;
    EXPECT_TRUE(same(after, fresh)) << change.what;
    EXPECT_FALSE(r0 == r1 && same(before, after)) << change.what << ": the swapped codes were never met";
  }
}

}  // namespace
