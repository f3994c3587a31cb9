// The shared macroblock VLC writer: its code tables, built from a compression ID's code
// words.
#include "encoder/mb_vlc_writer.h"

#include <cassert>
#include <cstring>

namespace enc {
namespace {

// A BitWriter entry: the n low bits of code (n in 0..32) at the top, n in the low half.
uint64_t TopAlignedEntry(uint64_t code, uint32_t n) {
  assert(n <= 32 && code >> n == 0);
  return n == 0 ? 0 : code << (64 - n) | n;
}

}  // namespace

void MacroblockVlcWriter::SetTables(const CIDTableEntry& entry, const DCCodeView& dc) {
  dc_ = dc;
  // The tables depend only on these fields; a handler sets them for every job, mostly from
  // the same entry again.
  if (built_ && builtBitDepth_ == entry.bitDepth &&
      std::memcmp(builtAcEncode_, entry.acEncode, sizeof builtAcEncode_) == 0 &&
      std::memcmp(builtRunEncode_, entry.runEncode, sizeof builtRunEncode_) == 0)
    return;
  built_ = true;
  builtBitDepth_ = entry.bitDepth;
  std::memcpy(builtAcEncode_, entry.acEncode, sizeof builtAcEncode_);
  std::memcpy(builtRunEncode_, entry.runEncode, sizeof builtRunEncode_);
  eobCode_ = entry.acEncode[0] >> 8;
  eobLength_ = static_cast<int>(entry.acEncode[0] & 0xFF);
  const int escapeWidth = entry.bitDepth - 4;
  maxMagnitude_ = MaxCodedMagnitude(entry.bitDepth);
  const uint32_t stride = maxMagnitude_ + 1;
  levelCodes_.assign(2 * stride, LevelCode());  // keeps its capacity
  // N[0..128] without a run, F[0..128] = acEncode[128..256] before a run.
  const uint32_t* N = entry.acEncode;
  const uint32_t* F = entry.acEncode + 128;
  for (int run = 0; run < 2; ++run)
    for (uint32_t q = 1; q <= maxMagnitude_; ++q) {
      const uint32_t* table = run ? F : N;
      const uint32_t e = q <= 63 ? table[q] : table[64 + q - 64 * ((q - 1) >> 6)];
      LevelCode& c = levelCodes_[run * stride + q];
      const int escape = q >= 64 ? escapeWidth : 0;
      c.bits = ((e >> 8) << (1 + escape)) | (escape ? (q - 1) >> 6 : 0);
      c.length = static_cast<uint8_t>((e & 0xFF) + 1 + escape);
      c.signShift = static_cast<uint8_t>(escape);
    }
  runCodes_[0] = 0;
  runLengths_[0] = 0;
  for (int r = 1; r < 63; ++r) {
    runCodes_[r] = entry.runEncode[r] >> 4;
    runLengths_[r] = static_cast<uint8_t>(entry.runEncode[r] & 15);
  }
  for (uint32_t sign = 0; sign < 2; ++sign)
    for (uint32_t run = 0; run < 63; ++run) {
      escapeColumns_[sign * 64 + run + 1] = static_cast<uint8_t>((run != 0) * 2 + sign);
      escapeRunEntries_[sign * 64 + run + 1] = TopAlignedEntry(runCodes_[run], runLengths_[run]);
    }
  escapeCodes_.assign(4 * stride, 0);  // keeps its capacity
  for (uint32_t q = 64; q <= maxMagnitude_; ++q)
    for (uint32_t run = 0; run < 2; ++run)
      for (uint32_t sign = 0; sign < 2; ++sign) {
        const LevelCode& lc = levelCodes_[run * stride + q];
        const uint64_t bits = lc.bits | static_cast<uint64_t>(sign) << lc.signShift;
        escapeCodes_[(q * 2 + run) * 2 + sign] = TopAlignedEntry(bits, lc.length);
      }
  acCodes_.assign(kAcEntries, 0);  // keeps its capacity
  for (uint32_t q = 1; q < 64; ++q)
    for (uint32_t run = 0; run < 63; ++run)
      for (uint32_t sign = 0; sign < 2; ++sign) {
        const LevelCode& lc = levelCodes_[(run != 0) * stride + q];
        const uint64_t bits = ((lc.bits | static_cast<uint64_t>(sign) << lc.signShift) << runLengths_[run]) |
                              runCodes_[run];
        acCodes_[(q * 2 + sign) * 64 + run] = TopAlignedEntry(bits, lc.length + runLengths_[run]);
      }
  for (uint32_t k = 64 * 128; k < kAcEntries; ++k) acCodes_[k] = kEscapeLength;
}

}  // namespace enc
