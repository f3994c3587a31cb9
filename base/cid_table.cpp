// Builds the compression-ID table at load from its source data (base/cid_tables.cpp):
// canonical codes, then the decoder lookup arrays and the encoder code words.
#include "base/cid_table.h"

#include <cassert>
#include <cstdlib>
#include <cstring>

namespace {

using cid_source::CodeSetText;
using cid_source::DcCodeSet;
using cid_source::RecordRow;
using cid_source::WeightSet;

constexpr int kAcSymbols = 257;  // EOB, levels, escapes, levels + run, escapes + run
constexpr int kRunSymbols = 63;  // runs 1..62 (index 0 unused)
constexpr int kDcSymbols = 14;

// One code: right-aligned bits and length; length 0 = symbol not in the set.
struct Code {
  uint32_t bits = 0;
  uint8_t length = 0;
};

// Codes of one set indexed by symbol (the acEncode index for AC sets, the run, the size).
template <int N>
struct CodeSet {
  Code code[N];
};

// Reads "prefix number" at p; returns the symbol index (or -1) and advances p.
int ReadSymbol(const char*& p, bool ac) {
  int base = 0;
  if (ac) {
    if (std::strncmp(p, "EOB", 3) == 0) {
      p += 3;
      return kAcEncodeEob;
    }
    if (p[0] == 'r' && p[1] == 'e') {
      base = kAcEncodeEscapeRun;
      p += 2;
    } else if (p[0] == 'r') {
      base = kAcEncodeRun;
      p += 1;
    } else if (p[0] == 'e') {
      base = kAcEncodeEscape;
      p += 1;
    }
  }
  if (*p < '0' || *p > '9') return -1;
  int n = 0;
  while (*p >= '0' && *p <= '9') n = 10 * n + (*p++ - '0');
  const int limit = ac ? 64 : kRunSymbols - 1;
  if (n < 1 || n > limit) return -1;
  return base + n;
}

// Assigns canonical codes: symbols by length, in listed order within a length; the first
// code is all zeros, each next one the previous plus one, shifted by the length step.
template <int N>
CodeSet<N> AssignCanonical(const char* text, bool ac) {
  CodeSet<N> set;
  uint32_t next = 0;
  int previousLength = 0;
  const char* p = text;
  while (*p != '\0') {
    while (*p == ' ') ++p;
    int length = 0;
    while (*p >= '0' && *p <= '9') length = 10 * length + (*p++ - '0');
    assert(*p == ':' && length > previousLength);
    ++p;
    next <<= (length - previousLength);
    previousLength = length;
    while (*p != '\0' && *p != ';') {
      while (*p == ' ') ++p;
      const int first = ReadSymbol(p, ac);
      int last = first;
      if (*p == '-') {
        ++p;
        last = ReadSymbol(p, ac);
      }
      assert(first >= 0 && last >= first);
      for (int s = first; s <= last && s >= 0; ++s) {
        assert(set.code[s].length == 0);
        set.code[s] = Code{next++, uint8_t(length)};
      }
      while (*p == ' ') ++p;
    }
    if (*p == ';') ++p;
  }
  return set;
}

CodeSet<kDcSymbols> DcCodes(const DcCodeSet& source) {
  CodeSet<kDcSymbols> set;
  for (int size = 0; size < kDcSymbols; ++size) {
    const char* bits = source.codes[size];
    if (bits == nullptr) continue;
    Code c;
    for (; *bits != '\0'; ++bits) c.bits = (c.bits << 1) | uint32_t(*bits == '1'), ++c.length;
    set.code[size] = c;
  }
  return set;
}

// The decode entry of AC symbol s with code length L.
uint16_t AcDecodeEntry(int s, int length) {
  uint32_t e = uint32_t(length);
  if (s == kAcEncodeEob) return uint16_t(e | 0x80u | (64u << 9));
  const bool run = s > kAcEncodeRun;
  const int plain = run ? s - kAcEncodeRun : s;
  const bool escape = plain > kAcEncodeEscape;
  const int level = escape ? plain - kAcEncodeEscape : plain;
  if (run) e |= 0x20u;
  if (escape) e |= 0x40u;
  return uint16_t(e | (uint32_t(level) << 9));
}

// Fills slots [code << (bits - L), ...) of a `bits`-wide index with `value`, mapped by mask.
template <typename T>
void FillPrefixRange(T* table, const Code& c, int bits, uint32_t mask, T value) {
  const uint32_t first = c.bits << (bits - c.length);
  const uint32_t count = 1u << (bits - c.length);
  for (uint32_t v = first; v < first + count; ++v) table[v & mask] = value;
}

// The largest `bits`-wide value that begins with a code of at most `bits` bits:
// (c + 1) * 2^(bits - L) - 1 for the last such code c of length L in code order.
uint16_t LimitOf(const CodeSet<kAcSymbols>& set, int bits) {
  uint32_t limit = 0;
  for (const Code& c : set.code)
    if (c.length > 0 && c.length <= bits) {
      const uint32_t end = ((c.bits + 1) << (bits - c.length)) - 1;
      if (end > limit) limit = end;
    }
  return uint16_t(limit);
}

void FillAc(CIDTableEntry& e, const CodeSet<kAcSymbols>& set) {
  for (int s = 0; s < kAcSymbols; ++s) e.acEncode[s] = (set.code[s].bits << 8) | set.code[s].length;
  std::memset(e.acDecode8, 0xFF, sizeof e.acDecode8);
  std::memset(e.acDecode12, 0xFF, sizeof e.acDecode12);
  std::memset(e.acDecode16, 0xFF, sizeof e.acDecode16);
  e.acLimit8 = LimitOf(set, 8);
  e.acLimit12 = LimitOf(set, 12);
  for (int s = 0; s < kAcSymbols; ++s) {
    const Code& c = set.code[s];
    const uint16_t entry = AcDecodeEntry(s, c.length);
    // Codes of 9 to 12 bits all begin with 1111 and those of 13 to 16 bits with 1111111,
    // so the low 8 (9) bits of their 12-bit (16-bit) prefixes are distinct slots.
    if (c.length <= 8)
      FillPrefixRange<uint16_t>(e.acDecode8, c, 8, 0xFF, entry);
    else if (c.length <= 12)
      FillPrefixRange<uint16_t>(e.acDecode12, c, 12, 0xFF, entry);
    else
      FillPrefixRange<uint16_t>(e.acDecode16, c, 16, 0x1FF, entry);
  }
}

void FillRun(CIDTableEntry& e, const CodeSet<kRunSymbols>& set) {
  e.runEncode[0] = 0;
  for (int run = 1; run < kRunSymbols; ++run) {
    const Code& c = set.code[run];
    e.runEncode[run] = uint16_t((c.bits << 4) | c.length);
    FillPrefixRange<int16_t>(e.runDecode, c, 10, 0x3FF, int16_t((run << 8) | c.length));
  }
}

void FillDc(CIDTableEntry& e, const CodeSet<kDcSymbols>& set, int lookupBits) {
  e.dcLookupBits = uint16_t(lookupBits);
  std::memset(e.dcDecode, 0xFF, sizeof e.dcDecode);
  for (int size = 0; size < kDcSymbols; ++size) {
    const Code& c = set.code[size];
    e.dcEncode[size] = uint16_t((c.bits << 8) | c.length);
    if (c.length == 0) continue;
    FillPrefixRange<uint8_t>(e.dcDecode, c, lookupBits, 0x7F, uint8_t((size << 4) | c.length));
  }
}

template <size_t N>
void CopyText(char (&dst)[N], const char* src) {
  const size_t n = std::strlen(src);
  assert(n < N);
  std::memcpy(dst, src, n < N ? n : N - 1);
}

template <typename T, size_t N>
const T* FindByName(const T (&list)[N], uint32_t name) {
  for (const T& item : list)
    if (item.name == name) return &item;
  return nullptr;
}

CIDTableEntry s_table[kCidTableSize];  // written once, by BuildTable, before any reader

bool BuildTable() {
  CodeSet<kAcSymbols> ac[cid_source::kAcCodeSetCount];
  CodeSet<kRunSymbols> run[cid_source::kRunCodeSetCount];
  for (int i = 0; i < cid_source::kAcCodeSetCount; ++i)
    ac[i] = AssignCanonical<kAcSymbols>(cid_source::kAcCodeSets[i].text, true);
  for (int i = 0; i < cid_source::kRunCodeSetCount; ++i)
    run[i] = AssignCanonical<kRunSymbols>(cid_source::kRunCodeSets[i].text, false);

  for (int r = 0; r < kCidTableSize; ++r) {
    const RecordRow& row = cid_source::kRecordRows[r];
    CIDTableEntry& e = s_table[r];
    e.compressionID = row.compressionID;
    CopyText(e.name, row.name);
    CopyText(e.vendorName, "Quor_HD");
    CopyText(e.rateMode, "Fixed");
    e.bitRateMbps = row.bitRateMbps;
    e.frameWidth = row.frameWidth;
    e.frameHeight = row.frameHeight;
    e.bitDepth = row.bitDepth;
    CopyText(e.scanType, row.scanType);
    CopyText(e.ratioText, row.ratioText);
    e.frameSize = row.frameSize;
    e.targetBits = row.targetBits;
    e.frameCoded = row.frameCoded;
    e.constantOne = 1;
    for (uint32_t& w : e.constantThrees) w = 3;

    const WeightSet* weights = FindByName(cid_source::kWeightSets, row.weightSet);
    const CodeSetText* acText = FindByName(cid_source::kAcCodeSets, row.acSet);
    const CodeSetText* runText = FindByName(cid_source::kRunCodeSets, row.runSet);
    const DcCodeSet& dc = cid_source::kDcCodeSets[row.dcSet == 8 ? 0 : 1];
    if (weights == nullptr || acText == nullptr || runText == nullptr) std::abort();  // data typo
    std::memcpy(e.lumaWeights, weights->luma, sizeof e.lumaWeights);
    std::memcpy(e.chromaWeights, weights->chroma, sizeof e.chromaWeights);
    FillAc(e, ac[acText - cid_source::kAcCodeSets]);
    FillRun(e, run[runText - cid_source::kRunCodeSets]);
    FillDc(e, DcCodes(dc), row.bitDepth == 8 ? 6 : 7);
  }
  return true;
}

// Built once, thread-safely, on first use; the load-time initialiser below makes that
// happen before main, and lookups made by other initialisers build it themselves.
const CIDTableEntry* Table() {
  static const bool built = BuildTable();
  (void)built;
  return s_table;
}

[[maybe_unused]] const CIDTableEntry* const kBuiltAtLoad = Table();

}  // namespace

const CIDTableEntry (&g_cidTable)[kCidTableSize] = s_table;

const CIDTableEntry* FindCIDEntry(uint32_t id) {
  const CIDTableEntry* table = Table();
  for (int i = 0; i < kCidTableSize; ++i)
    if (table[i].compressionID == id) return &table[i];
  return nullptr;
}
