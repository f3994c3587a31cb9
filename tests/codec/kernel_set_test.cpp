// The kernel set of a codec core is one choice that reaches every decoding kernel: with
// the reference set the row decoder is HDDecoder and its inverse DCT, output formatter
// and resampler are reference classes; with the SSE2 set all are SSE2 classes, the row
// decoder HDDecoder_IntelSSE2. Switching the set rebuilds the decoders already built.
#include <gtest/gtest.h>

#include <cxxabi.h>

#include <cstdlib>
#include <string>
#include <typeinfo>

#include "base/cid_table.h"
#include "base/status.h"
#include "core_test_support.h"
#include "decoder/hd_decoder.h"
#include "transforms/idct.h"

namespace {

using coretest::UnCompFormat;

template <class T>
std::string ClassName(const T& object) {
  int status = 0;
  char* s = abi::__cxa_demangle(typeid(object).name(), nullptr, nullptr, &status);
  std::string name = status == 0 && s != nullptr ? s : typeid(object).name();
  std::free(s);
  return name;
}

// The library's naming of kernel twins: reference classes start CBase or Base, SSE2
// classes COpt or Opt.
bool StartsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }
bool ReferenceClass(const std::string& n) { return StartsWith(n, "CBase") || StartsWith(n, "Base"); }
bool Sse2Class(const std::string& n) { return StartsWith(n, "COpt") || StartsWith(n, "Opt"); }

struct SetCase {
  const char* name;
  uint32_t id;
  UnCompInfo format;
};

std::vector<SetCase> Cases() {
  UnCompInfo thin = UnCompFormat(8, 2, 1, 1, 1, 1), thinHalf = UnCompFormat(8, 2, 2, 1, 16, 1);
  return {{"uyvy 1238", 1238, UnCompFormat(8, 2, 1, 1, 1)},
          {"v210 1235", 1235, UnCompFormat(8, 2, 1, 1024, 1)},
          {"yuv10p 1243", 1243, UnCompFormat(8, 2, 1, 64, 4)},
          {"argb 1237", 1237, UnCompFormat(2, 4, 1, 1, 1)},
          {"uyvy half 1237", 1237, UnCompFormat(8, 1, 2, 1, 16)},
          {"thin uyvy 1244", 1244, thin},
          {"thin half uyvy 1244", 1244, thinHalf}};
}

// Every decoder of the core (the calling thread's and the workers') of the wanted set.
void ExpectSet(const HDCodecCore& core, bool reference, const std::string& what) {
  ASSERT_GT(core.DecoderCount(), 0u) << what;
  for (size_t i = 0; i < core.DecoderCount(); ++i) {
    const HDDecoder* d = core.Decoder(i);
    ASSERT_NE(d, nullptr) << what;
    EXPECT_EQ(ClassName(*d), reference ? "HDDecoder" : "HDDecoder_IntelSSE2") << what;
    ASSERT_NE(d->InverseDct(), nullptr) << what;
    const std::string parts[] = {ClassName(*d->InverseDct()),
                                 d->OutputFormatter() ? ClassName(*d->OutputFormatter()) : "",
                                 d->Resampler() ? ClassName(*d->Resampler()) : ""};
    for (const std::string& n : parts) {
      if (n.empty()) continue;  // no formatter in thin raster, no resampler outside it
      EXPECT_TRUE(reference ? ReferenceClass(n) : Sse2Class(n)) << what << ": " << n;
    }
  }
}

TEST(KernelSet, EveryDecodingKernelFollowsTheOneChoice) {
  coretest::MarkCodecReady();
  ASSERT_FALSE(CKernelFactory::ReferenceKernelSet(false)) << "the SSE2 set needs MMX and SSE";
  for (const SetCase& c : Cases())
    for (bool reference : {true, false})
      for (int32_t threads : {1, 3}) {
        const std::string what = std::string(c.name) + (reference ? " reference" : " sse2") + " threads " +
                                 std::to_string(threads);
        HDCodecCore core;
        ASSERT_EQ(kStatusOk, core.SetDecodeThreadCount(threads)) << what;
        core.SetUseReferenceKernels(reference);
        ExpectSet(core, reference, what + " (before Configure)");
        ASSERT_EQ(kStatusOk, core.Configure(&c.format, FindCompInfo(c.id), kModeDecode)) << what;
        ExpectSet(core, reference, what);
        // Switching after Configure rebuilds the decoders with the other set.
        core.SetUseReferenceKernels(!reference);
        ExpectSet(core, !reference, what + " switched");
      }
}

TEST(KernelSet, SimdTestReadsMmxAndSse) {
  const uint32_t mmx = 1u << 23, sse = 1u << 25, sse2 = 1u << 26;
  EXPECT_TRUE(CKernelFactory::SimdKernelsUsable(mmx | sse));
  EXPECT_TRUE(CKernelFactory::SimdKernelsUsable(mmx | sse | sse2));
  EXPECT_FALSE(CKernelFactory::SimdKernelsUsable(mmx | sse2));
  EXPECT_FALSE(CKernelFactory::SimdKernelsUsable(sse | sse2));
  EXPECT_FALSE(CKernelFactory::SimdKernelsUsable(0));
  EXPECT_TRUE(CKernelFactory::ReferenceKernelSet(true));
}

}  // namespace
