// A thin-raster decoder whose resampler cannot have its work buffers is not initialised
// (it would resample nothing on every row and report success).
#include <gtest/gtest.h>

#include <memory>

#include "base/status.h"
#include "decoder/hd_decoder.h"
#include "support/failing_alloc.h"

namespace {

TEST(DecoderMemory, ThinRasterResamplerWithoutBuffersFailsInitialisation) {
  IDCTParams idct;
  idct.planarOutput = 1;
  idct.planarPitch = 1440;
  FormatterInfo_t info;
  info.width = 1920;
  info.height = 1080;
  // The decode record of 1244 at full resolution (1440 -> 1920, 4 : 3).
  ResamplerParams p;
  p.direction = 1;
  p.sourceWidth = 1440;
  p.lines = 16;
  p.pixelFormat = 1;
  p.componentCode = 8;
  p.filterMode = 1;
  p.destinationWidth = 1920;
  p.fieldLayout = 1;
  p.outputsPerGroup = 4;
  p.inputsPerGroup = 3;
  p.normaliser = 2048;
  p.offsetBinary = 1;
  p.tapCount = 8;
  std::unique_ptr<HDDecoder> decoder;
  {
    testsupport::FailingAllocations failing;
    decoder.reset(new HDDecoder_IntelSSE2(1, 1, 8, 8, 1));
    ASSERT_NE(nullptr, decoder->Resampler());
    EXPECT_EQ(kErrMemoryAllocation, decoder->InitKernels(&idct, &info, &p));
  }
  EXPECT_EQ(kStatusOk, decoder->InitKernels(&idct, &info, &p)) << "memory again: the resampler configures";
}

}  // namespace
