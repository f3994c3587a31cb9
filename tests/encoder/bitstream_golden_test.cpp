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
  uint32_t pixelFormat;
  uint32_t order;
};
constexpr SourceFormat kFormats[] = {{kPixel8Bit, kOrderYCbYCr},
                                     {kPixel8Bit, kOrderCbYCrY},
                                     {kPixel16Bit10, kOrderYCbYCr},
                                     {kPixel16Bit10, kOrderCbYCrY}};
constexpr int32_t kThreadCounts[] = {1, 2, 4, 8};
constexpr uint32_t kModes[] = {1, 0};  // table-driven, model-based

// One row per compression ID, source format and mode: the encode's result and the frame's
// checksum at each of kThreadCounts.
struct Golden {
  uint32_t id;
  uint32_t pixelFormat;
  uint32_t order;
  uint32_t mode;
  int32_t result;
  uint64_t checksum[4];
};

// Recorded on the encoder before the stage-3 and model-based writers shared one bit
// writer and one macroblock VLC writer.
const Golden kGolden[] = {
    {1233, 1, 1, 1, 0, {0x8c168b41f1d1c2f0, 0x8c168b41f1d1c2f0, 0x8c168b41f1d1c2f0, 0x8c168b41f1d1c2f0}},
    {1233, 1, 1, 0, 0, {0x154731d0c013cf36, 0x154731d0c013cf36, 0x154731d0c013cf36, 0x154731d0c013cf36}},
    {1233, 1, 2, 1, 0, {0x948e8e9a3ed54012, 0x948e8e9a3ed54012, 0x948e8e9a3ed54012, 0x948e8e9a3ed54012}},
    {1233, 1, 2, 0, 0, {0xc9843997b57a7cfa, 0xc9843997b57a7cfa, 0xc9843997b57a7cfa, 0xc9843997b57a7cfa}},
    {1233, 4, 1, 1, 0, {0xcfc96956b01040af, 0xcfc96956b01040af, 0xcfc96956b01040af, 0xcfc96956b01040af}},
    {1233, 4, 1, 0, 0, {0xe9cd7617638fc688, 0xe9cd7617638fc688, 0xe9cd7617638fc688, 0xe9cd7617638fc688}},
    {1233, 4, 2, 1, 0, {0x5198a04170855a8a, 0x5198a04170855a8a, 0x5198a04170855a8a, 0x5198a04170855a8a}},
    {1233, 4, 2, 0, 0, {0xb0733c21aee25deb, 0xb0733c21aee25deb, 0xb0733c21aee25deb, 0xb0733c21aee25deb}},
    {1234, 1, 1, 1, 0, {0xa441259965959ed8, 0xa441259965959ed8, 0xa441259965959ed8, 0xa441259965959ed8}},
    {1234, 1, 1, 0, 0, {0x44b357c25b06c873, 0x44b357c25b06c873, 0x44b357c25b06c873, 0x44b357c25b06c873}},
    {1234, 1, 2, 1, 0, {0x8458d534703d98f1, 0x8458d534703d98f1, 0x8458d534703d98f1, 0x8458d534703d98f1}},
    {1234, 1, 2, 0, 0, {0x80063f4c3abc6c1f, 0x80063f4c3abc6c1f, 0x80063f4c3abc6c1f, 0x80063f4c3abc6c1f}},
    {1234, 4, 1, 1, 0, {0xb8eade3e65cf8efc, 0xb8eade3e65cf8efc, 0xb8eade3e65cf8efc, 0xb8eade3e65cf8efc}},
    {1234, 4, 1, 0, 0, {0x128769fdef2d5615, 0x128769fdef2d5615, 0x128769fdef2d5615, 0x128769fdef2d5615}},
    {1234, 4, 2, 1, 0, {0x2a20b246278c8ec3, 0x2a20b246278c8ec3, 0x2a20b246278c8ec3, 0x2a20b246278c8ec3}},
    {1234, 4, 2, 0, 0, {0x7253dd1458d14024, 0x7253dd1458d14024, 0x7253dd1458d14024, 0x7253dd1458d14024}},
    {1236, 1, 1, 1, 0, {0x5323a9a5ba1a5115, 0x5323a9a5ba1a5115, 0x5323a9a5ba1a5115, 0x5323a9a5ba1a5115}},
    {1236, 1, 1, 0, 0, {0x9edc0b48878fedd2, 0x9edc0b48878fedd2, 0x9edc0b48878fedd2, 0x9edc0b48878fedd2}},
    {1236, 1, 2, 1, 0, {0x4e32d43b33ad9774, 0x4e32d43b33ad9774, 0x4e32d43b33ad9774, 0x4e32d43b33ad9774}},
    {1236, 1, 2, 0, 0, {0x3b839151a0b51f89, 0x3b839151a0b51f89, 0x3b839151a0b51f89, 0x3b839151a0b51f89}},
    {1236, 4, 1, 1, 0, {0x36273e809bd5b470, 0x36273e809bd5b470, 0x36273e809bd5b470, 0x36273e809bd5b470}},
    {1236, 4, 1, 0, 0, {0xb60c7efb6a77ac9f, 0xb60c7efb6a77ac9f, 0xb60c7efb6a77ac9f, 0xb60c7efb6a77ac9f}},
    {1236, 4, 2, 1, 0, {0xfadb95bf675badb8, 0xfadb95bf675badb8, 0xfadb95bf675badb8, 0xfadb95bf675badb8}},
    {1236, 4, 2, 0, 0, {0x3ef65701aac35742, 0x3ef65701aac35742, 0x3ef65701aac35742, 0x3ef65701aac35742}},
    {1235, 1, 1, 1, 0, {0xa26ff3427b3a83f1, 0x464acb3e96c7d384, 0xbcc6cece49053ce5, 0x1c00dab1a970c4dd}},
    {1235, 1, 1, 0, 0, {0xeb29997c452d06b5, 0xeb29997c452d06b5, 0xeb29997c452d06b5, 0xeb29997c452d06b5}},
    {1235, 1, 2, 1, 0, {0xbc6a51051de7f140, 0xf7e37f2197c59846, 0x2a1dc340198f2c70, 0x392d0c8b9a1a629c}},
    {1235, 1, 2, 0, 0, {0x9aac899201099c7e, 0x9aac899201099c7e, 0x9aac899201099c7e, 0x9aac899201099c7e}},
    {1235, 4, 1, 1, 0, {0x7fa1ed134bbb77e4, 0x59508730d7103fca, 0x720df2dad7938373, 0x938f3d7cfcb1a2be}},
    {1235, 4, 1, 0, 0, {0x0948c98b82289b96, 0x0948c98b82289b96, 0x0948c98b82289b96, 0x0948c98b82289b96}},
    {1235, 4, 2, 1, 0, {0xccf599d2b0141173, 0xccf599d2b0141173, 0xa5211d95a9d70d30, 0x8dbe8bb889b5ec72}},
    {1235, 4, 2, 0, 0, {0xc89bbfee2ebf1b82, 0xc89bbfee2ebf1b82, 0xc89bbfee2ebf1b82, 0xc89bbfee2ebf1b82}},
    {1239, 1, 1, 1, 0, {0xa7a9d23fde9baf27, 0xa7a9d23fde9baf27, 0xa7a9d23fde9baf27, 0xa7a9d23fde9baf27}},
    {1239, 1, 1, 0, 0, {0x13562e998661c26e, 0x13562e998661c26e, 0x13562e998661c26e, 0x13562e998661c26e}},
    {1239, 1, 2, 1, 0, {0xb2859cef9c7641e4, 0xb2859cef9c7641e4, 0xb2859cef9c7641e4, 0xb2859cef9c7641e4}},
    {1239, 1, 2, 0, 0, {0xcd53c5b18330a7e7, 0xcd53c5b18330a7e7, 0xcd53c5b18330a7e7, 0xcd53c5b18330a7e7}},
    {1239, 4, 1, 1, 0, {0xcd0eee95bf4b3100, 0xcd0eee95bf4b3100, 0xcd0eee95bf4b3100, 0xcd0eee95bf4b3100}},
    {1239, 4, 1, 0, 0, {0x5a36609049f56d7f, 0x5a36609049f56d7f, 0x5a36609049f56d7f, 0x5a36609049f56d7f}},
    {1239, 4, 2, 1, 0, {0x32d3af332efb49d2, 0x32d3af332efb49d2, 0x32d3af332efb49d2, 0x32d3af332efb49d2}},
    {1239, 4, 2, 0, 0, {0x164c1e998cc62152, 0x164c1e998cc62152, 0x164c1e998cc62152, 0x164c1e998cc62152}},
    {1240, 1, 1, 1, 0, {0x8c2b1b173540fd0b, 0x8c2b1b173540fd0b, 0x8c2b1b173540fd0b, 0x8c2b1b173540fd0b}},
    {1240, 1, 1, 0, 0, {0x0e5bc8eb3066017f, 0x0e5bc8eb3066017f, 0x0e5bc8eb3066017f, 0x0e5bc8eb3066017f}},
    {1240, 1, 2, 1, 0, {0x3c05c4fad826d12d, 0x3c05c4fad826d12d, 0x3c05c4fad826d12d, 0x3c05c4fad826d12d}},
    {1240, 1, 2, 0, 0, {0x526d57ba405155d5, 0x526d57ba405155d5, 0x526d57ba405155d5, 0x526d57ba405155d5}},
    {1240, 4, 1, 1, 0, {0x4ce84e8e5f81d386, 0x4ce84e8e5f81d386, 0x4ce84e8e5f81d386, 0x4ce84e8e5f81d386}},
    {1240, 4, 1, 0, 0, {0x92fb6ba8edac602a, 0x92fb6ba8edac602a, 0x92fb6ba8edac602a, 0x92fb6ba8edac602a}},
    {1240, 4, 2, 1, 0, {0xee8215054baaa81f, 0xee8215054baaa81f, 0xee8215054baaa81f, 0xee8215054baaa81f}},
    {1240, 4, 2, 0, 0, {0x8b89972fe9d832fb, 0x8b89972fe9d832fb, 0x8b89972fe9d832fb, 0x8b89972fe9d832fb}},
    {1237, 1, 1, 1, 0, {0xf85908c539997392, 0xf85908c539997392, 0xf85908c539997392, 0xf85908c539997392}},
    {1237, 1, 1, 0, 0, {0xda5aab4a28daf976, 0xda5aab4a28daf976, 0xda5aab4a28daf976, 0xda5aab4a28daf976}},
    {1237, 1, 2, 1, 0, {0x2dd056a4aa453687, 0x2dd056a4aa453687, 0x2dd056a4aa453687, 0x2dd056a4aa453687}},
    {1237, 1, 2, 0, 0, {0x96674d2f2f661aea, 0x96674d2f2f661aea, 0x96674d2f2f661aea, 0x96674d2f2f661aea}},
    {1237, 4, 1, 1, 0, {0x3fb9e38ebec3a766, 0x3fb9e38ebec3a766, 0x3fb9e38ebec3a766, 0x3fb9e38ebec3a766}},
    {1237, 4, 1, 0, 0, {0x98aad21079bcdf39, 0x98aad21079bcdf39, 0x98aad21079bcdf39, 0x98aad21079bcdf39}},
    {1237, 4, 2, 1, 0, {0x03e40de93475afd4, 0x03e40de93475afd4, 0x03e40de93475afd4, 0x03e40de93475afd4}},
    {1237, 4, 2, 0, 0, {0xdb5afe71d5cb0919, 0xdb5afe71d5cb0919, 0xdb5afe71d5cb0919, 0xdb5afe71d5cb0919}},
    {1238, 1, 1, 1, 0, {0xc8d0ccad1766e5a9, 0xc8d0ccad1766e5a9, 0xd2ef79e701948b11, 0xaf8a850f6741e055}},
    {1238, 1, 1, 0, 0, {0xac33fcf9885a91d9, 0xac33fcf9885a91d9, 0xac33fcf9885a91d9, 0xac33fcf9885a91d9}},
    {1238, 1, 2, 1, 0, {0x3d0312ba74b059de, 0x91c21786f0ea5302, 0x2cfefd87e5129baf, 0xcfb3c29053dc1c51}},
    {1238, 1, 2, 0, 0, {0x32982f9ed336acc4, 0x32982f9ed336acc4, 0x32982f9ed336acc4, 0x32982f9ed336acc4}},
    {1238, 4, 1, 1, 0, {0x0e7b37370ebeb6c0, 0x55a9fa4d7495a574, 0xff780bedec7e5116, 0x96116c640c885bdc}},
    {1238, 4, 1, 0, 0, {0x8c853d31893845cc, 0x8c853d31893845cc, 0x8c853d31893845cc, 0x8c853d31893845cc}},
    {1238, 4, 2, 1, 0, {0x341647e2424529c5, 0x3123324e1e2a47fa, 0x7c34883a9f56ab98, 0xbbd6a592659f39c5}},
    {1238, 4, 2, 0, 0, {0xd2696a9ea624733d, 0xd2696a9ea624733d, 0xd2696a9ea624733d, 0xd2696a9ea624733d}},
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
    {1251, 1, 2, 1, 0, {0x21d225ec0653c1dd, 0x7f6704fd275de46a, 0x412ead382eb94d43, 0xa2fb2b59f40ece15}},
    {1251, 1, 2, 0, 0, {0xea594f1079cd4ee9, 0xea594f1079cd4ee9, 0xea594f1079cd4ee9, 0xea594f1079cd4ee9}},
    {1251, 4, 1, 1, 0, {0x96d11d2e6a973773, 0x11416ff6f70b8ad7, 0xa98b97849b9d245d, 0xaa40b21d0c27442f}},
    {1251, 4, 1, 0, 0, {0xa1afa79d8d6930e5, 0xa1afa79d8d6930e5, 0xa1afa79d8d6930e5, 0xa1afa79d8d6930e5}},
    {1251, 4, 2, 1, 0, {0x9cae1aec262f75d9, 0x9a8651e5196027b7, 0x1ec0b46e6e152e2b, 0xa22455fdc6909c2c}},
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
    {1241, 1, 1, 1, 0, {0xbb9909675e035af5, 0xbb9909675e035af5, 0x3a9a9dc525f6f717, 0xc28c45427d9ab547}},
    {1241, 1, 1, 0, 0, {0x8d9fb6ab861dd9cb, 0x8d9fb6ab861dd9cb, 0x8d9fb6ab861dd9cb, 0x8d9fb6ab861dd9cb}},
    {1241, 1, 2, 1, 0, {0x2f9eb4e07bf6e54d, 0x2f9eb4e07bf6e54d, 0x6ad3a53bb6c5b322, 0x905ba6ae3ac788d3}},
    {1241, 1, 2, 0, 0, {0xcbb43af71a4da2c9, 0xcbb43af71a4da2c9, 0xcbb43af71a4da2c9, 0xcbb43af71a4da2c9}},
    {1241, 4, 1, 1, 0, {0x402c2d236f8ff5f2, 0x402c2d236f8ff5f2, 0x510603f2ad81d057, 0xcfe50320dc7961f2}},
    {1241, 4, 1, 0, 0, {0x993fc9f699142004, 0x993fc9f699142004, 0x993fc9f699142004, 0x993fc9f699142004}},
    {1241, 4, 2, 1, 0, {0x961424bd5514232d, 0x961424bd5514232d, 0xa7bbfb519eaff7c7, 0x559611d54feb91dd}},
    {1241, 4, 2, 0, 0, {0xd00fc3e18f967286, 0xd00fc3e18f967286, 0xd00fc3e18f967286, 0xd00fc3e18f967286}},
    {1242, 1, 1, 1, 0, {0xf082b2d4ac25546d, 0xf082b2d4ac25546d, 0x4674faff19c64cee, 0x6e70e922276bd72b}},
    {1242, 1, 1, 0, 0, {0xa243bc9aef017954, 0xa243bc9aef017954, 0xa243bc9aef017954, 0xa243bc9aef017954}},
    {1242, 1, 2, 1, 0, {0x7b400088faf4ad0e, 0x7b400088faf4ad0e, 0x8627aff01d8164ba, 0x7bac296f67c411df}},
    {1242, 1, 2, 0, 0, {0x5b35ff39a7dd04a6, 0x5b35ff39a7dd04a6, 0x5b35ff39a7dd04a6, 0x5b35ff39a7dd04a6}},
    {1242, 4, 1, 1, 0, {0x01350fb41e120fd2, 0x01350fb41e120fd2, 0xc7661093659fa2e8, 0x7254952fe16d2eb5}},
    {1242, 4, 1, 0, 0, {0xdce77993b20e8d5a, 0xdce77993b20e8d5a, 0xdce77993b20e8d5a, 0xdce77993b20e8d5a}},
    {1242, 4, 2, 1, 0, {0xd851924d848e8ad4, 0xd851924d848e8ad4, 0xaa799c836b62b398, 0x88b8e7ad51d0ff22}},
    {1242, 4, 2, 0, 0, {0xa19b6fe398ac2f30, 0xa19b6fe398ac2f30, 0xa19b6fe398ac2f30, 0xa19b6fe398ac2f30}},
    {1243, 1, 1, 1, 0, {0x1c9f0401e1b95cb3, 0x1c9f0401e1b95cb3, 0xd57b23906dbed264, 0x2a50a92c181ed1a4}},
    {1243, 1, 1, 0, 0, {0x80bc4b74b0f88e00, 0x80bc4b74b0f88e00, 0x80bc4b74b0f88e00, 0x80bc4b74b0f88e00}},
    {1243, 1, 2, 1, 0, {0xa63c354c06b95f77, 0xa63c354c06b95f77, 0xaebd4dc05ffdd52f, 0xd6b2345f067df201}},
    {1243, 1, 2, 0, 0, {0x2fe64ba3d33922d4, 0x2fe64ba3d33922d4, 0x2fe64ba3d33922d4, 0x2fe64ba3d33922d4}},
    {1243, 4, 1, 1, 0, {0x92858797797e361c, 0x92858797797e361c, 0xacbfe13b449bb108, 0x8475a96e0f7ad5c8}},
    {1243, 4, 1, 0, 0, {0x79cacac754e2976d, 0x79cacac754e2976d, 0x79cacac754e2976d, 0x79cacac754e2976d}},
    {1243, 4, 2, 1, 0, {0x335e7b2a8ca15392, 0x335e7b2a8ca15392, 0x4b22e97c00dd499b, 0xb543577a093f11c2}},
    {1243, 4, 2, 0, 0, {0xf32267d23c670cd9, 0xf32267d23c670cd9, 0xf32267d23c670cd9, 0xf32267d23c670cd9}},
    {1244, 1, 1, 1, 0, {0x874d888a360a0a86, 0x874d888a360a0a86, 0x148896b9372353da, 0x6d151fdcb7e1225e}},
    {1244, 1, 1, 0, 0, {0xe2beb200186bc02c, 0xe2beb200186bc02c, 0xe2beb200186bc02c, 0xe2beb200186bc02c}},
    {1244, 1, 2, 1, 0, {0xf8a9d11de188b6ad, 0xf8a9d11de188b6ad, 0x8c4dd5d1ec8a8b5e, 0xb52c3f2bb3e825d1}},
    {1244, 1, 2, 0, 0, {0xf9f13ed5f2b94a3d, 0xf9f13ed5f2b94a3d, 0xf9f13ed5f2b94a3d, 0xf9f13ed5f2b94a3d}},
    {1244, 4, 1, 1, 0, {0x0b67edc0d6559d3a, 0x0b67edc0d6559d3a, 0xbe10748e9304d2cf, 0xeb92ca579df99211}},
    {1244, 4, 1, 0, 0, {0xe66b6db3354c724d, 0xe66b6db3354c724d, 0xe66b6db3354c724d, 0xe66b6db3354c724d}},
    {1244, 4, 2, 1, 0, {0xfea000fd73a90adb, 0xfea000fd73a90adb, 0x1d570ac38c0c7444, 0xa62c9e62610af5e2}},
    {1244, 4, 2, 0, 0, {0xdab42092e792f78a, 0xdab42092e792f78a, 0xdab42092e792f78a, 0xdab42092e792f78a}},
    {1253, 1, 1, 1, 0, {0x1dc0de29057675e8, 0xa60725f5fdb1d4e8, 0x9ce8d83ded09ae20, 0x5869384ef54f1e8b}},
    {1253, 1, 1, 0, 0, {0xc28039d66687bd22, 0xc28039d66687bd22, 0xc28039d66687bd22, 0xc28039d66687bd22}},
    {1253, 1, 2, 1, 0, {0x49652b5f4b3c237c, 0xd3e96ba01723178e, 0x6759b3d25ca2ad26, 0x6f72dcf323aa479c}},
    {1253, 1, 2, 0, 0, {0x7e6ef565524c7160, 0x7e6ef565524c7160, 0x7e6ef565524c7160, 0x7e6ef565524c7160}},
    {1253, 4, 1, 1, 0, {0xe2e3f5472923f762, 0x3d8c62fd27f91cf9, 0x79c0041e88eb8116, 0xb80f0c7ff9ff8852}},
    {1253, 4, 1, 0, 0, {0xc420f7fbc7e3fe08, 0xc420f7fbc7e3fe08, 0xc420f7fbc7e3fe08, 0xc420f7fbc7e3fe08}},
    {1253, 4, 2, 1, 0, {0x33975dea140246d0, 0x7e3052d874fa83ed, 0xb29d551458b84f9f, 0x49b5bbac22df40ee}},
    {1253, 4, 2, 0, 0, {0xf8cdb3238d7f52c4, 0xf8cdb3238d7f52c4, 0xf8cdb3238d7f52c4, 0xf8cdb3238d7f52c4}},
    {1254, 1, 1, 1, 0, {0x012cd1cf17296655, 0x012cd1cf17296655, 0x24f63575dafc8cd1, 0xc7c50b1a20dbe915}},
    {1254, 1, 1, 0, 0, {0x782e7964b05d61a7, 0x782e7964b05d61a7, 0x782e7964b05d61a7, 0x782e7964b05d61a7}},
    {1254, 1, 2, 1, 0, {0xb52d6279ba54e645, 0xb52d6279ba54e645, 0xb03a3e7e4962cf6a, 0x8ed1a2b0b3ef1918}},
    {1254, 1, 2, 0, 0, {0x332d709521d6fc66, 0x332d709521d6fc66, 0x332d709521d6fc66, 0x332d709521d6fc66}},
    {1254, 4, 1, 1, 0, {0xbf0dae4fa7b0c630, 0xbf0dae4fa7b0c630, 0x8bc57c98098dff78, 0x6eceac8d0bfc1fb1}},
    {1254, 4, 1, 0, 0, {0x9727bfedf33d2b10, 0x9727bfedf33d2b10, 0x9727bfedf33d2b10, 0x9727bfedf33d2b10}},
    {1254, 4, 2, 1, 0, {0x492f93286e22b3f3, 0x492f93286e22b3f3, 0xc4a4e19547c9bd10, 0xaac7670a5709e47a}},
    {1254, 4, 2, 0, 0, {0x46efd10fdfa10aea, 0x46efd10fdfa10aea, 0x46efd10fdfa10aea, 0x46efd10fdfa10aea}},
};

