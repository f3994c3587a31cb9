// The version a host reads from the SDK object is the version the build installs under:
// CMake's project version, which also names the shared library's soname and the CMake and
// pkg-config packages. The test runs against the shared library itself.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "orvex_codec.h"

namespace {

struct SdkDeleter {
  void operator()(QuorHDCodecSDK* p) const { DeleteQuorOptimizedOrvexCodec(p); }
};

TEST(SdkVersion, ReportedVersionIsTheProjectVersion) {
  // The version answer needs no codec, so an object from an uninitialised library serves.
  std::unique_ptr<QuorHDCodecSDK, SdkDeleter> sdk(CreateQuorOptimizedOrvexCodec());
  ASSERT_NE(nullptr, sdk);
  uint32_t major = 0, minor = 0, revision = 0, build = 0, extra = 0;
  char letter = 0;
  sdk->GetVersion(&major, &minor, &revision, &build, &extra, &letter);
  EXPECT_EQ(uint32_t{ORVEX_PROJECT_VERSION_MAJOR}, major);
  EXPECT_EQ(uint32_t{ORVEX_PROJECT_VERSION_MINOR}, minor);
  EXPECT_EQ(uint32_t{ORVEX_PROJECT_VERSION_PATCH}, revision);
  // A host that links liborvexcodec.so.N gets a library whose major version is N.
  EXPECT_EQ("liborvexcodec.so." + std::to_string(major), std::string(ORVEX_LIBRARY_SONAME));
}

}  // namespace
