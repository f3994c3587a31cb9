// Encoder engine: construction, configuration, tables, row bytes, job planning and the
// checks a frame passes before anything is written.
#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <memory>
#include <utility>
#include <vector>

#include "base/status.h"
#include "encoder/frame_header_writer.h"
#include "encoder/hd_encoder.h"
#include "encoder/encoder_records.h"
#include "encoder/job_plan.h"
#include "encoder/thread_foreman.h"
#include "encoder/engine_fixture.h"
#include "support/test_support.h"

// Reaches the frame driver's layout step, so descriptors can be checked before any
// stage advances them.
class HDEncoderTestAccess {
 public:
  // Runs the layout step by itself: descriptors get their pointers and the frame headers are
  // written, but no job is handed to a worker.
  static void LayoutStage1(HDEncoder* e, const uint8_t* source, uint8_t* destination) {
    e->LayoutStage1(source, destination);
  }
  // Reads the pitch the input stage steps with, which must agree with EffectiveRowBytes(); a
  // mismatch would make rows within a group and the starts of groups drift apart.
  static uint32_t Stage1RowBytes(const HDEncoder& e) { return e.stage1Params_->rowBytes; }
  static uint32_t Stage1FieldGap(const HDEncoder& e) { return e.stage1Params_->fieldGap; }
};

namespace {

using enctest::EngineSetup;

TEST(EngineConstruction, ANewEngineHasNoPlan) {
  HDEncoder e;
  EXPECT_EQ(e.status, 0);
  EXPECT_EQ(e.ThreadCount(), 1);
  EXPECT_EQ(e.ModeWord(), 1u);
  EXPECT_EQ(e.Plan(), nullptr);
  // Checked apart from Plan(), because an engine can lose its usable plan after a failed Init as
  // well as lack one from the start.
  EXPECT_FALSE(e.PlanUsable());
  // Nothing is configured: planning finds no macroblock rows.
  EXPECT_EQ(e.SetThreadCount(4), kErrMemoryAllocation);
  // The formatter setter accepts null and a default-constructed info before Init, so neither
  // counts as an error on an unconfigured engine.
  EXPECT_EQ(e.SetFormatterInfo(nullptr), 0);
  FormatterInfo_t info;
  EXPECT_EQ(e.SetFormatterInfo(&info), 0);
  // The foreman exists from construction, but workers come only with StartWorkers.
  EXPECT_EQ(e.Foreman()->LiveWorkerCount(), 0u);
}

TEST(EngineConstruction, StatusWordComesFirst) {
  HDEncoder e;
  // Compares raw addresses, so status must sit at offset zero. A member declared ahead of it, or a
  // first virtual method on the usual ABIs, would move it and fail here.
  EXPECT_EQ(static_cast<void*>(&e.status), static_cast<void*>(&e));
}

TEST(EngineInit, NullOrIncompleteSetupIsRefused) {
  HDEncoder e;
  EXPECT_EQ(e.Init(nullptr), kErrMemoryAllocation);
  EngineSetup s(1238);
  EncoderSetupParams copy = s.setup;
  copy.formatterInfo = nullptr;
  EXPECT_EQ(e.Init(&copy), kErrMemoryAllocation);
  // Restores formatterInfo before clearing entry, so each refusal has exactly one missing pointer
  // as its cause.
  copy = s.setup;
  copy.entry = nullptr;
  EXPECT_EQ(e.Init(&copy), kErrMemoryAllocation);
}

TEST(EngineInit, InterlacedOneThreadPlanAndTables) {
  EngineSetup s(1243);
  HDEncoder e;
  ASSERT_EQ(e.Init(&s.setup), 0);
  EXPECT_EQ(e.PicturesPerFrame(), 2u);
  const EncoderJobPlan* p = e.Plan();
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->stage1Handlers.size(), 1u);
  EXPECT_EQ(p->stage2Handlers.size(), 1u);
  EXPECT_EQ(p->stage3Handlers.size(), 1u);
  // A group never spans two fields, so even one thread needs two groups: 34 rows each, 68 for the
  // frame.
  EXPECT_EQ(p->groups, 2u);
  EXPECT_EQ(p->stage2Jobs, 2u);
  // The stride counts the stage-2 jobs of one picture, here 2 jobs / 2 pictures = 1. Each job
  // therefore covers a whole picture and keeps the entry's full bit target.
  EXPECT_EQ(p->mbStride, 1u);
  EXPECT_EQ(p->splitRow[0], 34);
  EXPECT_EQ(p->splitRow[1], 34);
  EXPECT_EQ(p->stage2Params.targetBitsPerJob, s.entry.targetBits);

