// Public interface of the Orvex VC-3 codec library: the five exported functions and the
// codec object (QuorHDCodecSDK) that the host drives.
//
// Order of use: InitializeQuorOptimizedOrvexCodec once per process; per stream
// CreateQuorOptimizedOrvexCodec, SetCompressionID, the thread counts, Configure, then the
// row bytes and field gaps (Configure resets them to 0), then EncodeFrame or DecodeFrame
// once per frame; DeleteQuorOptimizedOrvexCodec; FinalQuorOptimizedOrvexCleanUp. A new
// compression ID mid-stream is followed by Configure before the next frame.
//
// Threads: one codec object is driven by one host thread at a time. The library takes no
// lock on a codec object's behalf; different codec objects may be driven by different
// threads at the same time.
//
// Results: 0 success, -1 .. -41 codec errors (GetErrorString gives the text), -42 an
// unknown parameter code, -9999 an exception stopped at the library boundary.
#ifndef ORVEX_CODEC_H
#define ORVEX_CODEC_H

#include <cstdint>

#include "orvex_descriptors.h"

#define ORVEX_API __attribute__((visibility("default")))

class QuorHDCodecSDK {
 public:
  virtual ~QuorHDCodecSDK() = default;
  // Writes 1, 2, 0, 10, 32 and 'r'; writes nothing when any pointer is null.
  virtual void GetVersion(uint32_t* major, uint32_t* minor, uint32_t* revision, uint32_t* build,
                          uint32_t* extra, char* letter) = 0;
  // Bytes of one compressed frame of the stored compression ID; 0 for an ID that cannot
  // be configured.
  virtual uint32_t GetCompressedFrameSize() = 0;
  // Encodes one frame into `destination` (GetCompressedFrameSize bytes); on 0 the
  // compressed size (when not null) is the frame size. The reserved words are unused.
  virtual int32_t EncodeFrame(const uint8_t* source, uint8_t* destination, uint32_t reserved1,
                              uint32_t reserved2, uint32_t* compressedSize) = 0;
  // Decodes one whole compressed frame into the 16-byte aligned `destination`.
  virtual int32_t DecodeFrame(const uint8_t* frame, uint8_t* destination, uint32_t reserved1,
                              uint32_t reserved2) = 0;
  // Stores the ID without checking it and returns 0; GetCompressedFrameSize answers for
  // it at once, so the host can size its buffers. The codec takes the new ID at the next
  // Configure: while the stored ID differs from the one of the last successful Configure,
  // EncodeFrame and DecodeFrame return -8 (also the last error) and write nothing. So
  // EncodeFrame never writes a frame of another ID or more than GetCompressedFrameSize
  // bytes, and DecodeFrame never reads more. Storing the configured ID again lifts the
  // refusal.
  virtual int32_t SetCompressionID(uint16_t id) = 0;
  // mode 1 encode, 2 decode; any other mode is -41 and leaves the codec as it was.
  virtual int32_t Configure(const UnCompInfo* format, int32_t mode) = 0;
  virtual int32_t GetLastError() = 0;
  // Copies at most min(size, 60) bytes of the code's message into `buffer`; returns it.
  virtual char* GetErrorString(int32_t code, char* buffer, uint32_t size) = 0;
  // Row bytes and field gaps: multiples of 16; always 0, a refused value is recorded as
  // the last error (-22 .. -25) only.
  virtual int32_t SetDecodeRowBytes(uint32_t rowBytes) = 0;
  virtual int32_t SetEncodeRowBytes(uint32_t rowBytes) = 0;
  virtual int32_t SetDecodeFieldGap(uint32_t gap) = 0;
  virtual int32_t SetEncodeFieldGap(uint32_t gap) = 0;
  // Decode threads 1 .. 64, encode threads 0 .. 16.
  virtual int32_t SetDecodeThreadCount(int32_t count) = 0;
  virtual int32_t SetEncodeThreadCount(int32_t count) = 0;
  virtual int32_t GetDecodeThreadCount() = 0;
  virtual int32_t GetEncodeThreadCount() = 0;
};

extern "C" {
// 0, or -8 when the library is already initialised.
ORVEX_API int32_t InitializeQuorOptimizedOrvexCodec(void);
ORVEX_API void FinalQuorOptimizedOrvexCleanUp(void);
// Always an object (without a codec when the library is not initialised); null only when
// memory ran out.
ORVEX_API QuorHDCodecSDK* CreateQuorOptimizedOrvexCodec(void);
// Null is ignored.
ORVEX_API void DeleteQuorOptimizedOrvexCodec(QuorHDCodecSDK* codec);
// 917504: the largest compressed frame of any compression ID.
ORVEX_API uint32_t GetMaxCompressedBufferSize(void);
}

#endif  // ORVEX_CODEC_H
