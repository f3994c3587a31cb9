// HDCodecCore: everything one codec object needs. Configuration (compression-ID
// selection, the records handed to every kernel), the row-byte / field-gap / thread-count
// settings, the encode front, the frame decode driver and the decoder worker threads.
// One core is driven by one host thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "base/records.h"
#include "decoder/frame_header.h"
#include "orvex_descriptors.h"
#include "platform/aligned_buffer.h"
#include "platform/event.h"
#include "platform/thread.h"

class HDDecoder;
class HDEncoder;
struct DecoderPicture;

// Configure directions.
constexpr int32_t kModeEncode = 1;
constexpr int32_t kModeDecode = 2;

// Largest thread counts the setters accept; larger ones are refused with -7.
constexpr int32_t kMaxDecodeThreads = 64;
constexpr int32_t kMaxEncodeThreads = 16;

// Room of the DC code table: differences -8191 .. +8191 at 10 bits.
constexpr int kDcCodeTableEntries = 16383;

// Row bytes and field gaps of 2^31 or more are refused (the setters' limit).
constexpr uint32_t kMaxHostStride = 0x7FFFFFFFu;

class HDCodecCore {
 public:
  // useReferenceKernels: the kernel set the decoders and the encoder build from the start
  // (see SetUseReferenceKernels), so a reference core never builds an SSE2 kernel.
  explicit HDCodecCore(bool useReferenceKernels = false);
  ~HDCodecCore();
  HDCodecCore(const HDCodecCore&) = delete;
  HDCodecCore& operator=(const HDCodecCore&) = delete;

  // -1 when the core could not be built (the creator then discards it).
  int32_t Status() const { return status_; }

  // --- configuration ---------------------------------------------------------------
  // mode 1 encode, 2 decode, anything else: records only. 0; -4 (no descriptor, or an ID
  // outside the compression-ID table); -36 (null format descriptor, or one that the
  // served-formats table of base/served_formats.h does not list for the direction; for
  // other modes one with an unknown code), nothing changed and nothing built; -35 (a
  // descriptor that does not describe its ID's raster); -7 (decoders or encoder could not
  // be set up).
  [[nodiscard]] int32_t Configure(const UnCompInfo* format, const CompInfo* descriptor,
                                  int32_t mode);
  // Selects the table entry, derives geometry, reciprocal weights and the DC code table.
  // 0, or -4 with the previous selection kept.
  [[nodiscard]] int32_t SelectCID(uint16_t compressionId);
  void Reset();

  // Makes every decoder and the encoder build the plain reference kernels instead of
  // the SSE2 ones (comparison runs; the library always delivers SSE2). Decoders already
  // built are rebuilt with the new set; a core meant to run one set is better created
  // with it, since the constructor builds the first decoders.
  void SetUseReferenceKernels(bool on);
  bool UseReferenceKernels() const { return useReferenceKernels_; }

  int32_t GetLastError() const { return lastError_; }
  void SetLastError(int32_t code) { lastError_ = code; }

  // --- settings ------------------------------------------------------------------
  // Multiples of 16 below 2^31; a non-zero row-bytes value must also hold one packed row
  // of the configured format. A refused value records -22 / -23 / -24 / -25 as the last
  // error and changes nothing; success leaves the last error alone.
  void SetEncodeRowBytes(uint32_t rowBytes);
  void SetDecodeRowBytes(uint32_t rowBytes);
  void SetEncodeFieldGap(uint32_t gap);
  void SetDecodeFieldGap(uint32_t gap);
  // 0 or -7 (count above 64, or the decoders could not be rebuilt).
  [[nodiscard]] int32_t SetDecodeThreadCount(int32_t count);
  // 0, -7 (negative, above 16, or the job handlers could not be rebuilt) or the
  // encoder's worker start / stop result.
  [[nodiscard]] int32_t SetEncodeThreadCount(int32_t count);
  void GetDecodeThreadCount(uint32_t* count) const;
  void GetEncodeThreadCount(uint32_t* count) const;
  [[nodiscard]] int32_t SetParameter3(uint32_t value);
  uint32_t GetParameter3() const { return parameter3_; }

