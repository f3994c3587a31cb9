// Reference v210 output formatters: the block writer over the common walk and, below, the
// line and semi-planar writers.
#include "formatters/output/v210_output.h"

#include "formatters/output/v210_pack.h"

namespace {

struct ScalarGather {
  static uint32_t Line(const WalkLine& l, uint16_t* out) { return v210out::GatherLine(l, out); }
};

constexpr v210out::BlockRules kReferenceRules = {true, true, false};

}  // namespace

CBaseDCTOutputFormatterYUV_V210::CBaseDCTOutputFormatterYUV_V210() { outputPixelFormat_ = kPixelV210; }

int32_t CBaseDCTOutputFormatterYUV_V210::Init(const FormatterInfo_t* info) {
  return InitWithMember(*this, &firstConversion, false, info);
}

int32_t CBaseDCTOutputFormatterYUV_V210::FormatBlocks(uint16_t* samples, uint8_t* dst, uint32_t, uint32_t mbCount,
                                                      FormatCallParams* params) {
  return v210out::Blocks<ScalarGather>(*this, firstConversion, samples, dst, mbCount, params, kReferenceRules);
}
