// The compression-ID table: records, weights, canonical code sets, and every decode
// lookup array and encode word checked against a code-list model built here.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "base/cid_table.h"

namespace {

// Expected contents of one table record. weightSet, acSet and runSet name source sets by ID, so
// several records can share one set; dcSet is a bit depth, 8 or 10, since the DC codes are chosen
// by depth and not by ID.
struct RecordCase {
  uint32_t id;
  const char* name;
  uint32_t mbps;
  uint16_t width, height;
  uint8_t bits;
  const char* scan;
  const char* ratio;
  uint32_t frameSize, targetBits, frameCoded;
  uint32_t weightSet, acSet, runSet;
  uint8_t dcSet;
};

// Rows stand in the order of g_cidTable, not in ID order (1236 comes before 1235). The tests below
// pair kRecords[i] with g_cidTable[i], so a record added to or moved in the table needs the same
// change here.
const RecordCase kRecords[] = {
    {1233, "9:1x-dbg", 145, 1920, 1080, 10, "Interlaced", "8.55:1", 606208, 4720762, 1, 1233, 1233, 1233, 10},
    {1234, "6:1x-dbg", 220, 1920, 1080, 10, "Interlaced", "5.65:1", 917504, 7198678, 1, 1241, 1235, 1235, 10},
    {1236, "9:1x-dbg", 145, 1920, 1080, 10, "Progressive", "8.55:1", 606208, 4720762, 1, 1236, 1233, 1233, 10},
    {1235, "6:1x", 220, 1920, 1080, 10, "Progressive", "5.65:1", 917504, 7198678, 1, 1235, 1235, 1235, 10},
    {1239, "7:1-dbg", 145, 1920, 1080, 8, "Interlaced", "6.84:1", 606208, 4720762, 1, 1239, 1237, 1237, 8},
    {1240, "4:1-dbg", 220, 1920, 1080, 8, "Interlaced", "4.52:1", 917504, 7198678, 1, 1243, 1238, 1238, 8},
    {1237, "7:1", 145, 1920, 1080, 8, "Progressive", "6.84:1", 606208, 4720762, 1, 1237, 1237, 1237, 8},
    {1238, "4:1", 220, 1920, 1080, 8, "Progressive", "4.52:1", 917504, 7198678, 1, 1238, 1238, 1238, 8},
    {1252, "6:1", 145, 1280, 720, 8, "Progressive", "6.10:1", 303104, 2363210, 1, 1252, 1252, 1250, 8},
    {1251, "4:1", 220, 1280, 720, 8, "Progressive", "4.02:1", 458752, 3602168, 1, 1251, 1251, 1250, 8},
    {1250, "5:1x", 220, 1280, 720, 10, "Progressive", "5.02:1", 458752, 3602168, 1, 1250, 1250, 1250, 10},
    {32768, "KVX-DBG-1", 0, 64, 32, 8, "Interlaced", "1:1", 4096, 26387, 1, 1239, 1237, 1237, 8},
    {32769, "KVX-DBG-2", 3, 128, 128, 8, "Interlaced", "2:1", 16384, 119593, 1, 1239, 1237, 1237, 8},
    {32770, "KVX-DBG-3", 18, 480, 320, 8, "Interlaced", "4:1", 77824, 586173, 1, 1239, 1237, 1237, 8},
    {32771, "KVX-DBG-4", 0, 64, 32, 10, "Interlaced", "1:1", 4096, 26387, 1, 1233, 1233, 1233, 10},
    {32772, "KVX-DBG-5", 3, 128, 128, 10, "Interlaced", "2:1", 16384, 119593, 1, 1233, 1233, 1233, 10},
    {32773, "KVX-DBG-6", 18, 480, 320, 10, "Interlaced", "4:1", 77824, 586173, 1, 1233, 1233, 1233, 10},
    {36864, "KVX-DBG-3", 18, 720, 512, 8, "Interlaced", "4:1", 208896, 1587609, 1, 1239, 1237, 1237, 8},
    {1241, "6:1x", 220, 1920, 1080, 10, "Interlaced", "5.65:1", 917504, 3596776, 0, 1241, 1235, 1235, 10},
    {1242, "7:1", 145, 1920, 1080, 8, "Interlaced", "6.84:1", 606208, 2357818, 0, 1242, 1237, 1237, 8},
    {1243, "4:1", 220, 1920, 1080, 8, "Interlaced", "4.52:1", 917504, 3596776, 0, 1243, 1238, 1238, 8},
    {1244, "7:1", 145, 1440, 1080, 8, "Interlaced", "6.84:1", 606208, 2357818, 0, 1244, 1237, 1237, 8},
    {1253, "22:1", 36, 1920, 1080, 8, "Progressive", "22.01:1", 188416, 1395137, 1, 1237, 1237, 1237, 8},
    {1254, "19:1", 50, 1920, 1080, 8, "Interlaced", "18.97:1", 218592, 815106, 0, 1242, 1237, 1237, 8},
};

TEST(CidTable, RecordsInTableOrder) {
  // Fatal on mismatch because the loop, and those of the later tests, index kRecords up to
  // kCidTableSize.
  ASSERT_EQ(sizeof(kRecords) / sizeof(kRecords[0]), size_t(kCidTableSize));
  for (int i = 0; i < kCidTableSize; ++i) {
    const RecordCase& w = kRecords[i];
    const CIDTableEntry& e = g_cidTable[i];
    SCOPED_TRACE(w.id);
    EXPECT_EQ(w.id, e.compressionID);
    EXPECT_STREQ(w.name, e.name);
    EXPECT_STREQ("Quor_HD", e.vendorName);
    EXPECT_STREQ("Fixed", e.rateMode);
    EXPECT_EQ(w.mbps, e.bitRateMbps);
    EXPECT_EQ(w.width, e.frameWidth);
    EXPECT_EQ(w.height, e.frameHeight);
    EXPECT_EQ(w.bits, e.bitDepth);
    EXPECT_STREQ(w.scan, e.scanType);
    EXPECT_STREQ(w.ratio, e.ratioText);
    EXPECT_EQ(w.frameSize, e.frameSize);
    EXPECT_EQ(w.targetBits, e.targetBits);
    EXPECT_EQ(w.frameCoded, e.frameCoded);
    // The DC lookup window is as wide as the longest DC code: 6 bits for 8-bit records and 7 for
    // 10-bit ones, the same maxima that EveryCodeSetIsCompleteAndCanonical checks.
    EXPECT_EQ(w.bits == 8 ? 6 : 7, e.dcLookupBits);
    EXPECT_EQ(1u, e.constantOne);
    for (uint32_t t : e.constantThrees) EXPECT_EQ(3u, t);
    // Text arrays are NUL after their text.
    for (size_t k = std::strlen(e.name); k < sizeof e.name; ++k) ASSERT_EQ('\0', e.name[k]);
    for (size_t k = std::strlen(e.ratioText); k < sizeof e.ratioText; ++k) ASSERT_EQ('\0', e.ratioText[k]);
  }
}

TEST(CidTable, LookupTakesTheRecordOfTheId) {
  // Comparing addresses also shows that no ID occurs twice: the lookup would return one record for
  // both rows, and one of the comparisons would fail.
  for (int i = 0; i < kCidTableSize; ++i) EXPECT_EQ(&g_cidTable[i], FindCIDEntry(kRecords[i].id));
  EXPECT_EQ(nullptr, FindCIDEntry(1245));
  EXPECT_EQ(nullptr, FindCIDEntry(0));
  EXPECT_EQ(nullptr, FindCIDEntry(1235u + 65536u));  // compared as a whole u32
  ASSERT_NE(nullptr, FindCIDEntry(1236));
  ASSERT_NE(nullptr, FindCIDEntry(32768));
  // Two records carry the same name, so a name does not identify a record; the ID has to.
  const CIDTableEntry* a = FindCIDEntry(32770);
  const CIDTableEntry* b = FindCIDEntry(36864);
  ASSERT_TRUE(a && b && a != b);
  EXPECT_STREQ("KVX-DBG-3", a->name);
  EXPECT_STREQ("KVX-DBG-3", b->name);
  EXPECT_EQ(480, a->frameWidth);
  EXPECT_EQ(720, b->frameWidth);
}

// With frameCoded 0, targetBits covers one field while frameSize covers the whole frame. For ID
// 1254 the frame has 218592 * 8 = 1748736 bits, and two fields of 815106 bits take 1630212 of
// them.
TEST(CidTable, FieldCodedRecordsHoldBothFields) {
  const CIDTableEntry* e = FindCIDEntry(1254);
  ASSERT_NE(nullptr, e);
  EXPECT_EQ(218592u, e->frameSize);
  EXPECT_EQ(815106u, e->targetBits);
  EXPECT_EQ(0u, e->frameCoded);
  const CIDTableEntry* tr = FindCIDEntry(1244);
  ASSERT_NE(nullptr, tr);
  EXPECT_EQ(1440, tr->frameWidth);
  EXPECT_EQ(2357818u, tr->targetBits);
}

// Spot values of the weight matrices (raster index 8 * row + column) and the set each
// record uses, named by ID.
TEST(CidTable, WeightMatrices) {
  struct Spot {
    uint32_t id;
    int index;
    uint32_t luma, chroma;
  };
  // Several rows repeat the values of another ID on purpose, to pin the sharing of sets: 1253
  // reads like 1237, 1254 like 1242, and 36864 like 1239. Index 47, for example, is row 5, column
  // 7.
  const Spot spots[] = {
      {1235, 24, 31, 40},   {1235, 63, 60, 73},   {1237, 7, 60, 83},    {1253, 7, 60, 83},
      {1238, 15, 43, 75},   {1241, 36, 45, 47},   {1234, 36, 45, 47},   {1242, 2, 35, 45},
      {1254, 2, 35, 45},    {1243, 59, 41, 44},   {1240, 59, 41, 44},   {1244, 9, 36, 42},
      {1250, 63, 63, 63},   {1251, 63, 62, 62},   {1252, 47, 95, 134},  {1233, 39, 64, 69},
      {32773, 39, 64, 69},  {1236, 31, 131, 131}, {1236, 40, 43, 89},   {1239, 47, 60, 94},
      {36864, 47, 60, 94},  {32768, 1, 32, 32},
  };
  for (const Spot& s : spots) {
    const CIDTableEntry* e = FindCIDEntry(s.id);
    ASSERT_NE(nullptr, e) << s.id;
    EXPECT_EQ(s.luma, e->lumaWeights[s.index]) << s.id << " luma " << s.index;
    EXPECT_EQ(s.chroma, e->chromaWeights[s.index]) << s.id << " chroma " << s.index;
  }
  // The spots above are written out by hand; this loop compares all 64 positions of both matrices
  // with the source set that kRecords names for the record.
  for (int i = 0; i < kCidTableSize; ++i) {
    const CIDTableEntry& e = g_cidTable[i];
    const cid_source::WeightSet* set = nullptr;
    for (const auto& w : cid_source::kWeightSets)
      if (w.name == kRecords[i].weightSet) set = &w;
    ASSERT_NE(nullptr, set) << e.compressionID;
    for (int k = 0; k < 64; ++k) {
      ASSERT_EQ(set->luma[k], e.lumaWeights[k]) << e.compressionID;
      ASSERT_EQ(set->chroma[k], e.chromaWeights[k]) << e.compressionID;
      EXPECT_TRUE(e.lumaWeights[k] >= 31 && e.lumaWeights[k] <= 134) << e.compressionID;
      EXPECT_TRUE(e.chromaWeights[k] >= 31 && e.chromaWeights[k] <= 134) << e.compressionID;
    }
    EXPECT_EQ(32u, e.lumaWeights[0]);
    EXPECT_EQ(32u, e.chromaWeights[1]);
  }
}

// ---------------------------------------------------------------------------------
// A model of the code sets, built here from the code lists: canonical codes per symbol.
// ---------------------------------------------------------------------------------
struct ModelCode {
  int symbol;  // acEncode index, run, or DC size
  int length;
  // The code right-aligned in its low `length` bits, first bit of the stream highest. Leading
  // zeros show only through length: 00 and 000 both have bits 0.
  uint32_t bits;
};

// The acEncode index of an AC symbol written as in the lists (EOB, 5, r5, e5, re5).
int AcIndex(const std::string& s) {
  // Index layout: 0 is EOB, 1..64 plain levels, 65..128 escapes, 129..192 levels with a run,
  // 193..256 escapes with a run, 257 symbols in all. So "r5" gives 133 and "re5" gives 197.
  if (s == "EOB") return 0;
  // "re" has to be tested before the single 'r', which would otherwise pass "e5" to stoi and
  // throw.
  if (s.compare(0, 2, "re") == 0) return 192 + std::stoi(s.substr(2));
  if (s[0] == 'r') return 128 + std::stoi(s.substr(1));
  if (s[0] == 'e') return 64 + std::stoi(s.substr(1));
  return std::stoi(s);
}

// Codes in code order, from "length: symbols; ...".
std::vector<ModelCode> ModelCodes(const std::string& text, bool ac) {
  std::vector<ModelCode> codes;
  std::stringstream groups(text);
  std::string group;
  uint32_t code = 0;
  int previous = 0;
  // Each group needs its "length:" part, as stoi throws on a blank one. Groups must come in order
  // of rising length, because the shift below uses the difference from the previous length.
  while (std::getline(groups, group, ';')) {
    const size_t colon = group.find(':');
    const int length = std::stoi(group.substr(0, colon));
    std::stringstream words(group.substr(colon + 1));
    std::string word;
    while (words >> word) {
      // A word is one symbol or a range, and both ends go through AcIndex, so the second end needs
      // its own prefix: "r5-r9" covers 133..137, while "r5-9" would run from 133 to 9 and add
      // nothing.
      const size_t dash = word.find('-');
      const std::string lo = word.substr(0, dash);
      const std::string hi = dash == std::string::npos ? lo : word.substr(dash + 1);
      const int a = ac ? AcIndex(lo) : std::stoi(lo);
      const int b = ac ? AcIndex(hi) : std::stoi(hi);
      for (int s = a; s <= b; ++s) {
        // The first symbol keeps code 0. Each later one is the previous code plus one, widened
        // with zeros when the length grows: after the 2-bit code 01 the first 3-bit code is (1 +
        // 1) << 1 = 100, and the next is 101.
        if (!codes.empty()) code = (code + 1) << (length - previous);
        previous = length;
        codes.push_back({s, length, code});
      }
    }
  }
  return codes;
}

// DC codes are listed as bit strings by size, so the string's length keeps leading zeros that the
// parsed number loses: "011" becomes length 3, bits 3. The result is in size order, not code
// order.
std::vector<ModelCode> ModelDcCodes(const cid_source::DcCodeSet& set) {
  std::vector<ModelCode> codes;
  for (int size = 0; size < 14; ++size) {
    // A null marks a size without a code. EncodeWordsAreTheCanonicalCodes takes the number of
    // codes as the first unused size, so nulls may stand only after the last coded size.
    if (set.codes[size] == nullptr) continue;
    const std::string bits = set.codes[size];
    codes.push_back({size, int(bits.size()), uint32_t(std::stoul(bits, nullptr, 2))});
  }
  return codes;
}

// Decoder model: the code that a `bits`-wide window begins with, by search.
const ModelCode* Search(const std::vector<ModelCode>& codes, uint32_t window, int bits) {
  const ModelCode* found = nullptr;
  // The whole list is scanned instead of stopping at the first match, so that an ambiguous window
  // is noticed. Codes longer than the window are skipped, which also keeps the shift from going
  // negative.
  for (const ModelCode& c : codes)
    if (c.length <= bits && (window >> (bits - c.length)) == c.bits) {
      if (found != nullptr) return nullptr;  // two codes match: not a prefix code
      found = &c;
    }
  return found;
}

// Builds the expected decode entry: length in bits 0..4, 0x20 for a run, 0x40 for an escape, 0x80
// for EOB, and the level from bit 9 up. Symbol 129 with a 2-bit code gives 2 | 0x20 | 1 << 9 =
// 0x0222. EOB carries level 64, so a 3-bit EOB is 0x8083.
uint16_t ModelAcEntry(const ModelCode& c) {
  if (c.symbol == 0) return uint16_t(c.length | 0x80 | (64 << 9));
  // Subtracting one first keeps 64 in the plain group as level 64, and makes 65 the escape group's
  // level 1.
  const int group = (c.symbol - 1) / 64;  // 0 level, 1 escape, 2 level + run, 3 escape + run
  const int level = (c.symbol - 1) % 64 + 1;
  return uint16_t(c.length | ((group & 2) ? 0x20 : 0) | ((group & 1) ? 0x40 : 0) | (level << 9));
}

// An unknown set name yields an empty list, which the window test rejects by asserting 257 codes.
std::vector<ModelCode> AcModel(uint32_t set) {
  for (const auto& s : cid_source::kAcCodeSets)
    if (s.name == set) return ModelCodes(s.text, true);
  return {};
}
std::vector<ModelCode> RunModel(uint32_t set) {
  for (const auto& s : cid_source::kRunCodeSets)
    if (s.name == set) return ModelCodes(s.text, false);
  return {};
}
std::vector<ModelCode> DcModel(uint8_t bits) {
  for (const auto& s : cid_source::kDcCodeSets)
    if (s.bitDepth == bits) return ModelDcCodes(s);
  return {};
}

// Complete prefix code: every symbol once, Kraft sum exactly 1, canonical order, and the
// last code all ones.
void ExpectCompleteCanonical(std::vector<ModelCode> codes, int symbols, int maxLength, const std::string& what) {
  SCOPED_TRACE(what);
  ASSERT_EQ(size_t(symbols), codes.size());
  std::set<int> seen;
  // The Kraft sum is scaled by 2^maxLength to stay in integers: a code counts the windows it
  // covers, so a 3-bit code counts 8 of 64 when maxLength is 6. A total below 2^maxLength means
  // windows that begin with no code, a total above it means overlapping codes.
  uint64_t kraft = 0;
  for (const ModelCode& c : codes) {
    EXPECT_TRUE(seen.insert(c.symbol).second) << "symbol twice: " << c.symbol;
    ASSERT_TRUE(c.length >= 1 && c.length <= maxLength) << c.symbol;
    kraft += uint64_t(1) << (maxLength - c.length);
  }
  EXPECT_EQ(uint64_t(1) << maxLength, kraft);
  // DC lists arrive in size order and need sorting by length. Stability keeps the listed order
  // among equal lengths, so within one length the codes must already rise in that order. The
  // parameter is a copy, so the caller's list stays as it was.
  std::stable_sort(codes.begin(), codes.end(),
                   [](const ModelCode& a, const ModelCode& b) { return a.length < b.length; });
  for (size_t i = 1; i < codes.size(); ++i) {
    // Canonical: each code is the previous plus one, shifted by the length step.
    EXPECT_EQ((codes[i - 1].bits + 1) << (codes[i].length - codes[i - 1].length), codes[i].bits) << i;
  }
  EXPECT_EQ(0u, codes.front().bits);
  EXPECT_EQ((1u << codes.back().length) - 1, codes.back().bits);
}

TEST(CidCodeSets, EveryCodeSetIsCompleteAndCanonical) {
  for (const auto& s : cid_source::kAcCodeSets) {
    const std::vector<ModelCode> codes = ModelCodes(s.text, true);
    ExpectCompleteCanonical(codes, 257, 16, "AC set " + std::to_string(s.name));
    for (const ModelCode& c : codes) {
      EXPECT_GE(c.length, 2) << s.name;
      if (c.symbol == 0) {
        EXPECT_TRUE(c.length == 3 || c.length == 4) << s.name;
      } else if ((c.symbol - 1) / 64 % 2 == 1) {
        EXPECT_GE(c.length, 13) << s.name << " " << c.symbol;  // escapes only in acDecode16
      }
    }
  }
  for (const auto& s : cid_source::kRunCodeSets) {
    const std::vector<ModelCode> codes = ModelCodes(s.text, false);
    ExpectCompleteCanonical(codes, 62, 10, "run set " + std::to_string(s.name));
    for (const ModelCode& c : codes) EXPECT_TRUE(c.symbol >= 1 && c.symbol <= 62);
  }
  ExpectCompleteCanonical(DcModel(8), 12, 6, "DC 8-bit");
  ExpectCompleteCanonical(DcModel(10), 14, 7, "DC 10-bit");
}

TEST(CidCodeSets, AcLimits) {
  // Per code set, the highest 8-bit prefix served by acDecode8 and the highest 12-bit prefix
  // served by acDecode12, both inclusive. For 1235, top bytes 0..245 use the first table, 12-bit
  // prefixes 3936..4069 the second, and the remaining 26 prefixes, 416 windows, the 512-slot
  // third.
  const std::map<uint32_t, std::pair<int, int>> limits = {
      {1235, {245, 4069}}, {1237, {248, 4073}}, {1238, {245, 4069}}, {1250, {245, 4067}},
      {1251, {245, 4066}}, {1252, {247, 4071}}, {1233, {247, 4072}}};
  for (int i = 0; i < kCidTableSize; ++i) {
    const auto& want = limits.at(kRecords[i].acSet);
    EXPECT_EQ(want.first, g_cidTable[i].acLimit8) << kRecords[i].id;
    EXPECT_EQ(want.second, g_cidTable[i].acLimit12) << kRecords[i].id;
  }
}

TEST(CidCodeSets, WorkedExamplesOfSet1237) {
  const CIDTableEntry* e = FindCIDEntry(1237);
  ASSERT_NE(nullptr, e);
  // The 2-bit code 00 leaves six free bits in an 8-bit index, so level 1 fills 64 slots. Code 01
  // (level 1 with run) fills the next 64, and the 3-bit codes 100 (level 2) and 101 (EOB) fill 32
  // each.
  for (int t = 0; t <= 63; ++t) EXPECT_EQ(0x0202, e->acDecode8[t]) << t;
  for (int t = 64; t <= 127; ++t) EXPECT_EQ(0x0222, e->acDecode8[t]) << t;
  for (int t = 128; t <= 159; ++t) EXPECT_EQ(0x0403, e->acDecode8[t]) << t;
  for (int t = 160; t <= 191; ++t) EXPECT_EQ(0x8083, e->acDecode8[t]) << t;
  // Encode words hold the code above the length byte: 0x102 is code 1 in 2 bits, and 0x503 is code
  // 101 in 3 bits.
  EXPECT_EQ(0x2u, e->acEncode[1]);
  EXPECT_EQ(0x102u, e->acEncode[129]);
  EXPECT_EQ(0x503u, e->acEncode[0]);
  for (int v = 0; v <= 511; ++v) EXPECT_EQ(0x0101, e->runDecode[v]) << v;
  EXPECT_EQ(0x0001, e->runEncode[1]);
  for (int v = 0; v <= 7; ++v) EXPECT_EQ(0x03, e->dcDecode[v]) << v;
  EXPECT_EQ(0x0003, e->dcEncode[0]);
}

// The three-table AC lookup the decoders perform on a 16-bit window.
uint16_t LookupAc(const CIDTableEntry& e, uint32_t t) {
  // The order of the tests matters, since a window below the first limit is also below the second.
  if ((t >> 8) <= e.acLimit8) return e.acDecode8[t >> 8];
  // Dropping the upper bits loses nothing: with the limits in AcLimits this line sees 12-bit
  // prefixes from 3936 up, whose top four bits are all ones. In the same way, windows that reach
  // the last line start at 65072 or later and differ within their low 9 bits.
  if ((t >> 4) <= e.acLimit12) return e.acDecode12[(t >> 4) & 255];
  return e.acDecode16[t & 511];
}

TEST(CidCodeSets, WindowsOfAllZerosAndAllOnes) {
  for (const CIDTableEntry& e : g_cidTable) {
    SCOPED_TRACE(e.compressionID);
    EXPECT_EQ(16 | 0x20 | 0x40 | (64 << 9), LookupAc(e, 0xFFFF));  // re64
    EXPECT_EQ(2 | (1 << 9), LookupAc(e, 0));                       // level 1, 2 bits
    EXPECT_EQ(0x0101, e.runDecode[0]);                              // run 1, 1 bit
    EXPECT_EQ(e.bitDepth == 8 ? 0x03 : 0x53, e.dcDecode[0]);        // size 0 or 5, 3 bits
    // A 6-bit window reaches only the first 64 of the 128 slots, so the rest hold the filler 0xFF.
    // Sizes 12 and 13 have no 8-bit code, and their encode words are 0.
    if (e.bitDepth == 8) {
      for (int v = 64; v < 128; ++v) EXPECT_EQ(0xFF, e.dcDecode[v]) << v;
      EXPECT_EQ(0, e.dcEncode[12]);
      EXPECT_EQ(0, e.dcEncode[13]);
    }
    EXPECT_EQ(0, e.runEncode[0]);
  }
}

// Every 16-bit window through the record's lookup equals a search in the code list, and
// every slot no window reaches holds 0xFFFF.
TEST(CidCodeSets, AcLookupMatchesCodeListForEveryWindow) {
  for (int i = 0; i < kCidTableSize; ++i) {
    const CIDTableEntry& e = g_cidTable[i];
    SCOPED_TRACE(e.compressionID);
    const std::vector<ModelCode> codes = AcModel(kRecords[i].acSet);
    ASSERT_EQ(257u, codes.size());
    // Index codes by (length, bits) for a fast search.
    std::map<std::pair<int, uint32_t>, const ModelCode*> byPrefix;
    for (const ModelCode& c : codes) byPrefix[{c.length, c.bits}] = &c;
    // Slots reached by some window are marked, so that the loops at the end can demand the filler
    // in the others. For set 1235, for instance, acDecode8 slots 246..255 are never reached.
    std::vector<bool> used8(256), used12(256), used16(512);
    for (uint32_t t = 0; t < 65536; ++t) {
      const ModelCode* hit = nullptr;
      // Lengths start at 2 because no AC code is shorter, and the first hit is the only possible
      // one in a prefix code.
      for (int len = 2; len <= 16 && hit == nullptr; ++len) {
        auto it = byPrefix.find({len, t >> (16 - len)});
        if (it != byPrefix.end()) hit = it->second;
      }
      ASSERT_NE(nullptr, hit) << t;
      const uint16_t got = LookupAc(e, t);
      ASSERT_EQ(ModelAcEntry(*hit), got) << "window " << t << " symbol " << hit->symbol;
      // The table each length must come from.
      if ((t >> 8) <= e.acLimit8) {
        ASSERT_LE(hit->length, 8) << t;
        used8[t >> 8] = true;
      } else if ((t >> 4) <= e.acLimit12) {
        ASSERT_TRUE(hit->length >= 9 && hit->length <= 12) << t;
        used12[(t >> 4) & 255] = true;
      } else {
        ASSERT_GE(hit->length, 13) << t;
        used16[t & 511] = true;
      }
    }
    // The filler 0xFFFF cannot be mistaken for an entry: it has bit 8 set, which ModelAcEntry
    // leaves clear, and a length field of 31.
    for (int s = 0; s < 256; ++s) {
      if (!used8[s]) {
        EXPECT_EQ(0xFFFF, e.acDecode8[s]) << "acDecode8 " << s;
      }
      if (!used12[s]) {
        EXPECT_EQ(0xFFFF, e.acDecode12[s]) << "acDecode12 " << s;
      }
    }
    for (int s = 0; s < 512; ++s) {
      if (!used16[s]) {
        EXPECT_EQ(0xFFFF, e.acDecode16[s]) << "acDecode16 " << s;
      }
    }
  }
}

TEST(CidCodeSets, RunAndDcLookupMatchCodeListForEveryWindow) {
  for (int i = 0; i < kCidTableSize; ++i) {
    const CIDTableEntry& e = g_cidTable[i];
    SCOPED_TRACE(e.compressionID);
    const std::vector<ModelCode> runs = RunModel(kRecords[i].runSet);
    for (uint32_t v = 0; v < 1024; ++v) {
      const ModelCode* hit = Search(runs, v, 10);
      ASSERT_NE(nullptr, hit) << v;
      // Run entries hold the run in the high byte and the length in the low byte. DC entries below
      // pack both into one byte, four bits each, which suffices for sizes up to 13 and lengths up
      // to 7.
      ASSERT_EQ((hit->symbol << 8) | hit->length, e.runDecode[v]) << v;
    }
    const std::vector<ModelCode> dc = DcModel(kRecords[i].dcSet);
    const int n = e.dcLookupBits;
    for (uint32_t v = 0; v < (1u << n); ++v) {
      const ModelCode* hit = Search(dc, v, n);
      ASSERT_NE(nullptr, hit) << v;
      ASSERT_EQ((hit->symbol << 4) | hit->length, e.dcDecode[v]) << v;
    }
    for (uint32_t v = 1u << n; v < 128; ++v) EXPECT_EQ(0xFF, e.dcDecode[v]) << v;
  }
}

TEST(CidCodeSets, EncodeWordsAreTheCanonicalCodes) {
  for (int i = 0; i < kCidTableSize; ++i) {
    const CIDTableEntry& e = g_cidTable[i];
    SCOPED_TRACE(e.compressionID);
    for (const ModelCode& c : AcModel(kRecords[i].acSet))
      ASSERT_EQ((c.bits << 8) | uint32_t(c.length), e.acEncode[c.symbol]) << c.symbol;
    // Run words shift the code by 4 rather than 8, since a run length of at most 10 bits fits in
    // four bits. Code that writes runs must unpack them differently from AC and DC words.
    for (const ModelCode& c : RunModel(kRecords[i].runSet))
      ASSERT_EQ((c.bits << 4) | uint32_t(c.length), e.runEncode[c.symbol]) << c.symbol;
    const std::vector<ModelCode> dc = DcModel(kRecords[i].dcSet);
    for (const ModelCode& c : dc) ASSERT_EQ((c.bits << 8) | uint32_t(c.length), e.dcEncode[c.symbol]) << c.symbol;
    for (size_t size = dc.size(); size < 14; ++size) EXPECT_EQ(0, e.dcEncode[size]);
    // Shifting an AC word right by 7 leaves the code with a 0 bit appended for the sign.
    const uint32_t w = e.acEncode[64];
    EXPECT_EQ((w >> 8) << 1, (w >> 7) & ~1u);
  }
}

// Magnitudes as the encoder writes them: 1..63 plain, 64 and above as escapes with level
// field ((m - 1) mod 64) + 1 and escape value (m - 1) / 64; both spellings of 64 decode to 64.
TEST(CidCodeSets, EscapeMagnitudes) {
  const CIDTableEntry* e = FindCIDEntry(1235);
  ASSERT_NE(nullptr, e);
  // The escape value counts only when the entry has the escape flag; for a plain level it is
  // ignored.
  const auto decodeLevel = [](uint16_t entry, uint32_t escapeValue) {
    const uint32_t level = entry >> 9;
    return (entry & 0x40) ? level + 64 * escapeValue : level;
  };
  struct Case {
    uint32_t magnitude;
    int index;
    uint32_t escapeValue;
  };
  // Index 64 + level selects the escape code. For 65, the level is 64 mod 64 + 1 = 1 and the
  // escape value 64 / 64 = 1, giving 1 + 64 = 65. For 1024, 1023 = 15 * 64 + 63 gives level 64 and
  // value 15.
  for (const Case& c : {Case{64, 64 + 64, 0}, Case{65, 64 + 1, 1}, Case{128, 64 + 64, 1}, Case{63, 63, 0},
                        Case{1024, 64 + 64, 15}, Case{4096, 64 + 64, 63}}) {
    const uint32_t word = e->acEncode[c.index];
    const int len = word & 0xFF;
    // Moves the code to the top of a 16-bit window, as LookupAc expects. The zeros below it could
    // be any bits, since a prefix code is settled by its own length.
    const uint32_t window = (word >> 8) << (16 - len);
    EXPECT_EQ(c.magnitude, decodeLevel(LookupAc(*e, window), c.escapeValue)) << c.magnitude;
  }
  const uint32_t plain64 = e->acEncode[64];
  EXPECT_EQ(64u, decodeLevel(LookupAc(*e, (plain64 >> 8) << (16 - (plain64 & 0xFF))), 0));
}

// Encoder words and decoder tables of one record agree: random symbol streams written
// with acEncode / runEncode / dcEncode read back through the lookups.
TEST(CidCodeSets, EncodedStreamsDecodeBack) {
  // The fixed seed makes a failing stream repeatable.
  testing::internal::Random rng(20240612);
  for (const CIDTableEntry& e : g_cidTable) {
    SCOPED_TRACE(e.compressionID);
    std::vector<uint8_t> bits;  // one entry per bit, then 16 zero bits of look-ahead
    std::vector<int> kinds, symbols;
    // Random DC sizes stay below this bound, because an 8-bit record's words for sizes 12 and 13
    // have length 0 and would write no bits to read back.
    const int dcSizes = e.bitDepth == 8 ? 12 : 14;
    for (int i = 0; i < 3000; ++i) {
      const int kind = int(rng.Generate(3));  // 0 AC, 1 run, 2 DC
      int symbol = 0, length = 0;
      uint32_t code = 0;
      if (kind == 0) symbol = int(rng.Generate(257)), code = e.acEncode[symbol] >> 8, length = e.acEncode[symbol] & 0xFF;
      if (kind == 1) symbol = 1 + int(rng.Generate(62)), code = e.runEncode[symbol] >> 4, length = e.runEncode[symbol] & 0xF;
      if (kind == 2) symbol = int(rng.Generate(uint32_t(dcSizes))), code = e.dcEncode[symbol] >> 8, length = e.dcEncode[symbol] & 0xFF;
      for (int b = length - 1; b >= 0; --b) bits.push_back(uint8_t((code >> b) & 1));
      kinds.push_back(kind), symbols.push_back(symbol);
    }
    // The padding lets a 16-bit peek at the last symbol stay inside the vector.
    bits.resize(bits.size() + 16, 0);
    size_t pos = 0;
    auto peek = [&](int n) {
      uint32_t v = 0;
      for (int b = 0; b < n; ++b) v = (v << 1) | bits[pos + size_t(b)];
      return v;
    };
    for (size_t i = 0; i < kinds.size(); ++i) {
      int length = 0;
      if (kinds[i] == 0) {
        const uint16_t entry = LookupAc(e, peek(16));
        // The expected level and flags come from the symbol index alone, without the code lists,
        // so this test checks the encode and decode tables against each other.
        const int s = symbols[i];
        const int level = s == 0 ? 64 : (s - 1) % 64 + 1;
        const int flags = s == 0 ? 0x80 : (((s - 1) / 64 & 2) ? 0x20 : 0) | (((s - 1) / 64 & 1) ? 0x40 : 0);
        ASSERT_EQ(level, entry >> 9) << "symbol " << i;
        ASSERT_EQ(flags, entry & 0xE0) << "symbol " << i;
        length = entry & 0x1F;
      } else if (kinds[i] == 1) {
        const int16_t entry = e.runDecode[peek(10)];
        ASSERT_EQ(symbols[i], entry >> 8) << "symbol " << i;
        length = entry & 0xFF;
      } else {
        const uint8_t entry = e.dcDecode[peek(e.dcLookupBits)];
        ASSERT_EQ(symbols[i], entry >> 4) << "symbol " << i;
        length = entry & 0xF;
      }
      // Advances by the length the decode table reports, not the one written, so a wrong length
      // misaligns the symbols that follow.
      pos += size_t(length);
    }
    // The decoded lengths must add up to exactly the bits written, padding excluded.
    EXPECT_EQ(bits.size() - 16, pos);
  }
}

}  // namespace
