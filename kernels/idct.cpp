// CInverseDCT: settings, argument checks; reference full-resolution classes.
#include "kernels/idct.h"

#include "codec/status.h"

// Copies the settings one by one without checking their ranges. A null params returns before any
// member changes, so settings from an earlier successful call stay in force.
int32_t CInverseDCT::Init(const IDCTParams* params) {
  if (params == nullptr) return kKernelNullPointer;
  zigzagFlag = params->zigzagFlag;
  spareFlag = params->spareFlag;
  fieldLayout = params->fieldLayout;
  resolution = params->resolution;
  planarOutput = params->planarOutput;
  planarLines = params->planarLines;
  planarPitch = params->planarPitch;
  for (int i = 0; i < 3; ++i) spareWords[i] = params->spareWords[i];
  frameCoded = params->frameCoded;
  dequantise = params->dequantise;
  lumaWeightTable = params->lumaWeightTable;
  chromaWeightTable = params->chromaWeightTable;
  mismatchControl = params->mismatchControl;
  reorderInput = params->reorderInput;
  clampInput = params->clampInput;
  signedOutput = params->signedOutput;
  rasterInput = params->rasterInput;
  blocksPerMacroblock = params->blocksPerMacroblock;
  // Set only after the settings above are stored, because CheckCall takes a nonzero value as proof
  // that they can be read.
  initialised = 1;
  return kKernelOk;
}

// The base version ignores its arguments and returns 1 whether or not Init has run; it never calls
// CheckCall and leaves the destination untouched.
int32_t CInverseDCT::Inverse(const int16_t*, void*, uint16_t, const uint8_t*,
                             const IDCTCallParams*) {
  return 1;
}

// The order of the tests decides the result: before Init, a call with null pointers yields
// kKernelNotInitialised, not kKernelNullPointer. Pointers are only compared with null, never read
// through.
int32_t CInverseDCT::CheckCall(const int16_t* coefficients, const void* destination,
                               const uint8_t* blockTypes,
                               const IDCTCallParams* callParams) const {
  if (initialised == 0) return kKernelNotInitialised;
  if (coefficients == nullptr || destination == nullptr) return kKernelNullPointer;
  if (blockTypes == nullptr) return kKernelNullPointer;
  // callParams is required only for planar output. With planarOutput 0 a null callParams still
  // gives kKernelOk, so success here does not mean it can be dereferenced.
  if (planarOutput != 0 && callParams == nullptr) return kKernelNullPointer;
  return kKernelOk;
}

// Placeholders until the transforms land: argument checks only.
#define ORVEX_IDCT_PLACEHOLDER(Class)                                                    \
  int32_t Class::Inverse(const int16_t* c, void* d, uint16_t, const uint8_t* t,         \
                         const IDCTCallParams* p) {                                     \
    return CheckCall(c, d, t, p);                                                        \
  }
ORVEX_IDCT_PLACEHOLDER(CBaseIDCT_10Bit_FullRes_IEEE)
ORVEX_IDCT_PLACEHOLDER(COptIDCT_10Bit_FullRes_IEEE)
ORVEX_IDCT_PLACEHOLDER(CBaseIDCT_8Bit_FullRes_IEEE)
ORVEX_IDCT_PLACEHOLDER(COptIDCT_8Bit_FullRes_IEEE)
ORVEX_IDCT_PLACEHOLDER(CBaseIDCT_10Bit_Half_QuartRes_IEEE)
ORVEX_IDCT_PLACEHOLDER(COptIDCT_10Bit_Half_QuartRes_IEEE)
ORVEX_IDCT_PLACEHOLDER(CBaseIDCT_8Bit_Half_QuartRes_IEEE)
ORVEX_IDCT_PLACEHOLDER(COptIDCT_8Bit_Half_QuartRes_IEEE)