  const uint8_t* lcb = e.LevelCodeBits();
  // Entry 0 has its own rule: the low five bits times 8. A code whose low five bits are 4 gives
  // 32.
  EXPECT_EQ(lcb[0], (s.entry.acEncode[0] % 32) * 8);
  for (int k = 1; k <= 256; ++k) {
    // The upper half of each run of 128 indices costs four more bits. With a low byte of 10, index
    // 64 gives 10 + 1 = 11 and index 65 gives 15. The sum is cut to a byte like the table entry it
    // is compared with.
    const bool escape = (k >= 65 && k <= 128) || k >= 193;
    EXPECT_EQ(lcb[k], static_cast<uint8_t>((s.entry.acEncode[k] & 0xFF) + 1 + (escape ? 4 : 0))) << k;
  }
  for (int j = 0; j < 63; ++j) EXPECT_EQ(e.RunCodeBits()[j], s.entry.runEncode[j] & 15) << j;
}

TEST(EngineInit, QuantReciprocalTableRows) {
  for (uint32_t id : {1238u, 1235u}) {
    EngineSetup s(id);
    HDEncoder e;
    ASSERT_EQ(e.Init(&s.setup), 0);
    // Each row of the table has 128 entries, 64 luma and then 64 chroma, hence the index row * 128
    // + 64 + k for chroma.
    const uint16_t* q = e.QuantRecip();
    // Aligned 16-byte SSE loads fault on any other address, so the alignment is checked before the
    // contents.
    ASSERT_EQ(reinterpret_cast<uintptr_t>(q) % 16, 0u);
    for (int k = 0; k < 64; ++k) {
      // The core's reciprocals are R << 5 (8-bit) or R << 3 (10-bit): every entry is
      // built from 8R.
      const uint32_t r8l = s.entry.bitDepth == 8 ? s.luma[k] >> 2 : s.luma[k];
      // With R = 100 the 8-bit table holds 3200, and 3200 >> 2 = 800; the 10-bit table holds 800
      // already. Both depths thus share the expectations below.
      const uint32_t r8c = s.entry.bitDepth == 8 ? s.chroma[k] >> 2 : s.chroma[k];
      EXPECT_EQ(q[0 * 128 + k], r8l) << id << " " << k;
      EXPECT_EQ(q[0 * 128 + 64 + k], r8c);
      // Half the divisor is added first, so the division rounds to nearest: r8l = 1000 gives 1064
      // / 128 = 8.
      EXPECT_EQ(q[15 * 128 + k], (r8l + 64) / 128);
      // Rows do not stand for consecutive divisors: row 8 divides by 10 and row 15 by 128, so a
      // row number cannot be used as the divisor.
      EXPECT_EQ(q[8 * 128 + 64 + k], (r8c + 5) / 10);  // Q = 10
    }
  }
}

