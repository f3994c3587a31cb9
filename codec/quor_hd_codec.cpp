// QuorHDCodec forwarders, the library flags and codec creation.
#include "codec/quor_hd_codec.h"

#include "codec/hd_codec_core.h"
#include "base/status.h"
#include "base/status_texts.h"
#include "base/version.h"

// Guards and forwards the SDK calls to one HDCodecCore per codec object. The expected order is
// InitializeCodecLibrary, CreateHDCodec, then calls on the object. Encoding, decoding, metadata
// and the setters for strides, gaps and thread counts need both the library flag and a core;
// configuration, validation, parameters and the getters that read the core need only the core.
// After FinalizeCodecLibrary, existing objects therefore keep their cores, but the first group
// stops reaching them.
std::atomic<uint8_t> g_libraryInitialised{0};
std::atomic<uint8_t> g_codecReady{0};

namespace {

constexpr int32_t kParameterChromaFilter = 3;

bool LibraryInitialised() { return g_libraryInitialised.load() == 1; }

}  // namespace

int32_t InitializeCodecLibrary() {
  uint8_t expected = 0;
  // The atomic exchange from 0 to 1 lets exactly one of several racing callers succeed; a separate
  // load and store could let two through.
  return g_libraryInitialised.compare_exchange_strong(expected, 1) ? kStatusOk
                                                                   : kErrNoInitialization;
}

// There is no use count: one call clears the flag however many codecs exist, and a later
// InitializeCodecLibrary succeeds again.
void FinalizeCodecLibrary() { g_libraryInitialised.store(0); }

void SetCodecReadyFlag() { g_codecReady.store(1); }

QuorHDCodec::QuorHDCodec() = default;

// Defined here because the header only forward-declares HDCodecCore, and unique_ptr needs the
// complete type to delete it.
QuorHDCodec::~QuorHDCodec() { core_.reset(); }

bool QuorHDCodec::CreateCore(bool useReferenceKernels) {
  // On a repeated call the new core is fully built before the assignment destroys the old one.
  core_ = std::make_unique<HDCodecCore>(useReferenceKernels);
  if (core_->Status() == -1) {
    core_.reset();
    return false;
  }
  SetCodecReadyFlag();
  return true;
}

std::unique_ptr<QuorHDCodec> CreateHDCodec(bool useReferenceKernels) {
  if (!LibraryInitialised()) return nullptr;
  auto codec = std::make_unique<QuorHDCodec>();
  if (!codec->CreateCore(useReferenceKernels)) return nullptr;
  return codec;
}

int32_t QuorHDCodec::EncodeFrame(const uint8_t* source, uint8_t* destination, uint32_t reserved1,
                                 uint32_t reserved2, uint32_t* compressedSize) {
  (void)reserved1;
  (void)reserved2;
  if (!LibraryInitialised() || !core_) return kErrNoInitialization;
  // Zeros replace the reserved arguments here, whereas DecodeFrame passes its own on.
  return core_->EncodeFrame(source, destination, 0, 0, compressedSize);
}

int32_t QuorHDCodec::DecodeFrame(const uint8_t* frame, uint8_t* destination, uint32_t reserved1,
                                 uint32_t reserved2) {
  if (!LibraryInitialised() || !core_) return kErrNoInitialization;
  return core_->DecodeFrame(frame, destination, reserved1, reserved2);
}

int32_t QuorHDCodec::Configure(const UnCompInfo* format, const CompInfo* descriptor, int32_t mode) {
  if (!core_) return kErrNoInitialization;
  return core_->Configure(format, descriptor, mode);
}

int32_t QuorHDCodec::GetLastError() { return core_ ? core_->GetLastError() : kErrNoInitialization; }

char* QuorHDCodec::GetErrorString(int32_t code, char* buffer, uint32_t size) {
  return GetErrorMessage(code, buffer, size);
}

// The result is kStatusOk even when the value is refused or never reaches a core. A refusal shows
// only in GetLastError, and since success leaves an older code there, compare the value before and
// after the call. The other stride and gap setters behave the same way.
int32_t QuorHDCodec::SetDecodeRowBytes(uint32_t rowBytes) {
  if (LibraryInitialised() && core_) core_->SetDecodeRowBytes(rowBytes);
  return kStatusOk;
}

int32_t QuorHDCodec::SetEncodeRowBytes(uint32_t rowBytes) {
  if (LibraryInitialised() && core_) core_->SetEncodeRowBytes(rowBytes);
  return kStatusOk;
}

int32_t QuorHDCodec::SetDecodeFieldGap(uint32_t gap) {
  if (LibraryInitialised() && core_) core_->SetDecodeFieldGap(gap);
  return kStatusOk;
}

int32_t QuorHDCodec::SetEncodeFieldGap(uint32_t gap) {
  if (LibraryInitialised() && core_) core_->SetEncodeFieldGap(gap);
  return kStatusOk;
}

int32_t QuorHDCodec::SetDecodeThreadCount(int32_t count) {
  if (!LibraryInitialised() || !core_) return kErrNoInitialization;
  return core_->SetDecodeThreadCount(count);
}

int32_t QuorHDCodec::SetEncodeThreadCount(int32_t count) {
  if (!LibraryInitialised() || !core_) return kErrNoInitialization;
  return core_->SetEncodeThreadCount(count);
}

int32_t QuorHDCodec::GetDecodeThreadCount() {
  if (!core_) return kErrNoInitialization;
  uint32_t count = 0;
  core_->GetDecodeThreadCount(&count);
  // Counts and errors share the return value: a negative result is an error, never a count.
  return static_cast<int32_t>(count);
}

int32_t QuorHDCodec::GetEncodeThreadCount() {
  if (!core_) return kErrNoInitialization;
  uint32_t count = 0;
  core_->GetEncodeThreadCount(&count);
  return static_cast<int32_t>(count);
}

void QuorHDCodec::GetVersion(uint32_t* major, uint32_t* minor) {
  if (major != nullptr) *major = kVersionMajor;
  if (minor != nullptr) *minor = kVersionMinor;
}

int32_t QuorHDCodec::GetParameter(int32_t code, uint32_t* value) {
  // Checked before the core, so an unknown code gives kErrUnknownParameter even on an object
  // without one.
  if (code != kParameterChromaFilter) return kErrUnknownParameter;
  if (!core_) return kErrNoInitialization;
  // A null pointer skips the write but still reports success.
  if (value != nullptr) *value = core_->GetParameter3();
  return kStatusOk;
}

int32_t QuorHDCodec::SetParameter(int32_t code, uint32_t value) {
  if (code != kParameterChromaFilter) return kErrUnknownParameter;
  if (!core_) return kErrNoInitialization;
  return core_->SetParameter3(value);
}

int32_t QuorHDCodec::ValidateFrame(uint16_t compressionId, const uint8_t* frame) {
  if (!core_) return kErrNoInitialization;
  return core_->ValidateFrame(compressionId, frame);
}

int32_t QuorHDCodec::InsertMetadata(uint8_t* frame, const uint8_t* packets, uint32_t word1,
                                    uint32_t word2, uint32_t word3) {
  (void)word1;
  (void)word2;
  (void)word3;
  if (!LibraryInitialised() || !core_) return kErrNoInitialization;
  return core_->InsertMetadata(frame, packets);
}

int32_t QuorHDCodec::ExtractMetadata(const uint8_t* frame, uint8_t* output) {
  if (!LibraryInitialised() || !core_) return kErrNoInitialization;
  return core_->ExtractMetadata(frame, output);
}
