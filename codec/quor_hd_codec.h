// The codec object behind each SDK object (QuorHDCodec, reached through
// IQuorCodecInterface) and the process-wide library state.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "orvex_descriptors.h"

class HDCodecCore;

// Set by the initialise export, cleared by the final clean-up export.
extern std::atomic<uint8_t> g_libraryInitialised;
// Set once a codec core has been built; never cleared.
extern std::atomic<uint8_t> g_codecReady;

// -8 when the library is already initialised (one caller wins a race), else 0.
int32_t InitializeCodecLibrary();
void FinalizeCodecLibrary();
void SetCodecReadyFlag();

// The operations in declaration order; GetParameter / SetParameter know code 3 only.
class IQuorCodecInterface {
 public:
  virtual ~IQuorCodecInterface() = default;
  virtual int32_t EncodeFrame(const uint8_t* source, uint8_t* destination, uint32_t reserved1,
                              uint32_t reserved2, uint32_t* compressedSize) = 0;
  virtual int32_t DecodeFrame(const uint8_t* frame, uint8_t* destination, uint32_t reserved1,
                              uint32_t reserved2) = 0;
  virtual int32_t Configure(const UnCompInfo* format, const CompInfo* descriptor, int32_t mode) = 0;
  virtual int32_t GetLastError() = 0;
  virtual char* GetErrorString(int32_t code, char* buffer, uint32_t size) = 0;
  virtual int32_t SetDecodeRowBytes(uint32_t rowBytes) = 0;
  virtual int32_t SetEncodeRowBytes(uint32_t rowBytes) = 0;
  virtual int32_t SetDecodeFieldGap(uint32_t gap) = 0;
  virtual int32_t SetEncodeFieldGap(uint32_t gap) = 0;
  virtual int32_t SetDecodeThreadCount(int32_t count) = 0;
  virtual int32_t SetEncodeThreadCount(int32_t count) = 0;
  virtual int32_t GetDecodeThreadCount() = 0;
  virtual int32_t GetEncodeThreadCount() = 0;
  virtual void GetVersion(uint32_t* major, uint32_t* minor) = 0;
  virtual int32_t GetParameter(int32_t code, uint32_t* value) = 0;
  virtual int32_t SetParameter(int32_t code, uint32_t value) = 0;
  virtual int32_t ValidateFrame(uint16_t compressionId, const uint8_t* frame) = 0;
  virtual int32_t InsertMetadata(uint8_t* frame, const uint8_t* packets, uint32_t word1,
                                 uint32_t word2, uint32_t word3) = 0;
  virtual int32_t ExtractMetadata(const uint8_t* frame, uint8_t* output) = 0;
};

class QuorHDCodec : public IQuorCodecInterface {
 public:
  QuorHDCodec();
  ~QuorHDCodec() override;
  QuorHDCodec(const QuorHDCodec&) = delete;
  QuorHDCodec& operator=(const QuorHDCodec&) = delete;

  // Builds the core with the given kernel set (HDCodecCore's constructor); false (no core
  // kept) when it reports failure.
  bool CreateCore(bool useReferenceKernels = false);
  HDCodecCore* Core() const { return core_.get(); }

  int32_t EncodeFrame(const uint8_t* source, uint8_t* destination, uint32_t reserved1,
                      uint32_t reserved2, uint32_t* compressedSize) override;
  int32_t DecodeFrame(const uint8_t* frame, uint8_t* destination, uint32_t reserved1,
                      uint32_t reserved2) override;
  int32_t Configure(const UnCompInfo* format, const CompInfo* descriptor, int32_t mode) override;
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
  void GetVersion(uint32_t* major, uint32_t* minor) override;
  int32_t GetParameter(int32_t code, uint32_t* value) override;
  int32_t SetParameter(int32_t code, uint32_t value) override;
  int32_t ValidateFrame(uint16_t compressionId, const uint8_t* frame) override;
  int32_t InsertMetadata(uint8_t* frame, const uint8_t* packets, uint32_t word1, uint32_t word2,
                         uint32_t word3) override;
  int32_t ExtractMetadata(const uint8_t* frame, uint8_t* output) override;

 private:
  std::unique_ptr<HDCodecCore> core_;
};

// A codec object with its core, or null when the library is not initialised or the core
// cannot be built. Allocation failures propagate as std::bad_alloc. The create export
// asks for the SSE2 set; orvex's internal path creates its reference codecs here with
// the reference set, so they never build an SSE2 kernel.
std::unique_ptr<QuorHDCodec> CreateHDCodec(bool useReferenceKernels = false);
