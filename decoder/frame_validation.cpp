// Frame validation and the macroblock-row code walk.
#include "decoder/frame_validation.h"

#include "base/cid_table.h"
#include "base/status.h"
#include "decoder/bit_reader.h"
#include "decoder/frame_check.h"
#include "decoder/row_syntax.h"

namespace {

// Consumes the codes, stores nothing.
struct NullSink {
  // Dc returns this empty block and Ac drops its arguments, so a walk with this sink leaves
  // nothing behind but the reader's position and the status.
  struct Block {
    void Ac(int64_t, uint32_t, int32_t) const {}
  };
  void BeginMacroblock(uint32_t) {}
  Block Dc(int, int, int32_t) { return Block{}; }
};

int32_t ValidatePicture(const CIDTableEntry& entry, const uint8_t* picture, uint64_t pictureBytes,
                        FrameHeaderInfo* header) {
  const int32_t parsed = ParseFrameHeader(picture, pictureBytes, entry, header);
  if (parsed != kStatusOk) return parsed;
  // The header counts the lines of the whole frame even in a field picture, so it is compared with
  // the full height, not with half.
  if (header->lineCount != entry.frameHeight) return kErrMacroblockIndices;
  const uint64_t payload = header->headerSizeWord & ~3u;
  if (payload >= pictureBytes) return kErrMacroblockIndices;
  const int lines = entry.frameCoded == 1 ? entry.frameHeight : entry.frameHeight / 2;
  // A partial last row counts as a row: 1080 lines give 68 rows, a field of 540 lines gives 34.
  const int rows = (lines + 15) / 16;
  if (header->rowTableOffset + 4 * uint64_t(rows) > pictureBytes) return kErrMacroblockIndices;
  const uint8_t* table = picture + header->rowTableOffset;
  uint64_t start = payload + (LoadBigEndian32(table) & ~3u);
  for (int r = 0; r < rows; ++r) {
    if (start >= pictureBytes) return kErrMacroblockIndices;
    uint64_t end = 0;
    const int32_t walked = ScanMacroblockRow(entry, picture, pictureBytes, start, &end);
    if (walked != kStatusOk) return walked;
    if (r + 1 < rows) {
      const uint64_t next = payload + (LoadBigEndian32(table + 4 * (r + 1)) & ~3u);
      // Rows must follow each other without gap or overlap; the last row has no successor, so its
      // end is not compared.
      if (end != next) return kErrMacroblockIndices;
      start = next;
    }
  }
  return kStatusOk;
}

}  // namespace

int32_t ScanMacroblockRow(const CIDTableEntry& entry, const uint8_t* picture,
                          uint64_t pictureBytes, uint64_t rowStart, uint64_t* rowEnd) {
  if (picture == nullptr || rowEnd == nullptr) return kErrMemoryAllocation;
  if (rowStart >= pictureBytes) return kErrHuffmanDecode;
  BitReader br(picture, pictureBytes, rowStart);
  NullSink sink;
  const int32_t r = WalkMacroblockRow(entry, br, (entry.frameWidth + 15) / 16, sink);
  if (r != kStatusOk) return r;
  // BitPosition counts from the start of the picture, so the row's own offset is taken off before
  // rounding up to whole 32-bit words: 33 bits make the row 8 bytes long.
  const uint64_t bits = br.BitPosition() - rowStart * 8;
  *rowEnd = rowStart + 4 * ((bits + 31) / 32);
  return kStatusOk;
}

int32_t ValidateFrame(uint16_t cid, const uint8_t* frame, bool codecReady,
                      FrameValidationState* state) {
  if (frame == nullptr) return kErrMemoryAllocation;
  // The host's buffer holds a frame of its own compression ID: a frame that names a larger
  // one would lead every read below past that buffer.
  const CIDTableEntry* callers = FindCIDEntry(cid);
  const CIDTableEntry* named = FindCIDEntry(LoadBigEndian32(frame + 0x28));
  // If either ID is unknown this comparison is passed over: VerifyFrameCrc reports an unknown
  // frame ID, and the later test of callers reports an unknown cid.
  if (callers != nullptr && named != nullptr && named->frameSize > callers->frameSize)
    return kErrNonHdFormat;
  const int32_t checked = VerifyFrameCrc(frame);
  if (checked != kStatusOk) return checked;
  if (callers == nullptr) return kErrCidNotInList;
  if (!codecReady) return kErrNoInitialization;
  if (reinterpret_cast<uintptr_t>(frame) % 16 != 0) return kErrInputBufferUnaligned;

  // The frame's own entry fixes the picture count and bounds (VerifyFrameCrc found it).
  const uint32_t frameId = LoadBigEndian32(frame + 0x28);
  const CIDTableEntry* entry = FindCIDEntry(frameId);
  if (entry == nullptr) return kErrNonHdFormat;
  // Set before the remaining tests, so state holds the entry even when one of them fails.
  if (state != nullptr) state->entry = entry;
  const uint8_t structure = frame[5];
  const bool frameCoded = entry->frameCoded == 1;
  if (structure == 1 ? !frameCoded : (structure == 2 || structure == 3) ? frameCoded : true)
    return kErrNonHdFormat;
  const uint64_t pictureBytes = frameCoded ? entry->frameSize : entry->frameSize / 2;
  FrameHeaderInfo local;
  // Both field pictures parse into this one header, so after success it describes the second.
  FrameHeaderInfo* header = state != nullptr ? &state->header : &local;
  for (int i = 0; i < (frameCoded ? 1 : 2); ++i) {
    const uint8_t* picture = frame + i * pictureBytes;
    // Each picture must repeat the frame's ID, since its size, row count and default weights are
    // taken from the entry found through the first picture.
    if (LoadBigEndian32(picture + 0x28) != frameId) return kErrNonHdFormat;
    const int32_t r = ValidatePicture(*entry, picture, pictureBytes, header);
    if (r != kStatusOk) return r;
  }
  return kStatusOk;
}
