// The kernel set of a codec core is one choice that reaches every decoding kernel: with
// the reference set the row decoder is HDDecoder and its inverse DCT, output formatter
// and resampler are reference classes; with the SSE2 set all are SSE2 classes, the row
// decoder HDDecoder_IntelSSE2. Switching the set rebuilds the decoders already built; a
// codec created with a set builds only that set's decoders from the first one on.
#include <gtest/gtest.h>

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <typeinfo>

#include "base/cid_table.h"
#include "base/status.h"
#include "codec/quor_hd_codec.h"
#include "core_test_support.h"
#include "decoder/hd_decoder.h"
#include "formatters/output/output_formatter.h"
#include "resampler/resampler.h"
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

// A codec created with a kernel set (as orvex's internal path creates its reference
// codecs) never constructs a row decoder of the other set, not even one the constructor
// builds and a switch then replaces: right after creation every decoder built is one it
// holds, and each later step that rebuilds builds exactly the decoders it then holds,
// all of the set.
TEST(KernelSet, ACodecCreatedWithASetNeverBuildsTheOther) {
  (void)InitializeCodecLibrary();
  ASSERT_FALSE(CKernelFactory::ReferenceKernelSet(false)) << "the SSE2 set needs MMX and SSE";
  for (const SetCase& c : Cases())
    for (bool reference : {true, false}) {
      const std::string what = std::string(c.name) + (reference ? " reference" : " sse2");
      std::unique_ptr<QuorHDCodec> codec = CreateHDCodec(reference);
      ASSERT_NE(codec, nullptr) << what;
      HDCodecCore& core = *codec->Core();
      EXPECT_EQ(reference, core.UseReferenceKernels()) << what;
      EXPECT_EQ(core.DecoderCount(), core.DecodersBuilt()) << what << ": a decoder was built and dropped";
      ExpectSet(core, reference, what + " (created)");
      size_t built = core.DecodersBuilt();
      const auto expectOnlyHeldBuilt = [&](const std::string& step) {
        const size_t added = core.DecodersBuilt() - built;
        EXPECT_TRUE(added == 0 || added == core.DecoderCount())
            << step << ": " << added << " decoders built for " << core.DecoderCount() << " held";
        ExpectSet(core, reference, step);
        built = core.DecodersBuilt();
      };
      ASSERT_EQ(kStatusOk, codec->SetDecodeThreadCount(3)) << what;
      expectOnlyHeldBuilt(what + " (3 threads)");
      ASSERT_EQ(kStatusOk, codec->Configure(&c.format, FindCompInfo(c.id), kModeDecode)) << what;
      expectOnlyHeldBuilt(what + " (configured)");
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
