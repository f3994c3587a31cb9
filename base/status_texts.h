// Message texts of the status codes: 42 records of 60 bytes, record k for code -k.
#pragma once

#include <cstdint>

constexpr int kErrorMessageRecordBytes = 60;
constexpr int kErrorMessageRecordCount = 42;  // codes 0 .. -41

// The raw 60-byte records (text, its trailing tabs, then NULs), record k for code -k.
extern const char (&ErrorMessageTable)[kErrorMessageRecordCount][kErrorMessageRecordBytes];

// Copies the first min(size, 60) bytes of the record of `code` into `buffer` (a short
// size gives an unterminated prefix; bytes past 60 are never written) and returns
// `buffer`. A code without a record (-42, -9999, positive, below -41) writes an empty
// text: one NUL when size >= 1. A null buffer writes nothing and returns null.
char* GetErrorMessage(int32_t code, char* buffer, uint32_t size);
