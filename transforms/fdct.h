// Forward 8 x 8 DCT of the encoder: CForwardDCT and its reference and SSE2 classes for
// 8-bit and 10-bit samples. Blocks are transformed in place into zigzag-ordered coefficients.
#pragma once

#include <cstdint>

#include "base/records.h"

// Raster index 8v + u of an 8 x 8 block -> position in the zigzag scan (JPEG order).
extern const uint16_t g_fdctInverseScanTable[64];

// Base of the four forward transforms. Created by CKernelFactory::CreateFDCT8/CreateFDCT10
// with zigzagFlag 1, blocksPerMacroblock 0 and initialised 0; deleted through the virtual
// destructor. Owns no memory.
class CForwardDCT {
 public:
  CForwardDCT() = default;
  virtual ~CForwardDCT() = default;
  CForwardDCT(const CForwardDCT&) = delete;
  CForwardDCT& operator=(const CForwardDCT&) = delete;

  // Copies params->zigzagFlag and params->blocksPerMacroblock and marks the object
  // initialised. Returns 0; a null record returns -2 (kKernelNullPointer) and changes nothing.
  int32_t Init(const IDCTParams* params);

  // Transforms macroblockCount x blocksPerMacroblock consecutive blocks of 64 int16
  // samples (row r, column c at index 8r + c) from `source` into `destination`, block j
  // at 64j in both. Each block is read completely before it is written, so the two may be
  // the same buffer. The last two words are unused (the encoder passes 0, 0).
  // Output: coefficient (v, u) at g_fdctInverseScanTable[8v + u] when zigzagFlag is set,
  // at 8v + u when it is 0 (all four classes alike).
  // Returns 0. Reference classes: -1 (kKernelNotInitialised) before Init, then -2
  // (kKernelNullPointer) for a null pointer; nothing is written then. SSE2 classes need
  // 16-byte aligned pointers and test nothing.
  virtual int32_t Forward(const int16_t* source, int16_t* destination, uint16_t macroblockCount,
                          uint32_t unused1, uint32_t unused2);

  // Forward in place of 8-bit samples stored 128 above the values to transform (0..255, as
  // a formatter may leave them when it hands its records straight to the transform): the
  // coefficients Forward gives for the samples minus 128. This class subtracts 128 from
  // every sample of the macroblockCount x blocksPerMacroblock blocks (none for a null
  // pointer) and calls Forward, so it returns what Forward returns; a class may take the
  // offset into its own arithmetic instead. For samples outside 0..255 the coefficients
  // are unspecified (nothing outside the blocks is written).
  virtual int32_t ForwardOffset128(int16_t* blocks, uint16_t macroblockCount);

  uint8_t ZigzagFlag() const { return zigzagFlag; }
  uint32_t BlocksPerMacroblock() const { return blocksPerMacroblock; }
  uint32_t Initialised() const { return initialised; }

 protected:
  uint8_t zigzagFlag = 1;
  uint32_t blocksPerMacroblock = 0;
  uint32_t initialised = 0;
};

// Reference classes: scalar code, any alignment. Samples -128..128 (8-bit) and -512..512
// (10-bit) give the coefficients the encoder relies on; other values stay inside the block.
class CBaseFDCT_8Bit_FullRes_IEEE : public CForwardDCT {
 public:
  int32_t Forward(const int16_t* source, int16_t* destination, uint16_t macroblockCount,
                  uint32_t unused1, uint32_t unused2) override;
};

class CBaseFDCT_10Bit_FullRes_IEEE : public CForwardDCT {
 public:
  int32_t Forward(const int16_t* source, int16_t* destination, uint16_t macroblockCount,
                  uint32_t unused1, uint32_t unused2) override;
};

// SSE2 twins: bit-identical to the reference classes for every input, 16-byte aligned
// buffers, no checks (never initialised: blocksPerMacroblock 0, nothing written).
class COptFDCT_8Bit_FullRes_IEEE : public CForwardDCT {
 public:
  int32_t Forward(const int16_t* source, int16_t* destination, uint16_t macroblockCount,
                  uint32_t unused1, uint32_t unused2) override;
  // The offset enters the transform (one add a block): the coefficients of Forward of the
  // centred samples, bit for bit, for samples 0..255.
  int32_t ForwardOffset128(int16_t* blocks, uint16_t macroblockCount) override;
};

class COptFDCT_10Bit_FullRes_IEEE : public CForwardDCT {
 public:
  int32_t Forward(const int16_t* source, int16_t* destination, uint16_t macroblockCount,
                  uint32_t unused1, uint32_t unused2) override;
};