// A fixed picture, in integers only so that no maths library can change it: a smooth
// product of two triangle waves, sharp full-swing edges every 97 columns and 61 lines,
// and pixel-sized checks in the bottom quarter. Both modes meet long runs, flat blocks
// and escapes at every boundary of 64, and the model-based mode overruns its first pass
// at 1254 (the Cb Y Cr Y order) and codes the picture again in the fallback pass.
// 10-bit sample values; the 8-bit formats keep their top 8 bits.
std::vector<uint8_t> GoldenSource(uint32_t width, uint32_t height, uint32_t pixelFormat) {
  const bool wide = pixelFormat == kPixel16Bit10;
  const size_t samples = static_cast<size_t>(width) * height * 2;
  std::vector<uint8_t> out(samples * (wide ? 2 : 1));
  for (uint32_t y = 0; y < height; ++y)
    for (uint32_t x = 0; x < 2 * width; ++x) {
      const int tx = std::abs(static_cast<int>(x % 148) - 74);
      const int ty = std::abs(static_cast<int>(y % 92) - 46);
      int v = 64 + (tx * ty * 800) / (74 * 46);
      if ((x / 2) % 97 < 3 || y % 61 == 0) v = (x & 1) ? 1019 : 4;
      if (y >= height * 3 / 4) v = ((x / 2 + y) & 1) ? 940 : 64;
      enctest::StoreSample(out, static_cast<size_t>(y) * width * 2 + x, v, wide);
    }
  return out;
}

