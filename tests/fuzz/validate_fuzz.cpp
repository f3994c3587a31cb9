// Validation and ancillary-extraction fuzz target: byte 0 is the caller's compression ID
// choice (bits 0-6: an index into the table, or 0x7F for an ID outside it) and, in bit 7,
// whether to recompute every picture's check word (CRC or end marker) after mutation so
// that the walk past the frame check is reached; the rest is the frame,
// placed in a buffer of exactly the frame size of the ID its header names (4096 bytes
// when the table has no such ID). Validation, the frame check and the extraction must
// return a code without reading outside the frame or writing past the 256-byte output.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "base/cid_table.h"
#include "decoder/ancillary.h"
#include "decoder/frame_check.h"
#include "decoder/frame_validation.h"
#include "fuzz_frame.h"
#include "platform/diag.h"
#include "support/test_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  static const bool quiet = [] {
    plat::SetDiagSink([](const char*, void*) {});  // the CRC check's empty lines
    return true;
  }();
  (void)quiet;
  const uint8_t pick = data[0];
  const uint8_t index = pick & 0x7F;
  const uint16_t cid = index == 0x7F ? 1245 : uint16_t(g_cidTable[index % kCidTableSize].compressionID);
  const uint8_t* body = data + 1;
  const size_t n = size - 1;
  // The ID as the frame will hold it (a short input is zero-padded).
  uint8_t id[4] = {0, 0, 0, 0};
  for (size_t i = 0; i < 4 && 0x28 + i < n; ++i) id[i] = body[0x28 + i];
  const CIDTableEntry* entry = FindCIDEntry(fuzzsupport::Be32(id));
  const size_t frameSize = entry != nullptr ? entry->frameSize : 4096;
  const bool two = entry != nullptr && entry->frameCoded != 1;
  // A 16-byte aligned copy of exactly frameSize bytes: sanitizers see any read past it.
  std::vector<uint8_t> frame = fuzzsupport::FrameFromInput(body, n, frameSize, two);
  if ((pick & 0x80) != 0) {
    const size_t picture = two ? frameSize / 2 : frameSize;
    for (size_t start = 0; start + picture <= frameSize; start += picture) {
      uint8_t* p = frame.data() + start;
      const uint32_t word = (p[6] & 0x10) ? Crc32Bytes(0, p, picture - 4) : 0x600DC0DEu;
      for (int k = 0; k < 4; ++k) p[picture - 4 + k] = uint8_t(word >> (24 - 8 * k));
    }
  }
  FrameValidationState state;
  (void)ValidateFrame(cid, frame.data(), true, &state);
  (void)VerifyFrameCrc(frame.data());
  testsupport::GuardedBuffer out(kAncillaryOutputBytes);
  (void)ExtractMetadata(frame.data(), out.data(), frame.size());
  if (!out.GuardsIntact()) abort();
  return 0;
}
