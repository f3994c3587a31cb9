// Work buffers the allocator cannot supply: Configure refuses (3), every Resample then
// returns 3 without a line operation or a sink call, and a later Configure with memory
// to be had configures again.
#include <gtest/gtest.h>

#include <memory>
#include <type_traits>
#include <vector>

#include "resampler_support.h"
#include "support/failing_alloc.h"

using namespace resamplertest;
using testsupport::FailingAllocations;

namespace {

template <class T>
void ExpectRefusedWithoutMemory(const ResamplerParams& params, size_t planeBytes) {
  std::vector<uint8_t> planes(planeBytes, 0), narrow(planeBytes, 0);
  const bool widen = params.direction == 1;
  const bool draft = std::is_base_of<CBaseDraftPolyLine, T>::value;  // hands 8-bit lines
  RecordingSink sink(int32_t(params.destinationWidth), !draft);
  LineRange range;
  range.lineCount = params.lines;
  range.destination = reinterpret_cast<uint8_t*>(0x10000000);  // the sink only records
  auto resample = [&](CResampler& r) {
    return r.Resample(planes.data(), widen ? nullptr : narrow.data(), widen ? &sink : nullptr, &range);
  };
  // An object whose constructor got no buffers.
  std::unique_ptr<T> fresh;
  {
    FailingAllocations failing;
    fresh.reset(new T());
    EXPECT_EQ(3, fresh->Configure(&params));
    EXPECT_EQ(0, fresh->configured);
    EXPECT_EQ(3, resample(*fresh));
  }
  EXPECT_TRUE(sink.calls.empty());
  // Memory again: the same record configures and resamples.
  EXPECT_EQ(0, fresh->Configure(&params));
  EXPECT_EQ(0, resample(*fresh));
  EXPECT_EQ(widen ? params.lines : 0u, sink.calls.size());
  // A configured object asked for wider lines than its buffers hold.
  ResamplerParams wider = params;
  wider.sourceWidth *= 3;
  wider.destinationWidth *= 3;
  {
    FailingAllocations failing;
    EXPECT_EQ(3, fresh->Configure(&wider));
    EXPECT_EQ(3, resample(*fresh));
  }
  EXPECT_EQ(widen ? params.lines : 0u, sink.calls.size());
}

TEST(ResamplerMemory, MissingBuffersRefuseConfigureAndEveryResample) {
  const size_t quality = 16 * 1920 * 2 * 2, draft = 16 * 720 * 2;
  ExpectRefusedWithoutMemory<COptQualityPolyLine>(CodecParams(true), quality);
  ExpectRefusedWithoutMemory<CBaseQualityPolyLine>(CodecParams(true), quality);
  ExpectRefusedWithoutMemory<COptQualityPolyLine>(CodecParams(false), quality);
  ExpectRefusedWithoutMemory<COptiDraftPolyLine>(CodecParams(true, 2), draft);
  ExpectRefusedWithoutMemory<CBaseDraftPolyLine>(CodecParams(true, 2), draft);
}

}  // namespace
