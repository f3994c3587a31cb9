// The resampler's filter tables: polyphase descriptors (coefficients in units of 1/2048,
// each output's row summing to 2048, but 512 for the 4:1 table) and the draft tap tables.
#include "resampler/resampler.h"

namespace {

// 4 outputs per 3 inputs: output j sits at source position 3j / 4; output 0 of a group
// is a copy of its first sample.
constexpr PolyphaseFilterDescriptor kUp4x3 = {
    4, 3, 3,
    {0, 0, 1, 2},
    {0, 7, 15, 23},
    {7, 8, 8, 8},
    {0, 0, 0, 2048, 0, 0, 0,
     -13, 62, -182, 577, 1834, -307, 109, -32,
     -30, 117, -333, 1270, 1270, -333, 117, -30,
     -32, 109, -307, 1834, 577, -182, 62, -13}};

// 3 outputs per 4 inputs: output j centred on source position 4j / 3.
constexpr PolyphaseFilterDescriptor kDown3x4 = {
    3, 4, 7,
    {0, 1, 2},
    {0, 15, 31},
    {15, 16, 16},
    {-12, 34, -43, 0, 119, -292, 449, 1538, 449, -292, 119, 0, -43, 34, -12,
     -12, 19, 0, -61, 142, -170, 0, 1383, 968, -256, 0, 85, -73, 29, 0, -6,
     -6, 0, 29, -73, 85, 0, -256, 968, 1383, 0, -170, 142, -61, 0, 19, -12}};

// 3 outputs per 2 inputs (mode 2).
constexpr PolyphaseFilterDescriptor kUp3x2 = {
    3, 2, 7,
    {0, 0, 1},
    {0, 15, 31},
    {15, 16, 16},
    {0, 0, 0, 0, 0, 0, 0, 2048, 0, 0, 0, 0, 0, 0, 0,
     -6, 16, -33, 59, -100, 170, -312, 836, 1691, -402, 205, -119, 71, -40, 21, -9,
     -9, 21, -40, 71, -119, 205, -402, 1691, 836, -312, 170, -100, 59, -33, 16, -6}};

// 2 outputs per 3 inputs (mode 2).
constexpr PolyphaseFilterDescriptor kDown2x3 = {
    2, 3, 7,
    {0, 1},
    {0, 15},
    {15, 16},
    {11, 0, -47, 82, 0, -248, 546, 1360, 546, -248, 0, 82, -47, 0, 11,
     0, 17, -34, 0, 107, -184, 0, 1118, 1118, 0, -184, 107, 0, -34, 17, 0}};

}  // namespace

const PolyphaseFilterDescriptor g_polyphaseUp4x3 = kUp4x3;
const PolyphaseFilterDescriptor g_polyphaseDown3x4 = kDown3x4;
const PolyphaseFilterDescriptor g_polyphaseUp3x2Luma = kUp3x2;
const PolyphaseFilterDescriptor g_polyphaseUp3x2Chroma = kUp3x2;
const PolyphaseFilterDescriptor g_polyphaseDown2x3Luma = kDown2x3;
const PolyphaseFilterDescriptor g_polyphaseDown2x3Chroma = kDown2x3;

// 4 outputs per input (mode 4), laid out for a line stuffed with three zeros after every
// sample; each output's coefficients sum to 512.
const PolyphaseFilterDescriptor g_polyphaseUp4x1 = {
    4, 1, 1,
    {0, 1, 2, 3},
    {0, 15, 30, 45},
    {15, 15, 15, 15},
    {0, 0, 0, 23, 0, 0, 0, 466, 0, 0, 0, 23, 0, 0, 0,
     0, 0, -23, 0, 0, 0, 413, 0, 0, 0, 131, 0, 0, 0, -9,
     0, -23, 0, 0, 0, 279, 0, 0, 0, 279, 0, 0, 0, -23, 0,
     -9, 0, 0, 0, 131, 0, 0, 0, 413, 0, 0, 0, -23, 0, 0}};

// 1 output per 4 inputs (mode 4), centred on source position 4j.
const PolyphaseFilterDescriptor g_polyphaseDown1x4 = {
    1, 4, 7,
    {0},
    {0},
    {15},
    {-38, -5, 48, 116, 189, 255, 300, 318, 300, 255, 189, 116, 48, -5, -38}};

const int16_t g_draftTaps4x3[4 * kDraftTaps] = {
    9,  -5,   -141, 1402, 960,  -203, 26,  0,
    18, -72,  87,   1667, 478,  -157, 28,  0,
    28, -157, 478,  1667, 87,   -72,  18,  0,
    26, -203, 960,  1402, -141, -5,   9,   0,
};

const int16_t g_draftTaps3x2[3 * kDraftTaps] = {
    10, -13,  -114, 1460, 876,  -198, 26,  0,
    22, -112, 263,  1702, 263,  -112, 22,  0,
    26, -198, 876,  1460, -114, -13,  10,  0,
};
