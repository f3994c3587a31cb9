// Writes the fuzz seed corpus: small valid frames of every production compression ID
// for decoding (test frame writer, in a spread of served host formats), small frames
// (CRC, ancillary packets, weight tables) for validation, and real macroblock rows of
// frames the encoder made for the row target. Usage: fuzz_corpus_writer <tests/fuzz/corpus>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "base/cid_table.h"
#include "base/status.h"
#include "decoder/bit_reader.h"
#include "decoder/frame_header.h"
#include "decoder/row_decode.h"
#include "decoder/scan_order.h"
#include "fuzz_formats.h"
#include "support/frame_writer.h"
#include "support/uncomp_format.h"

using namespace testsupport;
using fuzzsupport::ProductionId;

namespace {

// Drops the zero fill and the check word after the last row (the fuzz targets put them
// back for inputs shorter than a frame).
std::vector<uint8_t> Trimmed(std::vector<uint8_t> f) {
  size_t end = f.size() - 4;
  while (end > 0 && f[end - 1] == 0) --end;
  f.resize((end + 3) & ~size_t(3));
  return f;
}

// Writes prefix and body; nothing when the prefix is empty (a format not served).
void Save(const std::string& path, const std::vector<uint8_t>& prefix,
          const std::vector<uint8_t>& body) {
  if (prefix.empty()) return;
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(prefix.data()), static_cast<std::streamsize>(prefix.size()));
  out.write(reinterpret_cast<const char*>(body.data()), static_cast<std::streamsize>(body.size()));
  std::printf("%s %zu bytes\n", path.c_str(), prefix.size() + body.size());
}

std::vector<PictureSpec> Pictures(const CIDTableEntry& e, PictureSpec p) {
  return std::vector<PictureSpec>(PicturesPerFrame(e), p);
}

// The three prefix bytes of a decode or row input: byte 0, then the candidate index of
// `f` with `highBits` over its top bits. Empty when the ID does not serve `f`.
std::vector<uint8_t> Prefix(uint8_t byte0, int slot, const UnCompInfo& f, uint8_t highBits = 0) {
  const uint32_t c = fuzzsupport::CandidateIndex(f);
  if (fuzzsupport::ServedFormats::Get().Pick(slot, c) != c) {
    std::printf("ID %u: format %u/%u/%u/%u/%u/%u not served, seed skipped\n", ProductionId(slot),
                f.componentCode, f.componentOrderCode, f.resolutionCode, f.pixelFormatCode,
                f.fieldLayoutCode, f.thinRasterOption);
    return {};
  }
  return {byte0, uint8_t((c >> 8) | highBits), uint8_t(c)};
}

// Served host formats the seeds spread over: full, half and quarter resolution, both
// YCbCr orders and both matrices, the wider sample formats and every field placement.
const UnCompInfo kSeedFormats[] = {
    UnCompFormat(8, 1, 1, 1, 1),  UnCompFormat(8, 2, 1, 4, 4),  UnCompFormat(4, 1, 1, 8, 8),
    UnCompFormat(8, 1, 1, 32, 2), UnCompFormat(8, 1, 2, 1, 16), UnCompFormat(8, 2, 4, 1, 32),
    UnCompFormat(4, 1, 4, 1, 512), UnCompFormat(4, 2, 1, 4, 64),
};

void WriteDecodeSeeds(const std::string& root, TestRng& rng) {
  for (int slot = 0; slot < fuzzsupport::kIdSlots; ++slot) {
    const CIDTableEntry& e = *FindCIDEntry(ProductionId(slot));
    const std::string id = std::to_string(e.compressionID);
    Save(root + "/decode_fuzz/flat_" + id, Prefix(uint8_t(slot), slot, kSeedFormats[0]),
         Trimmed(WriteFrame(e, Pictures(e, FlatPicture(e, 96, -40, 4)))));
    if (e.frameCoded != 1 && e.compressionID != 1254) continue;  // big first fields: flat only
    std::vector<PictureSpec> pics;
    for (int k = 0; k < PicturesPerFrame(e); ++k) pics.push_back(RandomPicture(e, rng, 1, 12, 8, 64));
    std::vector<uint8_t> f = WriteFrame(e, pics);
    if (f.empty()) continue;
    Save(root + "/decode_fuzz/noisy_" + id,
         Prefix(uint8_t(slot | (slot % 2 ? 0x80 : 0) | (slot % 3 ? 0 : 0x30)), slot,
                kSeedFormats[slot % 8]),
         Trimmed(f));
  }
  // Thin raster, on the ID that has it: planar 8-bit at quarter resolution.
  const int thinSlot = 9;
  const CIDTableEntry& e = *FindCIDEntry(ProductionId(thinSlot));
  Save(root + "/decode_fuzz/thin_quarter_1244",
       Prefix(thinSlot | 0x80, thinSlot, UnCompFormat(8, 1, 4, 2, 16, 1)),
       Trimmed(WriteFrame(e, Pictures(e, FlatPicture(e, 96, -40, 4)))));
}

