// The 42 status message records and the copy into a caller's buffer.
#include "base/status_texts.h"

#include <cstring>

namespace {

struct MessageText {
  const char* text;
  int trailingTabs;  // the tabs belong to the message and are copied with it
};

// Record k is the message of code -k. Spellings ("Allocatin", "Interfiled", the double
// spaces of -17 and -19) are the texts hosts already match on.
constexpr MessageText kMessages[kErrorMessageRecordCount] = {
    {"HDCODEC SUCCESSFUL", 6},
    {"HDCODEC Error in File", 5},
    {"HDCODEC Error in Sequence", 4},
    {"HDCODEC Error in BitStream", 4},
    {"HDCODEC Error Non HD Format", 3},
    {"HDCODEC Error in Huffman Decode", 2},
    {"HDCODEC Error in MBaddress Incr", 2},
    {"HDCODEC Error in Memory Allocatin", 2},
    {"HDCODEC Error No Initialization", 2},
    {"HDCODEC Error unsupported bitrate", 2},
    {"HDCODEC Error Misalignment", 4},
    {"HDCODEC Error set event failed", 3},
    {"HDCODEC Error MP wait for event", 2},
    {"HDCODEC Error MP Notify Queue", 3},
    {"HDCODEC Error MP Set Event", 4},
    {"HDCODEC Error Fatal Exception", 3},
    {"HDCODEC Error Decode Mode Not Supported", 0},
    {"HDCODEC Error Encode Buffer Overflow  ", 1},
    {"HDCODEC Error Encode Mode Not Supported", 0},
    {"HDCODEC Error Input Buffer  unaligned", 1},
    {"HDCODEC Error Output Buffer unaligned", 1},
    {"HDCODEC Error Rowbytes Unaligned", 0},
    {"HDCODEC Error RowBytes for Encode unaligned", 0},
    {"HDCODEC Error RowBytes for Decode unaligned", 0},
    {"HDCODEC Error Interfiled gap bytes for Encode unaligned", 0},
    {"HDCODEC Error Interfiled gap bytes for Decode unaligned", 0},
    {"HDCODEC Error VCID Does Not_Belong To The List", 0},
    {"HDCODEC Error In Macroblock Indices", 0},
    {"HDCODEC Error CRC Not OK", 0},
    {"HDCODEC Error Invalid Quant Level", 0},
    {"HDCODEC Error Invalid MB Stride", 0},
    {"HDCODEC Error Distortion Type Not Supported", 0},
    {"HDCODEC Error Initialization Failed", 0},
    {"HDCODEC Error In BitCost Computation", 0},
    {"HDCODEC Error In Reset Event", 0},
    {"HDCODEC Error In CompInfo Validation", 0},
    {"HDCODEC Error In UnCompInfo Validation", 0},
    {"HDCODEC ERROR In Enabling Tent Filter", 0},
    {"HDCODEC ERROR In MetaData Insertion", 0},
    {"HDCODEC ERROR In MetaData Extraction", 0},
    {"HDCODEC ERROR In MetaData No Meta Data", 0},
    {"HDCODEC ERROR Invalid Parameter Code", 0},
};

struct MessageRecords {
  char bytes[kErrorMessageRecordCount][kErrorMessageRecordBytes];
};

constexpr MessageRecords BuildRecords() {
  MessageRecords r{};
  for (int k = 0; k < kErrorMessageRecordCount; ++k) {
    int n = 0;
    for (const char* p = kMessages[k].text; *p != '\0'; ++p) r.bytes[k][n++] = *p;
    for (int t = 0; t < kMessages[k].trailingTabs; ++t) r.bytes[k][n++] = '\t';
    // Every text with its tabs is at most 55 bytes, so a record keeps >= 5 NULs.
    if (n > kErrorMessageRecordBytes - 5) throw "message record too long";
  }
  return r;
}

constexpr MessageRecords kRecords = BuildRecords();

}  // namespace

const char (&ErrorMessageTable)[kErrorMessageRecordCount][kErrorMessageRecordBytes] = kRecords.bytes;

char* GetErrorMessage(int32_t code, char* buffer, uint32_t size) {
  if (buffer == nullptr) return nullptr;
  if (code > 0 || code <= -kErrorMessageRecordCount) {
    // No record: an empty text, never bytes from outside the table.
    if (size >= 1) buffer[0] = '\0';
    return buffer;
  }
  const uint32_t n = size < uint32_t(kErrorMessageRecordBytes) ? size : uint32_t(kErrorMessageRecordBytes);
  std::memcpy(buffer, kRecords.bytes[-code], n);
  return buffer;
}
