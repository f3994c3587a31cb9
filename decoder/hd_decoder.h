// Macroblock-row decoders: HDDecoder and HDDecoder_IntelSSE2 turn one macroblock row of a
// coded picture into pixels in the host frame (bitstream -> coefficients -> inverse DCT ->
// output formatter, or the resampler in thin-raster mode).
//
// Use: construct (the constructor builds its kernels through a CKernelFactory), initialise
// the kernels with the core's records (InitKernels), give the decoder its coefficient and
// planar buffers (SetBuffers), then per coded picture SetPicture, and per row DecodeRowAt
// (or SetRow + DecodeRow). Rows carry no state into each other, so any decoder may decode
// any row of a picture in any order.
#pragma once

#include <cstdint>
#include <memory>

#include "base/records.h"
#include "decoder/row_decode.h"

class CInverseDCT;
class CDCTOutputFormatter;
class CResampler;
class CKernelFactory;

// What the frame driver gives every decoder for one coded picture. All bitstream bounds
// are byte offsets from pictureStart inside [0, pictureBytes): the decoder never forms a
// pointer outside the coded picture, whatever the header words say.
struct DecoderPicture {
  const CIDTableEntry* entry = nullptr;   // the frame's compression-ID record
  const uint8_t* pictureStart = nullptr;  // first byte of the picture (its FrameHeader)
  uint64_t pictureBytes = 0;              // frameSize, or frameSize / 2 for a field
  uint64_t payloadOffset = 0;             // header size word & ~3
  uint64_t rowTableOffset = 0;            // offset of MBScanIndexTable (0x170 without weights)
  uint16_t lumaWeights[64] = {};          // zigzag scan order
  uint16_t chromaWeights[64] = {};
  uint32_t rowBytes = 0;                  // decode row bytes; 0 = packed rows (PackedRowBytes)
  uint8_t* outputBase = nullptr;          // where this picture's first line goes
  uint32_t fieldLayout = 0;               // FieldLayoutCode
  uint32_t resolution = 1;                // 1 full, 2 half, 4 quarter
  uint8_t bytesPerPixel = 0;              // informational; row lengths come from PackedRowBytes
  uint8_t fieldIndex = 0;                 // pass number within the frame: 0 or 1
  uint8_t thinRaster = 0;                 // the codec's thinRasterFlag
  uint32_t rasterLines = 0;               // frame lines at full resolution
  uint32_t rasterWidth = 0;               // frame width at full resolution (display width in thin raster)
  uint32_t mbRows = 0;                    // macroblock rows of this picture
  uint32_t padLines = 0;                  // lines of the last macroblock row below the picture
};

// Byte offsets of one macroblock row's destinations from the picture's output base.
struct RowDestinations {
  uint64_t imageRow = 0;     // 8-bit plane row (the FormatBlocks destination)
  uint64_t twoBitRow = 0;    // 2-bit plane row (pixel format 64)
};

// Row destinations of row `row` (shared by both decoder classes; exposed for tests).
// Rows are spaced by the formatter's own line stride: the host's row bytes, or the packed
// row length of the format at the output resolution (v210: whole 48-pixel groups).
RowDestinations ComputeRowDestinations(const DecoderPicture& pic, uint32_t pixelFormat,
                                       uint32_t componentCode, uint32_t frameCoded, int row);

class HDDecoder {
 public:
  // referenceKernels builds the reference kernel classes, else the SSE2 ones. The codec
  // builds this class, with referenceKernels, for the reference kernel set
  // (CKernelFactory::ReferenceKernelSet).
  HDDecoder(uint32_t resolutionCode, uint32_t pixelFormat, int16_t bitDepth,
            uint32_t componentCode, uint8_t thinRaster, bool referenceKernels = false);
  virtual ~HDDecoder();
  HDDecoder(const HDDecoder&) = delete;
  HDDecoder& operator=(const HDDecoder&) = delete;

  // Decodes the macroblock row named by the current row. 0, or kErrHuffmanDecode (-5) for
  // a bitstream failure (a row that starts outside the picture writes nothing; where the
  // formatter takes the row in runs of macroblocks, the runs before the failing one are
  // already in the frame, otherwise nothing of the row is), kErrMemoryAllocation (-7)
  // for a kernel's null-pointer result, kErrNoInitialization (-8) for a kernel that was not
  // initialised, a missing output formatter, or no picture / buffers set.
  [[nodiscard]] virtual int32_t DecodeRow();
  // Sets the current row and its last-row-partial flag (last row with pad lines), then
  // decodes it.
  [[nodiscard]] int32_t DecodeRowAt(int row);

