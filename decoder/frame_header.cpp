// Frame header parser.
#include "decoder/frame_header.h"

#include "base/status.h"
#include "decoder/bit_reader.h"
#include "decoder/scan_order.h"

namespace {

// 32 big-endian words at `p`; word k holds raster weights 2k and 2k + 1: bit-depth code 1
// in bits 31-24 and 15-8, code 2 in bits 31-22 and 15-6. Stored at their zigzag positions.
void UnpackWeightTable(const uint8_t* p, uint8_t code, uint16_t* out) {
  for (int k = 0; k < 32; ++k) {
    const uint32_t word = LoadBigEndian32(p + 4 * k);
    const uint16_t a = code == 1 ? (word >> 24) & 0xFF : (word >> 22) & 0x3FF;
    const uint16_t b = code == 1 ? (word >> 8) & 0xFF : (word >> 6) & 0x3FF;
    out[kRasterToZigzag[2 * k]] = a;
    out[kRasterToZigzag[2 * k + 1]] = b;
  }
}

void LoadEntryWeights(const uint32_t* raster, uint16_t* out) {
  for (int i = 0; i < 64; ++i) out[kRasterToZigzag[i]] = static_cast<uint16_t>(raster[i]);
}

}  // namespace

int32_t ParseFrameHeader(const uint8_t* picture, uint64_t pictureBytes,
                         const CIDTableEntry& entry, FrameHeaderInfo* out) {
  if (picture == nullptr || out == nullptr) return kErrMemoryAllocation;
  // The fixed part with both weight tables ends at 0x270; every coded picture is larger
  // (4096 bytes at least), so this only refuses a buffer too short to be one.
  if (pictureBytes < header_read::kRowTableOffset + 2 * 128) return kErrMacroblockIndices;
  FrameHeaderInfo info;
  info.headerSizeWord = LoadBigEndian32(picture + 0x00);
  info.lineCount = LoadBigEndian16(picture + 0x18);
  info.bitDepthCode = picture[0x21] >> 5;
  info.compressionID = LoadBigEndian32(picture + 0x28);
  info.frameCodingWord = entry.frameCoded;
  const bool depthKnown = info.bitDepthCode == 1 || info.bitDepthCode == 2;
  info.lumaTableFlag = depthKnown && (picture[0x2C] & 0x08) ? 1 : 0;
  info.chromaTableFlag = depthKnown && (picture[0x2C] & 0x04) ? 1 : 0;

  uint64_t p = 0x30;
  if (info.lumaTableFlag) {
    UnpackWeightTable(picture + p, info.bitDepthCode, info.lumaWeights);
    p += 128;
  } else {
    LoadEntryWeights(entry.lumaWeights, info.lumaWeights);
  }
  if (info.chromaTableFlag) {
    UnpackWeightTable(picture + p, info.bitDepthCode, info.chromaWeights);
    p += 128;
  } else {
    LoadEntryWeights(entry.chromaWeights, info.chromaWeights);
  }
  // 44 bytes of reserved fields and the 264-byte ancillary area follow, then the tag.
  const uint32_t tag = LoadBigEndian32(picture + p + (header_read::kRowTableTagOffset - 0x30));
  const bool tagged = tag == header_read::kRowTableTag;
  // No table without the tag.
  info.rowTableOffset = tagged ? p + (header_read::kRowTableOffset - 0x30) : 0;
  *out = info;
  return tagged ? kStatusOk : kErrMacroblockIndices;
}
