// QuorHDCodecSDKImpl: the object the create export hands to the host. It keeps the
// compression ID, answers the version and frame-size queries, and forwards everything
// else to its codec object inside a handler that turns any exception into -9999.
// A stored ID reaches the codec only through Configure; while it differs from the ID of
// the last successful Configure, frames are refused (see SetCompressionID in
// orvex_codec.h).
#pragma once

#include <cstdint>
#include <memory>

#include "codec/quor_hd_codec.h"
#include "orvex_codec.h"

class QuorHDCodecSDKImpl : public QuorHDCodecSDK {
 public:
  // codec may be null (library not initialised, or no core could be built).
  explicit QuorHDCodecSDKImpl(std::unique_ptr<QuorHDCodec> codec);
  ~QuorHDCodecSDKImpl() override;

  void GetVersion(uint32_t* major, uint32_t* minor, uint32_t* revision, uint32_t* build,
                  uint32_t* extra, char* letter) override;
  uint32_t GetCompressedFrameSize() override;
  int32_t EncodeFrame(const uint8_t* source, uint8_t* destination, uint32_t reserved1,
                      uint32_t reserved2, uint32_t* compressedSize) override;
  int32_t DecodeFrame(const uint8_t* frame, uint8_t* destination, uint32_t reserved1,
                      uint32_t reserved2) override;
  int32_t SetCompressionID(uint16_t id) override;
  int32_t Configure(const UnCompInfo* format, int32_t mode) override;
  int32_t GetLastError() override;
  char* GetErrorString(int32_t code, char* buffer, uint32_t size) override;
  int32_t SetDecodeRowBytes(uint32_t rowBytes) override;
  int32_t SetEncodeRowBytes(uint32_t rowBytes) override;
  int32_t SetDecodeFieldGap(uint32_t gap) override;
  int32_t SetEncodeFieldGap(uint32_t gap) override;
  int32_t SetDecodeThreadCount(int32_t count) override;
  int32_t SetEncodeThreadCount(int32_t count) override;
  int32_t GetDecodeThreadCount() override;
  int32_t GetEncodeThreadCount() override;

  // The codec behind the object (tests and the internal host path); may be null.
  QuorHDCodec* Codec() const { return codec_.get(); }

 private:
  // -8 for a frame while the stored ID waits for Configure, recorded as the last error.
  int32_t RefuseFrame();

  uint16_t compressionId_ = 0;
  uint16_t configuredId_ = 0;  // the stored ID at the last successful Configure
  std::unique_ptr<QuorHDCodec> codec_;
};
