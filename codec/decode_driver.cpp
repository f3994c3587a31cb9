// The frame decode driver: checks the call, places each coded picture of the frame in
// the host's buffer, parses its header and has every macroblock row decoded, on the
// calling thread or by the decoder workers.
#include <algorithm>
#include <atomic>
#include <vector>

#include "base/cid_table.h"
#include "codec/decoder_worker.h"
#include "base/geometry.h"
#include "codec/host_frame.h"
#include "codec/quor_hd_codec.h"
#include "base/status.h"
#include "decoder/bit_reader.h"
#include "decoder/frame_header.h"
#include "decoder/hd_decoder.h"
#include "platform/spin.h"

namespace {

constexpr uint32_t kCompressionIdOffset = 0x28;
constexpr uint32_t kPictureStructureOffset = 5;
constexpr uint8_t kStructureProgressive = 1;
constexpr uint8_t kStructureFirstField = 2;
constexpr uint8_t kStructureSecondField = 3;

// A frame is decoded only into the geometry that the decoders were built for, and only
// when it is no longer than a frame of the configured ID: the host sized its buffer by
// that ID, and reading a longer frame would leave the buffer.
bool DecodableAs(const CIDTableEntry& frame, const CIDTableEntry& configured) {
  return frame.frameWidth == configured.frameWidth &&
         frame.frameHeight == configured.frameHeight && frame.bitDepth == configured.bitDepth &&
         frame.frameCoded == configured.frameCoded && frame.frameSize <= configured.frameSize;
}

// The order in which the threads take a picture's rows: longest coded row first (the
// code walk is most of a row's work), so the last rows to finish are short ones and the
// threads end close together. Only the speed depends on it: each row writes its own
// lines and its own status slot. A table entry outside the picture counts as empty.
std::vector<uint16_t> RowsLongestFirst(const DecoderPicture& pic) {
  RowSource src;
  src.picture = pic.pictureStart;
  src.pictureBytes = pic.pictureBytes;
  src.payloadOffset = pic.payloadOffset;
  src.rowTableOffset = pic.rowTableOffset;
  const uint32_t rows = pic.mbRows;
  std::vector<int64_t> start(rows);
  for (uint32_t r = 0; r < rows; ++r) start[r] = RowStartOffset(src, static_cast<int>(r));
  std::vector<uint64_t> length(rows, 0);
  for (uint32_t r = 0; r < rows; ++r) {
    const int64_t end = r + 1 < rows ? start[r + 1] : static_cast<int64_t>(pic.pictureBytes);
    if (start[r] >= 0 && end > start[r]) length[r] = static_cast<uint64_t>(end - start[r]);
  }
  std::vector<uint16_t> order(rows);
  for (uint32_t r = 0; r < rows; ++r) order[r] = static_cast<uint16_t>(r);
  std::stable_sort(order.begin(), order.end(),
                   [&](uint16_t a, uint16_t b) { return length[a] > length[b]; });
  return order;
}

}  // namespace

int32_t HDCodecCore::ParseFrameHeader(uint64_t pictureBytes) {
  if (readPointer_ == nullptr || currentEntry_ == nullptr) return kErrMemoryAllocation;
  return ::ParseFrameHeader(readPointer_, pictureBytes, *currentEntry_, &header_);
}

int32_t HDCodecCore::DecodeFrame(const uint8_t* frame, uint8_t* destination, uint32_t reserved1,
                                 uint32_t reserved2) {
  (void)reserved1;
  (void)reserved2;
  return lastError_ = DecodeFrameChecked(frame, destination);
}

