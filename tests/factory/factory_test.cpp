// Kernel factory: every code combination yields its class (SSE2 with the flag at 0, the
// reference class with any non-zero flag) or null where there is no class; every
// combination the served-formats table lists builds exactly its class; new objects
// start in their documented state; destruction through the base frees everything (the
// sanitizer build checks for leaks).
#include <gtest/gtest.h>

#include <cxxabi.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "formatters/input/input_formatter.h"
#include "formatters/output/output_formatter.h"
#include "transforms/fdct.h"
#include "transforms/idct.h"
#include "base/served_formats.h"
#include "factory/kernel_factory.h"
#include "resampler/resampler.h"

namespace {

// Dereferencing p inside typeid yields the dynamic class, so T must be polymorphic for a base
// pointer to report what was really built. Null gives the empty string, the same value Expect uses
// for "no class". The demangler returns a malloc'd buffer, hence the copy into a std::string
// before free; if demangling fails, the mangled name is returned and free gets null, which is
// harmless. Demangled names include namespaces, so the plain names in the tables match only
// classes at global scope.
template <class T> std::string ClassName(const T* p) {
  if (p == nullptr) return "";
  int status = 0;
  char* s = abi::__cxa_demangle(typeid(*p).name(), nullptr, nullptr, &status);
  std::string name = status == 0 && s != nullptr ? s : typeid(*p).name();
  std::free(s);
  return name;
}

// A call and the classes it builds: SSE2 class, reference class ("" = null). A served
// call must build exactly these; a call the served-formats table does not list may still
// give null where its family has not landed, but never another class.
struct Expect {
  std::string call;
  std::string opt, base;
  // Defaults to strict: an Expect written with just its three strings demands exactly the named
  // class, and only callers that look the combination up in the served-formats table relax it.
  bool served = true;
};

// Callers must spell out T, because a lambda does not deduce the argument of std::function. The
// ASSERT leaves only this function, so a caller's loop carries on with its next combination.
template <class T>
void Check(const Expect& e, const std::function<T*(const CKernelFactory&)>& create) {
  // 0 selects the SSE2 name and the other two the reference name; 5 is there to show that a
  // non-zero flag other than 1 behaves like 1.
  for (uint32_t flag : {0u, 1u, 5u}) {
    CKernelFactory f;
    ASSERT_EQ(0, f.SetUseReferenceKernels(flag));
    // The unique_ptr takes ownership at once, so the object is also destroyed through T when the
    // comparison below fails or the loop continues.
    std::unique_ptr<T> p(create(f));
    const std::string& want = flag == 0 ? e.opt : e.base;
    const std::string got = ClassName(p.get());
    // Only an unserved null is excused. An unserved call that does return an object still reaches
    // the comparison, where an empty expected name makes any object a failure. A served call that
    // returns null is compared too, and fails whenever a class is named.
    if (!e.served && got.empty()) continue;
    EXPECT_EQ(want, got) << e.call << " flag " << flag << (e.served ? " (served)" : "");
  }
}

// Whether the table serves encoding from (pixel format, component code) in any order,
// layout or resolution: the input formatter of that pair must then exist.
bool EncodeServed(uint32_t pixelFormat, uint32_t componentCode) {
  // Resolution and raster columns are left out of the match on purpose of the question asked:
  // CreateInputFormatter takes only these two codes, so one matching encode row is enough.
  for (const ServedFormatRow& row : kServedFormats)
    if (row.direction == CodecDirection::kEncode && row.pixelFormat == pixelFormat &&
        InCodeSet(row.components, componentCode))
      return true;
  return false;
}

// Whether the table serves decoding to (pixel format, resolution, thin raster, component).
bool DecodeServed(uint32_t pixelFormat, uint32_t resolution, uint32_t thin, uint32_t componentCode) {
  // All four arguments must match within a single row; matches spread over several rows do not
  // count. thin is reduced to a bool first, so 1 and 255 ask the same question.
  for (const ServedFormatRow& row : kServedFormats)
    if (row.direction == CodecDirection::kDecode && row.pixelFormat == pixelFormat &&
        InCodeSet(row.resolutions, resolution) && row.thinRaster == (thin != 0) &&
        InCodeSet(row.components, componentCode))
      return true;
  return false;
}

// Whether a served thin-raster row needs the resampler of a resolution code.
bool ResamplerServed(uint32_t resolution) {
  // CreateResampler sees only a resolution, so pixel format and component are ignored here; one
  // thin-raster row containing the code makes it served.
  for (const ServedFormatRow& row : kServedFormats)
    if (row.thinRaster && InCodeSet(row.resolutions, resolution)) return true;
  return false;
}

// Check depends on this contract: the setter answers 0 on success and the getter returns the
// stored value. A new factory starts at 0, the SSE2 choice.
TEST(KernelFactory, ConstructorAndFlag) {
  CKernelFactory f;  // every x86-64 processor has MMX and SSE
  EXPECT_EQ(0u, f.UseReferenceKernels());
  EXPECT_EQ(0, f.SetUseReferenceKernels(1));
  EXPECT_EQ(1u, f.UseReferenceKernels());
}

void CheckTransforms() {
  Check<CForwardDCT>({"CreateFDCT8", "COptFDCT_8Bit_FullRes_IEEE", "CBaseFDCT_8Bit_FullRes_IEEE"},
                     [](const CKernelFactory& f) { return f.CreateFDCT8(); });
  Check<CForwardDCT>({"CreateFDCT10", "COptFDCT_10Bit_FullRes_IEEE", "CBaseFDCT_10Bit_FullRes_IEEE"},
                     [](const CKernelFactory& f) { return f.CreateFDCT10(); });
  // Only code 1 means full resolution. Everything else, including the odd values 0, 3 and 100, is
  // expected to build the Half_QuartRes class, so the inverse transforms have no null case.
  for (uint32_t res : {1u, 2u, 3u, 4u, 0u, 100u}) {
    const std::string kind = res == 1 ? "FullRes" : "Half_QuartRes";
    for (int depth : {8, 10}) {
      const std::string d = std::to_string(depth) + "Bit_";
      // The names are assembled from depth and kind: depth 10 with res 2 gives
      // COptIDCT_10Bit_Half_QuartRes_IEEE. Since served stays true, null is a failure for each of
      // these calls.
      Check<CInverseDCT>({"CreateIDCT" + std::to_string(depth) + "(" + std::to_string(res) + ")",
                          "COptIDCT_" + d + kind + "_IEEE", "CBaseIDCT_" + d + kind + "_IEEE"},
                         [&](const CKernelFactory& f) { return depth == 8 ? f.CreateIDCT8(res) : f.CreateIDCT10(res); });
    }
  }
}

TEST(KernelFactory, NewTransformsAreUninitialised) {
  for (uint32_t flag : {0u, 1u}) {
    CKernelFactory f;
    f.SetUseReferenceKernels(flag);
    for (CForwardDCT* raw : {f.CreateFDCT8(), f.CreateFDCT10()}) {
      std::unique_ptr<CForwardDCT> p(raw);
      ASSERT_NE(nullptr, p);
      EXPECT_EQ(1, p->ZigzagFlag());
      EXPECT_EQ(0u, p->BlocksPerMacroblock());
      EXPECT_EQ(0u, p->Initialised());
    }
    // Codes 1 and 2 are enough to reach both inverse classes of each depth, FullRes and
    // Half_QuartRes.
    for (uint32_t res : {1u, 2u}) {
      std::unique_ptr<CInverseDCT> a(f.CreateIDCT8(res)), b(f.CreateIDCT10(res));
      ASSERT_TRUE(a && b);
      EXPECT_FALSE(a->IsInitialised());
      EXPECT_FALSE(b->IsInitialised());
    }
  }
}

// (component codes, pixel format, SSE2 class, reference class) of the input table.
struct InputRowExpect { std::vector<uint32_t> components; uint32_t pixelFormat; const char* opt; const char* base; };
// A pair missing from this table is expected to give null, for instance format 16 with components
// 4 or 8, or format 32 with component 2. Names are compared as whole strings and do not follow one
// pattern (compare the rows for 8 and 64), so each is written out instead of being built from a
// prefix.
const InputRowExpect kInputTable[] = {
    {{4, 8}, 1, "COptDCTInputFormatter_YUV_UCHAR", "CBaseDCTInputFormatter_YUV_UCHAR"},
    {{4, 8}, 4, "COptDCTInputFormatter_YUV_USHORT_10_6", "CBaseDCTInputFormatter_YUV_USHORT_10_6"},
    {{4, 8}, 8, "COptInputFormatter_YUV_USHORT_2_14", "CBaseInputFormatterYUV_Short_2_14"},
    {{4, 8}, 64, "COptInputFormatter_YUV_10Bit_2_8", "CBaseInputFormatterYUV_10_2_8"},
    {{4, 8}, 32, "COptDCTInputFormatter_YUV_FLOAT", "CBaseDCTInputFormatter_YUV_FLOAT"},
    {{4, 8}, 1024, "COptDCTInputFormatter_YUV_V210", "CBaseInputFormatterYUV_V210"},
    {{2}, 1, "COptDCTInputFormatter_RGB_UCHAR", "CBaseDCTInputFormatter_RGB_UCHAR"},
    {{2}, 4, "COptDCTInputFormatter_RGB_USHORT_10_6", "CBaseDCTInputFormatter_RGB_USHORT_10_6"},
    {{2}, 8, "COptDCTInputFormatter_RGB_USHORT_2_14", "CBaseDCTInputFormatter_RGB_USHORT_2_14"},
    {{2}, 16, "COptDCTInputFormatter_RGB_SHORT", "CBaseDCTInputFormatter_RGB_SHORT"},
};

// 0, 1, 3 and 16 appear in neither formatter table; they probe how the factory treats codes
// outside the two component groups.
const uint32_t kComponents[] = {0, 1, 2, 3, 4, 8, 16};
// 0, 2 and 128 have no row in either table. Format 2 still matters for output, where
// ExpectedOutput accepts it for reduced-resolution thin raster.
const uint32_t kPixelFormats[] = {0, 1, 2, 4, 8, 16, 32, 64, 128, 1024};

void CheckInputFormatters() {
  for (uint32_t comp : kComponents)
    for (uint32_t pf : kPixelFormats) {
      // Both names start empty, meaning null, and are filled only when a table row matches. The 7
      // x 10 grid therefore tests the absent pairs as well as the present ones.
      Expect e{"CreateInputFormatter(" + std::to_string(pf) + ", " + std::to_string(comp) + ")", "", "",
               EncodeServed(pf, comp)};
      for (const InputRowExpect& row : kInputTable)
        for (uint32_t c : row.components)
          if (c == comp && row.pixelFormat == pf) { e.opt = row.opt; e.base = row.base; }
      Check<CDCTInputFormatter>(e, [&](const CKernelFactory& f) { return f.CreateInputFormatter(pf, comp); });
    }
  // Listed cases: (16, 4) and (1, 1) null, (16, 2) the RGB 16-bit class.
  CKernelFactory f;
  f.SetUseReferenceKernels(0);
  // Wrapping the result in a unique_ptr frees the object if the factory wrongly returns one. The
  // expectation is literal here, so it holds independently of kInputTable.
  EXPECT_EQ(nullptr, std::unique_ptr<CDCTInputFormatter>(f.CreateInputFormatter(16, 4)));
  EXPECT_EQ(nullptr, std::unique_ptr<CDCTInputFormatter>(f.CreateInputFormatter(1, 1)));
}

// The output table: plain and _10BitIn classes of each (component group, pixel format).
struct OutputRowExpect { bool rgb; uint32_t pixelFormat; const char* opt; const char* base; };
// Rows hold the plain names only; ExpectedOutput appends _10BitIn when it applies. A new row
// therefore commits both the plain and the suffixed class to exist under that spelling.
const OutputRowExpect kOutputTable[] = {
    {false, 1, "COptDCTOutputFormatter_YUV_UCHAR", "CBaseDCTOutputFormatter_YUV_UCHAR"},
    {false, 4, "COptDCTOutputFormatterYUV_USHORT_10_6", "CBaseDCTOutputFormatterYUV_USHORT_10_6"},
    {false, 8, "COptDCTOutputFormatterYUV_USHORT_2_14", "CBaseDCTOutputFormatterYUV_USHORT_2_14"},
    {false, 64, "COptOutputFormatter_YUV_10Bit_2_8", "CBaseOutputFormatter_YUV_10Bit_2_8"},
    {false, 32, "COptDCTOutputFormatter_YUV_FLOAT", "CBaseDCTOutputFormatterYUV_FLOAT"},
    {false, 1024, "COptDCTOutputFormatterYUV_V210", "CBaseDCTOutputFormatterYUV_V210"},
    {true, 1, "COptDCTOutputFormatter_RGB_UCHAR", "CBaseDCTOutputFormatter_RGB_UCHAR"},
    {true, 4, "COptDCTOutputFormatter_RGB_USHORT_10_6", "CBaseDCTOutputFormatter_RGB_USHORT_10_6"},
    {true, 8, "OptOutputFormatter_RGB_USHORT_2_14", "BaseOutputFormatter_RGB_USHORT_2_14"},
    {true, 16, "COptDCTOutputFormatter_RGB_SHORT", "CBaseDCTOutputFormatter_RGB_SHORT"},
};

// What CreateOutputFormatter must build, from the table and the three thin-raster rules.
Expect ExpectedOutput(uint32_t pf, uint32_t res, uint32_t thin, uint32_t comp) {
  Expect e{"CreateOutputFormatter(" + std::to_string(pf) + ", " + std::to_string(res) + ", " +
               std::to_string(thin) + ", " + std::to_string(comp) + ")", "", "",
           DecodeServed(pf, res, thin, comp)};
  if (thin != 0 && res != 1) {  // reduced-resolution thin raster: 8-bit YCbCr only
    // Component 2 is the only one refused, so codes outside both groups, such as 1, still get the
    // YCbCr class: (1, 2, 1, 1) expects COptDCTOutputFormatter_YUV_UCHAR. This differs from the
    // table path below, where component 1 matches nothing.
    if (comp == 2 || (pf != 1 && pf != 2)) return e;
    // In this branch the pixel format picks the suffix: 1 is plain and 2 is _10BitIn. On the table
    // path the thin flag picks it instead.
    const std::string tail = pf == 2 ? "_10BitIn" : "";
    e.opt = "COptDCTOutputFormatter_YUV_UCHAR" + tail;
    e.base = "CBaseDCTOutputFormatter_YUV_UCHAR" + tail;
    return e;
  }
  // From here on resolution no longer affects the name: either thin is 0, or the resolution is 1.
  // So (1, 4, 0, 8) expects the plain YUV class and (1, 1, 1, 2) the RGB class with _10BitIn. A
  // component in neither group leaves both names empty.
  const bool ycbcr = comp == 4 || comp == 8, rgb = comp == 2;
  for (const OutputRowExpect& row : kOutputTable)
    if (row.pixelFormat == pf && ((row.rgb && rgb) || (!row.rgb && ycbcr))) {
      const std::string tail = thin != 0 ? "_10BitIn" : "";
      e.opt = row.opt + tail;
      e.base = row.base + tail;
    }
  return e;
}

// The grid covers 7 x 10 x 4 x 3 = 840 argument sets, each tried with three flags. Resolution 3
// and thin 255 check that the factory tests for "not 1" and "not 0" instead of exact codes.
void CheckOutputFormatters() {
  for (uint32_t comp : kComponents)
    for (uint32_t pf : kPixelFormats)
      for (uint32_t res : {1u, 2u, 4u, 3u})
        for (uint32_t thin : {0u, 1u, 255u})
          Check<CDCTOutputFormatter>(ExpectedOutput(pf, res, thin, comp), [&](const CKernelFactory& f) {
            return f.CreateOutputFormatter(pf, res, thin, comp);
          });
}

// These expectations are written by hand, so a mistake in the rules of ExpectedOutput cannot hide
// the same mistake in the factory.
void CheckOutputFormatterListedCases() {
  const Expect cases[] = {
      {"(1, 2, 1, 4)", "COptDCTOutputFormatter_YUV_UCHAR", "CBaseDCTOutputFormatter_YUV_UCHAR"},
      {"(2, 4, 1, 8)", "COptDCTOutputFormatter_YUV_UCHAR_10BitIn", "CBaseDCTOutputFormatter_YUV_UCHAR_10BitIn"},
      {"(4, 2, 1, 4)", "", ""},
      {"(1, 2, 1, 2)", "", ""},
      {"(1, 2, 1, 1)", "COptDCTOutputFormatter_YUV_UCHAR", "CBaseDCTOutputFormatter_YUV_UCHAR"},
      {"(1, 1, 1, 2)", "COptDCTOutputFormatter_RGB_UCHAR_10BitIn", "CBaseDCTOutputFormatter_RGB_UCHAR_10BitIn"},
      {"(2, 1, 0, 4)", "", ""},
      {"(1, 4, 0, 8)", "COptDCTOutputFormatter_YUV_UCHAR", "CBaseDCTOutputFormatter_YUV_UCHAR"},
  };
  // Taken by copy because served is overwritten for each case.
  for (Expect c : cases) {
    uint32_t a[4];
    // The arguments are parsed out of the label, so the text in a failure message and the call
    // made cannot disagree. A new case must keep the "(a, b, c, d)" form, or fewer than four
    // numbers are read and the function stops here.
    ASSERT_EQ(4, std::sscanf(c.call.c_str(), "(%u, %u, %u, %u)", &a[0], &a[1], &a[2], &a[3]));
    c.served = DecodeServed(a[0], a[1], a[2], a[3]);
    Check<CDCTOutputFormatter>(c, [&](const CKernelFactory& f) { return f.CreateOutputFormatter(a[0], a[1], a[2], a[3]); });
  }
}

// Code 1 expects the quality class and each other code, 0 included, the draft class; there is no
// expected null.
void CheckResamplers() {
  for (uint32_t res : {1u, 2u, 4u, 0u}) {
    const Expect e = res == 1 ? Expect{"CreateResampler(1)", "COptQualityPolyLine", "CBaseQualityPolyLine",
                                       ResamplerServed(res)}
                              : Expect{"CreateResampler(" + std::to_string(res) + ")", "COptiDraftPolyLine",
                                       "CBaseDraftPolyLine", ResamplerServed(res)};
    Check<CResampler>(e, [&](const CKernelFactory& f) { return f.CreateResampler(res); });
  }
}

TEST(KernelFactory, NewFormattersStartCleanAndDestroyThroughTheBase) {
  // The sizes agree with 16 x 16 macroblocks: 120 columns make 1920 samples, and 68 rows make 1088
  // lines, the first multiple of 16 that covers 1080.
  FormatterInfo_t info;  // a 1080-line 4:2:2 setting; Init allocates the line buffers
  info.chromaMode = 1;
  info.fieldLayout = 1;
  info.resolution = 1;
  info.width = 1920;
  info.height = 1080;
  info.mbRows = 68;
  info.mbColumns = 120;
  info.blockLayout = 7;
  info.bitDepth = 10;
  for (uint32_t flag : {0u, 1u}) {
    CKernelFactory f;
    f.SetUseReferenceKernels(flag);
    for (uint32_t comp : {2u, 4u, 8u})
      for (uint32_t pf : kPixelFormats)
        for (uint32_t thin : {0u, 1u})
          for (uint32_t res : {1u, 2u}) {
            std::unique_ptr<CDCTOutputFormatter> out(f.CreateOutputFormatter(pf, res, thin, comp));
            std::unique_ptr<CDCTInputFormatter> in(f.CreateInputFormatter(pf, comp));
            // Both objects are viewed through their common base so that one set of checks serves
            // them. Combinations without a class give null, which the cast preserves and the loop
            // skips.
            for (Formatter* p : {static_cast<Formatter*>(out.get()), static_cast<Formatter*>(in.get())}) {
              if (p == nullptr) continue;
              EXPECT_EQ(1u, p->frameCoded) << ClassName(p);
              EXPECT_EQ(2u, p->planarSampleCode) << ClassName(p);
              // The OR is zero only if all four fields are zero, so one comparison covers them.
              EXPECT_EQ(0u, p->componentCode | p->resolutionDivisor | p->width | p->blockLayout) << ClassName(p);
            }
            if (in) {
              EXPECT_EQ(0u, in->initialised) << ClassName(in.get());
            }
            if (out) {
              EXPECT_EQ(0u, out->initialised) << ClassName(out.get());
              // info is shared by all iterations, so its component code must be set to that of the
              // object about to be initialised. Init runs after the start-state checks, which
              // describe the object as constructed.
              info.componentCode = comp;
              EXPECT_EQ(0, out->Init(&info)) << ClassName(out.get());
            }
          }  // unique_ptr deletes through the base's virtual destructor
  }
}

// New resamplers are not configured (Resample answers 3), have chosen no filter, and hold
// their work buffers at 16-byte-aligned addresses; the base's destructor frees them.
TEST(KernelFactory, NewResamplersStartUnconfigured) {
  std::vector<uint8_t> planes(1440 * 64, 0);
  LineRange range;
  range.lineCount = 16;
  range.destination = planes.data();
  for (uint32_t flag : {0u, 1u})
    for (uint32_t res : {1u, 2u, 4u}) {
      CKernelFactory f;
      f.SetUseReferenceKernels(flag);
      std::unique_ptr<CResampler> r(f.CreateResampler(res));
      ASSERT_NE(nullptr, r) << res;
      EXPECT_EQ(0, r->configured);
      EXPECT_EQ(nullptr, r->selectedUp);
      EXPECT_EQ(nullptr, r->draftTable);
      CDCTOutputFormatter sink;  // writes nothing
      // The same zeroed buffer serves as both sources and as the destination; the call is expected
      // to be refused, so only its return code matters.
      EXPECT_EQ(3, r->Resample(planes.data(), planes.data(), &sink, &range)) << ClassName(r.get());
      for (const uint8_t* b : {r->draftLumaLine, r->draftCbLine, r->draftCrLine, r->qualityLines, r->paddedLine}) {
        ASSERT_NE(nullptr, b);
        // Aligned SSE loads and stores fault on addresses that are not multiples of 16, so this
        // has to hold for every buffer in the list, for the reference classes too.
        EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(b) % 16);
      }
    }
}