  // Initialises the kernels with the core's records (thin-raster: also the resampler).
  // Returns kErrMemoryAllocation when the decoder lacks its inverse DCT, or its output
  // formatter outside thin-raster mode, or when its resampler refuses the record (it
  // could not have its work buffers, and would then resample nothing on every row); the
  // other kernels' results are not used.
  [[nodiscard]] int32_t InitKernels(const IDCTParams* idct, const FormatterInfo_t* formatter,
                                    const ResamplerParams* resampler);
  // The core owns both buffers (kRowBufferBytes each, used from a 16-byte aligned address).
  void SetBuffers(MBBlockRecord* coefficients, uint8_t* secondBuffer);
  void SetPicture(const DecoderPicture& picture);
  void SetRow(int16_t row, uint32_t lastRowPartial) {
    currentRow_ = row;
    lastRowPartial_ = lastRowPartial;
  }

  // Rows whose formatter writes each macroblock from its own samples go through the walk,
  // the inverse DCT and the formatter in runs of macroblocks; false keeps the whole-row
  // path for every row (the pair test compares the two).
  void SetMacroblockRuns(bool on) { macroblockRuns_ = on; }

  int16_t CurrentRow() const { return currentRow_; }
  uint32_t LastRowPartial() const { return lastRowPartial_; }
  uint32_t MacroblockRows() const { return picture_.mbRows; }
  uint32_t PadLines() const { return picture_.padLines; }
  const DecoderPicture& Picture() const { return picture_; }
  MBBlockRecord* CoefficientBuffer() const { return coefficients_; }

  // Kernels, for the owner's Init calls and the codec's row-bytes / field-gap setters.
  CInverseDCT* InverseDct() const { return idct_.get(); }
  CDCTOutputFormatter* OutputFormatter() const { return formatter_.get(); }
  CResampler* Resampler() const { return resampler_.get(); }

 protected:
  [[nodiscard]] int32_t DecodeRowWith(DequantVariant variant);

 private:
  // Macroblocks per run of DecodeInRuns: the walk, inverse DCT and formatting of one run
  // (8 KiB of records and the run's output lines) stay inside the L1 data cache.
  static constexpr int kRunMacroblocks = 8;
  [[nodiscard]] int32_t DecodeInRuns(const RowSource& src, DequantVariant variant, int mbCount);
  [[nodiscard]] int32_t TransformAndFormat(int mbCount);
  [[nodiscard]] bool TransformToSampleWords8(int16_t* coeffs, int mbCount, int32_t& status);
  [[nodiscard]] int32_t TransformAndResample(int mbCount);

  uint32_t pixelFormat_;
  uint32_t componentCode_;
  std::unique_ptr<CKernelFactory> factory_;
  std::unique_ptr<CInverseDCT> idct_;
  std::unique_ptr<CDCTOutputFormatter> formatter_;
  std::unique_ptr<CResampler> resampler_;
  DecoderPicture picture_;
  MBBlockRecord* coefficients_ = nullptr;
  uint8_t* secondBuffer_ = nullptr;
  int16_t currentRow_ = 0;
  uint32_t lastRowPartial_ = 0;
  bool macroblockRuns_ = true;
  uint8_t blockTypes_[8] = {1, 1, 1, 1, 2, 2, 3, 3};
  IDCTCallParams idctCall_;
  FormatCallParams formatCall_;
  LineRange lineRange_;
};

// Same contract as HDDecoder; reads the same bits and dequantises with the arithmetic of
// the SSE2 loops (see DequantVariant). The codec builds it, with the SSE2 kernels, for the
// SSE2 kernel set.
class HDDecoder_IntelSSE2 : public HDDecoder {
 public:
  HDDecoder_IntelSSE2(uint32_t resolutionCode, uint32_t pixelFormat, int16_t bitDepth,
                      uint32_t componentCode, uint8_t thinRaster, bool referenceKernels = false);
  [[nodiscard]] int32_t DecodeRow() override;
};
