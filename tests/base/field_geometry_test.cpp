// Field geometry of every field layout code against the placements the block walk, the
// input formatters and the decode driver are built to: the groups, the lines a picture
// keeps, the rows its lines and macroblock rows take, the lower field area and the
// resolutions each layout is placed at.
#include <gtest/gtest.h>

#include <initializer_list>

#include "base/field_geometry.h"

namespace {

constexpr bool kFrame = true, kField = false;

TEST(FieldGeometry, GroupsOfTheLayoutCodes) {
  const struct {
    std::initializer_list<uint32_t> codes;
    FieldPlacement placement;
  } groups[] = {
      {{1, 2, 64}, FieldPlacement::kInterleaved},
      {{4, 128}, FieldPlacement::kStackedUpperFirst},
      {{8, 256}, FieldPlacement::kStackedLowerFirst},
      {{16, 512}, FieldPlacement::kFirstFieldOnly},
      {{32, 1024}, FieldPlacement::kSecondFieldOnly},
      // No field, several fields at once, a bit above 1024, a negative signed word.
      {{0, 3, 5, 96, 2048, 0x80000000u, 0xFFFFFFFFu}, FieldPlacement::kInvalid},
  };
  for (const auto& group : groups) {
    for (uint32_t code : group.codes) {
      const FieldGeometry g = DecodeFieldLayout(code, kFrame, kResolutionFull, 3840, 4096, 1080);
      EXPECT_EQ(group.placement, g.placement) << code;
      const bool stacked = group.placement == FieldPlacement::kStackedUpperFirst ||
                           group.placement == FieldPlacement::kStackedLowerFirst;
      EXPECT_EQ(stacked, g.stacked) << code;
      EXPECT_EQ(stacked, g.splitsLines) << code;
      // Fields one after the other: field 1 on top for 4/128, below for 8/256.
      EXPECT_EQ(group.placement == FieldPlacement::kStackedLowerFirst, g.firstFieldBelow) << code;
      EXPECT_EQ(stacked ? 3840u * 1080 / 2 + 4096 : 0u, g.secondArea) << code;
      EXPECT_EQ(group.placement != FieldPlacement::kInvalid, g.served) << code;
    }
  }
}

// Where a macroblock row's lines go, by layout group, coding and divisor: the first line
// and line step of the lines kept, the row step between lines of one area, the host rows
// one macroblock row covers, and whether the lines alternate between two field areas.
struct PlacementCase {
  std::initializer_list<uint32_t> codes;
  bool frame;
  uint32_t resolution;
  uint32_t firstLine, lineStep, rowStep, rows;
  bool split;
};

const PlacementCase kPlacementCases[] = {
    // Interleaved: a frame row by row; a field every other row.
    {{1, 2, 64}, kFrame, 1, 0, 1, 1, 16, false},
    {{1, 2, 64}, kField, 1, 0, 1, 2, 32, false},
    // Stacked, frame-coded: 8 rows in each area; field-coded: each field row by row.
    {{4, 128, 8, 256}, kFrame, 1, 0, 1, 1, 8, true},
    {{4, 128, 8, 256, 16, 512, 32, 1024}, kField, 1, 0, 1, 1, 16, false},
    // One field of a frame: the even lines (16/512) or the odd lines (32/1024).
    {{16, 512}, kFrame, 1, 0, 2, 1, 8, false},
    {{32, 1024}, kFrame, 1, 1, 2, 1, 8, false},
    // Reduced resolution: 8 and 16 rows at half, 4 and 8 at quarter.
    {{16, 512}, kFrame, 2, 0, 2, 1, 8, false},
    {{32, 1024}, kFrame, 2, 1, 2, 1, 8, false},
    {{16, 512, 32, 1024}, kField, 2, 0, 1, 1, 16, false},
    {{16, 512}, kFrame, 4, 0, 2, 1, 4, false},
    {{32, 1024}, kFrame, 4, 1, 2, 1, 4, false},
    {{16, 512, 32, 1024}, kField, 4, 0, 1, 1, 8, false},
};

TEST(FieldGeometry, LinesAndRowsOfEachPlacement) {
  for (const PlacementCase& c : kPlacementCases) {
    for (uint32_t code : c.codes) {
      const FieldGeometry g = DecodeFieldLayout(code, c.frame, c.resolution);
      const auto name = ::testing::Message() << "layout " << code << (c.frame ? " frame" : " field")
                                             << " resolution " << c.resolution;
      EXPECT_EQ(c.firstLine, g.firstLine) << name;
      EXPECT_EQ(c.lineStep, g.lineStep) << name;
      EXPECT_EQ(c.rowStep, g.rowStep) << name;
      EXPECT_EQ(c.rows, g.rowsPerMacroblockRow) << name;
      EXPECT_EQ(c.split, g.splitsLines) << name;
    }
  }
}

TEST(FieldGeometry, LowerFieldArea) {
  // Row bytes R, frame lines L, gap G: the lower area starts (R x L) / 2 + G bytes in.
  EXPECT_EQ(1920u * 2 * 540 + 1024, DecodeFieldLayout(4, kField, 1, 1920 * 2, 1024, 1080).secondArea);
  EXPECT_EQ(1920u * 2 * 540 + 1024, DecodeFieldLayout(256, kFrame, 1, 1920 * 2, 1024, 1080).secondArea);
  // The 8+2-bit format's rows carry a quarter more for the 2-bit plane: (R x L) / 2 +
  // (R x L) / 8 + G for the 8-bit row R.
  EXPECT_EQ(3840u * 1080 / 2 + 3840u * 1080 / 8 + 64,
            DecodeFieldLayout(4, kField, 1, 3840 + 3840 / 4, 64, 1080).secondArea);
  // Height 32 and 80-byte rows: the second field 1280 bytes on; an odd height splits at
  // the lower half.
  EXPECT_EQ(1280u, DecodeFieldLayout(8, kFrame, 1, 80, 0, 32).secondArea);
  EXPECT_EQ(540u * 64, DecodeFieldLayout(128, kFrame, 1, 64, 0, 1081).secondArea);
  for (uint32_t code : {1u, 2u, 16u, 32u, 64u, 512u, 1024u, 0u})
    EXPECT_EQ(0u, DecodeFieldLayout(code, kFrame, 1, 3840, 1024, 1080).secondArea) << code;
}

TEST(FieldGeometry, ResolutionsEachLayoutIsPlacedAt) {
  for (uint32_t code : {1u, 2u, 4u, 8u, 16u, 32u, 64u, 128u, 256u, 512u, 1024u}) {
    const bool single = code == 16 || code == 32 || code == 512 || code == 1024;
    for (bool frame : {kFrame, kField}) {
      // Full resolution places every layout; split-field rows every layout with two fields.
      const FieldGeometry full = DecodeFieldLayout(code, frame, kResolutionFull);
      EXPECT_TRUE(full.served) << code;
      EXPECT_EQ(!single, full.servedSplitRows) << code;
      // Half and quarter resolution place only one field's lines.
      for (uint32_t resolution : {kResolutionHalf, kResolutionQuarter}) {
        const FieldGeometry reduced = DecodeFieldLayout(code, frame, resolution);
        EXPECT_EQ(single, reduced.served) << code << " at " << resolution;
        EXPECT_EQ(single, reduced.servedSplitRows) << code << " at " << resolution;
      }
      // A word that is no resolution code places nothing.
      for (uint32_t resolution : {0u, 3u, 8u}) {
        EXPECT_FALSE(DecodeFieldLayout(code, frame, resolution).served) << code << " at " << resolution;
        EXPECT_FALSE(DecodeFieldLayout(code, frame, resolution).servedSplitRows) << code;
      }
    }
  }
  for (uint32_t code : {0u, 3u, 2048u})
    for (uint32_t resolution : {1u, 2u, 4u}) {
      EXPECT_FALSE(DecodeFieldLayout(code, kFrame, resolution).served) << code;
      EXPECT_FALSE(DecodeFieldLayout(code, kFrame, resolution).servedSplitRows) << code;
    }
}

TEST(FieldGeometry, DivisorOfResolutionCodes) {
  // Rows shrink by 2 and 4 for the half and quarter codes, and not at all for any other.
  const uint32_t want[][2] = {{1, 1}, {2, 2}, {4, 4}, {0, 1}, {3, 1}, {8, 1}};
  for (const auto& w : want) EXPECT_EQ(w[1], DivisorOfResolution(w[0])) << w[0];
}

}  // namespace