  // --- frames --------------------------------------------------------------------
  [[nodiscard]] int32_t EncodeFrame(const uint8_t* source, uint8_t* destination,
                                    uint32_t reserved1, uint32_t reserved2,
                                    uint32_t* compressedSize);
  [[nodiscard]] int32_t InsertMetadata(uint8_t* frame, const uint8_t* packets);
  [[nodiscard]] int32_t DecodeFrame(const uint8_t* frame, uint8_t* destination,
                                    uint32_t reserved1, uint32_t reserved2);
  // Parses the header of the picture at the read pointer with the current entry; 0 or
  // -27. `pictureBytes` is how much of the frame the picture may occupy.
  [[nodiscard]] int32_t ParseFrameHeader(uint64_t pictureBytes);
  const FrameHeaderInfo& ParsedHeader() const { return header_; }
  // Frame validation and ancillary-data extraction (results stored as the last error).
  [[nodiscard]] int32_t ValidateFrame(uint16_t compressionId, const uint8_t* frame);
  [[nodiscard]] int32_t ExtractMetadata(const uint8_t* frame, uint8_t* output);

  // --- decoders ------------------------------------------------------------------
  // Builds the decoders (and workers) for the current decode thread count. 0, or -7 with
  // nothing left built and the status -1.
  [[nodiscard]] int32_t CreateDecoders();
  void DestroyDecoders();
  void DeleteSingleDecoder();

  // --- read-only views (frame check, validation, tests) ------------------------------
  const CIDTableEntry* SelectedEntry() const { return selectedEntry_; }
  const CIDTableEntry* CurrentEntry() const { return currentEntry_; }
  const FormatterInfo_t& FormatterInfo() const { return formatterInfo_; }
  const IDCTParams& TransformParams() const { return idctParams_; }
  const ResamplerParams& ResamplerRecord() const { return resamplerParams_; }
  const EncoderSetupParams& EncoderSetup() const { return encoderSetup_; }
  const UnCompInfo& FormatCopy() const { return *formatCopy_; }
  const CompInfo& DescriptorCopy() const { return *descriptorCopy_; }
  const uint32_t* LumaReciprocals() const { return lumaReciprocals_; }
  const uint32_t* ChromaReciprocals() const { return chromaReciprocals_; }
  // Entry of difference 0; valid from -(2^(n-1) - 1) to 2^(n-1) - 1 (n = 12 or 14).
  const uint32_t* DcCodeTableCentre() const { return dcCodeCentre_; }
  uint16_t MacroblockRows() const { return mbRows_; }
  uint16_t MacroblockColumns() const { return mbColumns_; }
  uint16_t Width() const { return width_; }
  uint16_t Height() const { return height_; }
  uint16_t BitDepth() const { return bitDepth_; }
  uint32_t TargetBits() const { return targetBits_; }
  uint32_t FrameCoding() const { return frameCoding_; }
  uint32_t BitDepthCode() const { return bitDepthCode_; }
  uint8_t ThinRaster() const { return thinRaster_; }
  uint32_t RasterWidth() const { return rasterWidth_; }
  uint32_t RasterLines() const { return rasterLines_; }
  uint16_t BytesPerPixel() const { return bytesPerPixel_; }
  uint32_t EncodeRowBytes() const { return encodeRowBytes_; }
  uint32_t DecodeRowBytes() const { return decodeRowBytes_; }
  uint32_t EncodeFieldGap() const { return encodeFieldGap_; }
  uint32_t DecodeFieldGap() const { return decodeFieldGap_; }
  int32_t ConfiguredMode() const { return configuredMode_; }
  const uint8_t* ReadPointer() const { return readPointer_; }
  void SetReadPointer(const uint8_t* p) { readPointer_ = p; }
  // The decoders in use: the calling thread's, then one per worker.
  size_t DecoderCount() const;
  HDDecoder* Decoder(size_t index) const;
  // Worker i's done event (tests: idle workers have it clear between frames).
  bool WorkerDoneSet(size_t index) const;
  // Row decoders constructed over the core's life, the ones since destroyed included
  // (tests: a core created with a kernel set builds none of the other set).
  size_t DecodersBuilt() const { return decodersBuilt_; }

 private:
  struct DecoderWorker;