// FNV-1a, 64 bits.
uint64_t Checksum(const uint8_t* p, size_t n) {
  uint64_t h = 0xcbf29ce484222325ull;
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
  enctest::EngineSetup setup(id, f.pixelFormat);
  setup.info.componentOrder = static_cast<uint16_t>(f.order);
  HDEncoder engine;
  int32_t rc = engine.SetModeWord(mode);
  if (rc == 0) rc = engine.Init(&setup.setup);
  if (rc == 0) rc = engine.SetThreadCount(threads);
  if (rc == 0) rc = engine.StartWorkers(threads);
  if (rc != 0) return rc;
  GuardedBuffer src(source.size());
  std::memcpy(src.data(), source.data(), source.size());
  GuardedBuffer dst(setup.entry.frameSize, 0xCD);
  rc = engine.EncodeFrame(src.data(), dst.data());
  *checksum = Checksum(dst.data(), dst.size());
  EXPECT_TRUE(dst.GuardsIntact());
  return rc;
}

std::string Row(const Golden& g) {
  char text[160];
  std::snprintf(text, sizeof text, "    {%u, %u, %u, %u, %d, {0x%016llx, 0x%016llx, 0x%016llx, 0x%016llx}},",
                g.id, g.pixelFormat, g.order, g.mode, g.result, static_cast<unsigned long long>(g.checksum[0]),
                static_cast<unsigned long long>(g.checksum[1]), static_cast<unsigned long long>(g.checksum[2]),
                static_cast<unsigned long long>(g.checksum[3]));
  return text;
}