int32_t HDCodecCore::DecodeFrameChecked(const uint8_t* frame, uint8_t* destination) {
  if (!g_codecReady.load() || configuredMode_ != kModeDecode || !decodersReady_)
    return kErrNoInitialization;
  if (frame == nullptr || destination == nullptr) return kErrMemoryAllocation;
  if ((reinterpret_cast<uintptr_t>(destination) & 15u) != 0) return kErrOutputBufferUnaligned;

  const CIDTableEntry* entry = FindCIDEntry(LoadBigEndian32(frame + kCompressionIdOffset));
  if (entry == nullptr || !DecodableAs(*entry, *selectedEntry_)) return kErrNonHdFormat;
  currentEntry_ = entry;
  // The picture structure must agree with the entry's coding; otherwise field offsets
  // would reach past the frame or past the host's buffer.
  const uint8_t structure = frame[kPictureStructureOffset];
  const bool frameCoded = entry->frameCoded == 1;
  if (frameCoded ? structure != kStructureProgressive
                 : structure != kStructureFirstField && structure != kStructureSecondField)
    return kErrNonHdFormat;

  const uint64_t frameSize = entry->frameSize;
  if (frameCoded) return DecodePass(frame, frameSize, destination, 0);

  if (BytesPerPixelForFormat(pixelFormat_, formatCopy_->componentCode) == 0)
    return kErrDecodeModeNotSupported;
  const HostFrameLayout layout =
      ComputeHostFrameLayout(pixelFormat_, componentCode_, rasterWidth_, rasterLines_,
                             resolutionCode_, decodeRowBytes_, decodeFieldGap_);
  const uint64_t half = frameSize / 2;
  const uint32_t code = formatCopy_->fieldLayoutCode;
  struct Pass {
    uint64_t source;
    uint64_t destination;
  };
  Pass passes[2] = {{0, 0}, {0, 0}};
  int passCount = 1;
  switch (code) {
    case kLayoutInterleaved: case kLayoutInterleavedAlt64:
      passes[1] = {half, layout.interleavedSecondField};
      passCount = 2;
      break;
    case kLayoutStackedUpperFirst: case kLayoutStackedUpperFirst128:
      passes[1] = {half, layout.stackedSecondField};
      passCount = 2;
      break;
    case kLayoutStackedLowerFirst: case kLayoutStackedLowerFirst256:
      passes[0] = {0, layout.stackedSecondField};
      passes[1] = {half, 0};
      passCount = 2;
      break;
    case kLayoutSecondFieldOnly:
      passes[0] = {half, 0};
      break;
    default:  // 16 and 512, and 2, 1024 and every other code: the first coded field only
      break;
  }
  for (int p = 0; p < passCount; ++p) {
    const int32_t result = DecodePass(frame + passes[p].source, half,
                                      destination + passes[p].destination, static_cast<uint8_t>(p));
    if (result != kStatusOk) return result;
  }
  return kStatusOk;
}

int32_t HDCodecCore::DecodePass(const uint8_t* picture, uint64_t pictureBytes, uint8_t* output,
                                uint8_t fieldIndex) {
  readPointer_ = picture;
  const int32_t parsed = ParseFrameHeader(pictureBytes);
  if (parsed != kStatusOk) return parsed;
  const CIDTableEntry& entry = *currentEntry_;

  DecoderPicture pic;
  pic.entry = currentEntry_;
  pic.pictureStart = picture;
  pic.pictureBytes = pictureBytes;
  pic.payloadOffset = header_.headerSizeWord & ~3u;
  pic.rowTableOffset = header_.rowTableOffset;
  std::copy(header_.lumaWeights, header_.lumaWeights + 64, pic.lumaWeights);
  std::copy(header_.chromaWeights, header_.chromaWeights + 64, pic.chromaWeights);
  pic.rowBytes = decodeRowBytes_;
  pic.outputBase = output;
  pic.fieldLayout = formatCopy_->fieldLayoutCode;
  pic.resolution = resolutionCode_;
  pic.bytesPerPixel = static_cast<uint8_t>(bytesPerPixel_);
  pic.fieldIndex = fieldIndex;
  pic.thinRaster = thinRaster_;
  pic.rasterLines = rasterLines_;
  pic.rasterWidth = rasterWidth_;
  const int32_t h = entry.frameCoded == 1 ? static_cast<int16_t>(entry.frameHeight)
                                          : static_cast<int16_t>(entry.frameHeight) >> 1;
  const int32_t rows = (h + 15) / 16;
  pic.mbRows = static_cast<uint32_t>(rows);
  pic.padLines = static_cast<uint32_t>(rows * 16 - h);
  mbRows_ = static_cast<uint16_t>(rows);
  mbColumns_ = static_cast<uint16_t>((entry.frameWidth + 15) / 16);
  bitDepth_ = entry.bitDepth;
  frameCoding_ = entry.frameCoded;

  if (workers_.empty()) {
    singleDecoder_->SetPicture(pic);
    for (int r = 0; r < rows; ++r) {
      const int32_t status = singleDecoder_->DecodeRowAt(r);
      if (status != kStatusOk) return status;
    }
    return kStatusOk;
  }
  return DecodeRowsOnWorkers(pic);
}

