// Golden checksums of encoded frames: every compression ID of the table, both packed
// 8-bit orders and both 16-bit orders, one thread count of each job stride class
// ({1}, {2,3}, {4..7}, {8..}) and both rate-control modes, on one fixed picture per
// raster. Any change of an encoded byte (or of an encode's result) fails; a failure
// prints the table rows the code now gives.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/cid_table.h"
#include "base/format_codes.h"
#include "encoder/engine_fixture.h"
#include "encoder/hd_encoder.h"
#include "support/test_support.h"

namespace {

using testsupport::GuardedBuffer;

// The host formats the encoder reads: pixel format and component order.
struct SourceFormat {
  // Passed to EngineSetup and, separately, used by GoldenSource to choose one or two bytes a
  // sample, so the picture's layout and the format the engine is told about come from the same
  // value.
  uint32_t pixelFormat;
  // Reaches the engine through the setup's componentOrder alone. GoldenSource never sees it, so
  // both orders of a pixel format encode the same bytes and differ in which samples are read as
  // luma and which as chroma.
  uint32_t order;
};
// The sequence matters for the printout: the test loops over these formats outside and kModes
// inside, which is the order of the eight rows each ID has in kGolden. Reordering the entries
// would still pass, since rows are found by key, but printed rows would no longer line up with the
// table.
constexpr SourceFormat kFormats[] = {{kPixel8Bit, kOrderYCbYCr},
                                     {kPixel8Bit, kOrderCbYCrY},
                                     {kPixel16Bit10, kOrderYCbYCr},
                                     {kPixel16Bit10, kOrderCbYCrY}};
// Position t here belongs to checksum[t] in a Golden row. Another count therefore needs a larger
// checksum array, the loops to 4 in the test, one more field in Row and a new recording of each
// row.
constexpr int32_t kThreadCounts[] = {1, 2, 4, 8};
// These are the words handed to SetModeWord and stored as the mode column, so a changed value here
// leaves the recorded rows unfound and the test reports them as missing.
constexpr uint32_t kModes[] = {1, 0};  // table-driven, model-based

// One row per compression ID, source format and mode: the encode's result and the frame's
// checksum at each of kThreadCounts.
struct Golden {
  // The first four fields together are the key FindGolden searches by; the last two are what an
  // encode is compared with.
  uint32_t id;
  uint32_t pixelFormat;
  uint32_t order;
  uint32_t mode;
  // One result stands for all four thread counts, because the test demands that each count return
  // the same code as the first. It is 0 for a completed encode and -7 in the rows of the IDs that
  // stop before encoding, whose checksums are then all 0.
  int32_t result;
  // Four values are kept because the bytes may depend on the thread count. In the mode 1 row of
  // 1238 with format 1 and order 1, one thread gives 0xb94d30b2256bb9e8 and two give
  // 0xaf9131b52dc5b36e. The mode 0 rows repeat one value across all four, so a difference between
  // counts there would itself be a change of behaviour.
  uint64_t checksum[4];
};

// Recorded on the encoder before the stage-3 and model-based writers shared one bit
// writer and one macroblock VLC writer; recorded again when pad lines came to repeat the
// last picture line and stage 2 to avoid decoder-wrapping levels and compare a share
// over target with the finest uniform level (the IDs with pad lines changed; 1250 and
// 1252 have none and kept their rows).
const Golden kGolden[] = {
    {1233, 1, 1, 1, 0, {0x7ba468ee998257b8, 0x7ba468ee998257b8, 0x7ba468ee998257b8, 0x7ba468ee998257b8}},
    {1233, 1, 1, 0, 0, {0xb95ff627b2a7936d, 0xb95ff627b2a7936d, 0xb95ff627b2a7936d, 0xb95ff627b2a7936d}},
    {1233, 1, 2, 1, 0, {0x7bddd14594d14c12, 0x7bddd14594d14c12, 0x7bddd14594d14c12, 0x7bddd14594d14c12}},
    {1233, 1, 2, 0, 0, {0x674fb45c744bb21f, 0x674fb45c744bb21f, 0x674fb45c744bb21f, 0x674fb45c744bb21f}},
    {1233, 4, 1, 1, 0, {0xa3dc5c4001b5bd7f, 0xa3dc5c4001b5bd7f, 0xa3dc5c4001b5bd7f, 0xa3dc5c4001b5bd7f}},
    {1233, 4, 1, 0, 0, {0x8f404955a868aa6a, 0x8f404955a868aa6a, 0x8f404955a868aa6a, 0x8f404955a868aa6a}},
    {1233, 4, 2, 1, 0, {0x53b13f5aa81a82aa, 0x53b13f5aa81a82aa, 0x53b13f5aa81a82aa, 0x53b13f5aa81a82aa}},
    {1233, 4, 2, 0, 0, {0x0314948696144db2, 0x0314948696144db2, 0x0314948696144db2, 0x0314948696144db2}},
    {1234, 1, 1, 1, 0, {0x26e8910be0ad332a, 0x26e8910be0ad332a, 0x26e8910be0ad332a, 0x26e8910be0ad332a}},
    {1234, 1, 1, 0, 0, {0x3df884cb4e7790b3, 0x3df884cb4e7790b3, 0x3df884cb4e7790b3, 0x3df884cb4e7790b3}},
    {1234, 1, 2, 1, 0, {0xd70acd5ae66e8edf, 0xd70acd5ae66e8edf, 0xd70acd5ae66e8edf, 0xd70acd5ae66e8edf}},
    {1234, 1, 2, 0, 0, {0xe0805a4e97de9a52, 0xe0805a4e97de9a52, 0xe0805a4e97de9a52, 0xe0805a4e97de9a52}},
    {1234, 4, 1, 1, 0, {0x4fcf16aa21172eae, 0x4fcf16aa21172eae, 0x4fcf16aa21172eae, 0x4fcf16aa21172eae}},
    {1234, 4, 1, 0, 0, {0x499f18e4b138e404, 0x499f18e4b138e404, 0x499f18e4b138e404, 0x499f18e4b138e404}},
    {1234, 4, 2, 1, 0, {0x86c8d29c1b5ec5b9, 0x86c8d29c1b5ec5b9, 0x86c8d29c1b5ec5b9, 0x86c8d29c1b5ec5b9}},
    {1234, 4, 2, 0, 0, {0xae23255a20dfc5de, 0xae23255a20dfc5de, 0xae23255a20dfc5de, 0xae23255a20dfc5de}},
    {1236, 1, 1, 1, 0, {0x449b6419fa13d1c3, 0x449b6419fa13d1c3, 0x449b6419fa13d1c3, 0x449b6419fa13d1c3}},
    {1236, 1, 1, 0, 0, {0x1124a4e7717a7f40, 0x1124a4e7717a7f40, 0x1124a4e7717a7f40, 0x1124a4e7717a7f40}},
    {1236, 1, 2, 1, 0, {0xe5cc61926f8d024a, 0xe5cc61926f8d024a, 0xe5cc61926f8d024a, 0xe5cc61926f8d024a}},
    {1236, 1, 2, 0, 0, {0x3bcb470babae4c3c, 0x3bcb470babae4c3c, 0x3bcb470babae4c3c, 0x3bcb470babae4c3c}},
    {1236, 4, 1, 1, 0, {0x297c4fc4f3f22276, 0x297c4fc4f3f22276, 0x297c4fc4f3f22276, 0x297c4fc4f3f22276}},
    {1236, 4, 1, 0, 0, {0x46f6b0c50bbc1a65, 0x46f6b0c50bbc1a65, 0x46f6b0c50bbc1a65, 0x46f6b0c50bbc1a65}},
    {1236, 4, 2, 1, 0, {0x504865edf99f5a4e, 0x504865edf99f5a4e, 0x504865edf99f5a4e, 0x504865edf99f5a4e}},
    {1236, 4, 2, 0, 0, {0x1e800e7a29f91b87, 0x1e800e7a29f91b87, 0x1e800e7a29f91b87, 0x1e800e7a29f91b87}},
    {1235, 1, 1, 1, 0, {0xcaa0a78e328ee30e, 0xcaa0a78e328ee30e, 0x9dba7a5759008539, 0x3c141300e080757e}},
    {1235, 1, 1, 0, 0, {0xeda2e45a378d8285, 0xeda2e45a378d8285, 0xeda2e45a378d8285, 0xeda2e45a378d8285}},
    {1235, 1, 2, 1, 0, {0x71adf635918a122c, 0x71adf635918a122c, 0xe3144e1211d0454a, 0x71adf635918a122c}},
    {1235, 1, 2, 0, 0, {0xb5bc4b378604a42c, 0xb5bc4b378604a42c, 0xb5bc4b378604a42c, 0xb5bc4b378604a42c}},
    {1235, 4, 1, 1, 0, {0x2a147657e3aaabc8, 0x2a147657e3aaabc8, 0x2a147657e3aaabc8, 0x2a147657e3aaabc8}},
    {1235, 4, 1, 0, 0, {0xfe4b6ec84c9e1b1d, 0xfe4b6ec84c9e1b1d, 0xfe4b6ec84c9e1b1d, 0xfe4b6ec84c9e1b1d}},
    {1235, 4, 2, 1, 0, {0x62f0c3513eec86a3, 0x62f0c3513eec86a3, 0x62f0c3513eec86a3, 0x62f0c3513eec86a3}},
    {1235, 4, 2, 0, 0, {0x83b0e86eb014a7ed, 0x83b0e86eb014a7ed, 0x83b0e86eb014a7ed, 0x83b0e86eb014a7ed}},
    {1239, 1, 1, 1, 0, {0xa1a8cea58e524d17, 0xa1a8cea58e524d17, 0xa1a8cea58e524d17, 0xa1a8cea58e524d17}},
    {1239, 1, 1, 0, 0, {0xf3b0959283928541, 0xf3b0959283928541, 0xf3b0959283928541, 0xf3b0959283928541}},
    {1239, 1, 2, 1, 0, {0xacf92f612c6aedac, 0xacf92f612c6aedac, 0xacf92f612c6aedac, 0xacf92f612c6aedac}},
    {1239, 1, 2, 0, 0, {0xdd94cd3c37077d36, 0xdd94cd3c37077d36, 0xdd94cd3c37077d36, 0xdd94cd3c37077d36}},
    {1239, 4, 1, 1, 0, {0x70545ab6a4609ce8, 0x70545ab6a4609ce8, 0x70545ab6a4609ce8, 0x70545ab6a4609ce8}},
    {1239, 4, 1, 0, 0, {0x04b6a889eb8d8eb2, 0x04b6a889eb8d8eb2, 0x04b6a889eb8d8eb2, 0x04b6a889eb8d8eb2}},
    {1239, 4, 2, 1, 0, {0x87278b5346bf98aa, 0x87278b5346bf98aa, 0x87278b5346bf98aa, 0x87278b5346bf98aa}},
    {1239, 4, 2, 0, 0, {0xd4f81d962f2723bc, 0xd4f81d962f2723bc, 0xd4f81d962f2723bc, 0xd4f81d962f2723bc}},
    {1240, 1, 1, 1, 0, {0xe3ccaf82083b9c28, 0xe3ccaf82083b9c28, 0xe3ccaf82083b9c28, 0xe3ccaf82083b9c28}},
    {1240, 1, 1, 0, 0, {0xeab9f4fc182cef77, 0xeab9f4fc182cef77, 0xeab9f4fc182cef77, 0xeab9f4fc182cef77}},
    {1240, 1, 2, 1, 0, {0xe2e2e5e19a01e466, 0xe2e2e5e19a01e466, 0xe2e2e5e19a01e466, 0xe2e2e5e19a01e466}},
    {1240, 1, 2, 0, 0, {0x6235bb6307999e85, 0x6235bb6307999e85, 0x6235bb6307999e85, 0x6235bb6307999e85}},
    {1240, 4, 1, 1, 0, {0x7715fbdbf443630d, 0x7715fbdbf443630d, 0x7715fbdbf443630d, 0x7715fbdbf443630d}},
    {1240, 4, 1, 0, 0, {0xf9c1a1bf2964f802, 0xf9c1a1bf2964f802, 0xf9c1a1bf2964f802, 0xf9c1a1bf2964f802}},
    {1240, 4, 2, 1, 0, {0x6d7586e14c0817fc, 0x6d7586e14c0817fc, 0x6d7586e14c0817fc, 0x6d7586e14c0817fc}},
    {1240, 4, 2, 0, 0, {0x14559ef89c5932b3, 0x14559ef89c5932b3, 0x14559ef89c5932b3, 0x14559ef89c5932b3}},
    {1237, 1, 1, 1, 0, {0xa863769412417e33, 0xa863769412417e33, 0xa863769412417e33, 0xa863769412417e33}},
    {1237, 1, 1, 0, 0, {0x644c2cab38c4b1a8, 0x644c2cab38c4b1a8, 0x644c2cab38c4b1a8, 0x644c2cab38c4b1a8}},
    {1237, 1, 2, 1, 0, {0xf90a8d446bc85832, 0xf90a8d446bc85832, 0xf90a8d446bc85832, 0xf90a8d446bc85832}},
    {1237, 1, 2, 0, 0, {0xff3495c76eced916, 0xff3495c76eced916, 0xff3495c76eced916, 0xff3495c76eced916}},
    {1237, 4, 1, 1, 0, {0xda144e63ae33436f, 0xda144e63ae33436f, 0xda144e63ae33436f, 0xda144e63ae33436f}},
    {1237, 4, 1, 0, 0, {0x0a8d23a2d572d5b1, 0x0a8d23a2d572d5b1, 0x0a8d23a2d572d5b1, 0x0a8d23a2d572d5b1}},
    {1237, 4, 2, 1, 0, {0x992dccf24248ee7d, 0x992dccf24248ee7d, 0x992dccf24248ee7d, 0x992dccf24248ee7d}},
    {1237, 4, 2, 0, 0, {0xb37d8aa32592c6f7, 0xb37d8aa32592c6f7, 0xb37d8aa32592c6f7, 0xb37d8aa32592c6f7}},
    {1238, 1, 1, 1, 0, {0xb94d30b2256bb9e8, 0xaf9131b52dc5b36e, 0x910c2b74287f30ce, 0xdfc02a0f87c835c6}},
    {1238, 1, 1, 0, 0, {0xf60619ac98894760, 0xf60619ac98894760, 0xf60619ac98894760, 0xf60619ac98894760}},
    {1238, 1, 2, 1, 0, {0x24d0cd7d38ed1b2a, 0xcc99838fb5e6aab5, 0xb27b8255a6e4d5b1, 0x7ba9719a88b79c89}},
    {1238, 1, 2, 0, 0, {0xa859699bec289979, 0xa859699bec289979, 0xa859699bec289979, 0xa859699bec289979}},
    {1238, 4, 1, 1, 0, {0xd4ac203f9ddd6861, 0xda191aa30df0c9ac, 0x499b441ba0020ec0, 0xd29dbebb7f6dab43}},
    {1238, 4, 1, 0, 0, {0xc8efbed3bac1150d, 0xc8efbed3bac1150d, 0xc8efbed3bac1150d, 0xc8efbed3bac1150d}},
    {1238, 4, 2, 1, 0, {0x7da356fde5d785c1, 0x7da356fde5d785c1, 0xa49750b97985e4be, 0xa4b8edcf237024e3}},
    {1238, 4, 2, 0, 0, {0x73fd2eeee894ec6d, 0x73fd2eeee894ec6d, 0x73fd2eeee894ec6d, 0x73fd2eeee894ec6d}},
    {1252, 1, 1, 1, 0, {0x74a55493a69a96d6, 0xf69f27cf8c43e3ec, 0x98404443b1eb28f9, 0x02721654e04efec8}},
    {1252, 1, 1, 0, 0, {0x4e4e959cb738dbe2, 0x4e4e959cb738dbe2, 0x4e4e959cb738dbe2, 0x4e4e959cb738dbe2}},
    {1252, 1, 2, 1, 0, {0x4db603b65dace026, 0xa23bde237d4926be, 0x1d9e4c7f552c829c, 0x2c9dd1b9eeda3193}},
    {1252, 1, 2, 0, 0, {0x4928fea19e1bdf93, 0x4928fea19e1bdf93, 0x4928fea19e1bdf93, 0x4928fea19e1bdf93}},
    {1252, 4, 1, 1, 0, {0x75b6a755ee4debf0, 0xb76d8954af6233c3, 0x444302c1cb043522, 0xe1038127e94c5086}},
    {1252, 4, 1, 0, 0, {0xb49cd2c0cd249253, 0xb49cd2c0cd249253, 0xb49cd2c0cd249253, 0xb49cd2c0cd249253}},
    {1252, 4, 2, 1, 0, {0x0bf0cc1e40fbc09f, 0xf7a0948ca356a5ca, 0x17a5a38b6a79d254, 0xfe785481105a5648}},
    {1252, 4, 2, 0, 0, {0xa90d20a77be254f2, 0xa90d20a77be254f2, 0xa90d20a77be254f2, 0xa90d20a77be254f2}},
    {1251, 1, 1, 1, 0, {0x6199f9ff5507d0aa, 0x805c991119a5471b, 0xff932f88870b6beb, 0xcd0ebff75e0d306d}},
    {1251, 1, 1, 0, 0, {0xf0624bb971c4faac, 0xf0624bb971c4faac, 0xf0624bb971c4faac, 0xf0624bb971c4faac}},
    {1251, 1, 2, 1, 0, {0x21d225ec0653c1dd, 0x7f6704fd275de46a, 0x412ead382eb94d43, 0xbea465b75a49ccf9}},
    {1251, 1, 2, 0, 0, {0xea594f1079cd4ee9, 0xea594f1079cd4ee9, 0xea594f1079cd4ee9, 0xea594f1079cd4ee9}},
    {1251, 4, 1, 1, 0, {0x96d11d2e6a973773, 0x11416ff6f70b8ad7, 0x1fced411658cf45f, 0xaa40b21d0c27442f}},
    {1251, 4, 1, 0, 0, {0xa1afa79d8d6930e5, 0xa1afa79d8d6930e5, 0xa1afa79d8d6930e5, 0xa1afa79d8d6930e5}},
    {1251, 4, 2, 1, 0, {0xbc565eeecda0be4e, 0x4a35472d1023cb56, 0x1ec0b46e6e152e2b, 0x3f4804e8ee26e156}},
    {1251, 4, 2, 0, 0, {0xbc9b3d91366e985c, 0xbc9b3d91366e985c, 0xbc9b3d91366e985c, 0xbc9b3d91366e985c}},
    {1250, 1, 1, 1, 0, {0xea02814eac483a63, 0x761037c0873669e5, 0x54b6e086ec87476b, 0x1cd299c39ca5330d}},
    {1250, 1, 1, 0, 0, {0x81fe4a481ba6e9e4, 0x81fe4a481ba6e9e4, 0x81fe4a481ba6e9e4, 0x81fe4a481ba6e9e4}},
    {1250, 1, 2, 1, 0, {0xaaf9c65eb13ddafc, 0x9ef070f0ab4e729b, 0x6fd0b393eb33fedc, 0xb6a1ad6b2453d151}},
    {1250, 1, 2, 0, 0, {0x3a14bb95580c8afb, 0x3a14bb95580c8afb, 0x3a14bb95580c8afb, 0x3a14bb95580c8afb}},
    {1250, 4, 1, 1, 0, {0x5796349531a01b13, 0x296b0eaf2870c1ec, 0x9ee37818cf9b619f, 0x13ff335dea2e5b97}},
    {1250, 4, 1, 0, 0, {0x076f1c9642466d69, 0x076f1c9642466d69, 0x076f1c9642466d69, 0x076f1c9642466d69}},
    {1250, 4, 2, 1, 0, {0x9a74bb5ec90d7d96, 0x75985b9c9b558cf2, 0x42d4d90fa51a3acc, 0x0710b1def64ddb50}},
    {1250, 4, 2, 0, 0, {0x2a2d07ff5d01d22a, 0x2a2d07ff5d01d22a, 0x2a2d07ff5d01d22a, 0x2a2d07ff5d01d22a}},
    {32768, 1, 1, 1, -7, {0x0000000000000000, 0x0000000000000000, 0x0000000000000000, 0x0000000000000000}},
    {32768, 1, 1, 0, -7, {0x0000000000000000, 0x0000000000000000, 0x0000000000000000, 0x0000000000000000}},
    {32768, 1, 2, 1, -7, {0x0000000000000000, 0x0000000000000000, 0x0000000000000000, 0x0000000000000000}},
    {32768, 1, 2, 0, -7, {0x0000000000000000, 0x0000000000000000, 0x0000000000000000, 0x0000000000000000}},
    {32768, 4, 1, 1, -7, {0x0000000000000000, 0x0000000000000000, 0x0000000000000000, 0x0000000000000000}},
    {32768, 4, 1, 0, -7, {0x0000000000000000, 0x0000000000000000, 0x0000000000000000, 0x0000000000000000}},
    {32768, 4, 2, 1, -7, {0x0000000000000000, 0x0000000000000000, 0x0000000000000000, 0x0000000000000000}},
    {32768, 4, 2, 0, -7, {0x0000000000000000, 0x0000000000000000, 0x0000000000000000, 0x0000000000000000}},
    {32769, 1, 1, 1, -7, {0x0000000000000000, 0x0000000000000000, 0x0000000000000000, 0x0000000000000000}},
    {32769, 1, 1, 0, -7, {0x0000000000000000, 0x0000000000000000, 0x0000000000000000, 0x0000000000000000}},
    {32769, 1, 2, 1, -7, {0x0000000000000000, 0x0000000000000000, 0x0000000000000000, 0x0000000000000000}},
    {32769, 1, 2, 0, -7, {0x0000000000000000, 0x0000000000000000, 0x0000000000000000, 0x0000000000000000}},
    {32769, 4, 1, 1, -7, {0x0000000000000000, 0x0000000000000000, 0x0000000000000000, 0x0000000000000000}},
    {32769, 4, 1, 0, -7, {0x0000000000000000, 0x0000000000000000, 0x0000000000000000, 0x0000000000000000}},
    {32769, 4, 2, 1, -7, {0x0000000000000000, 0x0000000000000000, 0x0000000000000000, 0x0000000000000000}},
    {32769, 4, 2, 0, -7, {0x0000000000000000, 0x0000000000000000, 0x0000000000000000, 0x0000000000000000}},
    {32770, 1, 1, 1, -7, {0x0000000000000000, 0x0000000000000000, 0x0000000000000000, 0x0000000000000000}},
    {32770, 1, 1, 0, -7, {0x0000000000000000, 0x0000000000000000, 0x0000000000000000, 0x0000000000000000}},
    {32770, 1, 2, 1, -7, {0x0000000000000000, 0x0000000000000000, 0x0000000000000000, 0x0000000000000000}},
    {32770, 1, 2, 0, -7, {0x0000000000000000, 0x0000000000000000, 0x0000000000000000, 0x0000000000000000}},
    {32770, 4, 1, 1, -7, {0x0000000000000000, 0x0000000000000000, 0x0000000000000000, 0x0000000000000000}},
    {32770, 4, 1, 0, -7, {0x0000000000000000, 0x0000000000000000, 0x0000000000000000, 0x0000000000000000}},
    {32770, 4, 2, 1, -7, {0x0000000000000000, 0x0000000000000000, 0x0000000000000000, 0x0000000000000000}},
    {32770, 4, 2, 0, -7, {0x0000000000000000, 0x0000000000000000, 0x0000000000000000, 0x0000000000000000}},
    {32771, 1, 1, 1, -7, {0x0000000000000000, 0x0000000000000000, 0x0000000000000000, 0x0000000000000000}},
    {32771, 1, 1, 0, -7, {0x0000000000000000, 0x0000000000000000, 0x0000000000000000, 0x0000000000000000}},
    {32771, 1, 2, 1, -7, {0x0000000000000000, 0x0000000000000000, 0x0000000000000000, 0x0000000000000000}},
    {32771, 1, 2, 0, -7, {0x0000000000000000, 0x0000000000000000, 0x0000000000000000, 0x0000000000000000}},
    {32771, 4, 1, 1, -7, {0x0000000000000000, 0x0000000000000000, 0x0000000000000000, 0x0000000000000000}},
    {32771, 4, 1, 0, -7, {0x0000000000000000, 0x0000000000000000, 0x0000000000000000, 0x0000000000000000}},
    {32771, 4, 2, 1, -7, {0x0000000000000000, 0x0000000000000000, 0x0000000000000000, 0x0000000000000000}},
    {32771, 4, 2, 0, -7, {0x0000000000000000, 0x0000000000000000, 0x0000000000000000, 0x0000000000000000}},
    {32772, 1, 1, 1, -7, {0x0000000000000000, 0x0000000000000000, 0x0000000000000000, 0x0000000000000000}},
    {32772, 1, 1, 0, -7, {0x0000000000000000, 0x0000000000000000, 0x0000000000000000, 0x0000000000000000}},
    {32772, 1, 2, 1, -7, {0x0000000000000000, 0x0000000000000000, 0x0000000000000000, 0x0000000000000000}},
    {32772, 1, 2, 0, -7, {0x0000000000000000, 0x0000000000000000, 0x0000000000000000, 0x0000000000000000}},
    {32772, 4, 1, 1, -7, {0x0000000000000000, 0x0000000000000000, 0x0000000000000000, 0x0000000000000000}},
    {32772, 4, 1, 0, -7, {0x0000000000000000, 0x0000000000000000, 0x0000000000000000, 0x0000000000000000}},
    {32772, 4, 2, 1, -7, {0x0000000000000000, 0x0000000000000000, 0x0000000000000000, 0x0000000000000000}},
    {32772, 4, 2, 0, -7, {0x0000000000000000, 0x0000000000000000, 0x0000000000000000, 0x0000000000000000}},
    {32773, 1, 1, 1, -7, {0x0000000000000000, 0x0000000000000000, 0x0000000000000000, 0x0000000000000000}},
    {32773, 1, 1, 0, -7, {0x0000000000000000, 0x0000000000000000, 0x0000000000000000, 0x0000000000000000}},
    {32773, 1, 2, 1, -7, {0x0000000000000000, 0x0000000000000000, 0x0000000000000000, 0x0000000000000000}},
    {32773, 1, 2, 0, -7, {0x0000000000000000, 0x0000000000000000, 0x0000000000000000, 0x0000000000000000}},
    {32773, 4, 1, 1, -7, {0x0000000000000000, 0x0000000000000000, 0x0000000000000000, 0x0000000000000000}},
    {32773, 4, 1, 0, -7, {0x0000000000000000, 0x0000000000000000, 0x0000000000000000, 0x0000000000000000}},
    {32773, 4, 2, 1, -7, {0x0000000000000000, 0x0000000000000000, 0x0000000000000000, 0x0000000000000000}},
    {32773, 4, 2, 0, -7, {0x0000000000000000, 0x0000000000000000, 0x0000000000000000, 0x0000000000000000}},
    {36864, 1, 1, 1, -7, {0x0000000000000000, 0x0000000000000000, 0x0000000000000000, 0x0000000000000000}},
    {36864, 1, 1, 0, -7, {0x0000000000000000, 0x0000000000000000, 0x0000000000000000, 0x0000000000000000}},
    {36864, 1, 2, 1, -7, {0x0000000000000000, 0x0000000000000000, 0x0000000000000000, 0x0000000000000000}},
    {36864, 1, 2, 0, -7, {0x0000000000000000, 0x0000000000000000, 0x0000000000000000, 0x0000000000000000}},
    {36864, 4, 1, 1, -7, {0x0000000000000000, 0x0000000000000000, 0x0000000000000000, 0x0000000000000000}},
    {36864, 4, 1, 0, -7, {0x0000000000000000, 0x0000000000000000, 0x0000000000000000, 0x0000000000000000}},
    {36864, 4, 2, 1, -7, {0x0000000000000000, 0x0000000000000000, 0x0000000000000000, 0x0000000000000000}},
    {36864, 4, 2, 0, -7, {0x0000000000000000, 0x0000000000000000, 0x0000000000000000, 0x0000000000000000}},
    {1241, 1, 1, 1, 0, {0x979e71dfa83d6011, 0x979e71dfa83d6011, 0x05e507c92f910eb1, 0xc0aa716433163837}},
    {1241, 1, 1, 0, 0, {0x6194b23d09c5b930, 0x6194b23d09c5b930, 0x6194b23d09c5b930, 0x6194b23d09c5b930}},
    {1241, 1, 2, 1, 0, {0xb29b5466f2808fb1, 0xb29b5466f2808fb1, 0x6325a051433405be, 0x62386a6ee1f14a0b}},
    {1241, 1, 2, 0, 0, {0x9ecaf737178f97fe, 0x9ecaf737178f97fe, 0x9ecaf737178f97fe, 0x9ecaf737178f97fe}},
    {1241, 4, 1, 1, 0, {0xdee8308477f3768f, 0xdee8308477f3768f, 0x5594aa221ad2342f, 0x470e0148165ec732}},
    {1241, 4, 1, 0, 0, {0xb350f8d2566a23a9, 0xb350f8d2566a23a9, 0xb350f8d2566a23a9, 0xb350f8d2566a23a9}},
    {1241, 4, 2, 1, 0, {0x1ca1dff4dbecaefa, 0x1ca1dff4dbecaefa, 0x171df811d4a277b6, 0xc0c826d188810e03}},
    {1241, 4, 2, 0, 0, {0x22e2001aba84096b, 0x22e2001aba84096b, 0x22e2001aba84096b, 0x22e2001aba84096b}},
    {1242, 1, 1, 1, 0, {0x5c66b9ab0a926d13, 0x5c66b9ab0a926d13, 0xd6d1713988fbf454, 0x55041e6957bdc85d}},
    {1242, 1, 1, 0, 0, {0xa7459fe3508c66f9, 0xa7459fe3508c66f9, 0xa7459fe3508c66f9, 0xa7459fe3508c66f9}},
    {1242, 1, 2, 1, 0, {0xb2263fe9a6965425, 0xb2263fe9a6965425, 0xc8e3488bb90ab3ef, 0x5285201cf8b6dfd8}},
    {1242, 1, 2, 0, 0, {0xbaedba56028ba651, 0xbaedba56028ba651, 0xbaedba56028ba651, 0xbaedba56028ba651}},
    {1242, 4, 1, 1, 0, {0x2855d5f1f9ef65ee, 0x2855d5f1f9ef65ee, 0x78f49c8665154e67, 0x457edab5bab6ad15}},
    {1242, 4, 1, 0, 0, {0x3d294c0ca2658286, 0x3d294c0ca2658286, 0x3d294c0ca2658286, 0x3d294c0ca2658286}},
    {1242, 4, 2, 1, 0, {0x9fd773a7a3c7fc2c, 0x9fd773a7a3c7fc2c, 0xedfe8190fc3b200a, 0x69a60cd627c6007c}},
    {1242, 4, 2, 0, 0, {0x15818ca2fa708af2, 0x15818ca2fa708af2, 0x15818ca2fa708af2, 0x15818ca2fa708af2}},
    {1243, 1, 1, 1, 0, {0xcf42ac0add024762, 0xcf42ac0add024762, 0x161f61df620074fa, 0x05cf76d8e613fcf5}},
    {1243, 1, 1, 0, 0, {0x3b31fd9d2347409b, 0x3b31fd9d2347409b, 0x3b31fd9d2347409b, 0x3b31fd9d2347409b}},
    {1243, 1, 2, 1, 0, {0xe319491f93c02cba, 0xe319491f93c02cba, 0xf897c33f61bc0072, 0xec0b28e9a55ffef7}},
    {1243, 1, 2, 0, 0, {0x31285d500932dffe, 0x31285d500932dffe, 0x31285d500932dffe, 0x31285d500932dffe}},
    {1243, 4, 1, 1, 0, {0x00dd216585ef8512, 0x00dd216585ef8512, 0xfe7d61b98feface0, 0x89dc53da7ae9edec}},
    {1243, 4, 1, 0, 0, {0x9359545b215c8396, 0x9359545b215c8396, 0x9359545b215c8396, 0x9359545b215c8396}},
    {1243, 4, 2, 1, 0, {0xdcf8afdbfd199a9e, 0xdcf8afdbfd199a9e, 0xd64ed5d635a81832, 0x1d3f8144baafef00}},
    {1243, 4, 2, 0, 0, {0x949ac8e14da5ebba, 0x949ac8e14da5ebba, 0x949ac8e14da5ebba, 0x949ac8e14da5ebba}},
    {1244, 1, 1, 1, 0, {0x79586f5317fec1ec, 0x79586f5317fec1ec, 0x3ccff7ab92af4f0a, 0x904115e552c39059}},
    {1244, 1, 1, 0, 0, {0x63abbe71f34b25ca, 0x63abbe71f34b25ca, 0x63abbe71f34b25ca, 0x63abbe71f34b25ca}},
    {1244, 1, 2, 1, 0, {0x50771ca57b242d4f, 0x50771ca57b242d4f, 0xdf786c53eccd7c69, 0x2e454a2bee741472}},
    {1244, 1, 2, 0, 0, {0x15f7d59575d79c51, 0x15f7d59575d79c51, 0x15f7d59575d79c51, 0x15f7d59575d79c51}},
    {1244, 4, 1, 1, 0, {0x04a545ab9d87744e, 0x04a545ab9d87744e, 0x6b312285c90d11bc, 0xf56fbc5eccb5e14c}},
    {1244, 4, 1, 0, 0, {0x8c92cd01452f89a9, 0x8c92cd01452f89a9, 0x8c92cd01452f89a9, 0x8c92cd01452f89a9}},
    {1244, 4, 2, 1, 0, {0xce7147d1ae6760c6, 0xce7147d1ae6760c6, 0x6433ce58958c8af4, 0xcedcce36dd8b8a6f}},
    {1244, 4, 2, 0, 0, {0x43733c77b92eb1eb, 0x43733c77b92eb1eb, 0x43733c77b92eb1eb, 0x43733c77b92eb1eb}},
    {1253, 1, 1, 1, 0, {0x890a7b062f1bac2e, 0x49a1a5586557a357, 0x369d90c6869e0f28, 0x87f5b31b6a0edc5f}},
    {1253, 1, 1, 0, 0, {0x652ac4d29d0aa809, 0x652ac4d29d0aa809, 0x652ac4d29d0aa809, 0x652ac4d29d0aa809}},
    {1253, 1, 2, 1, 0, {0x612bc59513dc3066, 0x4471f2046604fb9b, 0x634442f783272dd5, 0xc5d87c1e8ed39982}},
    {1253, 1, 2, 0, 0, {0x19341b81ff044622, 0x19341b81ff044622, 0x19341b81ff044622, 0x19341b81ff044622}},
    {1253, 4, 1, 1, 0, {0xc0cc5c5b30f92436, 0xb171143bf793ab1c, 0x55cf1a0dc72b5814, 0x92670f4099e2e0e8}},
    {1253, 4, 1, 0, 0, {0x6ea86fe81f373dec, 0x6ea86fe81f373dec, 0x6ea86fe81f373dec, 0x6ea86fe81f373dec}},
    {1253, 4, 2, 1, 0, {0x37475a4656494347, 0x62613da9be7f0b38, 0x5b12b816b97e4169, 0x4afa1db46c5e12c0}},
    {1253, 4, 2, 0, 0, {0x8172287b32f12ffd, 0x8172287b32f12ffd, 0x8172287b32f12ffd, 0x8172287b32f12ffd}},
    {1254, 1, 1, 1, 0, {0xda6c898ebc3b959f, 0xda6c898ebc3b959f, 0xb53ef41e658a954b, 0x4d5a7a1f6789ed38}},
    {1254, 1, 1, 0, 0, {0xa8e8df8dd5ae182f, 0xa8e8df8dd5ae182f, 0xa8e8df8dd5ae182f, 0xa8e8df8dd5ae182f}},
    {1254, 1, 2, 1, 0, {0xdfa74a0ddb409f8f, 0xdfa74a0ddb409f8f, 0xaa52e689398de427, 0x2fe487c89f94f45c}},
    {1254, 1, 2, 0, 0, {0x6b57198bc1131baf, 0x6b57198bc1131baf, 0x6b57198bc1131baf, 0x6b57198bc1131baf}},
    {1254, 4, 1, 1, 0, {0x1df3e6e5db6cbacd, 0x1df3e6e5db6cbacd, 0x0c3a2bbe45199ec3, 0x1b4059d7eb794592}},
    {1254, 4, 1, 0, 0, {0x3b119f7d2e2e5131, 0x3b119f7d2e2e5131, 0x3b119f7d2e2e5131, 0x3b119f7d2e2e5131}},
    {1254, 4, 2, 1, 0, {0x85b842a0a188d565, 0x85b842a0a188d565, 0x0d6d231b0e948496, 0x91be1075206bb398}},
    {1254, 4, 2, 0, 0, {0x5bc727608ffcfb6a, 0x5bc727608ffcfb6a, 0x5bc727608ffcfb6a, 0x5bc727608ffcfb6a}},
};

// A fixed picture, in integers only so that no maths library can change it: a smooth
// product of two triangle waves, sharp full-swing edges every 97 columns and 61 lines,
// and pixel-sized checks in the bottom quarter. Both modes meet long runs, flat blocks
// and escapes at every boundary of 64, and the model-based mode overruns its first pass
// at 1254 (the Cb Y Cr Y order) and codes the picture again in the fallback pass.
// 10-bit sample values; the 8-bit formats keep their top 8 bits.
std::vector<uint8_t> GoldenSource(uint32_t width, uint32_t height, uint32_t pixelFormat) {
  const bool wide = pixelFormat == kPixel16Bit10;
  // Each pixel has two samples, one luma and one chroma. The cast comes first so that the whole
  // product is computed in size_t and not in 32 bits. A 1920 by 1080 picture gives 4147200
  // samples, hence 4147200 bytes in 8 bits and 8294400 in 16 bits.
  const size_t samples = static_cast<size_t>(width) * height * 2;
  std::vector<uint8_t> out(samples * (wide ? 2 : 1));
  // Here x counts samples and not pixels, so it runs to twice the width and x / 2 is the pixel
  // column. Lines follow each other with no padding, and each sample is stored exactly once.
  for (uint32_t y = 0; y < height; ++y)
    for (uint32_t x = 0; x < 2 * width; ++x) {
      // The cast to int must come before the subtraction: x % 148 is unsigned, and 0 - 74 would
      // wrap to a huge number instead of giving -74. The remainder 0..147 becomes -74..73, so tx
      // falls from 74 to 0 and climbs back to 73, a triangle wave with a period of 148 samples or
      // 74 pixels.
      const int tx = std::abs(static_cast<int>(x % 148) - 74);
      // The same shape down the picture, from 46 to 0 and back over 92 lines.
      const int ty = std::abs(static_cast<int>(y % 92) - 46);
      // The product is scaled to 0..800 and lifted by 64, so v lies in 64..864. At x = 37, y = 23
      // both waves are at half height: 37 * 23 * 800 = 680800, divided by 3404 is 200, and v is
      // 264. The largest numerator, 74 * 46 * 800 = 2723200, is far inside int. Multiplying before
      // dividing keeps the small steps that an integer division done first would lose.
      int v = 64 + (tx * ty * 800) / (74 * 46);
      if ((x / 2) % 97 < 3 || y % 61 == 0) v = (x & 1) ? 1019 : 4;
      if (y >= height * 3 / 4) v = ((x / 2 + y) & 1) ? 940 : 64;
      // The index is in samples, not bytes, and the wide flag tells the helper which of the two
      // layouts to write. The cast again keeps the multiplication out of 32 bits.
      enctest::StoreSample(out, static_cast<size_t>(y) * width * 2 + x, v, wide);
    }
  return out;
}

// FNV-1a, 64 bits.
uint64_t Checksum(const uint8_t* p, size_t n) {
  // The standard starting value. An empty input returns it unchanged, so hashing zero bytes does
  // not yield the 0 that EncodeOnce uses for an encode that never took place.
  uint64_t h = 0xcbf29ce484222325ull;
  // The byte is mixed in before the multiplication, which is what distinguishes FNV-1a from FNV-1;
  // swapping the two would change each recorded checksum. The product is meant to wrap modulo
  // 2^64, which unsigned arithmetic guarantees. As a check, the single byte 0x61 gives
  // 0xaf63dc4c8601ec8c.
  for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 0x100000001b3ull;
  return h;
}

// One encode of `source` into a buffer pre-filled with 0xCD, whose guards must hold:
// the first failing step's code and the buffer's checksum (0 when nothing was encoded).
// The engine plans only the production rasters (68 and 45 macroblock rows), so the small
// test entries stop at the planning with -7.
int32_t EncodeOnce(uint32_t id, const SourceFormat& f, int32_t threads, uint32_t mode,
                   const std::vector<uint8_t>& source, uint64_t* checksum) {
  *checksum = 0;
  // Declared before the engine and so destroyed after it, which keeps the setup alive for the
  // engine's whole life should it hold on to the pointer given to Init.
  enctest::EngineSetup setup(id, f.pixelFormat);
  // Has to be set before Init is handed the setup, or the engine would be started with whatever
  // order the fixture chose. The field is 16 bits wide; the orders in the table, 1 and 2, fit.
  setup.info.componentOrder = static_cast<uint16_t>(f.order);
  // A new engine for each encode, so that nothing an earlier frame left behind, such as
  // rate-control state, can influence the checksum. Reusing one engine would make the result
  // depend on the order in which the test runs its cases.
  HDEncoder engine;
  // The steps form a chain in which each runs if all before it returned 0, so rc ends up as the
  // code of the first failure and later steps are not tried on an engine that is not ready. The
  // mode is chosen before Init, and the thread count is set before that same number of workers is
  // started.
  int32_t rc = engine.SetModeWord(mode);
  if (rc == 0) rc = engine.Init(&setup.setup);
  if (rc == 0) rc = engine.SetThreadCount(threads);
  if (rc == 0) rc = engine.StartWorkers(threads);
  // Leaves the checksum at the 0 written on entry. The rows with -7 rely on this: their recorded
  // zeros match because no frame was hashed.
  if (rc != 0) return rc;
  // The caller's picture is shared by all encodes of a format, so each one works on its own copy
  // and could not spoil the input of the next. The buffer has exactly the picture's size.
  GuardedBuffer src(source.size());
  std::memcpy(src.data(), source.data(), source.size());
  // The checksum covers all frameSize bytes, including those the encoder may leave untouched. The
  // fixed fill makes such bytes the same on each run, and a byte that stops being written shows up
  // as 0xCD in place of its former value. Changing the fill could therefore change recorded
  // checksums too.
  GuardedBuffer dst(setup.entry.frameSize, 0xCD);
  // The buffer is hashed whatever this returns, so a failing EncodeFrame gives its code together
  // with the checksum of what it had written by then, unlike a failure in the steps above.
  rc = engine.EncodeFrame(src.data(), dst.data());
  *checksum = Checksum(dst.data(), dst.size());
  // A non-fatal check, since GoogleTest's ASSERT macros cannot be used in a function that returns
  // a value. A failure is still charged to the running test, so it also triggers the printing of
  // the rows.
  EXPECT_TRUE(dst.GuardsIntact());
  return rc;
}

// Formats a row exactly as it stands in kGolden, with indent and trailing comma, so that printed
// rows can be pasted over the old ones. The same text serves as the message of a failed
// comparison.
std::string Row(const Golden& g) {
  // Large enough for the longest possible row: four 10-digit numbers, an 11-character result, four
  // checksums of 18 characters with their prefix and the punctuation come to 148 characters, plus
  // the terminator. Adding a column means counting again, because snprintf would cut a longer row
  // short without an error here.
  char text[160];
  // The width 016 keeps leading zeros, as in 0x0314948696144db2, so the columns stay aligned. The
  // casts are needed because uint64_t is unsigned long on some platforms, while %llx expects
  // unsigned long long.
  std::snprintf(text, sizeof text, "    {%u, %u, %u, %u, %d, {0x%016llx, 0x%016llx, 0x%016llx, 0x%016llx}},",
                g.id, g.pixelFormat, g.order, g.mode, g.result, static_cast<unsigned long long>(g.checksum[0]),
                static_cast<unsigned long long>(g.checksum[1]), static_cast<unsigned long long>(g.checksum[2]),
                static_cast<unsigned long long>(g.checksum[3]));
  return text;
}

// A linear search is enough for 24 IDs of eight rows each, 192 in all. The first match wins, so a
// row added twice would hide its second copy: replace a row when recording again, do not append
// it.
const Golden* FindGolden(uint32_t id, const SourceFormat& f, uint32_t mode) {
  for (const Golden& g : kGolden)
    if (g.id == id && g.pixelFormat == f.pixelFormat && g.order == f.order && g.mode == mode) return &g;
  // Null tells the caller that the combination was never recorded, which it reports as a failure
  // and does not skip.
  return nullptr;
}

// The table's IDs in table order (the cases are listed at load, before the table is
// certain to be built; GoldenIds.AreTheTable checks the list).
constexpr uint32_t kTableIds[kCidTableSize] = {1233, 1234, 1236, 1235, 1239, 1240, 1237, 1238,
                                               1252, 1251, 1250, 32768, 32769, 32770, 32771, 32772,
                                               32773, 36864, 1241, 1242, 1243, 1244, 1253, 1254};

// Ties the hand-written list to the real table, since GoldenFrames runs over the list alone and an
// ID missing from it would go untested. If the table grows, the array's unlisted tail is filled
// with zeros and still compiles, and this test then fails at those positions; if the table
// shrinks, the surplus initialisers stop the build. A changed order fails as well.
TEST(GoldenIds, AreTheTable) {
  for (int i = 0; i < kCidTableSize; ++i) EXPECT_EQ(kTableIds[i], g_cidTable[i].compressionID) << i;
}

// Carries no state of its own; it exists to give each compression ID a separate test case, so that
// one ID's failure neither stops nor mixes with another's.
class GoldenFrames : public testing::TestWithParam<uint32_t> {};

// Runs 32 encodes for one ID, four formats by two modes by four thread counts, and gathers the
// outcome in rows shaped like the table's. Comparisons are non-fatal throughout, so a single run
// shows all the combinations that changed and not just the first.
TEST_P(GoldenFrames, EveryFormatThreadClassAndModeKeepsItsBytes) {
  const CIDTableEntry* entry = FindCIDEntry(GetParam());
  // Fatal, unlike the later checks, because the next line dereferences the pointer.
  ASSERT_NE(entry, nullptr);
  const CIDTableEntry& e = *entry;
  std::string now;
  for (const SourceFormat& f : kFormats) {
    // Built once per format and reused for its eight encodes. The size comes from the table entry,
    // so IDs with the same raster and pixel format are tested on the same picture.
    const std::vector<uint8_t> source = GoldenSource(e.frameWidth, e.frameHeight, f.pixelFormat);
    for (uint32_t mode : kModes) {
      // Starts with result 0 and four zero checksums; the thread loop below fills them in, turning
      // g into the row the encoder would earn now.
      Golden g{e.compressionID, f.pixelFormat, f.order, mode, 0, {}};
      const Golden* want = FindGolden(e.compressionID, f, mode);
      for (int t = 0; t < 4; ++t) {
        const int32_t rc = EncodeOnce(e.compressionID, f, kThreadCounts[t], mode, source, &g.checksum[t]);
        // The run with one thread sets the reference result. The others are compared with it on
        // the next line, as a row has room for just one code and a result that varied with the
        // thread count could not be recorded.
        if (t == 0) g.result = rc;
        EXPECT_EQ(rc, g.result) << "n=" << kThreadCounts[t];
      }
      // Appended before the row is looked up and whether or not it matches, so the printout holds
      // all eight rows of the ID, including any that the table lacks.
      now += Row(g) + "\n";
      // A combination without a row must fail, or a newly added ID would pass without being
      // checked. The continue avoids dereferencing the null pointer and lets the remaining
      // combinations run.
      if (want == nullptr) {
        ADD_FAILURE() << "no golden row for " << Row(g);
        continue;
      }
      // Also guards the rows that expect -7: if such an ID began to encode, its result would
      // become 0 and this would fail until real checksums were recorded.
      EXPECT_EQ(g.result, want->result) << Row(*want);
      // Each thread count is compared with its own column and not with its neighbours, since in
      // mode 1 the bytes may rightly differ between counts. The message names the count beside the
      // expected row.
      for (int t = 0; t < 4; ++t)
        EXPECT_EQ(g.checksum[t], want->checksum[t]) << Row(*want) << " n=" << kThreadCounts[t];
    }
  }
  // Looks at failures of the current ID's test, including a damaged guard reported from inside
  // EncodeOnce. New rows belong in the table once the change in the output is known to be
  // intended; pasting them in makes whatever the encoder now writes the new reference.
  if (HasFailure()) std::printf("rows the encoder gives now:\n%s", now.c_str());
}

// Creates one case per listed ID and names it by the number instead of the default index, so the
// first ends in /1233 and can be picked with a test filter. GoogleTest requires the names to be
// unique and made of letters, digits or underscores, which decimal IDs satisfy as long as none is
// listed twice.
INSTANTIATE_TEST_SUITE_P(Ids, GoldenFrames, testing::ValuesIn(kTableIds),
                         [](const testing::TestParamInfo<uint32_t>& i) { return std::to_string(i.param); });

}  // namespace