void WriteValidateSeeds(const std::string& root, TestRng& rng) {
  struct Small {
    uint32_t id;
    bool crc, tables;
    std::vector<uint8_t> ancillary;
  };
  const std::vector<uint8_t> packet = {0xFF, 0x05, 0x00, 0x41, 0x01, 0x02, 0xAA, 0xBB, 0x3C};
  const Small smalls[] = {{32771, false, false, {}}, {32771, true, false, packet},
                          {32772, false, true, {}},  {36864, true, false, packet},
                          {1254, false, false, packet}};
  int n = 0;
  for (const Small& s : smalls) {
    const CIDTableEntry& e = *FindCIDEntry(s.id);
    PictureSpec p = RandomPicture(e, rng, 2, 30, 40, 16);
    if (e.frameSize > 200000) p = FlatPicture(e, 8, 0, 2);
    p.crc = s.crc;
    p.lumaTable = p.chromaTable = s.tables;
    p.ancillary = s.ancillary;
    std::vector<uint8_t> f = WriteFrame(e, Pictures(e, p));
    if (f.empty()) continue;
    if (e.frameSize > 200000 && !s.crc) f = Trimmed(f);  // keep the committed corpus small
    Save(root + "/validate_fuzz/frame_" + std::to_string(s.id) + "_" + std::to_string(n),
         {uint8_t(n * 5 | (n % 2 ? 0x80 : 0))}, f);
    ++n;
  }
}

struct SdkDeleter {
  void operator()(QuorHDCodecSDK* c) const { DeleteQuorOptimizedOrvexCodec(c); }
};

// A frame of `id` encoded from a Cb Y0 Cr Y1 picture: ramps with a little noise, and in
// the second macroblock column a band of sharp stripes, so that the first macroblocks of
// every row carry long AC codes, runs and escapes.
std::vector<uint8_t> EncodedFrame(uint16_t id, TestRng& rng) {
  const CIDTableEntry& e = *FindCIDEntry(id);
  const int w = e.frameWidth, h = e.frameHeight;
  GuardedBuffer picture(size_t(w) * h * 2);  // 16-byte aligned, as the encoder needs
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t* p = picture.data() + (size_t(y) * w + x) * 2;
      const bool stripes = x >= 16 && x < 24;
      p[0] = uint8_t((x & 1) ? 96 + (y * 64) / h : 160 - (x * 64) / w);
      p[1] = uint8_t(stripes ? ((x + y / 2) % 3 == 0 ? 235 : 20)
                             : 16 + (x + y) * 200 / (w + h) + rng.Range(0, 3));
    }
  std::unique_ptr<QuorHDCodecSDK, SdkDeleter> codec(CreateQuorOptimizedOrvexCodec());
  const UnCompInfo f = UnCompFormat(8, 2, 1, 1, 1);
  GuardedBuffer frame(e.frameSize);
  uint32_t size = 0;
  int32_t r = codec ? codec->SetCompressionID(id) : kErrMemoryAllocation;
  if (r == 0) r = codec->SetEncodeThreadCount(2);
  if (r == 0) r = codec->Configure(&f, kModeEncode);
  if (r == 0) r = codec->EncodeFrame(picture.data(), frame.data(), 0, 0, &size);
  if (r != 0) {
    std::fprintf(stderr, "ID %u: encode failed (%d)\n", id, r);
    std::exit(1);
  }
  return std::vector<uint8_t>(frame.data(), frame.data() + frame.size());
}

// The first bytes of row `row` of the frame's first picture that hold the four
// macroblocks the row target decodes: the shortest prefix that decodes as that row.
std::vector<uint8_t> RowBytes(const CIDTableEntry& e, const std::vector<uint8_t>& frame, int row) {
  FrameHeaderInfo h;
  const uint64_t picture = e.frameCoded == 1 ? e.frameSize : e.frameSize / 2;
  const int32_t parsed = ParseFrameHeader(frame.data(), picture, e, &h);
  if (parsed != kStatusOk) {
    std::fprintf(stderr, "ID %u: encoded header not parsed (%d)\n", e.compressionID, parsed);
    std::exit(1);
  }
  const uint64_t payload = h.headerSizeWord & ~3u;
  const uint64_t start = payload + (LoadBigEndian32(&frame[h.rowTableOffset + 4 * row]) & ~3u);
  std::vector<MBBlockRecord> records(4);
  for (uint64_t n = 1; start + n <= picture; ++n) {
    std::vector<uint8_t> bytes(8 + n, 0);  // a zero row table, then the row
    std::copy(frame.begin() + long(start), frame.begin() + long(start + n), bytes.begin() + 8);
    const RowSource src{bytes.data(), bytes.size(), 8, 0};
    if (DecodeMacroblockRow(src, 0, e, h.lumaWeights, h.chromaWeights, DequantVariant::kSse2,
                            records.data(), 4) == kStatusOk)
      return std::vector<uint8_t>(bytes.begin() + 8, bytes.end());
  }
  std::fprintf(stderr, "ID %u: row %d does not decode\n", e.compressionID, row);
  std::exit(1);
}