TEST(KernelFactory, Transforms) { CheckTransforms(); }
TEST(KernelFactory, InputFormatters) { CheckInputFormatters(); }
TEST(KernelFactory, OutputFormatters) { CheckOutputFormatters(); }
TEST(KernelFactory, OutputFormatterListedCases) { CheckOutputFormatterListedCases(); }
TEST(KernelFactory, Resamplers) { CheckResamplers(); }

// Every combination the served-formats table lists builds its class, walked from the
// table itself: the input formatter of each encode row, the output formatter (and, for
// thin raster, the resampler) of each decode row.
TEST(KernelFactory, EveryServedCombinationBuildsItsClass) {
  int checked = 0;
  for (const ServedFormatRow& row : kServedFormats)
    ForEachCode(row.components, [&](uint32_t comp) {
      if (row.direction == CodecDirection::kEncode) {
        // served keeps its default of true: the pair comes from the served table itself, so null
        // is not excused.
        Expect e{"CreateInputFormatter(" + std::to_string(row.pixelFormat) + ", " + std::to_string(comp) + ")",
                 "", ""};
        for (const InputRowExpect& r : kInputTable)
          for (uint32_t c : r.components)
            if (c == comp && r.pixelFormat == row.pixelFormat) { e.opt = r.opt; e.base = r.base; }
        // Without this guard a served pair missing from kInputTable would have empty expected
        // names, and a null from the factory would then pass. The ASSERT returns from the lambda
        // only, so the walk goes on with the next component.
        ASSERT_FALSE(e.opt.empty()) << e.call << " is served but names no class";
        Check<CDCTInputFormatter>(e, [&](const CKernelFactory& f) { return f.CreateInputFormatter(row.pixelFormat, comp); });
        ++checked;
        return;
      }
      ForEachCode(row.resolutions, [&](uint32_t res) {
        const uint32_t thin = row.thinRaster ? 1 : 0;
        const Expect e = ExpectedOutput(row.pixelFormat, res, thin, comp);
        // DecodeServed must find the combination again from its codes alone, which ties the lookup
        // used by the grid tests to the rows walked here.
        ASSERT_TRUE(e.served && !e.opt.empty()) << e.call << " is served but names no class";
        Check<CDCTOutputFormatter>(e, [&](const CKernelFactory& f) {
          return f.CreateOutputFormatter(row.pixelFormat, res, thin, comp);
        });
        if (row.thinRaster) {
          // A default factory suffices, as only existence is tested at this point; CheckResamplers
          // compares the class names under each flag.
          CKernelFactory f;
          EXPECT_NE(nullptr, std::unique_ptr<CResampler>(f.CreateResampler(res))) << "resampler " << res;
        }
        ++checked;
      });
    });
  // Guards against an empty walk, which would otherwise pass without having tested a single
  // combination.
  EXPECT_GT(checked, 0);
}

}  // namespace
