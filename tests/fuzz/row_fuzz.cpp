// Row fuzz target: one macroblock row's bytes into a row decoder (HDDecoder or
// HDDecoder_IntelSSE2) at a small fixed geometry, so that most of the time goes to the
// bitstream walk, the dequantisation, the inverse DCT and the output writer.
//
// The geometry is the production ID's, cut to 64 pixels (four macroblocks) and two
// macroblock rows per coded picture, the last with the ID's own pad lines; code set,
// weights, bit depth and frame coding stay the ID's. The kernels get the records that a
// decode Configure of that ID and host format fills, with the raster words cut to match.
//
// Input: byte 0: bits 0-3 the ID (one of the twelve production IDs), bit 4 the SSE2
// decoder class, bit 5 the reference kernels, bit 6 weights from the input (the first
// 256 bytes after the prefix: 64 luma then 64 chroma, big-endian, 10 bits, zigzag
// order; else the ID's), bit 7 the second field. Bytes 1-2 (big-endian): bits 0-12 the
// host format's candidate index (fuzz_formats.h, thin raster left out), bit 13 a field
// gap of 48 bytes, bit 14 host row bytes 16 beyond the packed row (rounded up to 16), bit
// 15 the last row first. The rest is the row, the whole coded picture after a row table
// that starts both rows at its first byte.
//
// Both rows of the picture are decoded from the same bytes, the chosen one first, each
// into a frame of its own. Any status is fine; a crash, a sanitizer report, a write
// outside the host frame or the coefficient row, a failed row that changed the frame, or
// a byte that both rows wrote is not.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <vector>

#include "base/cid_table.h"
#include "base/status.h"
#include "codec/hd_codec_core.h"
#include "codec/host_frame.h"
#include "decoder/hd_decoder.h"
#include "decoder/scan_order.h"
#include "formatters/output/output_formatter.h"
#include "include/orvex_codec.h"
#include "fuzz_formats.h"
#include "support/test_support.h"

