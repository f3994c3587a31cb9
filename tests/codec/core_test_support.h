// Helpers of the codec-core tests: format descriptors and a ready core.
#pragma once

#include <cstdint>
#include <memory>

#include "base/comp_info_table.h"
#include "codec/hd_codec_core.h"
#include "codec/quor_hd_codec.h"
#include "formatters/output/output_formatter.h"
#include "factory/kernel_factory.h"
#include "orvex_descriptors.h"
#include "support/uncomp_format.h"

namespace coretest {

using testsupport::UnCompFormat;

// 8-bit packed YCbCr, Cb Y0 Cr Y1, full resolution, fields interleaved.
inline UnCompInfo Uyvy(uint32_t layout = 1) { return UnCompFormat(8, 2, 1, 1, layout); }

constexpr uint32_t kProductionIds[] = {1235, 1237, 1238, 1250, 1251, 1252,
                                       1241, 1242, 1243, 1244, 1253, 1254};

// A core as the codec object builds it: the ready flag is set once a core exists.
inline void MarkCodecReady() { SetCodecReadyFlag(); }

// Whether the kernel factory builds the output formatter of a format.
inline bool OutputFormatterAvailable(const UnCompInfo& f, bool thin = false) {
  CKernelFactory factory;
  factory.SetUseReferenceKernels(0);
  std::unique_ptr<CDCTOutputFormatter> out(factory.CreateOutputFormatter(
      f.pixelFormatCode, f.resolutionCode, thin ? 1 : 0, f.componentCode));
  return out != nullptr;
}

// Every format these tests decode to has its writer: a test whose format lost it fails
// here, with the reason, before it meets a Configure that refuses the format.
#define ASSERT_HAS_WRITER(format, thin)                                          \
  ASSERT_TRUE(coretest::OutputFormatterAvailable(format, thin))                  \
      << "the kernel factory builds no output formatter for this format"

}  // namespace coretest
