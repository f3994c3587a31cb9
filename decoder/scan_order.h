// Scan tables of the 8 x 8 blocks: the standard zigzag scan and IdctScanOrder, which maps
// a zigzag scan position to the inverse DCT's input element (transposed, row and column
// numbers bit-reversed: element 8 * rev3(x) + rev3(y) for zigzag position (y, x)).
#pragma once

#include <array>
#include <cstdint>

namespace scan_detail {

// Raster index (8 * row + column) of each zigzag scan position (JPEG / MPEG-2 scan).
constexpr std::array<uint8_t, 64> MakeZigzagToRaster() {
  std::array<uint8_t, 64> out{};
  int y = 0, x = 0;
  for (int p = 0; p < 64; ++p) {
    out[p] = static_cast<uint8_t>(8 * y + x);
    if (((x + y) & 1) == 0) {  // moving up-right
      if (x == 7) ++y; else if (y == 0) ++x; else { --y; ++x; }
    } else {                   // moving down-left
      if (y == 7) ++x; else if (x == 0) ++y; else { ++y; --x; }
    }
  }
  return out;
}

constexpr uint8_t Rev3(int v) {
  return static_cast<uint8_t>(((v & 1) << 2) | (v & 2) | ((v >> 2) & 1));
}

constexpr std::array<uint16_t, 64> MakeIdctScanOrder() {
  std::array<uint16_t, 64> out{};
  const std::array<uint8_t, 64> raster = MakeZigzagToRaster();
  for (int p = 0; p < 64; ++p) {
    const int y = raster[p] >> 3, x = raster[p] & 7;
    out[p] = static_cast<uint16_t>(8 * Rev3(x) + Rev3(y));
  }
  return out;
}

constexpr std::array<uint8_t, 64> MakeRasterToZigzag() {
  std::array<uint8_t, 64> out{};
  const std::array<uint8_t, 64> raster = MakeZigzagToRaster();
  for (int p = 0; p < 64; ++p) out[raster[p]] = static_cast<uint8_t>(p);
  return out;
}

}  // namespace scan_detail

// Zigzag scan position -> raster index.
inline constexpr std::array<uint8_t, 64> kZigzagToRaster = scan_detail::MakeZigzagToRaster();
// Raster index -> zigzag scan position (where weights and forward-DCT outputs are stored).
inline constexpr std::array<uint8_t, 64> kRasterToZigzag = scan_detail::MakeRasterToZigzag();
// Zigzag scan position -> element of the inverse DCT's input block.
inline constexpr std::array<uint16_t, 64> IdctScanOrder = scan_detail::MakeIdctScanOrder();

static_assert(IdctScanOrder[0] == 0 && IdctScanOrder[1] == 32 && IdctScanOrder[2] == 4 &&
              IdctScanOrder[11] == 38 && IdctScanOrder[63] == 63,
              "IdctScanOrder begins 0, 32, 4, ... 38 and ends 63");
