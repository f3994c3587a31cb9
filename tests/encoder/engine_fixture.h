// Test fixture: the records an encode Configure hands the encoder engine, built from a
// compression-ID entry the way the codec core builds them.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "base/cid_table.h"
#include "base/geometry.h"
#include "base/records.h"
#include "transforms/fdct.h"

namespace enctest {

// Sample i of a host frame from its 10-bit value: in a 16-bit format the value in bits
// 6..15 of a little-endian word, in an 8-bit one its top 8 bits.
inline void StoreSample(std::vector<uint8_t>& frame, size_t i, int v, bool wide) {
  if (wide) {
    const uint16_t w = static_cast<uint16_t>(v << 6);
    frame[2 * i] = static_cast<uint8_t>(w);
    frame[2 * i + 1] = static_cast<uint8_t>(w >> 8);
  } else {
    frame[i] = static_cast<uint8_t>(v >> 2);
  }
}

struct EngineSetup {
  // Pixel format 1 (packed 8-bit 4:2:2, component code 8) unless told otherwise.
  explicit EngineSetup(uint32_t id, uint32_t pixelFormat = kPixel8Bit, uint32_t layout = 1,
                       int32_t threads = 1)
      : dcTable(16383, 0) {
    const CIDTableEntry* e = FindCIDEntry(id);
    if (e == nullptr) return;
    entry = *e;
    const uint32_t shift = entry.bitDepth == 10 ? 3 : 5;
    for (int i = 0; i < 64; ++i) {
      const uint32_t wl = entry.lumaWeights[i], wc = entry.chromaWeights[i];
      const int z = g_fdctInverseScanTable[i];
      luma[z] = wl ? ((wl / 2 + 65536u) / wl) << shift : 0;
      chroma[z] = wc ? ((wc / 2 + 65536u) / wc) << shift : 0;
    }
    const int n = entry.bitDepth == 10 ? 14 : 12;
    const int half = (1 << (n - 1)) - 1;
    uint32_t* centre = dcTable.data() + half;
    centre[0] = entry.dcEncode[0];
    for (int s = 1; s < n; ++s) {
      const uint32_t code = entry.dcEncode[s] >> 8, length = entry.dcEncode[s] & 0xFFu;
      const uint32_t maxValue = (1u << s) - 1;
      for (uint32_t v = 1u << (s - 1); v <= maxValue; ++v) {
        centre[v] = ((((code << s) + v) << 8) + length + s);
        centre[-static_cast<int>(v)] = ((((code << s) + (maxValue - v)) << 8) + length + s);
      }
    }
    const uint32_t pictures = entry.frameCoded == 1 ? 1 : 2;
    const uint32_t pictureLines = entry.frameHeight / pictures;
    info.chromaMode = 1;
    info.fieldLayout = layout;
    info.componentOrder = 1;
    info.resolution = 1;
    info.bitDepth = entry.bitDepth;
    info.lumaMax = info.chromaMax = static_cast<uint16_t>((1u << entry.bitDepth) - 1);
    info.height = entry.frameHeight;
    info.width = entry.frameWidth;
    info.mbColumns = static_cast<uint16_t>((entry.frameWidth + 15) / 16);
    info.mbRows = static_cast<uint16_t>((pictureLines + 15) / 16);
    info.padLines = static_cast<uint16_t>(info.mbRows * 16 - pictureLines);
    info.frameCoded = entry.frameCoded;
    info.blockLayout = 7;
    info.componentCode = kComponentYcbcr709;
    info.planarSampleCode = 2;
    idct.zigzagFlag = 1;
    idct.spareFlag = 1;
    idct.fieldLayout = layout;
    idct.frameCoded = entry.frameCoded;
    idct.blocksPerMacroblock = 8;
    idct.planarPitch = entry.frameWidth;
    setup.entry = &entry;
    setup.lumaReciprocals = luma;
    setup.chromaReciprocals = chroma;
    setup.dcCodeTable = centre;
    setup.resamplerParams = &resampler;
    setup.transformParams = &idct;
    setup.formatterInfo = &info;
    setup.bytesPerPixel = BytesPerPixelForFormat(pixelFormat, kComponentYcbcr709);
    setup.encodeThreads = threads;
    setup.pixelFormat = pixelFormat;
    setup.bitDepth = entry.bitDepth;
  }
  EngineSetup(const EngineSetup&) = delete;
  EngineSetup& operator=(const EngineSetup&) = delete;

  // Bytes of one frame as the engine reads it at the default row bytes.
  size_t FrameBytes() const {
    return static_cast<size_t>(PackedRowBytes(setup.pixelFormat, kComponentYcbcr709, info.width, 1)) *
           info.height;
  }

  CIDTableEntry entry{};
  alignas(16) uint32_t luma[64] = {};
  alignas(16) uint32_t chroma[64] = {};
  std::vector<uint32_t> dcTable;
  FormatterInfo_t info;
  IDCTParams idct;
  ResamplerParams resampler;
  EncoderSetupParams setup;
};

}  // namespace enctest
