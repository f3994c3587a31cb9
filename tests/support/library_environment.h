// The library initialised once for a test program and cleaned up at its end, as a host
// does around all its codec objects.
#pragma once

#include <gtest/gtest.h>

#include "orvex_codec.h"

namespace testsupport {

class LibraryEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { InitializeQuorOptimizedOrvexCodec(); }
  void TearDown() override { FinalQuorOptimizedOrvexCleanUp(); }
};

}  // namespace testsupport