TEST(EngineRowBytes, DefaultsAndExplicitValues) {
  // A rowBytes of 0 asks for the default pitch. For V210 that is 128 bytes per 48 pixels, rounded
  // up: 1280 pixels need 27 units, 27 * 128 = 3456, while 1920 need exactly 40, which is 5120.
  struct Case {
    uint32_t id, pixelFormat, rowBytes, wantRowBytes;
  } cases[] = {
      {1238, kPixel8Bit, 0, 3840},    {1238, kPixelV210, 0, 5120}, {1244, kPixelV210, 0, 3840},
      {1252, kPixelV210, 0, 3456},    {1238, kPixel8Bit, 7680, 7680},
      {1235, kPixel16Bit10, 0, 7680},
  };
  for (const Case& c : cases) {
    EngineSetup s(c.id, c.pixelFormat);
    s.info.encodeRowBytes = c.rowBytes;  // the core's value at Configure
    HDEncoder e;
    ASSERT_EQ(e.SetRowBytes(4096), 0);  // an earlier value does not outlive Configure
    ASSERT_EQ(e.Init(&s.setup), 0) << c.id;
    EXPECT_EQ(e.EffectiveRowBytes(), c.wantRowBytes) << c.id << " " << c.pixelFormat;
  }
  EngineSetup s(1238, kPixel8Plus2);
  HDEncoder e;
  ASSERT_EQ(e.Init(&s.setup), 0);
  // The 2-bit plane takes a quarter of the pitch per line: 1080 * 3840 / 4 = 1036800 bytes. Its
  // size follows the pitch, so doubling the pitch below doubles the plane too.
  EXPECT_EQ(e.LsbPlaneSize(), 1080u * 1920 / 2);
  e.SetRowBytes(7680);
  EXPECT_EQ(e.EffectiveRowBytes(), 7680u);
  EXPECT_EQ(e.LsbPlaneSize(), 1080u * 1920);
  // Zero does not mean an empty row; it drops the explicit value and returns to the default of the
  // configured format.
  e.SetRowBytes(0);
  EXPECT_EQ(e.EffectiveRowBytes(), 3840u);

  // A later Init for another pixel format re-derives the default from it.
  EngineSetup v(1238, kPixelV210);
  ASSERT_EQ(e.Init(&v.setup), 0);
  EXPECT_EQ(e.EffectiveRowBytes(), 5120u);
}

TEST(EngineRowBytes, TheInputStageStepsWithTheEnginesPitchAndGap) {
  // One pitch for the engine's row stepping and the formatter's line stepping, also
  // when the setters change them after Configure.
  EngineSetup s(1243, kPixel8Bit, 4);
  s.info.encodeRowBytes = 4096;
  s.info.fieldGap = 512;
  HDEncoder e;
  ASSERT_EQ(e.Init(&s.setup), 0);
  EXPECT_EQ(e.EffectiveRowBytes(), 4096u);
  EXPECT_EQ(e.FieldGap(), 512u);
  // Both setters run after Init and before the layout, so the values from configuration, 4096 and
  // 512, must no longer show up in any descriptor.
  e.SetRowBytes(0);
  e.SetFieldGap(64);
  testsupport::GuardedBuffer src(s.FrameBytes() + 64, 0), dst(s.entry.frameSize, 0);
  HDEncoderTestAccess::LayoutStage1(&e, src.data(), dst.data());
  // One thread gives one group per field, so descriptor 1 is the start of the second field.
  const Stage1JobDesc& second = e.Plan()->stage1Descs[1];
  // 540 lines of 3840 bytes plus the gap of 64 is 2073664. Had the layout kept the old pitch of
  // 4096, the field would start well past that.
  EXPECT_EQ(static_cast<size_t>(second.source - src.data()), 540u * 3840 + 64);
  EXPECT_EQ(HDEncoderTestAccess::Stage1RowBytes(e), 3840u);
  EXPECT_EQ(HDEncoderTestAccess::Stage1FieldGap(e), 64u);
}

// groups and jobs2 count the whole frame, stride counts the stage-2 jobs of one picture, and split
// lists the macroblock rows of each group.
struct PlanCase {
  uint32_t id;
  int32_t n;
  uint32_t groups, jobs2, stride, handlers1, handlers2;
  std::vector<uint16_t> split;
};

// A split written as runs: {count, rows} pairs in group order.
std::vector<uint16_t> Runs(std::initializer_list<std::pair<int, uint16_t>> runs) {
  std::vector<uint16_t> split;
  // {8, 6}, {4, 5} becomes eight sixes and four fives: 48 + 20 = 68 rows in twelve groups.
  for (const auto& run : runs) split.insert(split.end(), static_cast<size_t>(run.first), run.second);
  return split;
}

