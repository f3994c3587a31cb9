// CKernelFactory: the one place that chooses a kernel class. Every creator returns a new
// object that the caller owns and deletes through its virtual destructor (wrap it in a
// std::unique_ptr), or null for a combination of codes that has no class.
#pragma once

#include <cstdint>

class CForwardDCT;
class CInverseDCT;
class CDCTInputFormatter;
class CDCTOutputFormatter;
class CResampler;

class CKernelFactory {
 public:
  // useReferenceKernels starts at 1 when the processor lacks MMX or SSE, else 0.
  CKernelFactory();

  // Non-zero: every creator builds the reference (CBase...) class; 0: the SSE2 class.
  // Returns 0.
  int32_t SetUseReferenceKernels(uint32_t value);
  uint32_t UseReferenceKernels() const { return useReferenceKernels; }

  // The kernel set of a codec object, decided here once for every kernel of both
  // directions: the reference set when the host asks for it (`referenceRequested`) or the
  // processor lacks MMX or SSE, else the SSE2 set. The codec hands the answer to every
  // factory it builds, picks the row decoder class by it (HDDecoder for the reference
  // set, HDDecoder_IntelSSE2 for the SSE2 set) and gives it to the encoder, whose
  // magnitude kernels follow it.
  static bool ReferenceKernelSet(bool referenceRequested);
  // Whether CPUID leaf 1 EDX announces what the SSE2 set needs: MMX (bit 23) and SSE
  // (bit 25). The one test of it; the processor-feature flags report the same answer.
  static bool SimdKernelsUsable(uint32_t leaf1Edx);

  // Forward transforms: zigzagFlag 1, blocksPerMacroblock 0, not initialised.
  CForwardDCT* CreateFDCT8() const;
  CForwardDCT* CreateFDCT10() const;
  // Inverse transforms: resolution code 1 gives the full-resolution class, any other the
  // half/quarter-resolution class.
  CInverseDCT* CreateIDCT8(uint32_t resolutionCode) const;
  CInverseDCT* CreateIDCT10(uint32_t resolutionCode) const;
  // Component 4 or 8: pixel formats 1, 4, 8, 64, 32, 1024; component 2: 1, 4, 8, 16.
  CDCTInputFormatter* CreateInputFormatter(uint32_t pixelFormatCode, uint32_t componentCode) const;
  // thinRaster 0: the plain class of (component, pixel format), any resolution.
  // thinRaster set, resolution 1: the _10BitIn class of that row.
  // thinRaster set, other resolution: component 2 null; else pixel format 1 the plain
  // YCbCr 8-bit class, 2 its _10BitIn class, anything else null.
  CDCTOutputFormatter* CreateOutputFormatter(uint32_t pixelFormatCode, uint32_t resolutionCode,
                                             uint32_t thinRaster, uint32_t componentCode) const;
  // Resolution 1: the quality resampler, any other the draft resampler.
  CResampler* CreateResampler(uint32_t resolutionCode) const;

 private:
  uint32_t useReferenceKernels;
};