const Golden* FindGolden(uint32_t id, const SourceFormat& f, uint32_t mode) {
  for (const Golden& g : kGolden)
    if (g.id == id && g.pixelFormat == f.pixelFormat && g.order == f.order && g.mode == mode) return &g;
  return nullptr;
}

// The table's IDs in table order (the cases are listed at load, before the table is
// certain to be built; GoldenIds.AreTheTable checks the list).
constexpr uint32_t kTableIds[kCidTableSize] = {1233, 1234, 1236, 1235, 1239, 1240, 1237, 1238,
                                               1252, 1251, 1250, 32768, 32769, 32770, 32771, 32772,
                                               32773, 36864, 1241, 1242, 1243, 1244, 1253, 1254};

TEST(GoldenIds, AreTheTable) {
  for (int i = 0; i < kCidTableSize; ++i) EXPECT_EQ(kTableIds[i], g_cidTable[i].compressionID) << i;
}

class GoldenFrames : public testing::TestWithParam<uint32_t> {};

TEST_P(GoldenFrames, EveryFormatThreadClassAndModeKeepsItsBytes) {
  const CIDTableEntry* entry = FindCIDEntry(GetParam());
  ASSERT_NE(entry, nullptr);
  const CIDTableEntry& e = *entry;
  std::string now;
  for (const SourceFormat& f : kFormats) {
    const std::vector<uint8_t> source = GoldenSource(e.frameWidth, e.frameHeight, f.pixelFormat);
    for (uint32_t mode : kModes) {
      Golden g{e.compressionID, f.pixelFormat, f.order, mode, 0, {}};
      const Golden* want = FindGolden(e.compressionID, f, mode);
      for (int t = 0; t < 4; ++t) {
        const int32_t rc = EncodeOnce(e.compressionID, f, kThreadCounts[t], mode, source, &g.checksum[t]);
        if (t == 0) g.result = rc;
        EXPECT_EQ(rc, g.result) << "n=" << kThreadCounts[t];
      }
      now += Row(g) + "\n";
      if (want == nullptr) {
        ADD_FAILURE() << "no golden row for " << Row(g);
        continue;
      }
      EXPECT_EQ(g.result, want->result) << Row(*want);
      for (int t = 0; t < 4; ++t)
        EXPECT_EQ(g.checksum[t], want->checksum[t]) << Row(*want) << " n=" << kThreadCounts[t];
    }
  }
  if (HasFailure()) std::printf("rows the encoder gives now:\n%s", now.c_str());
}

INSTANTIATE_TEST_SUITE_P(Ids, GoldenFrames, testing::ValuesIn(kTableIds),
                         [](const testing::TestParamInfo<uint32_t>& i) { return std::to_string(i.param); });

}  // namespace
