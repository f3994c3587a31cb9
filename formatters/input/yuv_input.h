// The packed-walk YCbCr 4:2:2 input formatters: 8-bit bytes (pixel format 1) and 10-bit
// values in the upper bits of 16-bit words (pixel format 4) here, signed 2.14 words (8) and
// floats (32) in yuv_input_fixed_float.h; reference classes and SSE2 twins. Every class is
// YuvInputFormatter of its row in the table below; its kernels are its own file's
// (yuvin::ClassOf in yuv_input.cpp, yuv_input_sse2.cpp, yuv_input_fixed_float.cpp and
// yuv_input_fixed_float_sse2.cpp).
//
// Twins give identical samples apart from the kernels' own arithmetic (stated at the
// fixed-point and float classes) and the rules of their rows.
#pragma once

#include <cstdint>

#include "formatters/input/input_formatter.h"

enum class YuvInputClass : uint8_t {
  kBaseUchar, kBaseUshort10, kBase2_14, kBaseFloat,
  kOptUchar, kOptUshort10, kOpt2_14, kOptFloat,
};

// What tells the classes of the family apart besides their kernels.
struct YuvInputRules {
  bool maxWins;        // a clamp whose limits cross gives the maximum (else the minimum)
  bool oneStepReduce;  // FormatLines reduces a 10-bit word to the coded depth in one rounding
                       // step, (word + 2^(15-d)) >> (16-d); else word >> 6, then to 8 bits
  bool byteLines;      // FormatLines also writes byte planes (line-step code 1)
};
constexpr YuvInputRules RulesOf(YuvInputClass c) {
  switch (c) {  //                               maxWins oneStepReduce byteLines
    case YuvInputClass::kBaseUchar:    return {false, false, false};
    case YuvInputClass::kBaseUshort10: return {false, true, false};
    case YuvInputClass::kBase2_14:     return {false, false, false};
    case YuvInputClass::kBaseFloat:    return {false, false, false};
    case YuvInputClass::kOptUchar:     return {true, false, true};
    case YuvInputClass::kOptUshort10:  return {true, false, true};
    case YuvInputClass::kOpt2_14:      return {true, false, true};
    case YuvInputClass::kOptFloat:     return {true, false, true};
  }
  return {false, false, false};
}

// The body of every class of the family; the factory builds the named classes.
template <YuvInputClass kClass>
class YuvInputFormatter : public CDCTInputFormatter {
 public:
  int32_t FormatBlocks(const void* src, int16_t* dst, uint32_t reserved, uint32_t mbCount,
                       const FormatCallParams* params) override;
  int32_t FormatLines(const void* src, int16_t* planar, uint32_t firstLine, uint32_t endLine,
                      const FormatCallParams* params) override;
};

// Pixel format 1: Y0 Cb Y1 Cr bytes (Cb Y0 Cr Y1 for ComponentOrderCode 2).
class CBaseDCTInputFormatter_YUV_UCHAR final : public YuvInputFormatter<YuvInputClass::kBaseUchar> {};
// SSE2 twin, 16 pixels per step, unaligned host reads. FormatAndTransformBlocks hands the
// transform the bytes uncentred (ForwardOffset128) where the plain row walk centres by 128
// with no clamp and fills the whole record; the coefficients are those of FormatBlocks and
// Forward.
class COptDCTInputFormatter_YUV_UCHAR final : public YuvInputFormatter<YuvInputClass::kOptUchar> {
 public:
  int32_t FormatAndTransformBlocks(const void* src, int16_t* dst, uint32_t mbCount, const FormatCallParams* params,
                                   CForwardDCT& transform) override;
};

// Pixel format 4: 16-bit little-endian words, the 10-bit sample in bits 6 to 15.
// FormatBlocks always centres its samples.
class CBaseDCTInputFormatter_YUV_USHORT_10_6 final : public YuvInputFormatter<YuvInputClass::kBaseUshort10> {};
// SSE2 twin.
class COptDCTInputFormatter_YUV_USHORT_10_6 final : public YuvInputFormatter<YuvInputClass::kOptUshort10> {};

extern template class YuvInputFormatter<YuvInputClass::kBaseUchar>;
extern template class YuvInputFormatter<YuvInputClass::kBaseUshort10>;
extern template class YuvInputFormatter<YuvInputClass::kBase2_14>;
extern template class YuvInputFormatter<YuvInputClass::kBaseFloat>;
extern template class YuvInputFormatter<YuvInputClass::kOptUchar>;
extern template class YuvInputFormatter<YuvInputClass::kOptUshort10>;
extern template class YuvInputFormatter<YuvInputClass::kOpt2_14>;
extern template class YuvInputFormatter<YuvInputClass::kOptFloat>;
