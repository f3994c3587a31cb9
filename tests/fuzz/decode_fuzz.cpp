// Decode fuzz target: byte 0 picks the configured compression ID (bits 0-3, one of the
// twelve production IDs), host row bytes 16 beyond the packed row rounded up to 16 (bit
// 4), a field gap of 48 bytes (bit 5) and one or three decode threads (bit 7). Bytes 1-2
// (big-endian) name the host format by its candidate index (fuzz_formats.h: only
// formats that decode Configure accepts, quarter resolution and thin raster included).
// The rest is the compressed frame, placed in a buffer of exactly the configured ID's
// frame size. Any status is fine; a crash, a sanitizer report or a write outside the
// output buffer is not.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <vector>

#include "base/cid_table.h"
#include "codec/host_frame.h"
#include "fuzz_frame.h"
#include "include/orvex_codec.h"
#include "fuzz_formats.h"
#include "support/test_support.h"

namespace {

constexpr size_t kPrefixBytes = 3;
constexpr uint32_t kFieldGap = 48;

struct CodecDeleter {
  void operator()(QuorHDCodecSDK* c) const { DeleteQuorOptimizedOrvexCodec(c); }
};

struct Configured {
  std::unique_ptr<QuorHDCodecSDK, CodecDeleter> codec;
  uint64_t outputBytes = 0;
};

// One configured codec per (ID, settings, format), kept across inputs (Configure builds
// the decoders and their buffers, far costlier than one decode); dropped wholesale when
// many have gathered, so that a long run does not keep thousands of decoder sets alive.
// `settings`: byte 0's bits 4, 5 and 7.
const Configured* CodecFor(int slot, uint8_t settings, uint32_t candidate) {
  static std::map<uint32_t, Configured> codecs;
  const uint32_t key = (candidate * fuzzsupport::kIdSlots + slot) * 256 + settings;
  auto it = codecs.find(key);
  if (it != codecs.end()) return it->second.codec ? &it->second : nullptr;
  if (codecs.size() >= 32) codecs.clear();
  Configured& c = codecs[key];
  c.codec.reset(CreateQuorOptimizedOrvexCodec());
  const uint16_t id = fuzzsupport::ProductionId(slot);
  const UnCompInfo f = fuzzsupport::CandidateFormat(candidate);
  const bool ok = c.codec && c.codec->SetCompressionID(id) == 0 &&
                  c.codec->SetDecodeThreadCount((settings & 0x80) ? 3 : 1) == 0 &&
                  c.codec->Configure(&f, kModeDecode) == 0;
  if (!ok) {
    c.codec.reset();
    return nullptr;
  }
  const CompInfo& d = *FindCompInfo(id);
  const uint32_t width = f.thinRasterOption == 1 ? d.displayWidth : d.codedWidth;
  uint32_t rowBytes = 0;
  if (settings & 0x10) {
    const uint64_t packed = PackedRowBytes(f.pixelFormatCode, f.componentCode, width, f.resolutionCode);
    rowBytes = static_cast<uint32_t>((packed + 15) / 16 * 16 + 16);
  }
  const uint32_t gap = (settings & 0x20) ? kFieldGap : 0;
  // Both setters return 0 and record a refused value as the last error: none may be refused.
  (void)c.codec->SetDecodeRowBytes(rowBytes);
  (void)c.codec->SetDecodeFieldGap(gap);
  if (c.codec->GetLastError() != 0) {
    std::fprintf(stderr, "id %u candidate %u: row bytes %u or field gap %u refused\n", id,
                 candidate, rowBytes, gap);
    abort();
  }
  c.outputBytes = ComputeHostFrameLayout(f.pixelFormatCode, f.componentCode, width,
                                         d.linesPerField * d.fieldsPerFrame, f.resolutionCode,
                                         rowBytes, gap, f.fieldLayoutCode)
                      .totalBytes;
  return &c;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < kPrefixBytes) return 0;
  static const int32_t init = InitializeQuorOptimizedOrvexCodec();
  (void)init;
  static const bool verbose = std::getenv("ORVEX_FUZZ_VERBOSE") != nullptr;
  const int slot = (data[0] & 15) % fuzzsupport::kIdSlots;
  const uint8_t settings = data[0] & 0xB0;
  const uint32_t candidate =
      fuzzsupport::ServedFormats::Get().Pick(slot, (uint32_t(data[1]) << 8) | data[2]);
  if (candidate >= fuzzsupport::kCandidateCount) return 0;  // the ID serves no format
  const Configured* c = CodecFor(slot, settings, candidate);
  if (c == nullptr) {  // served a moment ago: Configure must accept it again
    std::fprintf(stderr, "slot %d candidate %u: served but not configurable\n", slot, candidate);
    abort();
  }
  const CIDTableEntry* entry = FindCIDEntry(fuzzsupport::ProductionId(slot));
  std::vector<uint8_t> frame = fuzzsupport::FrameFromInput(
      data + kPrefixBytes, size - kPrefixBytes, entry->frameSize, entry->frameCoded != 1);
  testsupport::GuardedBuffer out(c->outputBytes);
  const int32_t status = c->codec->DecodeFrame(frame.data(), out.data(), 0, 0);  // any is fine
  if (verbose)
    std::fprintf(stderr, "id %u candidate %u settings 0x%02x: decode %d\n",
                 entry->compressionID, candidate, settings, status);
  if (!out.GuardsIntact()) abort();  // a write outside the buffer is not
  return 0;
}
