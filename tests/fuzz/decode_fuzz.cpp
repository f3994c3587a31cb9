// Decode fuzz target: byte 0 picks the configured compression ID (bits 0-3, one of the
// twelve production IDs), the host format (bits 4-6) and one or three decode threads
// (bit 7); the rest is the compressed frame, placed in a buffer of exactly the configured
// ID's frame size. Any status is fine; a crash, a sanitizer report or a write outside the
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
#include "support/test_support.h"

namespace {

constexpr uint16_t kProductionIds[12] = {1235, 1237, 1238, 1250, 1251, 1252,
                                         1241, 1242, 1243, 1244, 1253, 1254};

struct HostFormat {
  uint32_t pixelFormat, componentCode, componentOrder, resolution, fieldLayout;
};
constexpr HostFormat kFormats[8] = {
    {1, 8, 1, 1, 1},    {4, 8, 1, 1, 4},  {1024, 8, 1, 1, 1}, {64, 8, 1, 1, 1},
    {1, 2, 4, 1, 8},    {1, 8, 2, 2, 16}, {4, 4, 1, 4, 32},   {32, 8, 1, 1, 2},
};

struct CodecDeleter {
  void operator()(QuorHDCodecSDK* c) const { DeleteQuorOptimizedOrvexCodec(c); }
};

// One configured codec per configuration byte, kept across inputs (Configure builds the
// decoders and their buffers, far costlier than one decode).
QuorHDCodecSDK* CodecFor(uint8_t config) {
  static std::map<uint8_t, std::unique_ptr<QuorHDCodecSDK, CodecDeleter>> codecs;
  static const int32_t init = InitializeQuorOptimizedOrvexCodec();
  (void)init;
  auto it = codecs.find(config);
  if (it != codecs.end()) return it->second.get();
  std::unique_ptr<QuorHDCodecSDK, CodecDeleter> codec(CreateQuorOptimizedOrvexCodec());
  QuorHDCodecSDK* c = codec.get();
  const HostFormat& f = kFormats[(config >> 4) & 7];
  UnCompInfo info{};
  info.componentCode = f.componentCode;
  info.componentOrderCode = f.componentOrder;
  info.resolutionCode = f.resolution;
  info.pixelFormatCode = f.pixelFormat;
  info.fieldLayoutCode = f.fieldLayout;
  bool ok = c != nullptr && c->SetCompressionID(kProductionIds[(config & 15) % 12]) == 0 &&
            c->SetDecodeThreadCount((config & 0x80) ? 3 : 1) == 0 && c->Configure(&info, 2) == 0;
  codecs[config] = ok ? std::move(codec) : nullptr;
  return codecs[config].get();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const uint8_t config = data[0];
  static const bool verbose = std::getenv("ORVEX_FUZZ_VERBOSE") != nullptr;
  QuorHDCodecSDK* codec = CodecFor(config);
  if (codec == nullptr) {  // a format the ID does not support
    if (verbose) std::fprintf(stderr, "config 0x%02x: not configurable\n", config);
    return 0;
  }
  const CIDTableEntry* entry = FindCIDEntry(kProductionIds[(config & 15) % 12]);
  const HostFormat& f = kFormats[(config >> 4) & 7];
  std::vector<uint8_t> frame =
      fuzzsupport::FrameFromInput(data + 1, size - 1, entry->frameSize, entry->frameCoded != 1);
  const HostFrameLayout layout = ComputeHostFrameLayout(
      f.pixelFormat, f.componentCode, entry->frameWidth, entry->frameHeight, f.resolution, 0, 0,
      f.fieldLayout);
  testsupport::GuardedBuffer out(layout.totalBytes);
  const int32_t status = codec->DecodeFrame(frame.data(), out.data(), 0, 0);  // any is fine
  if (verbose) std::fprintf(stderr, "config 0x%02x: decode %d\n", config, status);
  if (!out.GuardsIntact()) abort();  // a write outside the buffer is not
  return 0;
}
