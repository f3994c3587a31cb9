// Codec status codes: 0 success, negative failure. The message text of code -k is
// record k of the 42-entry table in base/status_texts.cpp.
#pragma once

#include <cstdint>

enum StatusCode : int32_t {
  kStatusOk = 0,
  kErrInFile = -1,                 // encoder: a job failed or never reported
  kErrInSequence = -2,
  kErrInBitStream = -3,
  kErrNonHdFormat = -4,            // unknown or mismatched compression ID, bad structure
  kErrHuffmanDecode = -5,          // a row's code words are malformed or run past its end
  kErrMbAddressIncr = -6,
  kErrMemoryAllocation = -7,       // also the library's null-pointer code
  kErrNoInitialization = -8,
  kErrUnsupportedBitrate = -9,
  kErrMisalignment = -10,
  kErrSetEventFailed = -11,
  kErrMpWaitForEvent = -12,
  kErrMpNotifyQueue = -13,
  kErrMpSetEvent = -14,
  kErrFatalException = -15,
  kErrDecodeModeNotSupported = -16,
  kErrEncodeBufferOverflow = -17,
  kErrEncodeModeNotSupported = -18,
  kErrInputBufferUnaligned = -19,
  kErrOutputBufferUnaligned = -20,
  kErrRowBytesUnaligned = -21,
  kErrEncodeRowBytesUnaligned = -22,
  kErrDecodeRowBytesUnaligned = -23,
  kErrEncodeFieldGapUnaligned = -24,
  kErrDecodeFieldGapUnaligned = -25,
  kErrCidNotInList = -26,
  kErrMacroblockIndices = -27,
  kErrCrcNotOk = -28,
  kErrInvalidQuantLevel = -29,
  kErrInvalidMbStride = -30,
  kErrDistortionTypeNotSupported = -31,
  kErrInitializationFailed = -32,
  kErrBitCostComputation = -33,
  kErrResetEvent = -34,
  kErrCompInfoValidation = -35,
  kErrUnCompInfoValidation = -36,
  kErrEnablingTentFilter = -37,
  kErrMetaDataInsertion = -38,
  kErrMetaDataExtraction = -39,
  kErrMetaDataNoMetaData = -40,
  kErrInvalidParameterCode = -41,
  kErrUnknownParameter = -42,      // no message record
  kErrExceptionAtBoundary = -9999, // no message record
};

// Small codes that kernels (transforms, formatters) return to their callers.
enum KernelStatus : int32_t {
  kKernelOk = 0,
  kKernelNotInitialised = -1,
  kKernelNullPointer = -2,
  kKernelBadStructure = -3,
  kKernelNoLineBuffer = -4,
  kKernelOddWidth = -5,
  kKernelConversionFailed = -8,  // a line writer's colour conversion reported failure
};

// Resampler results (positive by design).
enum ResamplerStatus : int32_t {
  kResamplerOk = 0,
  kResamplerNullArgument = 1,
  kResamplerNotConfigured = 3,
};