TEST(EnginePlan, PlanByThreadCount) {
  // Rows left over after an even split go to the first groups of each picture: 68 rows in 42
  // groups make 26 groups of 2 and 16 of 1. Stage-2 jobs per frame are a power of two, so 7
  // threads get 4 jobs, though 7 handlers.
  const PlanCase cases[] = {
      {1238, 1, 1, 1, 1, 1, 1, {68}},
      // With more threads stages 1 and 3 take six groups per worker (of at most 16), at
      // most one per row; stage 2 keeps at most 8 jobs.
      {1238, 2, 12, 2, 2, 2, 2, Runs({{8, 6}, {4, 5}})},
      {1238, 3, 18, 2, 2, 3, 3, Runs({{14, 4}, {4, 3}})},
      {1238, 4, 24, 4, 4, 4, 4, Runs({{20, 3}, {4, 2}})},
      {1238, 7, 42, 4, 4, 7, 7, Runs({{26, 2}, {16, 1}})},
      {1238, 8, 48, 8, 8, 8, 8, Runs({{20, 2}, {28, 1}})},
      {1238, 12, 68, 8, 8, 12, 8, Runs({{68, 1}})},
      {1238, 40, 68, 8, 8, 16, 8, Runs({{68, 1}})},
      {1243, 1, 2, 2, 1, 1, 1, {34, 34}},
      {1243, 2, 12, 2, 1, 2, 2, Runs({{4, 6}, {2, 5}, {4, 6}, {2, 5}})},
      {1243, 4, 24, 4, 2, 4, 4, Runs({{10, 3}, {2, 2}, {10, 3}, {2, 2}})},
      {1243, 8, 48, 8, 4, 8, 8, Runs({{10, 2}, {14, 1}, {10, 2}, {14, 1}})},
      {1243, 11, 66, 8, 4, 11, 8, Runs({{1, 2}, {32, 1}, {1, 2}, {32, 1}})},
      {1252, 1, 1, 1, 1, 1, 1, {45}},
      {1252, 2, 12, 2, 2, 2, 2, Runs({{9, 4}, {3, 3}})},
      {1252, 4, 24, 4, 4, 4, 4, Runs({{21, 2}, {3, 1}})},
      {1252, 8, 45, 8, 8, 8, 8, Runs({{45, 1}})},
      {1252, 12, 45, 8, 8, 12, 8, Runs({{45, 1}})},
  };
  for (const PlanCase& c : cases) {
    EngineSetup s(c.id);
    HDEncoder e;
    ASSERT_EQ(e.Init(&s.setup), 0);
    // Init has already planned for one thread, so every case here also tests replacing an existing
    // plan.
    ASSERT_EQ(e.SetThreadCount(c.n), 0) << c.id << " n=" << c.n;
    const EncoderJobPlan* p = e.Plan();
    const std::string where = std::to_string(c.id) + " n=" + std::to_string(c.n);
    EXPECT_EQ(p->groups, c.groups) << where;
    EXPECT_EQ(p->stage3Jobs, c.groups) << where;
    EXPECT_EQ(p->stage2Jobs, c.jobs2) << where;
    EXPECT_EQ(p->mbStride, c.stride) << where;
    EXPECT_EQ(p->stage1Handlers.size(), c.handlers1) << where;
    EXPECT_EQ(p->stage3Handlers.size(), c.handlers1) << where;
    EXPECT_EQ(p->stage2Handlers.size(), c.handlers2) << where;
    // Stage 2's exact counts run as row jobs, one per group, on as many handlers as stage 1.
    EXPECT_EQ(p->countHandlers.size(), c.handlers1) << where;
    ASSERT_EQ(p->countRecords.size(), c.groups) << where;
    // Each record points into countDescs, so that vector must not reallocate once the records are
    // wired.
    for (uint32_t g = 0; g < c.groups; ++g) EXPECT_EQ(p->countRecords[g].context, &p->countDescs[g]) << where;
    ASSERT_EQ(p->stage1Descs.size(), c.groups);
    ASSERT_EQ(c.split.size(), c.groups) << where;
    for (size_t g = 0; g < c.split.size(); ++g) EXPECT_EQ(p->splitRow[g], c.split[g]) << where;
    const uint32_t mbs = static_cast<uint32_t>(s.info.mbRows) * s.info.mbColumns;
    // For 1238, 68 * 120 = 8160 macroblocks; at stride 8 each job takes 1020.
    EXPECT_EQ(p->stage2Params.mbsPerJob, mbs / c.stride) << where;
    EXPECT_EQ(p->stage2Params.targetBitsPerJob, s.entry.targetBits / c.stride) << where;
    // Stage-2 indices count the jobs of each picture.
    const uint32_t perPicture = c.jobs2 / (s.entry.frameCoded == 1 ? 1 : 2);
    // Indices restart with each picture: 1243 on 8 threads has 8 jobs, 4 per picture, numbered 0
    // to 3 twice.
    for (uint32_t j = 0; j < c.jobs2; ++j) {
      EXPECT_EQ(p->stage2Records[j].GetIndex(), j % perPicture) << where;
      EXPECT_EQ(p->stage2Records[j].context, &p->stage2Descs[j]);
    }
    // The count reads back as requested, even where handlers are capped: 40 threads still report
    // 40 with 16 stage-1 handlers.
    EXPECT_EQ(e.ThreadCount(), c.n);
  }
}

