// The encoder's bit writer and the macroblock VLC writer that stage 3 and the model-based
// mode share: exact bits against expectations built here, as text, from the code words of
// the compression-ID table (acEncode, runEncode, dcEncode), and the writer's bound.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "base/cid_table.h"
#include "encoder/bit_model.h"
#include "encoder/bit_writer.h"
#include "encoder/bitstream_gen.h"
#include "encoder/mb_vlc_writer.h"
#include "encoder/model_rate.h"
#include "support/frame_writer.h"
#include "support/test_support.h"
#include "vlc_fixture.h"

namespace {

using testsupport::GuardedBuffer;
using testsupport::TestRng;
using testsupport::TestSeed;

// ---------------------------------------------------------------------------------
// Expectations as bit strings
// ---------------------------------------------------------------------------------

std::string Code(uint64_t value, int n) {
  std::string s;
  for (int i = n - 1; i >= 0; --i) s += ((value >> i) & 1) ? '1' : '0';
  return s;
}
std::string AcWord(const CIDTableEntry& e, int index) {
  return Code(e.acEncode[index] >> 8, e.acEncode[index] & 0xFF);
}
std::string EndOfBlock(const CIDTableEntry& e) { return AcWord(e, kAcEncodeEob); }

uint32_t MaxMagnitude(const CIDTableEntry& e) { return 64u << (e.bitDepth - 4); }

// One coded AC value: magnitude m (values above the escape range are written as its
// largest), sign, and the zeros before it. Plain codes for 1..63; from 64 on the escape
// with level field ((m - 1) mod 64) + 1 and escape value (m - 1) / 64 after the sign.
std::string LevelWord(const CIDTableEntry& e, uint32_t m, bool negative, int run) {
  if (m > MaxMagnitude(e)) m = MaxMagnitude(e);
  std::string s = m < 64 ? AcWord(e, (run ? kAcEncodeRun : 0) + int(m))
                         : AcWord(e, (run ? kAcEncodeEscapeRun : kAcEncodeEscape) + int((m - 1) % 64) + 1);
  s += negative ? '1' : '0';
  if (m >= 64) s += Code((m - 1) / 64, e.bitDepth - 4);
  if (run) s += Code(e.runEncode[run] >> 4, e.runEncode[run] & 15);
  return s;
}

// DC difference d: the size code of s = bits of |d|, then s bits of d, or of its ones'
// complement when negative.
std::string DcWord(const CIDTableEntry& e, int d) {
  const int a = d < 0 ? -d : d;
  int s = 0;
  while ((a >> s) != 0) ++s;
  const uint32_t size = e.dcEncode[s];
  std::string out = Code(size >> 8, size & 0xFF);
  if (s > 0) out += Code(d > 0 ? uint32_t(d) : ~uint32_t(a) & ((1u << s) - 1), s);
  return out;
}

// The first n bits of a buffer.
std::string BitsOf(const uint8_t* p, size_t n) {
  std::string s;
  for (size_t i = 0; i < n; ++i) s += ((p[i / 8] >> (7 - i % 8)) & 1) ? '1' : '0';
  return s;
}

// A row's bytes: `bits`, zero bits to the next 32-bit boundary.
void ExpectRow(const uint8_t* out, size_t bytes, const std::string& bits, const std::string& what) {
  ASSERT_EQ(bytes, 4 * ((bits.size() + 31) / 32)) << what;
  EXPECT_EQ(BitsOf(out, bits.size()), bits) << what;
  EXPECT_EQ(BitsOf(out, 8 * bytes).substr(bits.size()), std::string(8 * bytes - bits.size(), '0')) << what;
}

// One AC value of a block: scan position, magnitude, sign.
struct Ac {
  int pos;
  uint32_t magnitude;
  bool negative;
};

// A block's AC codes, positions increasing.
std::string AcWords(const CIDTableEntry& e, const std::vector<Ac>& acs) {
  std::string s;
  int previous = 0;
  for (const Ac& a : acs) {
    s += LevelWord(e, a.magnitude, a.negative, a.pos - previous - 1);
    previous = a.pos;
  }
  return s;
}

// The production IDs of each AC and run code set, both depths.
const uint32_t kCodeSetIds[] = {1235, 1237, 1238, 1250, 1251, 1252, 1241, 1243};

struct Codes {
  explicit Codes(uint32_t id) : entry(FindCIDEntry(id)) {
    EXPECT_NE(entry, nullptr) << id;
    dc = vlcfix::BuildDCTable(*entry);
    enc::DCCodeView view;
    view.centre = dc.centre;
    view.limit = dc.limit;
    writer.SetTables(*entry, view);
  }
  const CIDTableEntry* entry;
  vlcfix::DCTable dc;
  enc::MacroblockVlcWriter writer;
};

// The AC codes the shared writer gives for one block, written after `lead` bits so that
// they meet the accumulator at that phase.
std::string WrittenAc(const Codes& c, const std::vector<Ac>& acs, int lead = 0) {
  uint16_t u[64] = {};
  int16_t coefficients[64] = {};
  uint64_t mask = 0;
  for (const Ac& a : acs) {
    u[a.pos] = uint16_t(a.magnitude);
    coefficients[a.pos] = int16_t(a.negative ? -1 : 1);
    mask |= uint64_t(1) << a.pos;
  }
  uint8_t out[1024] = {};
  enc::BitWriter w(out, sizeof out);
  w.PutCode(0, lead);
  c.writer.PutAC(w, u, coefficients, mask);
  const uint64_t bits = w.BitCount();
  w.Finish();
  EXPECT_FALSE(w.Overflowed());
  return BitsOf(out, bits).substr(size_t(lead));
}

// ---------------------------------------------------------------------------------
// The bit writer
// ---------------------------------------------------------------------------------

// Puts of every length 1..64 at every phase of the accumulator, then seeded ones.
std::vector<std::pair<uint64_t, int>> Puts(TestRng& rng) {
  std::vector<std::pair<uint64_t, int>> puts;
  auto value = [&](int n) {
    const uint64_t high = uint32_t(rng.Range(INT32_MIN, INT32_MAX));
    const uint64_t v = high << 32 | uint32_t(rng.Range(INT32_MIN, INT32_MAX));
    return n == 64 ? v : v & ((uint64_t(1) << n) - 1);
  };
  for (int n = 1; n <= 64; ++n) puts.push_back({value(n), n});
  for (int phase = 0; phase < 64; ++phase) {
    puts.push_back({value(64), 64});
    puts.push_back({~uint64_t(0) >> (64 - (phase + 1)), phase + 1});
  }
  for (int i = 0; i < 500; ++i) {
    const int n = rng.Range(1, 64);
    puts.push_back({value(n), n});
  }
  return puts;
}

TEST(BitWriter, BitsGoOutMostSignificantFirst) {
  TestRng rng(TestSeed() + 51);
  const std::vector<std::pair<uint64_t, int>> puts = Puts(rng);
  std::string want;
  for (const auto& p : puts) want += Code(p.first, p.second);
  GuardedBuffer out(want.size() / 8 + 64, 0xEE);
  enc::BitWriter w(out.data(), out.size());
  for (const auto& p : puts) w.Put(p.first, p.second);
  EXPECT_EQ(w.BitCount(), want.size());
  const size_t bytes = w.Finish();
  ExpectRow(out.data(), bytes, want, "seeded puts");
  for (size_t i = bytes; i < out.size(); ++i) ASSERT_EQ(out.data()[i], 0xEE) << "byte " << i;
  EXPECT_FALSE(w.Overflowed());
  EXPECT_TRUE(out.GuardsIntact());
}

TEST(BitWriter, FinishFillsToThe32BitBoundaryOnly) {
  for (int bits : {0, 1, 31, 32, 33, 63, 64, 65, 96, 97, 128, 129}) {
    SCOPED_TRACE(bits);
    uint8_t out[32];
    std::memset(out, 0xEE, sizeof out);
    enc::BitWriter w(out, sizeof out);
    std::string want;
    for (int left = bits; left > 0; left -= 7) {
      const int n = left < 7 ? left : 7;
      w.Put((uint64_t(1) << n) - 1, n);
      want += std::string(size_t(n), '1');
    }
    const size_t bytes = w.Finish();
    ExpectRow(out, bytes, want, "all ones");
    for (size_t i = bytes; i < sizeof out; ++i) ASSERT_EQ(out[i], 0xEE) << i;
  }
}

TEST(BitWriter, StopsAtItsCapacityAndSaysSo) {
  TestRng rng(TestSeed() + 52);
  const std::vector<std::pair<uint64_t, int>> puts = Puts(rng);
  std::string want;
  for (const auto& p : puts) want += Code(p.first, p.second);
  const size_t need = 4 * ((want.size() + 31) / 32);
  const std::string padded = want + std::string(8 * need - want.size(), '0');
  for (size_t capacity : {size_t(0), size_t(3), size_t(4), size_t(8), size_t(100), need - 8, need - 4, need - 1,
                          need}) {
    SCOPED_TRACE(capacity);
    std::vector<uint8_t> out(need + 16, 0xEE);
    enc::BitWriter w(out.data(), capacity);
    for (const auto& p : puts) w.Put(p.first, p.second);
    EXPECT_EQ(w.Finish(), need);  // the bytes needed, whatever fitted
    EXPECT_EQ(w.Overflowed(), capacity < need);
    for (size_t i = capacity; i < out.size(); ++i) ASSERT_EQ(out[i], 0xEE) << "byte " << i;
    // What was stored is the start of the row, in whole stores of 8 bytes (4 at the end).
    const size_t stored = capacity == need ? need : capacity / 8 * 8;
    EXPECT_EQ(BitsOf(out.data(), 8 * stored), padded.substr(0, 8 * stored));
  }
}

// A code as the writer's top-aligned entry: the code in the top n bits, n in the low half.
uint64_t Entry(uint64_t code, int n) { return code << (64 - n) | uint64_t(n); }
void PutEntry(enc::BitWriter& w, uint64_t code, int n) {
  const uint64_t e = Entry(code, n);
  if (!w.PutEntryIfRoom(e)) w.SpillEntry(e);
}

// Entries of every length 1..32 after every phase 0..63 of the accumulator, mixed with
// plain puts, an entry that can never fit (low half 255, given back with Refund) at each
// phase, then seeded ones; the bits are those of the codes in order.
TEST(BitWriter, TopAlignedEntriesGoOutLikeCodes) {
  TestRng rng(TestSeed() + 56);
  auto value = [&](int n) { return uint64_t(uint32_t(rng.Range(INT32_MIN, INT32_MAX))) >> (32 - n); };
  std::string want;
  GuardedBuffer out(64 * 1024, 0xEE);
  enc::BitWriter w(out.data(), out.size());
  for (int phase = 0; phase < 64; ++phase)
    for (int n = 1; n <= 32; ++n) {
      // A lead of `phase` bits from an empty accumulator, in plain puts of at most 32.
      const uint64_t lead = uint64_t(w.BitCount() % 64);
      w.Put(0, int(64 - lead));
      want += std::string(size_t(64 - lead), '0');
      for (int left = phase; left > 0; left -= 32) {
        const int k = left < 32 ? left : 32;
        const uint64_t v = value(k);
        w.Put(v, k);
        want += Code(v, k);
      }
      const uint64_t before = w.BitCount();
      ASSERT_FALSE(w.PutEntryIfRoom(255)) << phase;
      w.Refund(255);
      ASSERT_EQ(w.BitCount(), before) << phase;
      for (int k = 0; k < 3; ++k) {
        const uint64_t v = k == 1 ? (uint64_t(1) << n) - 1 : value(n);  // all ones in the middle
        PutEntry(w, v, n);
        want += Code(v, n);
      }
    }
  for (int i = 0; i < 2000; ++i) {
    const int n = rng.Range(1, 32);
    const uint64_t v = value(n);
    if (rng.Range(0, 3) == 0) {
      w.PutCode(v, n);
    } else {
      PutEntry(w, v, n);
    }
    want += Code(v, n);
  }
  ASSERT_EQ(w.BitCount(), want.size());
  const size_t bytes = w.Finish();
  ExpectRow(out.data(), bytes, want, "entries");
  EXPECT_FALSE(w.Overflowed());
  EXPECT_TRUE(out.GuardsIntact());
}

// Entries past the capacity: stores that would cross it are dropped, the count goes on.
TEST(BitWriter, TopAlignedEntriesStopAtTheCapacity) {
  TestRng rng(TestSeed() + 57);
  std::vector<std::pair<uint64_t, int>> puts;
  std::string want;
  for (int i = 0; i < 400; ++i) {
    const int n = rng.Range(1, 32);
    const uint64_t v = uint64_t(uint32_t(rng.Range(INT32_MIN, INT32_MAX))) >> (32 - n);
    puts.push_back({v, n});
    want += Code(v, n);
  }
  const size_t need = 4 * ((want.size() + 31) / 32);
  const std::string padded = want + std::string(8 * need - want.size(), '0');
  for (size_t capacity : {size_t(0), size_t(7), size_t(8), size_t(100), need - 8, need - 4, need}) {
    SCOPED_TRACE(capacity);
    std::vector<uint8_t> out(need + 16, 0xEE);
    enc::BitWriter w(out.data(), capacity);
    for (const auto& p : puts) PutEntry(w, p.first, p.second);
    EXPECT_EQ(w.Finish(), need);
    EXPECT_EQ(w.Overflowed(), capacity < need);
    for (size_t i = capacity; i < out.size(); ++i) ASSERT_EQ(out[i], 0xEE) << "byte " << i;
    const size_t stored = capacity == need ? need : capacity / 8 * 8;
    EXPECT_EQ(BitsOf(out.data(), 8 * stored), padded.substr(0, 8 * stored));
  }
}

// ---------------------------------------------------------------------------------
// The macroblock VLC writer
// ---------------------------------------------------------------------------------

TEST(MacroblockVlc, CodeWordsOf1238) {
  // A quantised 1 without a run is 00 and its sign; the end of block 1011; 65 is the
  // escape with level field 1 and escape value 1, 128 the one with field 64 and value 1.
  const CIDTableEntry& e = *FindCIDEntry(1238);
  EXPECT_EQ(LevelWord(e, 1, true, 0), "001");
  EXPECT_EQ(EndOfBlock(e), "1011");
  EXPECT_EQ(LevelWord(e, 65, false, 0), AcWord(e, 65) + "0" + "0001");
  EXPECT_EQ(LevelWord(e, 128, false, 0), AcWord(e, 128) + "0" + "0001");
  EXPECT_EQ(LevelWord(e, 64, true, 0), AcWord(e, 128) + "1" + "0000");  // escaped, field 64
  Codes c(1238);
  EXPECT_EQ(WrittenAc(c, {{1, 1, true}}), "001");
}

// The writer keeps a plain level's code, sign and run code in one entry of at most 32
// bits, and an escaped level's code, sign and escape bits in another: the longest codes
// of the tables, with their sign, escape bits and the longest run code, fit.
TEST(MacroblockVlc, EveryCodeEntryFitsIn32Bits) {
  for (const CIDTableEntry& e : g_cidTable) {
    int level = 0, escape = 0, run = 0;
    for (int q = 1; q <= 64; ++q)
      for (int table : {0, kAcEncodeRun}) {
        if (q < 64) level = std::max(level, int(e.acEncode[table + q] & 0xFF));
        escape = std::max(escape, int(e.acEncode[table + kAcEncodeEscape + q] & 0xFF));
      }
    for (int r = 1; r < 63; ++r) run = std::max(run, int(e.runEncode[r] & 15));
    EXPECT_LE(level + 1 + run, 32) << e.compressionID;
    EXPECT_LE(escape + 1 + (e.bitDepth - 4), 32) << e.compressionID;
  }
}

// Every magnitude next to a multiple of 64, the largest the escape holds and one past
// it, without a run and after the shortest, a middle and the longest run, both signs,
// each after every accumulator phase.
TEST(MacroblockVlc, LevelsAtTheEscapeBoundariesAreExact) {
  for (uint32_t id : kCodeSetIds) {
    Codes c(id);
    const CIDTableEntry& e = *c.entry;
    const uint32_t max = MaxMagnitude(e);
    std::vector<uint32_t> magnitudes = {1, 2, 62, 63, max - 1, max, max + 1};
    for (uint32_t k = 64; k < max; k += 64)
      for (uint32_t m : {k - 1, k, k + 1}) magnitudes.push_back(m);
    int failures = 0;
    for (uint32_t m : magnitudes)
      for (int run : {0, 1, 31, 62})
        for (bool negative : {false, true}) {
          const std::vector<Ac> acs = {{run + 1, m, negative}};
          const std::string want = AcWords(e, acs);
          // After every phase of the accumulator: the code fits, ends it or crosses it.
          for (int lead = 0; lead < 64; ++lead) {
            const std::string got = WrittenAc(c, acs, lead);
            if (got != want && ++failures <= 3)
              ADD_FAILURE() << "id " << id << " magnitude " << m << " run " << run << " sign " << negative
                            << " lead " << lead << "\n  want " << want << "\n  got  " << got;
          }
        }
    EXPECT_EQ(failures, 0) << "id " << id;
  }
}

// Seeded blocks of several levels with runs between them, after a seeded number of bits:
// the codes of each in scan order, nothing for the zeros after the last.
TEST(MacroblockVlc, RandomBlocksAreExact) {
  TestRng rng(TestSeed() + 53);
  for (uint32_t id : kCodeSetIds) {
    Codes c(id);
    const CIDTableEntry& e = *c.entry;
    for (int iter = 0; iter < 300; ++iter) {
      std::vector<Ac> acs;
      const int density = rng.Range(1, 64);
      for (int pos = 1; pos < 64; ++pos) {
        if (rng.Range(0, 63) >= density) continue;
        const int kind = rng.Range(0, 9);
        // Mostly plain levels, then multiples of 64 and the values just under them, then
        // any escape.
        const int top = int(MaxMagnitude(e));
        const uint32_t m = kind < 6   ? uint32_t(rng.Range(1, 63))
                           : kind < 8 ? uint32_t(64 * rng.Range(1, top / 64) - rng.Range(0, 1))
                                      : uint32_t(rng.Range(64, top));
        acs.push_back({pos, m, rng.Range(0, 1) == 1});
      }
      const int lead = rng.Range(0, 63);
      ASSERT_EQ(WrittenAc(c, acs, lead), AcWords(e, acs)) << "id " << id << " iter " << iter << " lead " << lead;
    }
  }
}

// The keyed path stage 3 takes (PutACKeys, keys from AcKey) against PutAC, which forms
// the keys itself: seeded blocks of plain levels and escapes, each after a seeded number
// of bits so codes and escapes meet every accumulator phase.
TEST(MacroblockVlc, KeyedPathMatchesTheGeneralOne) {
  TestRng rng(TestSeed() + 54);
  for (uint32_t id : kCodeSetIds) {
    Codes c(id);
    const uint32_t max = MaxMagnitude(*c.entry);
    for (int iter = 0; iter < 200; ++iter) {
      uint16_t u[64] = {}, keys[64] = {};
      int16_t coefficients[64] = {};
      uint64_t mask = 0;
      for (int pos = 1; pos < 64; ++pos) {
        if (rng.Range(0, 3) != 0) continue;
        u[pos] = uint16_t(rng.Range(0, 9) < 8 ? rng.Range(1, 63) : rng.Range(64, int(max) + 5));
        coefficients[pos] = int16_t(rng.Range(0, 1) ? -1 : 1);
        mask |= uint64_t(1) << pos;
      }
      for (int pos = 0; pos < 64; ++pos) keys[pos] = enc::AcKey(u[pos], coefficients[pos], pos);
      const int lead = rng.Range(1, 63);
      uint8_t a[1024], b[1024];
      enc::BitWriter wa(a, sizeof a), wb(b, sizeof b);
      wa.Put(0, lead);
      wb.Put(0, lead);
      c.writer.PutAC(wa, u, coefficients, mask);
      c.writer.PutACKeys(wb, u, keys, mask);
      ASSERT_EQ(wa.BitCount(), wb.BitCount()) << "id " << id << " iter " << iter;
      const size_t bytes = wa.Finish();
      ASSERT_EQ(wb.Finish(), bytes);
      ASSERT_EQ(0, std::memcmp(a, b, bytes)) << "id " << id << " iter " << iter;
    }
  }
}

// DC differences at both ends of every size, through whole macroblocks: luma blocks share
// one predictor, Cb (slots 4, 5) and Cr (6, 7) one each, carried from macroblock to
// macroblock; then the end of block. The header is the scale in 11 bits and the flag.
TEST(MacroblockVlc, DCSizesAndPredictorsAreExact) {
  for (uint32_t id : {1238u, 1235u}) {
    Codes c(id);
    const CIDTableEntry& e = *c.entry;
    const int sizes = e.bitDepth == 8 ? 12 : 14;
    std::vector<int> differences = {0};
    for (int s = 1; s < sizes; ++s)
      for (int d : {1 << (s - 1), (1 << s) - 1}) {
        differences.push_back(d);
        differences.push_back(-d);
      }
    // Differences in coding order, component by component, as DC values from 0.
    const int mbs = int(differences.size() + 7) / 8;
    std::vector<int16_t> coefficients(size_t(512) * mbs, 0);
    int value[3] = {0, 0, 0};
    std::string want;
    for (int m = 0; m < mbs; ++m) {
      want += Code(((m * 37) & 0x7FF) << 1 | (m & 1), 12);
      for (int k = 0; k < 8; ++k) {
        const int slot = enc::kBlockCodingOrder[k];
        const size_t i = size_t(8 * m + k);
        const int d = i < differences.size() ? differences[i] : 0;
        // Keep each component within the DC range: step back down when going up would leave it.
        const int comp = enc::PredictorOfBlock(slot);
        const int dd = (value[comp] + d > c.dc.limit || value[comp] + d < -c.dc.limit) ? -d : d;
        value[comp] += dd;
        coefficients[size_t(512) * m + 64 * slot] = int16_t(value[comp]);
        want += DcWord(e, dd) + EndOfBlock(e);
      }
    }
    std::vector<uint8_t> out(64 * size_t(mbs) + 64, 0xEE);
    enc::BitWriter w(out.data(), out.size());
    int16_t predictors[3] = {0, 0, 0};
    for (int m = 0; m < mbs; ++m)
      c.writer.PutMacroblock(w, uint32_t(m * 37), uint32_t(m & 1), &coefficients[size_t(512) * m], predictors,
                             [](int, const int16_t*, uint16_t*) { return uint64_t(0); });
    ExpectRow(out.data(), w.Finish(), want, "id " + std::to_string(id));
  }
}

// DC values whose differences fall just inside, on and beyond the table's ends, through
// whole macroblocks: the writer's clamp (on a branch) takes the steps NextDCDifference
// takes, predictors included.
TEST(MacroblockVlc, DCDifferencesBeyondTheTableAreClamped) {
  for (uint32_t id : {1238u, 1235u}) {
    Codes c(id);
    const CIDTableEntry& e = *c.entry;
    const int limit = c.dc.limit;
    const int values[] = {limit, -limit, limit - 1, -limit - 1, 32767, -32768, 0, limit + 1, -1, -limit,
                          limit, 1, -32768, 32767, -limit + 1, 2 * limit, 0, -2 * limit};
    const int count = int(sizeof values / sizeof values[0]);
    const int mbs = (count + 7) / 8 + 1;
    std::vector<int16_t> coefficients(size_t(512) * mbs, 0);
    int16_t model[3] = {0, 0, 0};
    std::string want;
    for (int m = 0; m < mbs; ++m) {
      want += Code(1u << 1, 12);
      for (int k = 0; k < 8; ++k) {
        const int slot = enc::kBlockCodingOrder[k];
        const int i = 8 * m + k;
        const int16_t dc = int16_t(values[(i * 7) % count]);
        coefficients[size_t(512) * m + 64 * slot] = dc;
        want += DcWord(e, enc::NextDCDifference(dc, model[enc::PredictorOfBlock(slot)], limit)) + EndOfBlock(e);
      }
    }
    std::vector<uint8_t> out(64 * size_t(mbs) + 64, 0xEE);
    enc::BitWriter w(out.data(), out.size());
    int16_t predictors[3] = {0, 0, 0};
    for (int m = 0; m < mbs; ++m)
      c.writer.PutMacroblock(w, 1, 0, &coefficients[size_t(512) * m], predictors, [](int, const int16_t*) {
        return enc::MacroblockVlcWriter::QuantisedBlock{nullptr, nullptr, 0};
      });
    ExpectRow(out.data(), w.Finish(), want, "id " + std::to_string(id));
    for (int p = 0; p < 3; ++p) EXPECT_EQ(predictors[p], model[p]) << id;
  }
}

// A writer whose tables were set before keeps them only while the entry's code words
// match: set again from other IDs, from the same ID, and from an edited copy at one
// address, it writes what a writer set once from that entry writes.
TEST(MacroblockVlc, TablesSetAgainMatchAFreshWriter) {
  TestRng rng(TestSeed() + 55);
  CIDTableEntry edited = *FindCIDEntry(1238);
  Codes shared(1238);
  std::vector<const CIDTableEntry*> order;
  for (uint32_t id : kCodeSetIds) order.push_back(FindCIDEntry(id));
  order.push_back(FindCIDEntry(1238));
  order.push_back(&edited);  // 1238 with two code words swapped
  order.push_back(&edited);  // the same, again
  for (size_t n = 0; n < order.size(); ++n) {
    const CIDTableEntry& e = *order[n];
    if (n + 2 == order.size()) std::swap(edited.acEncode[3], edited.acEncode[5]);
    if (n + 1 == order.size()) std::swap(edited.runEncode[2], edited.runEncode[4]);
    const vlcfix::DCTable dc = vlcfix::BuildDCTable(e);
    enc::DCCodeView view;
    view.centre = dc.centre;
    view.limit = dc.limit;
    shared.writer.SetTables(e, view);
    enc::MacroblockVlcWriter fresh;
    fresh.SetTables(e, view);
    const uint32_t max = MaxMagnitude(e);
    uint16_t u[64] = {};
    int16_t coefficients[64] = {};
    uint64_t mask = 0;
    for (int pos = 1; pos < 64; ++pos) {
      if (rng.Range(0, 1) != 0) continue;
      u[pos] = uint16_t(rng.Range(0, 5) < 5 ? rng.Range(1, 63) : rng.Range(64, int(max)));
      coefficients[pos] = int16_t(rng.Range(0, 1) ? -1 : 1);
      mask |= uint64_t(1) << pos;
    }
    uint8_t a[1024], b[1024];
    enc::BitWriter wa(a, sizeof a), wb(b, sizeof b);
    shared.writer.PutAC(wa, u, coefficients, mask);
    fresh.PutAC(wb, u, coefficients, mask);
    const size_t bytes = wa.Finish();
    ASSERT_EQ(wb.Finish(), bytes) << n;
    ASSERT_EQ(0, std::memcmp(a, b, bytes)) << n;
  }
}

// ---------------------------------------------------------------------------------
// The two users: stage 3 and the model-based mode
// ---------------------------------------------------------------------------------

// The AC values of the eight blocks of a macroblock, by record slot: escapes at the
// boundaries of 64, runs, plain levels and an empty block.
std::vector<std::vector<Ac>> BoundaryBlocks(const CIDTableEntry& e) {
  const uint32_t max = MaxMagnitude(e);
  return {{{1, 64, false}, {2, 65, true}, {4, 127, false}, {5, 128, true}, {63, 129, false}},
          {{1, 63, true}, {30, 192, false}, {31, 193, true}, {62, max, false}},
          {},
          {{63, 256, true}},
          {{3, 1, false}, {4, 255, true}, {10, 2, false}, {11, 257, false}, {12, max - 64, true}},
          {{2, 64 * 3, false}, {40, 64 * 7, true}},
          {{1, 1, true}},
          {{33, 64, true}, {34, 62, false}}};
}

// Stage 3 through EncodeMacroblockRow on the store formed with weights that make the
// weighted magnitude |c| (4|c| x 16384 / 65536), so level index 0 codes |c| and level 1
// codes |c| / 2.
TEST(SharedVlcUsers, Stage3RowIsExact) {
  for (uint32_t id : {1238u, 1237u, 1235u, 1251u}) {
    SCOPED_TRACE(id);
    const CIDTableEntry& e = *FindCIDEntry(id);
    const vlcfix::DCTable dc = vlcfix::BuildDCTable(e);
    enc::RowWriterSetup setup;
    alignas(16) int16_t weights[64];
    for (int16_t& w : weights) w = 16384;
    enc::SetRowWriterTables(e, dc.centre, &setup);
    setup.kernels = &enc::Sse2MagnitudeKernels();
    const std::vector<std::vector<Ac>> blocks = BoundaryBlocks(e);
    const uint16_t levels[2] = {0, 1};
    alignas(16) int16_t coefficients[1024] = {};
    uint8_t last[16];
    std::memset(last, 63, sizeof last);
    std::string want;
    int previousDc = 0;
    for (int m = 0; m < 2; ++m) {
      want += Code(uint32_t(1 << levels[m]) << 1, 12);
      int lumaDc = 0;
      for (int k = 0; k < 8; ++k) {
        const int slot = enc::kBlockCodingOrder[k];
        int16_t* blk = coefficients + 512 * m + 64 * slot;
        // Luma DC steps by 100 per block; the chroma DCs stay 0.
        if (slot < 4) {
          lumaDc = previousDc + 100;
          blk[0] = int16_t(lumaDc);
        }
        want += DcWord(e, slot < 4 ? lumaDc - previousDc : 0);
        if (slot < 4) previousDc = lumaDc;
        std::vector<Ac> acs;
        for (Ac a : blocks[size_t(slot)]) {
          blk[a.pos] = int16_t(a.negative ? -int(a.magnitude) : int(a.magnitude));
          a.magnitude >>= levels[m];  // level 1 halves it
          if (a.magnitude != 0) acs.push_back(a);
        }
        want += AcWords(e, acs) + EndOfBlock(e);
      }
    }
    const std::vector<int16_t> store = vlcfix::StoreOf(coefficients, 2, weights, weights);
    std::copy(store.begin(), store.end(), coefficients);
    GuardedBuffer out(4096, 0xEE);
    const size_t bytes =
        enc::EncodeMacroblockRow(setup, coefficients, levels, last, 2, out.data(), out.size());
    ExpectRow(out.data(), bytes, want, "stage 3");
    // A capacity one word short: the row does not fit, and nothing past the capacity changes.
    GuardedBuffer tight(bytes, 0xEE);
    EXPECT_GT(enc::EncodeMacroblockRow(setup, coefficients, levels, last, 2, tight.data(), bytes - 4),
              bytes - 4);
    for (size_t i = bytes - 4; i < bytes; ++i) EXPECT_EQ(tight.data()[i], 0xEE) << i;
    EXPECT_TRUE(tight.GuardsIntact());
  }
}

// The model-based mode through a one-row picture that fits at scale 1: a reciprocal of
// 16384 makes a coefficient's magnitude |c| at 8 bits and |c| / 4 at 10, every
// macroblock is coded at scale 1, and the header's last bit is the frame-coding flag.
TEST(SharedVlcUsers, ModelBasedRowIsExact) {
  for (uint32_t id : {1238u, 1243u, 1235u, 1241u}) {
    SCOPED_TRACE(id);
    const CIDTableEntry& e = *FindCIDEntry(id);
    const vlcfix::DCTable dc = vlcfix::BuildDCTable(e);
    const int scaleUp = e.bitDepth == 8 ? 1 : 4;
    const uint32_t columns = 2;
    std::vector<uint16_t> quant(size_t(kQuantRecipEntries), 16384);
    std::vector<int16_t> coefficients(512 * columns, 0);
    const std::vector<std::vector<Ac>> blocks = BoundaryBlocks(e);
    std::string want;
    int previousDc = 0;
    for (uint32_t m = 0; m < columns; ++m) {
      want += Code(1u << 1 | (e.frameCoded & 1), 12);
      for (int k = 0; k < 8; ++k) {
        const int slot = enc::kBlockCodingOrder[k];
        int16_t* blk = &coefficients[512 * m + 64 * slot];
        if (slot < 4) blk[0] = int16_t(previousDc - 30);
        want += DcWord(e, slot < 4 ? -30 : 0);
        if (slot < 4) previousDc -= 30;
        for (const Ac& a : blocks[size_t(slot)])
          blk[a.pos] = int16_t((a.negative ? -1 : 1) * int(a.magnitude) * scaleUp);
        want += AcWords(e, blocks[size_t(slot)]) + EndOfBlock(e);
      }
    }
    enc::ModelArrayStorage storage;
    ASSERT_TRUE(storage.Allocate(columns));
    enc::ModelPictureSetup setup;
    setup.entry = &e;
    setup.dc.centre = dc.centre;
    setup.dc.limit = dc.limit;
    setup.quantRecip = quant.data();
    setup.rows = 1;
    setup.columns = columns;
    setup.pictureBytes = 65536;
    enc::ModelPicture picture;
    picture.coefficients = coefficients.data();
    picture.bitEstimates = storage.BitEstimatesAt(0);
    picture.a = storage.At(0);
    enc::ModelRateCoder coder;
    coder.Bind(setup, picture);
    coder.AnalyseMBBits();
    ASSERT_EQ(coder.GetRDStatistics().fits, 1u);
    coder.ResetMBScales();
    GuardedBuffer out(setup.pictureBytes, 0xEE);
    uint32_t written = 0;
    ASSERT_EQ(coder.EncodePicture(out.data(), &written), 0);
    for (uint32_t m = 0; m < columns; ++m) EXPECT_EQ(picture.a.codedScale[m], 1);
    ExpectRow(out.data() + 640, written, want, "model-based");
    EXPECT_EQ(testsupport::ReadBe32(out.data() + 0x170), 0u);  // the row table's one entry
  }
}

}  // namespace
