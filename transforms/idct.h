// Inverse 8x8 DCT kernels: the CInverseDCT interface and its reference and SSE2 classes.
//
// Input: the dequantised coefficients of a run of 8x8 blocks (64 int16 each, MBBlockRecord
// order), coefficient of vertical frequency v and horizontal frequency u at element
// 8 * rev3(u) + rev3(v) (transposed, both indices bit-reversed).
// Output, raster mode: full resolution writes each block in place as 8x8 u16 samples at
// 14-bit scale (10-bit << 4, 8-bit << 6); half and quarter resolution write the reduced
// samples into the first 8..32 words of each block and leave the rest untouched.
// Output, planar mode (thin raster): Y, Cb and Cr planes of one macroblock row.
#pragma once

#include <cstdint>

#include "base/records.h"

class CInverseDCT {
 public:
  CInverseDCT() = default;
  virtual ~CInverseDCT() = default;
  CInverseDCT(const CInverseDCT&) = delete;
  CInverseDCT& operator=(const CInverseDCT&) = delete;

  // Copies the transform settings from the core's record and makes the object usable.
  // Returns 0; a null record returns kKernelNullPointer and changes nothing.
  [[nodiscard]] int32_t Init(const IDCTParams* params);

  // Transforms blockCount blocks starting at coefficients. blockTypes holds 8 entries
  // (0 skip, 1 luma, 2 Cb, 3 Cr) applied to block b as entry b mod 8. callParams is read
  // in planar mode only (entry planarColumn: byte column of the macroblock).
  // Returns 0, kKernelNotInitialised (-1) before Init, kKernelNullPointer (-2) for a
  // null coefficients, destination or blockTypes pointer (or a null callParams in
  // planar mode). The base class does nothing and returns 1.
  [[nodiscard]] virtual int32_t Inverse(const int16_t* coefficients, void* destination,
                                        uint16_t blockCount, const uint8_t* blockTypes,
                                        const IDCTCallParams* callParams);

  // Full-resolution raster output of 8-bit samples for the 8-bit YCbCr packer: as Inverse,
  // but each sample word holds the 8-bit sample s8 as a value w of -512..511 whose
  // saturation to 0..255 is s8 (Inverse's word is s8 << 6). Returns 1 and writes nothing
  // in planar mode and in every class but the SSE2 8-bit full-resolution one; otherwise
  // the results of Inverse.
  [[nodiscard]] virtual int32_t InverseToSampleWords8(const int16_t* coefficients, void* destination,
                                                      uint16_t blockCount, const uint8_t* blockTypes);

  bool IsInitialised() const { return initialised != 0; }

 protected:
  // Common argument checks of every leaf: 0 when the call may proceed.
  int32_t CheckCall(const int16_t* coefficients, const void* destination,
                    const uint8_t* blockTypes, const IDCTCallParams* callParams) const;

  uint8_t zigzagFlag = 0;           // not read by the inverse transforms
  uint8_t spareFlag = 0;            // not read
  uint32_t fieldLayout = 0;         // FieldLayoutCode (reduced resolution, frame-coded)
  uint32_t resolution = 0;          // 1 full, 2 half, other quarter (reduced classes)
  uint32_t planarOutput = 0;        // 1: write Y, Cb, Cr planes (thin raster)
  uint32_t planarLines = 0;         // lines of each plane at full resolution (16)
  int32_t planarPitch = 0;          // luma samples per full-resolution line (coded width)
  uint32_t spareWords[3] = {0, 0, 0};
  uint32_t frameCoded = 1;          // 1 frame-coded picture, 0 one field per picture
  uint32_t dequantise = 0;          // always 0: coefficients arrive dequantised
  const uint32_t* lumaWeightTable = nullptr;    // unused while dequantise is 0
  const uint32_t* chromaWeightTable = nullptr;  // unused while dequantise is 0
  uint32_t initialised = 0;
  uint32_t mismatchControl = 0;     // always 0
  uint32_t reorderInput = 0;        // always 0
  uint32_t clampInput = 0;          // 1: the 8-bit SSE2 class clamps input to -1024..1023
  uint32_t signedOutput = 0;        // always 0
  uint32_t rasterInput = 0;         // always 0
  uint32_t blocksPerMacroblock = 0; // full-resolution SSE2 block-type period (8)
};

// Full resolution, 10-bit samples. SSE2: 32-bit lanes, first pass saturated to 16 bits.
class CBaseIDCT_10Bit_FullRes_IEEE : public CInverseDCT {
 public:
  [[nodiscard]] int32_t Inverse(const int16_t* coefficients, void* destination,
                                uint16_t blockCount, const uint8_t* blockTypes,
                                const IDCTCallParams* callParams) override;
};
class COptIDCT_10Bit_FullRes_IEEE : public CInverseDCT {
 public:
  [[nodiscard]] int32_t Inverse(const int16_t* coefficients, void* destination,
                                uint16_t blockCount, const uint8_t* blockTypes,
                                const IDCTCallParams* callParams) override;
};

// Full resolution, 8-bit samples. SSE2: 16-bit lanes, input clamped to -1024..1023.
class CBaseIDCT_8Bit_FullRes_IEEE : public CInverseDCT {
 public:
  [[nodiscard]] int32_t Inverse(const int16_t* coefficients, void* destination,
                                uint16_t blockCount, const uint8_t* blockTypes,
                                const IDCTCallParams* callParams) override;
};
class COptIDCT_8Bit_FullRes_IEEE : public CInverseDCT {
 public:
  [[nodiscard]] int32_t Inverse(const int16_t* coefficients, void* destination,
                                uint16_t blockCount, const uint8_t* blockTypes,
                                const IDCTCallParams* callParams) override;
  [[nodiscard]] int32_t InverseToSampleWords8(const int16_t* coefficients, void* destination,
                                              uint16_t blockCount, const uint8_t* blockTypes) override;
};

// Half and quarter resolution, 10-bit samples. The codec uses raster output only; planar
// mode (never requested at 10 bits) writes the 8-bit planar form at 8-bit precision.
class CBaseIDCT_10Bit_Half_QuartRes_IEEE : public CInverseDCT {
 public:
  [[nodiscard]] int32_t Inverse(const int16_t* coefficients, void* destination,
                                uint16_t blockCount, const uint8_t* blockTypes,
                                const IDCTCallParams* callParams) override;
};
class COptIDCT_10Bit_Half_QuartRes_IEEE : public CInverseDCT {
 public:
  [[nodiscard]] int32_t Inverse(const int16_t* coefficients, void* destination,
                                uint16_t blockCount, const uint8_t* blockTypes,
                                const IDCTCallParams* callParams) override;
};

// Half and quarter resolution, 8-bit samples (raster output, or byte planes in planar mode).
class CBaseIDCT_8Bit_Half_QuartRes_IEEE : public CInverseDCT {
 public:
  [[nodiscard]] int32_t Inverse(const int16_t* coefficients, void* destination,
                                uint16_t blockCount, const uint8_t* blockTypes,
                                const IDCTCallParams* callParams) override;
};
class COptIDCT_8Bit_Half_QuartRes_IEEE : public CInverseDCT {
 public:
  [[nodiscard]] int32_t Inverse(const int16_t* coefficients, void* destination,
                                uint16_t blockCount, const uint8_t* blockTypes,
                                const IDCTCallParams* callParams) override;
};