TEST(EnginePlan, ZeroKeepsThePlanNegativeIsRefused) {
  EngineSetup s(1238);
  HDEncoder e;
  ASSERT_EQ(e.Init(&s.setup), 0);
  ASSERT_EQ(e.SetThreadCount(4), 0);
  // Zero threads drops the handlers but leaves groups, jobs and stride as four threads set them.
  ASSERT_EQ(e.SetThreadCount(0), 0);
  const EncoderJobPlan* p = e.Plan();
  EXPECT_TRUE(p->stage1Handlers.empty());
  EXPECT_TRUE(p->stage2Handlers.empty());
  EXPECT_EQ(p->groups, 24u);
  EXPECT_EQ(p->stage2Jobs, 4u);
  EXPECT_EQ(p->mbStride, 4u);
  EXPECT_EQ(e.ThreadCount(), 0);
  // A refused count changes nothing: the thread count stays 0 and the plan stays usable.
  EXPECT_EQ(e.SetThreadCount(-3), kErrMemoryAllocation);
  EXPECT_EQ(e.ThreadCount(), 0);
  EXPECT_TRUE(e.PlanUsable());

  std::vector<uint8_t> src(s.FrameBytes() + 16), dst(s.entry.frameSize + 16, 0x5A);
  // Moves up to the next 16-byte boundary: an address ending in 8 moves by 8, and the outer % 16
  // turns a step of 16 into 0 when it is aligned already. Aligned pointers keep the alignment
  // errors from hiding the one expected below.
  uint8_t* d = dst.data() + (16 - reinterpret_cast<uintptr_t>(dst.data()) % 16) % 16;
  const uint8_t* sp = src.data() + (16 - reinterpret_cast<uintptr_t>(src.data()) % 16) % 16;
  EXPECT_EQ(e.EncodeFrame(sp, d), kErrInFile);
  for (uint8_t b : dst) ASSERT_EQ(b, 0x5A);

  // Any plan is kept, rows and all.
  ASSERT_EQ(e.SetThreadCount(12), 0);
  ASSERT_EQ(e.SetThreadCount(0), 0);
  p = e.Plan();
  ASSERT_EQ(p->groups, 68u);
  EXPECT_EQ(p->stage3Jobs, 68u);
  EXPECT_EQ(p->mbStride, 8u);
  uint32_t rows = 0;
  for (uint32_t g = 0; g < p->groups; ++g) rows += p->splitRow[g];
  EXPECT_EQ(rows, 68u);
  EXPECT_TRUE(e.PlanUsable());
}