// The rows go out through one shared counter, longest first: the calling thread and every
// worker take the next undecoded row until none is left, so a worker that wakes late or
// meets cheaper rows takes fewer or more of them (a fixed range per worker waits for the
// slowest). The calling thread starts on rows at once, while the workers wake. Every row
// is decoded even when one fails; the frame reports the first failing row's code.
int32_t HDCodecCore::DecodeRowsOnWorkers(const DecoderPicture& pic) {
  const uint32_t t = static_cast<uint32_t>(workers_.size());
  const uint32_t rows = pic.mbRows;
  plat::Event* const* done = doneEvents_.data();
  struct alignas(64) RowCounter {  // its own cache line: every decoding thread writes it
    std::atomic<uint32_t> next{0};
  } counter;
  std::vector<int32_t> rowStatus(rows, kStatusOk);
  const std::vector<uint16_t> order = RowsLongestFirst(pic);
  // The workers hold pointers to this frame's counter and statuses until they report
  // done, so the final wait must not fail: a wait fails at once (without waiting) only
  // for events outside one group, which a wait on the idle workers' set events shows.
  for (auto& worker : workers_) worker->done->Set();
  const bool waitable = plat::WaitAll(done, t, 0);
  for (auto& worker : workers_) worker->done->Reset();
  if (!waitable) return kErrFatalException;
  for (auto& worker : workers_) {
    worker->context.result = kStatusOk;
    worker->context.nextRow = &counter.next;
    worker->context.rowLimit = rows;
    worker->context.rowStatus = rowStatus.data();
    worker->context.rowOrder = order.data();
    worker->decoder->SetPicture(pic);
  }
  DecoderThreadContext host;
  host.decoder = singleDecoder_.get();
  host.nextRow = &counter.next;
  host.rowLimit = rows;
  host.rowStatus = rowStatus.data();
  host.rowOrder = order.data();
  if (host.decoder != nullptr) host.decoder->SetPicture(pic);
  for (auto& worker : workers_) {
    worker->context.starts.fetch_add(1, std::memory_order_release);
    worker->start->Set();
  }
  if (host.decoder != nullptr) DecodeSharedRows(&host);
  // The workers end within about a row of the calling thread: poll before blocking.
  plat::SpinUntil([&] {
    for (auto& worker : workers_)
      if (worker->context.ended.load(std::memory_order_acquire) != worker->context.starts.load(std::memory_order_relaxed))
        return false;
    return true;
  }, plat::kSpinMicroseconds);
  const bool allDone = plat::WaitAll(done, t);
  for (auto& worker : workers_) {
    worker->done->Reset();
    if (allDone) {  // a worker still running keeps its pointers to this frame's records
      worker->context.nextRow = nullptr;
      worker->context.rowStatus = nullptr;
      worker->context.rowOrder = nullptr;
    }
  }
  if (!allDone) return kErrFatalException;
  for (uint32_t r = 0; r < rows; ++r)
    if (rowStatus[r] != kStatusOk) return rowStatus[r];
  if (host.result != kStatusOk) return host.result;
  for (auto& worker : workers_)
    if (worker->context.result != kStatusOk) return worker->context.result;
  return kStatusOk;
}
