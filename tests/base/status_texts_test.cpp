// Status message records: exact texts with their tabs, and the copy into a caller's buffer.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>

#include "base/status.h"
#include "base/status_texts.h"

namespace {

struct Expected {
  int32_t code;
  const char* text;
  int tabs;
};

const Expected kExpected[] = {
    {0, "HDCODEC SUCCESSFUL", 6},
    {-1, "HDCODEC Error in File", 5},
    {-2, "HDCODEC Error in Sequence", 4},
    {-3, "HDCODEC Error in BitStream", 4},
    {-4, "HDCODEC Error Non HD Format", 3},
    {-5, "HDCODEC Error in Huffman Decode", 2},
    {-6, "HDCODEC Error in MBaddress Incr", 2},
    {-7, "HDCODEC Error in Memory Allocatin", 2},
    {-8, "HDCODEC Error No Initialization", 2},
    {-9, "HDCODEC Error unsupported bitrate", 2},
    {-10, "HDCODEC Error Misalignment", 4},
    {-11, "HDCODEC Error set event failed", 3},
    {-12, "HDCODEC Error MP wait for event", 2},
    {-13, "HDCODEC Error MP Notify Queue", 3},
    {-14, "HDCODEC Error MP Set Event", 4},
    {-15, "HDCODEC Error Fatal Exception", 3},
    {-16, "HDCODEC Error Decode Mode Not Supported", 0},
    {-17, "HDCODEC Error Encode Buffer Overflow  ", 1},
    {-18, "HDCODEC Error Encode Mode Not Supported", 0},
    {-19, "HDCODEC Error Input Buffer  unaligned", 1},
    {-20, "HDCODEC Error Output Buffer unaligned", 1},
    {-21, "HDCODEC Error Rowbytes Unaligned", 0},
    {-22, "HDCODEC Error RowBytes for Encode unaligned", 0},
    {-23, "HDCODEC Error RowBytes for Decode unaligned", 0},
    {-24, "HDCODEC Error Interfiled gap bytes for Encode unaligned", 0},
    {-25, "HDCODEC Error Interfiled gap bytes for Decode unaligned", 0},
    {-26, "HDCODEC Error VCID Does Not_Belong To The List", 0},
    {-27, "HDCODEC Error In Macroblock Indices", 0},
    {-28, "HDCODEC Error CRC Not OK", 0},
    {-29, "HDCODEC Error Invalid Quant Level", 0},
    {-30, "HDCODEC Error Invalid MB Stride", 0},
    {-31, "HDCODEC Error Distortion Type Not Supported", 0},
    {-32, "HDCODEC Error Initialization Failed", 0},
    {-33, "HDCODEC Error In BitCost Computation", 0},
    {-34, "HDCODEC Error In Reset Event", 0},
    {-35, "HDCODEC Error In CompInfo Validation", 0},
    {-36, "HDCODEC Error In UnCompInfo Validation", 0},
    {-37, "HDCODEC ERROR In Enabling Tent Filter", 0},
    {-38, "HDCODEC ERROR In MetaData Insertion", 0},
    {-39, "HDCODEC ERROR In MetaData Extraction", 0},
    {-40, "HDCODEC ERROR In MetaData No Meta Data", 0},
    {-41, "HDCODEC ERROR Invalid Parameter Code", 0},
};

// The 60-byte record as it must be: text, its tabs, NULs.
std::string Record(const Expected& e) {
  std::string r = std::string(e.text) + std::string(size_t(e.tabs), '\t');
  r.resize(60, '\0');
  return r;
}

TEST(StatusTexts, EveryRecordIsTextTabsAndNuls) {
  ASSERT_EQ(sizeof(kExpected) / sizeof(kExpected[0]), 42u);
  for (const Expected& e : kExpected) {
    const std::string want = Record(e);
    char buf[64];
    std::memset(buf, 0x5A, sizeof buf);
    ASSERT_EQ(buf, GetErrorMessage(e.code, buf, 60)) << e.code;
    EXPECT_EQ(want, std::string(buf, 60)) << "code " << e.code;
    EXPECT_EQ(want, std::string(ErrorMessageTable[-e.code], 60)) << "code " << e.code;
    // No text with its tabs exceeds 55 bytes: at least five NULs end every record.
    EXPECT_LE(std::strlen(e.text) + size_t(e.tabs), 55u) << e.code;
    EXPECT_EQ(0x5A, static_cast<unsigned char>(buf[60])) << e.code;
  }
}

TEST(StatusTexts, NamedCodesMatchTheirRecords) {
  char buf[60];
  EXPECT_STREQ("HDCODEC ERROR In MetaData Insertion", GetErrorMessage(kErrMetaDataInsertion, buf, 60));
  EXPECT_STREQ("HDCODEC Error Encode Buffer Overflow  \t", GetErrorMessage(kErrEncodeBufferOverflow, buf, 60));
  EXPECT_STREQ("HDCODEC ERROR Invalid Parameter Code", GetErrorMessage(kErrInvalidParameterCode, buf, 60));
}

TEST(StatusTexts, ShortBufferGetsUnterminatedPrefix) {
  char buf[16];
  std::memset(buf, 0x5A, sizeof buf);
  GetErrorMessage(kErrNonHdFormat, buf, 10);
  EXPECT_EQ(0, std::memcmp(buf, "HDCODEC Er", 10));
  EXPECT_EQ(0x5A, static_cast<unsigned char>(buf[10]));  // no terminator written

  std::memset(buf, 0x5A, sizeof buf);
  GetErrorMessage(0, buf, 0);
  for (char c : buf) EXPECT_EQ(0x5A, static_cast<unsigned char>(c));
}

TEST(StatusTexts, LargeBufferKeepsBytesPastTheRecord) {
  char buf[200];
  std::memset(buf, 0x5A, sizeof buf);
  GetErrorMessage(kErrCrcNotOk, buf, sizeof buf);
  EXPECT_EQ(Record(kExpected[28]), std::string(buf, 60));
  for (size_t i = 60; i < sizeof buf; ++i) ASSERT_EQ(0x5A, static_cast<unsigned char>(buf[i])) << i;
}

TEST(StatusTexts, CodesWithoutRecordGiveEmptyText) {
  const int32_t codes[] = {kErrUnknownParameter, kErrExceptionAtBoundary, 1, 41, 60, -43, INT32_MIN, INT32_MAX};
  for (int32_t code : codes) {
    char buf[64];
    std::memset(buf, 0x5A, sizeof buf);
    ASSERT_EQ(buf, GetErrorMessage(code, buf, sizeof buf)) << code;
    EXPECT_EQ('\0', buf[0]) << code;
    for (size_t i = 1; i < sizeof buf; ++i) ASSERT_EQ(0x5A, static_cast<unsigned char>(buf[i])) << code;
    std::memset(buf, 0x5A, sizeof buf);
    GetErrorMessage(code, buf, 0);  // no room, nothing written
    EXPECT_EQ(0x5A, static_cast<unsigned char>(buf[0])) << code;
  }
}

TEST(StatusTexts, NullBufferWritesNothing) {
  EXPECT_EQ(nullptr, GetErrorMessage(0, nullptr, 60));
  EXPECT_EQ(nullptr, GetErrorMessage(kErrUnknownParameter, nullptr, 60));
}

}  // namespace