TEST(EngineFrame, ChecksBeforeAnythingIsWritten) {
  EngineSetup s(1238);
  testsupport::GuardedBuffer src(s.FrameBytes() + 16, 0x80);
  testsupport::GuardedBuffer dst(s.entry.frameSize + 16, 0x5A);
  // Scans the whole destination and its guards, so one stray byte from any refused call is
  // noticed.
  auto untouched = [&] {
    for (size_t i = 0; i < dst.size(); ++i)
      if (dst.data()[i] != 0x5A) return false;
    return dst.GuardsIntact();
  };

  HDEncoder unconfigured;
  EXPECT_EQ(unconfigured.EncodeFrame(src.data(), dst.data()), kErrNoInitialization);
  EXPECT_EQ(unconfigured.InsertMetadata(dst.data(), src.data()), kErrNoInitialization);

  HDEncoder e;
  ASSERT_EQ(e.Init(&s.setup), 0);
  // No worker runs yet, but the code is the one for null pointers, so the pointer checks come
  // before the worker check.
  EXPECT_EQ(e.EncodeFrame(nullptr, dst.data()), kErrMemoryAllocation);
  EXPECT_EQ(e.EncodeFrame(src.data(), nullptr), kErrMemoryAllocation);
  // Configured, but no worker started yet.
  EXPECT_EQ(e.EncodeFrame(src.data(), dst.data()), kErrInFile);
  EXPECT_TRUE(untouched());
  // With a worker running, kErrInFile no longer applies and the alignment codes can show. The 16
  // spare bytes in each buffer leave room for the shifted pointers.
  ASSERT_EQ(e.StartWorkers(1), 0);
  EXPECT_EQ(e.EncodeFrame(src.data() + 4, dst.data()), kErrInputBufferUnaligned);
  EXPECT_EQ(e.EncodeFrame(src.data(), dst.data() + 8), kErrOutputBufferUnaligned);
  EXPECT_TRUE(untouched());

  // A frame-coding flag that is neither 0 nor 1.
  s.entry.frameCoded = 5;
  // The change to the entry after Init takes effect here, so the engine reads the caller's entry
  // at frame time; the entry must outlive the engine's use of it.
  EXPECT_EQ(e.EncodeFrame(src.data(), dst.data()), kErrEncodeModeNotSupported);
  s.entry.frameCoded = 1;
  EXPECT_TRUE(untouched());
}

TEST(EngineFrame, FailedReconfigureLeavesNoUsablePlan) {
  EngineSetup s(1238);
  HDEncoder e;
  ASSERT_EQ(e.Init(&s.setup), 0);
  ASSERT_TRUE(e.PlanUsable());
  // A geometry no plan exists for (neither 68 nor 45 rows): the re-plan fails and no
  // frame may run on the old plan.
  EngineSetup bad(1238);
  bad.info.mbRows = 50;
  EXPECT_EQ(e.Init(&bad.setup), kErrMemoryAllocation);
  EXPECT_FALSE(e.PlanUsable());
  // Workers start even without a usable plan, which leaves the plan as the reason for the refusal
  // below.
  ASSERT_EQ(e.StartWorkers(2), 0);
  testsupport::GuardedBuffer src(s.FrameBytes(), 0x80), dst(s.entry.frameSize, 0x5A);
  EXPECT_EQ(e.EncodeFrame(src.data(), dst.data()), kErrInFile);
  // A good configuration makes it usable again.
  ASSERT_EQ(e.Init(&s.setup), 0);
  EXPECT_TRUE(e.PlanUsable());
}

