// RGB input formatters (ComponentCode 2): pixels of four components, A R G B for
// ComponentOrderCode 4 and B G R A for any other code, as bytes (pixel format 1), 10-bit
// values in the upper bits of 16-bit words (4), signed 2.14 fixed point (8) or 16-bit
// words using all bits (16). Each converts RGB to YCbCr 4:2:2 with a BT.709 or BT.601
// matrix (RGB taken as video range), keeps the even pixel's chroma or filters it [1 2 1]
// (chromaFilterFlag, the codec's parameter 3), clamps and centres the samples.
//
// The reference (CBase) and SSE2 (COpt) classes are not bit-identical; each follows its
// own arithmetic. The reference works at the coded depth: components rounded to it, the
// matrix rounded with 8192, chroma clamped and then filtered along the macroblock line (or
// the whole planar line), clamps testing the maximum first. The SSE2 classes work at
// 10-bit scale: components truncated to 10 bits, the matrix rounded with 8193, chroma
// filtered before it is clamped and within every group of 16 pixels, then (v + 2) >> 2 at
// depth 8 and clamps that let the maximum win. They also differ in what they refuse (an
// unknown field layout, line-step code 1) and in the 32-pixel and half-height-chroma
// arrangements, which no compression ID selects.
//
// 2.14 levels: 0.0 is video black (64 at 10 bits) and 1.0 video white (940), the levels
// the decoder's 2.14 output writes, so a decoded 2.14 frame encodes again unstretched.
#pragma once

#include <cstdint>

#include "formatters/input/input_formatter.h"

enum class RgbInputClass : uint8_t {
  kBaseUchar, kBaseUshort10, kBase2_14, kBaseShort,
  kOptUchar, kOptUshort10, kOpt2_14, kOptShort,
};

// The body of every RGB input class; the factory builds the named classes below.
template <RgbInputClass kClass>
class RgbInputFormatter : public CDCTInputFormatter {
 public:
  int32_t FormatBlocks(const void* src, int16_t* dst, uint32_t reserved, uint32_t mbCount,
                       const FormatCallParams* params) override;
  int32_t FormatLines(const void* src, int16_t* planar, uint32_t firstLine, uint32_t endLine,
                      const FormatCallParams* params) override;
};

// Reference classes. FormatBlocks of the 10-bit-word class always centres; the 16-bit
// class returns 3 for ChromaModeCode 16. An unknown field layout reads every line of a
// macroblock from the first row (FormatBlocks) or returns -3 (FormatLines).
class CBaseDCTInputFormatter_RGB_UCHAR final : public RgbInputFormatter<RgbInputClass::kBaseUchar> {};
class CBaseDCTInputFormatter_RGB_USHORT_10_6 final : public RgbInputFormatter<RgbInputClass::kBaseUshort10> {};
class CBaseDCTInputFormatter_RGB_USHORT_2_14 final : public RgbInputFormatter<RgbInputClass::kBase2_14> {};
class CBaseDCTInputFormatter_RGB_SHORT final : public RgbInputFormatter<RgbInputClass::kBaseShort> {};

// SSE2 twins, 16 pixels per step with unaligned host reads. FormatBlocks of the 10-bit-word
// class always centres. An unknown field layout returns -3 from both operations.
class COptDCTInputFormatter_RGB_UCHAR final : public RgbInputFormatter<RgbInputClass::kOptUchar> {};
class COptDCTInputFormatter_RGB_USHORT_10_6 final : public RgbInputFormatter<RgbInputClass::kOptUshort10> {};
class COptDCTInputFormatter_RGB_USHORT_2_14 final : public RgbInputFormatter<RgbInputClass::kOpt2_14> {};
class COptDCTInputFormatter_RGB_SHORT final : public RgbInputFormatter<RgbInputClass::kOptShort> {};

extern template class RgbInputFormatter<RgbInputClass::kBaseUchar>;
extern template class RgbInputFormatter<RgbInputClass::kBaseUshort10>;
extern template class RgbInputFormatter<RgbInputClass::kBase2_14>;
extern template class RgbInputFormatter<RgbInputClass::kBaseShort>;
extern template class RgbInputFormatter<RgbInputClass::kOptUchar>;
extern template class RgbInputFormatter<RgbInputClass::kOptUshort10>;
extern template class RgbInputFormatter<RgbInputClass::kOpt2_14>;
extern template class RgbInputFormatter<RgbInputClass::kOptShort>;