namespace {

constexpr size_t kPrefixBytes = 3;
constexpr uint16_t kRowWidth = 64;
constexpr int kMacroblocks = kRowWidth / 16;
constexpr uint32_t kRowsPerPicture = 2;
constexpr uint32_t kRowTableBytes = 4 * kRowsPerPicture;
constexpr uint8_t kFill = 0x5A;
constexpr uint32_t kFieldGap = 48;

// One decoder with its geometry and the records its kernels were initialised with.
struct RowSetup {
  CIDTableEntry entry;  // the ID's record with the raster cut to kRowWidth x lines
  UnCompInfo format;
  uint32_t rowBytes = 0;  // 0: packed rows
  uint32_t padLines = 0;
  HostFrameLayout host;
  std::unique_ptr<HDDecoder> decoder;
};

uint32_t ProductionPadLines(const CIDTableEntry& e) {
  const uint32_t lines = e.frameCoded == 1 ? e.frameHeight : e.frameHeight / 2u;
  return (lines + 15) / 16 * 16 - lines;
}

// Builds the decoder of one configuration, or null when the configuration is not one the
// row target takes (thin raster) or the ID serves no format.
std::unique_ptr<RowSetup> BuildSetup(int slot, uint32_t candidate, bool sse2, bool reference,
                                     bool strided, bool gap) {
  static HDCodecCore core;  // fills the records; mode 0 builds no decoders
  const uint16_t id = fuzzsupport::ProductionId(slot);
  auto s = std::make_unique<RowSetup>();
  s->format = fuzzsupport::CandidateFormat(candidate);
  if (candidate >= fuzzsupport::kCandidateCount || s->format.thinRasterOption == 1) return nullptr;
  if (core.Configure(&s->format, FindCompInfo(id), 0) != kStatusOk) {
    std::fprintf(stderr, "id %u candidate %u: served, but the records cannot be filled\n", id,
                 candidate);
    abort();
  }
  s->entry = *FindCIDEntry(id);
  s->padLines = ProductionPadLines(s->entry);
  const uint32_t pictureLines = kRowsPerPicture * 16 - s->padLines;
  s->entry.frameWidth = kRowWidth;
  s->entry.frameHeight = static_cast<uint16_t>(s->entry.frameCoded == 1 ? pictureLines
                                                                        : 2 * pictureLines);
  IDCTParams idct = core.TransformParams();
  idct.planarPitch = kRowWidth;
  FormatterInfo_t info = core.FormatterInfo();
  info.width = kRowWidth;
  info.height = s->entry.frameHeight;
  info.mbColumns = kMacroblocks;
  info.mbRows = kRowsPerPicture;
  info.padLines = static_cast<uint16_t>(s->padLines);
  const UnCompInfo& f = s->format;
  const int16_t depth = static_cast<int16_t>(s->entry.bitDepth);
  if (sse2)
    s->decoder = std::make_unique<HDDecoder_IntelSSE2>(f.resolutionCode, f.pixelFormatCode,
                                                       depth, f.componentCode, 0, reference);
  else
    s->decoder = std::make_unique<HDDecoder>(f.resolutionCode, f.pixelFormatCode, depth,
                                             f.componentCode, 0, reference);
  if (s->decoder->InitKernels(&idct, &info, nullptr) != kStatusOk ||
      s->decoder->OutputFormatter() == nullptr) {
    std::fprintf(stderr, "id %u candidate %u: served, but its decoder has no kernels\n", id,
                 candidate);
    abort();
  }
  // Host row bytes and field gap as the codec's setters hand them to the formatter.
  if (strided) {
    const uint64_t packed =
        PackedRowBytes(f.pixelFormatCode, f.componentCode, kRowWidth, f.resolutionCode);
    s->rowBytes = static_cast<uint32_t>((packed + 15) / 16 * 16 + 16);
    s->decoder->OutputFormatter()->SetRowBytes(s->rowBytes);
  }
  if (gap) s->decoder->OutputFormatter()->SetFieldGap(kFieldGap);
  s->host = ComputeHostFrameLayout(f.pixelFormatCode, f.componentCode, kRowWidth,
                                   s->entry.frameHeight, f.resolutionCode, s->rowBytes,
                                   gap ? kFieldGap : 0, f.fieldLayoutCode);
  return s;
}

// Decoders by configuration, kept across inputs; dropped wholesale when many gathered.
// `flags`: bit 0 SSE2 class, 1 reference kernels, 2 host row bytes, 3 field gap.
const RowSetup* SetupFor(int slot, uint32_t candidate, uint32_t flags) {
  static std::map<uint32_t, std::unique_ptr<RowSetup>> setups;
  const uint32_t key = (candidate * fuzzsupport::kIdSlots + slot) * 16 + flags;
  auto it = setups.find(key);
  if (it != setups.end()) return it->second.get();
  if (setups.size() >= 256) setups.clear();
  return (setups[key] = BuildSetup(slot, candidate, flags & 1, flags & 2, flags & 4, flags & 8)).get();
}

// Where the decode driver puts a coded picture in the host frame: the second field of
// the two-field layouts one field down, the lower-first layouts' first field in the
// lower area; every other layout decodes one picture at the start.
struct Pass {
  uint8_t fieldIndex = 0;
  uint64_t offset = 0;
};
Pass PassOf(const RowSetup& s, bool secondField) {
  if (s.entry.frameCoded == 1) return {};
  switch (FieldPlacementOf(s.format.fieldLayoutCode)) {
    case FieldPlacement::kInterleaved:
      if (s.format.fieldLayoutCode == kLayoutInterleavedAlt) return {};  // one pass
      return secondField ? Pass{1, s.host.interleavedSecondField} : Pass{};
    case FieldPlacement::kStackedUpperFirst:
      return secondField ? Pass{1, s.host.stackedSecondField} : Pass{};
    case FieldPlacement::kStackedLowerFirst:
      return secondField ? Pass{1, 0} : Pass{0, s.host.stackedSecondField};
    default:
      return {};
  }
}

void LoadWeights(const RowSetup& s, const uint8_t* input, bool fromInput, DecoderPicture* pic) {
  for (int i = 0; i < 64; ++i) {
    if (fromInput) {
      pic->lumaWeights[i] = uint16_t(((input[2 * i] << 8) | input[2 * i + 1]) & 0x3FF);
      pic->chromaWeights[i] = uint16_t(((input[128 + 2 * i] << 8) | input[129 + 2 * i]) & 0x3FF);
    } else {
      pic->lumaWeights[kRasterToZigzag[i]] = uint16_t(s.entry.lumaWeights[i]);
      pic->chromaWeights[kRasterToZigzag[i]] = uint16_t(s.entry.chromaWeights[i]);
    }
  }
}

bool Unchanged(const testsupport::GuardedBuffer& b) {
  for (size_t i = 0; i < b.size(); ++i)
    if (b.data()[i] != kFill) return false;
  return true;
}

// True when some byte of the frame was changed by both rows. Rows are decoded on
// different threads into one frame, so no byte may belong to two of them.
bool Overlap(const testsupport::GuardedBuffer& a, const testsupport::GuardedBuffer& b) {
  for (size_t i = 0; i < a.size(); ++i)
    if (a.data()[i] != kFill && b.data()[i] != kFill) return true;
  return false;
}

// The picture of one input: its weights, row table and row, placed by `pass`.
DecoderPicture PictureFor(const RowSetup& s, const std::vector<uint8_t>& coded, Pass pass) {
  DecoderPicture pic;
  pic.entry = &s.entry;
  pic.pictureStart = coded.data();
  pic.pictureBytes = coded.size();
  pic.payloadOffset = kRowTableBytes;
  pic.rowTableOffset = 0;
  pic.rowBytes = s.rowBytes;
  pic.fieldLayout = s.format.fieldLayoutCode;
  pic.resolution = s.format.resolutionCode;
  pic.bytesPerPixel =
      uint8_t(BytesPerPixelForFormat(s.format.pixelFormatCode, s.format.componentCode));
  pic.fieldIndex = pass.fieldIndex;
  pic.rasterLines = s.entry.frameHeight;
  pic.rasterWidth = kRowWidth;
  pic.mbRows = kRowsPerPicture;
  pic.padLines = s.padLines;
  return pic;
}

// Decodes row `row` into a fresh frame; aborts on a write outside the frame or the
// coefficient row, or on a failed row that changed the frame.
int32_t DecodeInto(const RowSetup& s, DecoderPicture pic, uint64_t offset, int row,
                   testsupport::GuardedBuffer* frame) {
  testsupport::GuardedBuffer coefficients(sizeof(MBBlockRecord) * kMacroblocks);
  pic.outputBase = frame->data() + offset;
  s.decoder->SetBuffers(reinterpret_cast<MBBlockRecord*>(coefficients.data()), nullptr);
  s.decoder->SetPicture(pic);
  const int32_t status = s.decoder->DecodeRowAt(row);
  if (!frame->GuardsIntact() || !coefficients.GuardsIntact()) abort();
  if (status != kStatusOk && !Unchanged(*frame)) abort();
  return status;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < kPrefixBytes) return 0;
  static const int32_t init = InitializeQuorOptimizedOrvexCodec();
  (void)init;
  static const bool verbose = std::getenv("ORVEX_FUZZ_VERBOSE") != nullptr;
  const int slot = (data[0] & 15) % fuzzsupport::kIdSlots;
  const bool inputWeights = (data[0] & 0x40) != 0, secondField = (data[0] & 0x80) != 0;
  const int first = (data[1] & 0x80) != 0 ? kRowsPerPicture - 1 : 0;
  const uint32_t flags = ((data[0] >> 4) & 3) | ((data[1] & 0x40) ? 4 : 0) |
                         ((data[1] & 0x20) ? 8 : 0);
  const uint32_t candidate =
      fuzzsupport::ServedFormats::Get().Pick(slot, ((uint32_t(data[1]) << 8) | data[2]) & 0x1FFF);
  const RowSetup* s = SetupFor(slot, candidate, flags);
  if (s == nullptr) return 0;
  const uint8_t* body = data + kPrefixBytes;
  size_t n = size - kPrefixBytes;
  if (inputWeights && n < 256) return 0;
  // The coded picture, exactly as long as the row table and the row: a sanitizer sees
  // every read past it.
  std::vector<uint8_t> coded(kRowTableBytes + n - (inputWeights ? 256 : 0), 0);
  std::copy(body + (inputWeights ? 256 : 0), body + n, coded.begin() + kRowTableBytes);
  const Pass pass = PassOf(*s, secondField);
  DecoderPicture pic = PictureFor(*s, coded, pass);
  LoadWeights(*s, body, inputWeights, &pic);
  // Both rows of the picture with one decoder, the chosen one first, each into its own
  // frame: any order must do, and no byte may be written by both.
  testsupport::GuardedBuffer frames[2] = {testsupport::GuardedBuffer(s->host.totalBytes, kFill),
                                          testsupport::GuardedBuffer(s->host.totalBytes, kFill)};
  for (int k = 0; k < 2; ++k) {
    const int row = (first + k) % kRowsPerPicture;
    const int32_t status = DecodeInto(*s, pic, pass.offset, row, &frames[k]);
    if (verbose)
      std::fprintf(stderr, "id %u candidate %u flags %u field %d row %d: decode %d\n",
                   s->entry.compressionID, candidate, flags, pass.fieldIndex, row, status);
  }
  if (Overlap(frames[0], frames[1])) abort();
  return 0;
}