TEST(EngineFrame, InterlacedWalkOfStage1Descriptors) {
  EngineSetup s(1243);
  HDEncoder e;
  ASSERT_EQ(e.Init(&s.setup), 0);
  ASSERT_EQ(e.SetThreadCount(4), 0);
  testsupport::GuardedBuffer src(s.FrameBytes(), 0x80), dst(s.entry.frameSize, 0);
  HDEncoderTestAccess::LayoutStage1(&e, src.data(), dst.data());
  const EncoderJobPlan* p = e.Plan();
  const uint8_t* base = src.data();
  // Twelve groups per field: ten of 3 rows, then two of 2, of 120 macroblocks. Field 2
  // starts one line down; a macroblock row of a field spans 32 lines of 3840 bytes.
  ASSERT_EQ(p->stage1Descs.size(), 24u);
  uint32_t rows[12];
  size_t rowsBefore[12];
  for (int k = 0; k < 12; ++k) {
    rows[k] = k < 10 ? 3 : 2;
    // Running sum of the rows ahead of each group in its field: group 10 starts at row 30 and
    // group 11 at row 32.
    rowsBefore[k] = k == 0 ? 0 : rowsBefore[k - 1] + rows[k - 1];
  }
  for (int g = 0; g < 24; ++g) {
    const Stage1JobDesc& d = p->stage1Descs[g];
    const int field = g / 12, k = g % 12;
    // For g = 23, field 1 and k = 11, this is 3840 + 32 * 122880 = 3936000.
    const size_t expectSource = static_cast<size_t>(field) * 3840 + rowsBefore[k] * 122880;
    // The source interleaves the fields, but the work arrays store them one after the other, so
    // field 2 starts 34 rows in. For g = 23 that is (34 + 32) * 120 = macroblock 7920.
    const size_t expectMB = (static_cast<size_t>(field) * 34 + rowsBefore[k]) * 120;
    EXPECT_EQ(d.mbRows, rows[k]) << g;
    EXPECT_EQ(d.sourceBytesPerMBRow, 122880u);
    EXPECT_EQ(static_cast<size_t>(d.source - base), expectSource) << g;
    EXPECT_EQ(d.lastGroupOfPicture, k == 11 ? 1 : 0) << g;
    EXPECT_EQ(d.twoPlaneInput, 0);
    EXPECT_EQ(static_cast<size_t>(d.coefficients - p->stage1Descs[0].coefficients),
              expectMB * 512);
    // Pointer differences count elements: each macroblock owns 512 coefficients (8 blocks of 64),
    // 8 bit estimates and 3 class counts. Groups write side by side, so a wrong offset would
    // overlap a neighbour's data.
    EXPECT_EQ(static_cast<size_t>(d.bitEstimates - p->stage1Descs[0].bitEstimates), expectMB * 8);
    EXPECT_EQ(static_cast<size_t>(d.classCounts - p->stage1Descs[0].classCounts), expectMB * 3);
  }
  EXPECT_EQ(reinterpret_cast<uintptr_t>(p->stage1Descs[0].coefficients) % 16, 0u);
  // Both headers are written with their field codes.
  EXPECT_EQ(dst.data()[5], 2);
  // The second field's header starts halfway through the frame, at byte 458752, and carries code 3
  // where the first has 2.
  EXPECT_EQ(dst.data()[458752 + 5], 3);
  EXPECT_EQ(LoadBE32(dst.data() + 458752), 640u);
}

TEST(EngineFrame, SeparatedFieldLayoutsAndTheTwoBitPlane) {
  {
    EngineSetup s(1243, kPixel8Bit, 4);
    HDEncoder e;
    ASSERT_EQ(e.Init(&s.setup), 0);
    e.SetFieldGap(256);
    testsupport::GuardedBuffer src(s.FrameBytes() + 256, 0), dst(s.entry.frameSize, 0);
    HDEncoderTestAccess::LayoutStage1(&e, src.data(), dst.data());
    const EncoderJobPlan* p = e.Plan();
    EXPECT_EQ(p->stage1Descs[0].source, src.data());
    EXPECT_EQ(static_cast<size_t>(p->stage1Descs[1].source - src.data()), 540u * 3840 + 256);
    // Separated fields have their lines back to back, so a macroblock row spans 16 lines, not the
    // 32 of interleaved input.
    EXPECT_EQ(p->stage1Descs[0].sourceBytesPerMBRow, 16u * 3840);
  }
  {
    EngineSetup s(1243, kPixel8Bit, 8);
    HDEncoder e;
    ASSERT_EQ(e.Init(&s.setup), 0);
    testsupport::GuardedBuffer src(s.FrameBytes(), 0), dst(s.entry.frameSize, 0);
    HDEncoderTestAccess::LayoutStage1(&e, src.data(), dst.data());
    const EncoderJobPlan* p = e.Plan();
    // Layout 8 puts the fields in the opposite order to layout 4: the first picture coded reads
    // from the second half of the buffer.
    EXPECT_EQ(static_cast<size_t>(p->stage1Descs[0].source - src.data()), 540u * 3840);
    EXPECT_EQ(p->stage1Descs[1].source, src.data());
  }
  {
    // Pixel format 64, interleaved: the 2-bit plane first, its rows a quarter as long.
    EngineSetup s(1238, kPixel8Plus2);
    HDEncoder e;
    ASSERT_EQ(e.Init(&s.setup), 0);
    ASSERT_EQ(e.SetThreadCount(2), 0);
    // The 2-bit plane adds a quarter to the 8-bit samples: 4147200 bytes become 5184000.
    testsupport::GuardedBuffer src(s.FrameBytes() * 5 / 4, 0), dst(s.entry.frameSize, 0);
    HDEncoderTestAccess::LayoutStage1(&e, src.data(), dst.data());
    const EncoderJobPlan* p = e.Plan();
    const size_t plane = 1080u * 1920 / 2;
    EXPECT_EQ(p->stage1Descs[0].lsbPlane, src.data());
    EXPECT_EQ(static_cast<size_t>(p->stage1Descs[0].source - src.data()), plane);
    // Two threads: twelve groups, the first of 6 rows.
    EXPECT_EQ(static_cast<size_t>(p->stage1Descs[1].source - p->stage1Descs[0].source), 6u * 16 * 3840);
    // Both pointers advance by the same six rows, but at different rates: 368640 bytes in the
    // 8-bit plane and 92160 in the 2-bit one.
    EXPECT_EQ(static_cast<size_t>(p->stage1Descs[1].lsbPlane - p->stage1Descs[0].lsbPlane),
              6u * 16 * 3840 / 4);
    EXPECT_EQ(p->stage1Descs[1].twoPlaneInput, 1);
  }
  {
    // A layout without a settled field position still gets positions inside the frame.
    EngineSetup s(1243, kPixel8Bit, 16);
    HDEncoder e;
    ASSERT_EQ(e.Init(&s.setup), 0);
    testsupport::GuardedBuffer src(s.FrameBytes(), 0), dst(s.entry.frameSize, 0);
    HDEncoderTestAccess::LayoutStage1(&e, src.data(), dst.data());
    for (const Stage1JobDesc& d : e.Plan()->stage1Descs) {
      EXPECT_GE(d.source, src.data());
      EXPECT_LE(d.source + d.mbRows * d.sourceBytesPerMBRow, src.data() + src.size());
      // Without a second plane lsbPlane repeats source; it is not left null.
      EXPECT_EQ(d.lsbPlane, d.source);
    }
  }
}