void WriteRowSeeds(const std::string& root, TestRng& rng) {
  // Slots of 1235 1237 1238 1250 1251 1252 1243 1254: every AC code set, both bit
  // depths, both frame codings.
  const int slots[] = {0, 1, 2, 3, 4, 5, 8, 11};
  int n = 0;
  for (int slot : slots) {
    const CIDTableEntry& e = *FindCIDEntry(ProductionId(slot));
    const std::vector<uint8_t> frame = EncodedFrame(ProductionId(slot), rng);
    const UnCompInfo& f = kSeedFormats[n % 8];
    // Byte 0: the ID, the SSE2 class on every other seed, the reference kernels on every
    // third, the second field on field-coded IDs. Bytes 1-2: the last row on odd seeds,
    // host row bytes and a field gap on every third.
    const uint8_t byte0 = uint8_t(slot | (n % 2 ? 0x10 : 0) | (n % 3 == 0 ? 0x20 : 0) |
                                  (e.frameCoded != 1 ? 0x80 : 0));
    const std::string id = std::to_string(e.compressionID);
    Save(root + "/row_fuzz/row0_" + id, Prefix(byte0, slot, f, uint8_t((n % 2 ? 0x80 : 0) | (n % 3 == 1 ? 0x60 : 0))),
         RowBytes(e, frame, 0));
    Save(root + "/row_fuzz/row20_" + id, Prefix(byte0 ^ 0x10, slot, kSeedFormats[(n + 3) % 8]),
         RowBytes(e, frame, 20));
    ++n;
  }
  // Weights from the input: a 1238 row with the 10-bit weights of 1235 in front.
  const CIDTableEntry& w = *FindCIDEntry(1235);
  std::vector<uint8_t> body(256);
  for (int i = 0; i < 64; ++i) {
    const int z = kRasterToZigzag[i];
    WriteBe16(&body[2 * z], uint16_t(w.lumaWeights[i]));
    WriteBe16(&body[128 + 2 * z], uint16_t(w.chromaWeights[i]));
  }
  const std::vector<uint8_t> row = RowBytes(*FindCIDEntry(1238), EncodedFrame(1238, rng), 5);
  body.insert(body.end(), row.begin(), row.end());
  Save(root + "/row_fuzz/weights_1238", Prefix(2 | 0x40 | 0x10, 2, kSeedFormats[0]), body);
}

}  // namespace

// Whole frames of the small test rasters (byte 0 bit 6), flat and noisy, over the seed
// formats and settings.
void WriteSmallDecodeSeeds(const std::string& root, TestRng& rng) {
  for (int slot = 0; slot < fuzzsupport::kSmallSlots; ++slot) {
    const CIDTableEntry& e = *FindCIDEntry(fuzzsupport::kSmallIds[slot]);
    const std::string id = std::to_string(e.compressionID);
    for (int noisy = 0; noisy < 2; ++noisy) {
      const UnCompInfo& f = kSeedFormats[(slot + 3 * noisy) % 8];
      const uint32_t c = fuzzsupport::CandidateIndex(f);
      if (fuzzsupport::SmallServedFormats::Get().Pick(slot, c) != c) continue;
      const uint8_t byte0 = uint8_t(slot | 0x40 | (noisy ? 0x80 : 0) | (slot % 3 ? 0 : 0x30));
      const PictureSpec p = noisy ? RandomPicture(e, rng, 2, 20, 16, 64) : FlatPicture(e, 96, -40, 4);
      Save(root + "/decode_fuzz/small_" + std::string(noisy ? "noisy_" : "flat_") + id,
           {byte0, uint8_t(c >> 8), uint8_t(c)}, Trimmed(WriteFrame(e, Pictures(e, p))));
    }
  }
}

// Thin raster at full and half resolution (1244, 1920 and 960 pixels a line): v210 with
// the packed rows, uyvy with padded rows and a field gap in stacked fields, and uyvy of
// one field at half resolution.
void WriteThinRasterSeeds(const std::string& root) {
  const int thinSlot = 9;
  const CIDTableEntry& e = *FindCIDEntry(ProductionId(thinSlot));
  const std::vector<uint8_t> frame = Trimmed(WriteFrame(e, Pictures(e, FlatPicture(e, 96, -40, 4))));
  Save(root + "/decode_fuzz/thin_v210_1244", Prefix(thinSlot, thinSlot, UnCompFormat(8, 2, 1, 1024, 1, 1)), frame);
  Save(root + "/decode_fuzz/thin_padded_stacked_1244",
       Prefix(thinSlot | 0x30, thinSlot, UnCompFormat(8, 2, 1, 1, 4, 1)), frame);
  Save(root + "/decode_fuzz/thin_half_1244", Prefix(thinSlot | 0x80, thinSlot, UnCompFormat(8, 1, 2, 1, 16, 1)),
       frame);
}

int main(int argc, char** argv) {
  if (argc < 2) return 1;
  if (InitializeQuorOptimizedOrvexCodec() != 0) return 1;
  const std::string root = argv[1];
  TestRng rng(0xC0FFEE);
  WriteDecodeSeeds(root, rng);
  WriteValidateSeeds(root, rng);
  WriteRowSeeds(root, rng);
  WriteSmallDecodeSeeds(root, rng);
  WriteThinRasterSeeds(root);
  return 0;
}