  [[nodiscard]] int32_t ValidateFormat(const UnCompInfo& format, const CompInfo& descriptor,
                                       int32_t mode) const;
  void FillTransformParams();
  void FillFormatterInfo();
  void SetupResampler(int32_t mode);
  void FillEncoderSetup();
  void BuildReciprocals(const CIDTableEntry& entry);
  void BuildDcCodeTable(const CIDTableEntry& entry);
  // The FormatterInfo_t a decoder's formatter takes: the core's record with the decode
  // row bytes and the decode field gap in force.
  FormatterInfo_t DecoderFormatterInfo() const;
  ResamplerParams DecoderResamplerParams() const;
  [[nodiscard]] std::unique_ptr<HDDecoder> BuildDecoder();
  [[nodiscard]] int32_t CreateDecodersUnchecked();
  uint64_t MinimumRowBytes(int32_t direction) const;
  [[nodiscard]] int32_t DecodePass(const uint8_t* picture, uint64_t pictureBytes,
                                   uint8_t* output, uint8_t fieldIndex);
  [[nodiscard]] int32_t DecodeRowsOnWorkers(const DecoderPicture& picture);
  [[nodiscard]] int32_t DecodeFrameChecked(const uint8_t* frame, uint8_t* destination);

  // Thread counts and settings.
  uint32_t decodeThreadCount_ = 1;
  int32_t encodeThreadCount_ = 1;
  bool encodeCountSetByHost_ = false;
  bool encoderInitialised_ = false;
  int32_t encodeWorkersRunning_ = 0;
  uint32_t encodeRowBytes_ = 0;
  uint32_t decodeRowBytes_ = 0;
  uint32_t decodeFieldGap_ = 0;
  uint32_t encodeFieldGap_ = 0;
  uint32_t parameter3_ = 0;
  int32_t status_ = 0;
  int32_t lastError_ = 0;
  int32_t configuredMode_ = 0;  // direction of the last successful Configure, 0 none

  // Selected compression ID and its geometry.
  const CIDTableEntry* selectedEntry_ = nullptr;
  const CIDTableEntry* currentEntry_ = nullptr;  // the entry of the frame being decoded
  uint16_t mbRows_ = 0;
  uint16_t mbColumns_ = 0;
  uint16_t bitDepth_ = 8;
  uint16_t height_ = 0;
  uint16_t width_ = 0;
  uint32_t targetBits_ = 0;
  uint32_t frameCoding_ = 1;
  uint32_t bitDepthCode_ = 0;
  alignas(16) uint32_t lumaReciprocalStorage_[64 + 4] = {};
  alignas(16) uint32_t chromaReciprocalStorage_[64 + 4] = {};
  uint32_t* lumaReciprocals_ = nullptr;
  uint32_t* chromaReciprocals_ = nullptr;
  std::unique_ptr<uint32_t[]> dcCodeTable_;
  uint32_t* dcCodeCentre_ = nullptr;

  // Configured format.
  std::unique_ptr<UnCompInfo> formatCopy_;
  std::unique_ptr<CompInfo> descriptorCopy_;
  uint32_t pixelFormat_ = 1;
  uint32_t resolutionCode_ = 1;
  uint32_t componentCode_ = 8;
  uint16_t bytesPerPixel_ = 0;
  uint8_t thinRaster_ = 0;
  uint32_t rasterLines_ = 0;
  uint32_t rasterWidth_ = 0;

  // Records handed to the kernels and the encoder.
  FormatterInfo_t formatterInfo_;
  IDCTParams idctParams_;
  ResamplerParams resamplerParams_;
  EncoderSetupParams encoderSetup_;

  // Decode state of the frame being decoded.
  const uint8_t* readPointer_ = nullptr;
  FrameHeaderInfo header_;

  // Decoders: one on the calling thread, and one per worker (decode thread count - 1).
  std::unique_ptr<HDDecoder> singleDecoder_;
  plat::AlignedBuffer singleCoefficients_;
  plat::AlignedBuffer singleSecondBuffer_;
  std::vector<std::unique_ptr<DecoderWorker>> workers_;
  std::shared_ptr<plat::WaitGroup> doneGroup_;
  std::vector<plat::Event*> doneEvents_;
  bool decodersReady_ = false;
  bool useReferenceKernels_ = false;
  size_t decodersBuilt_ = 0;

  std::unique_ptr<HDEncoder> encoder_;
};

// Body of a decoder worker thread: waits for its start or quit event, decodes the rows
// handed over and sets its done event. Returns 0 when told to quit.
uint32_t DecoderThreadProc(DecoderThreadContext* context);
// Takes rows from context->nextRow (through rowOrder) until rowLimit and decodes them with
// context->decoder, each row's status into rowStatus[row], the first failure into
// context->result. Run by every worker and by the calling thread on its own decoder.
void DecodeSharedRows(DecoderThreadContext* context);