TEST(EngineMetadata, PacketsGoIntoTheConfiguredFramesHeaders) {
  EngineSetup s(1243);
  HDEncoder e;
  ASSERT_EQ(e.Init(&s.setup), 0);
  testsupport::GuardedBuffer frame(s.entry.frameSize, 0);
  // The line number is split over two bytes: 0x44 is 68 and 0x04 counts 128s, so 4 * 128 + 68 =
  // 580. The 0x00 after the seven packet bytes ends the list.
  const uint8_t packets[] = {0xFF, 0x80 | 0x44, 0x04, 1, 2, 0, 0x99,  // line 580: field 2
                             0x00};
  ASSERT_EQ(e.InsertMetadata(frame.data(), packets), 0);
  const uint8_t* second = frame.data() + s.entry.frameSize / 2;
  EXPECT_EQ(second[0x60], 7);
  EXPECT_EQ(std::memcmp(second + 0x15D, packets, 7), 0);
  // The packet belongs to field 2, so the first header's count stays zero.
  EXPECT_EQ(frame.data()[0x60], 0);
  // Starting at the terminator means there is no packet at all, which is an error and not an empty
  // success.
  EXPECT_EQ(e.InsertMetadata(frame.data(), packets + 7), kErrMetaDataExtraction);
  EXPECT_TRUE(frame.GuardsIntact());
}

TEST(EngineTeardown, DestroyingARunningEngineStopsItsWorkers) {
  EngineSetup s(1238);
  auto e = std::make_unique<HDEncoder>();
  ASSERT_EQ(e->Init(&s.setup), 0);
  ASSERT_EQ(e->SetThreadCount(8), 0);
  ASSERT_EQ(e->StartWorkers(8), 0);
  EXPECT_EQ(e->Foreman()->LiveWorkerCount(), 8u);
  EXPECT_EQ(e->StopWorkers(), 0);
  // A second stop finds no workers and returns -5, so callers can tell it from a real stop; the
  // foreman can still start again afterwards.
  EXPECT_EQ(e->StopWorkers(), -5);
  ASSERT_EQ(e->StartWorkers(8), 0);
  e.reset();  // joins every worker before handlers and buffers go
  // Getting here is the check: a worker that failed to stop would hang or crash the reset above.
  SUCCEED();
}

}  // namespace
