// Frame information without a codec: OrvexReadFrameInfo reads the compression ID and the
// raster of a compressed frame from its first picture header, so that a host that
// receives frames can choose the compression ID, its UnCompInfo and its buffers before
// SetCompressionID and Configure. Header-only; it calls nothing in the library.
//
// A frame is accepted when its header
//  - starts with the bytes 00 00 02 80 01 and carries the constant bits that every header
//    holds (byte 6 0x80 apart from its CRC flag, byte 7 0xA0, bits 4-0 of byte 0x21 0x18,
//    byte 0x22 0x88 apart from its interlaced flag); otherwise kOrvexFrameInfoNotVc3;
//  - names one of the twelve production compression IDs, the IDs a codec object can be
//    configured for, and states that ID's raster: samples per line, the frame's lines
//    (twice, at 0x18 and 0x1D), the bit-depth code (1 8-bit, 2 10-bit), and the scan (a
//    two-field ID has picture code 2 and the interlaced flag set, a progressive one
//    picture code 1 and the flag clear), and the row-table tag 2 that decoding needs;
//    otherwise kOrvexFrameInfoBadHeader. Any other ID is kOrvexFrameInfoBadHeader too.
// The header is 640 bytes: a buffer shorter than that whose bytes agree with the signature
// so far is kOrvexFrameInfoTooShort. No byte at or past `size` is read; the rest of the
// frame (GetCompressedFrameSize() bytes of its ID) is not examined.
#ifndef ORVEX_FRAME_INFO_H
#define ORVEX_FRAME_INFO_H

#include <cstddef>
#include <cstdint>

struct OrvexFrameInfo {
  int32_t compressionID;  // the header's compression ID
  int32_t width;          // samples per line stated by the header (1440 for 1244)
  int32_t height;         // lines of the whole frame (both fields when interlaced)
  int32_t interlaced;     // 1: two fields, 0: progressive
  int32_t bitDepth;       // 8 or 10
};

enum OrvexFrameInfoStatus {
  kOrvexFrameInfoOk = 0,
  kOrvexFrameInfoTooShort = -1,
  kOrvexFrameInfoNotVc3 = -2,
  kOrvexFrameInfoBadHeader = -3
};

namespace orvex_frame_info_detail {

constexpr size_t kHeaderBytes = 640;

// The bytes every header holds: value and mask at each offset (mask 0: not a signature
// byte). Byte 5 is the picture code, bit 4 of byte 6 the CRC flag, bit 2 of byte 0x22
// the interlaced flag; bits 7-5 of byte 0x21 the bit-depth code.
struct SignatureByte {
  uint8_t offset;
  uint8_t value;
  uint8_t mask;
};
constexpr SignatureByte kSignature[] = {
    {0x00, 0x00, 0xFF}, {0x01, 0x00, 0xFF}, {0x02, 0x02, 0xFF}, {0x03, 0x80, 0xFF},
    {0x04, 0x01, 0xFF}, {0x06, 0x80, 0xEF}, {0x07, 0xA0, 0xFF}, {0x21, 0x18, 0x1F},
    {0x22, 0x88, 0xFB},
};

// The raster of each production compression ID.
struct Raster {
  int32_t id;
  int32_t width;
  int32_t lines;
  int32_t bitDepth;
  int32_t interlaced;
};
constexpr Raster kRasters[] = {
    {1235, 1920, 1080, 10, 0}, {1237, 1920, 1080, 8, 0}, {1238, 1920, 1080, 8, 0},
    {1241, 1920, 1080, 10, 1}, {1242, 1920, 1080, 8, 1}, {1243, 1920, 1080, 8, 1},
    {1244, 1440, 1080, 8, 1},  {1250, 1280, 720, 10, 0}, {1251, 1280, 720, 8, 0},
    {1252, 1280, 720, 8, 0},   {1253, 1920, 1080, 8, 0}, {1254, 1920, 1080, 8, 1},
};

inline uint32_t Load16(const uint8_t* p) { return uint32_t(p[0]) << 8 | p[1]; }
inline uint32_t Load32(const uint8_t* p) { return Load16(p) << 16 | Load16(p + 2); }

}  // namespace orvex_frame_info_detail

// Reads the header at `frame` (`size` readable bytes; a null `frame` reads as empty).
// Returns an OrvexFrameInfoStatus; fills `info` (when not null) on kOrvexFrameInfoOk only.
inline int OrvexReadFrameInfo(const void* frame, size_t size, OrvexFrameInfo* info) {
  namespace d = orvex_frame_info_detail;
  const uint8_t* h = static_cast<const uint8_t*>(frame);
  if (h == nullptr) size = 0;
  for (const d::SignatureByte& s : d::kSignature)
    if (s.offset < size && (h[s.offset] & s.mask) != s.value) return kOrvexFrameInfoNotVc3;
  if (size < d::kHeaderBytes) return kOrvexFrameInfoTooShort;

  const uint32_t id = d::Load32(h + 0x28);
  const d::Raster* raster = nullptr;
  for (const d::Raster& r : d::kRasters)
    if (uint32_t(r.id) == id) raster = &r;
  if (raster == nullptr) return kOrvexFrameInfoBadHeader;

  const uint32_t lines = d::Load16(h + 0x18);
  const uint32_t width = d::Load16(h + 0x1A);
  const uint32_t depthCode = h[0x21] >> 5;
  const uint32_t pictureCode = h[5];
  const uint32_t interlacedFlag = (h[0x22] >> 2) & 1;
  if (lines != uint32_t(raster->lines) || d::Load16(h + 0x1D) != lines ||
      width != uint32_t(raster->width) || depthCode != (raster->bitDepth == 10 ? 2u : 1u) ||
      pictureCode != (raster->interlaced ? 2u : 1u) || interlacedFlag != uint32_t(raster->interlaced))
    return kOrvexFrameInfoBadHeader;
  // Each weight table the header carries (bits 3 and 2 of byte 0x2C) moves the row-table
  // tag 128 bytes on from 0x164; with both it ends at 0x268, inside the header.
  const size_t tagOffset = 0x164 + 128 * (((h[0x2C] >> 3) & 1) + ((h[0x2C] >> 2) & 1));
  if (d::Load32(h + tagOffset) != 2) return kOrvexFrameInfoBadHeader;

  if (info != nullptr) {
    info->compressionID = int32_t(id);
    info->width = int32_t(width);
    info->height = int32_t(lines);
    info->interlaced = pictureCode == 2 ? 1 : 0;
    info->bitDepth = depthCode == 2 ? 10 : 8;
  }
  return kOrvexFrameInfoOk;
}

#endif  // ORVEX_FRAME_INFO_H
