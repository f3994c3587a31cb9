// CPUID access, aligned buffers and the diagnostic sink.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <thread>

#include "platform/aligned_buffer.h"
#include "platform/cpu.h"
#include "platform/diag.h"

namespace {

TEST(Cpuid, ReadsVendorAndReportsSse2OnX86_64) {
  plat::CpuidRegisters leaf0, leaf1;
  ASSERT_TRUE(plat::Cpuid(0, &leaf0));
  // Leaf 0 returns the highest basic leaf in eax, so it has to be at least 1 before leaf 1 can be
  // queried.
  EXPECT_GE(leaf0.eax, 1u);
  ASSERT_TRUE(plat::Cpuid(1, &leaf1));
  EXPECT_NE(0u, leaf1.edx & (1u << 26));  // SSE2 is part of x86-64
  // Bit 25 is SSE and bit 23, on the next line, is MMX.
  EXPECT_NE(0u, leaf1.edx & (1u << 25));
  EXPECT_NE(0u, leaf1.edx & (1u << 23));
  EXPECT_FALSE(plat::Cpuid(0, nullptr));
  EXPECT_FALSE(plat::Cpuid(leaf0.eax + 1, &leaf1));  // past the largest basic leaf
}

TEST(AlignedBuffer, IsZeroFilledAlignedAndReportsFailure) {
  // 1 and 17 are not multiples of 16, so a size rounded up for alignment would show in size().
  for (size_t bytes : {size_t(1), size_t(17), size_t(122896)}) {
    plat::AlignedBuffer buffer;
    ASSERT_TRUE(buffer.Allocate(bytes));
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(buffer.data()) % 16);
    EXPECT_EQ(bytes, buffer.size());
    for (size_t i = 0; i < bytes; ++i) ASSERT_EQ(0, buffer.data()[i]);
    std::memset(buffer.data(), 0xFF, bytes);  // the whole size is writable
  }
  plat::AlignedBuffer tooBig;
  // A size this large wraps around if padding is added to it; the call has to report failure and
  // leave the buffer empty.
  EXPECT_FALSE(tooBig.Allocate(SIZE_MAX));
  EXPECT_TRUE(tooBig.empty());
  plat::AlignedBuffer moved;
  ASSERT_TRUE(moved.Allocate(64));
  plat::AlignedBuffer target = std::move(moved);
  EXPECT_EQ(64u, target.size());
}

TEST(Diag, CaptureCollectsTextFromAnyThreadThenStdoutIsRestored) {
  {
    plat::ScopedDiagCapture capture;
    plat::DiagWrite("\n");
    std::thread other([] { plat::DiagWrite("worker\n"); });
    other.join();
    plat::DiagWrite(nullptr);
    EXPECT_EQ("\nworker\n", capture.Text());
  }
  // The capture's scope has ended, so a null result here shows that no sink stayed installed.
  EXPECT_EQ(nullptr, plat::SetDiagSink(nullptr));
}

}  // namespace
