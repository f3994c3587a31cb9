// Host-side picture handling for orvex: formats, generated picture, packing, PSNR, PPM.
#include "tools/orvex/picture.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>

#ifdef ORVEX_HAVE_PNG
#include <png.h>
#endif

#include "tools/orvex/io.h"
#include "tools/orvex/rgb_picture.h"

namespace orvex {
namespace {

// Columns after the name are the component code, the component order and the pixel format number
// that the switches below test. FindFormat hands out pointers into this table, and the table is
// const, so they stay valid.
const std::vector<PixelFormat> kFormats = {
    {"uyvy", 8, 2, 1},    {"yuy2", 8, 1, 1},    {"yuv16", 8, 2, 4},  {"yuv2.14", 8, 2, 8},
    {"yuvf", 8, 2, 32},   {"yuv10p", 8, 2, 64}, {"v210", 8, 2, 1024}, {"argb", 2, 4, 1},
    {"bgra", 2, 8, 1},    {"rgb16", 2, 4, 4},   {"rgb2.14", 2, 4, 8}, {"rgbs", 2, 4, 16},
};

// Codes 4 and 8 get the same treatment, although the table uses only 8 for its YCbCr entries.
bool IsYcbcr(const PixelFormat& f) { return f.componentCode == 4 || f.componentCode == 8; }

// Limits to the full 10-bit range, not to the studio range, so values below 64 or above 940
// survive.
uint16_t Clamp10(int v) { return static_cast<uint16_t>(std::min(1023, std::max(0, v))); }

// Writing byte by byte fixes the result as little-endian on any host and puts no alignment demand
// on p, which may point anywhere in a caller's buffer.
inline void Put16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
inline uint16_t Get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline void Put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
inline uint32_t Get32(const uint8_t* p) {
  return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

// 2.14 and float: luma 64..940 -> 0..1.0, chroma 64..960 -> -0.5..+0.5.
double LumaToUnit(uint16_t v) { return (v - 64.0) / 876.0; }
double ChromaToUnit(uint16_t v) { return (v - 512.0) / 896.0; }
// Rounds before clamping, so excursions above 1.0 are kept as far as 1023: 1.05 gives 983.8 and is
// stored as 984.
uint16_t UnitToLuma(double u) { return Clamp10(static_cast<int>(std::lround(u * 876.0 + 64.0))); }
uint16_t UnitToChroma(double u) { return Clamp10(static_cast<int>(std::lround(u * 896.0 + 512.0))); }

// Sample k (0..3) of pixel pair `pair` on row `row`, in Cb Y0 Cr Y1 logical order.
uint16_t PairSample(const Planes& p, uint32_t row, uint32_t pair, int k) {
  switch (k) {
    case 0: return p.cb[size_t(row) * (p.width / 2) + pair];
    case 1: return p.y[size_t(row) * p.width + 2 * pair];
    case 2: return p.cr[size_t(row) * (p.width / 2) + pair];
    default: return p.y[size_t(row) * p.width + 2 * pair + 1];
  }
}
// Must keep the same k-to-plane mapping as PairSample, since packing reads through one and
// unpacking writes through the other.
void SetPairSample(Planes* p, uint32_t row, uint32_t pair, int k, uint16_t v) {
  switch (k) {
    case 0: p->cb[size_t(row) * (p->width / 2) + pair] = v; break;
    case 1: p->y[size_t(row) * p->width + 2 * pair] = v; break;
    case 2: p->cr[size_t(row) * (p->width / 2) + pair] = v; break;
    default: p->y[size_t(row) * p->width + 2 * pair + 1] = v; break;
  }
}
// Position in memory of logical sample k for the component order (1: Y0 Cb Y1 Cr).
int Slot(const PixelFormat& f, int k) {
  // The table swaps 0 with 1 and 2 with 3, so it is its own inverse and the same call serves both
  // packing and unpacking.
  static const int kOrder1[4] = {1, 0, 3, 2};
  return f.componentOrder == 1 ? kOrder1[k] : k;
}

// v210: six pixels in four words, Cb0 Y0 Cr0 | Y1 Cb1 Y2 | Cr1 Y3 Cb2 | Y4 Cr2 Y5.
void V210Index(uint32_t i, bool* isLuma, uint32_t* index) {
  // Component i of the group's 12 in stream order -> plane and index in the group.
  static const int kKind[12] = {1, 0, 2, 0, 1, 0, 2, 0, 1, 0, 2, 0};  // 0 luma 1 cb 2 cr
  // The plane number travels in bits 8 and up of *index, and callers split it off again. Component
  // 4, the middle of the second word, has kind 1 and index 1, giving 0x101: plane cb, second
  // chroma sample of the group.
  static const int kIdx[12] = {0, 0, 0, 1, 1, 2, 1, 3, 2, 4, 2, 5};
  *isLuma = kKind[i] == 0;
  *index = static_cast<uint32_t>(kIdx[i] | (kKind[i] << 8));
}

// Pixel format 64 keeps, per area, a 2-bit plane (stride / 4 a line) before the 8-bit
// image; with two areas (stacked fields) rows 0 .. lines / 2 - 1 lie in the upper area
// and the rest in the lower one, which follows the upper area's image directly.
uint64_t AreaOffset(uint64_t stride, uint32_t lines, uint32_t r, uint32_t areas, uint32_t* rowInArea,
                    uint32_t* areaLines) {
  *areaLines = areas == 2 ? lines / 2 : lines;
  const uint32_t area = areas == 2 && r >= *areaLines ? 1 : 0;
  *rowInArea = r - area * *areaLines;
  // An area is its 2-bit plane plus its image. With stride 3840, 1080 lines and two areas, each
  // area has 540 lines, so the lower one starts at 540 * 960 + 540 * 3840 = 2592000.
  return area * (uint64_t(*areaLines) * (stride / 4) + uint64_t(*areaLines) * stride);
}
// Start of the row's 2-bit samples. The result has a meaning only for pixel format 64; PackPlanes
// and UnpackPlanes compute it for the other formats too but do not use it there.
uint64_t LowRowOffset(uint64_t stride, uint32_t lines, uint32_t r, uint32_t areas) {
  uint32_t rr, n;
  const uint64_t base = AreaOffset(stride, lines, r, areas, &rr, &n);
  return base + (stride / 4) * rr;
}
// Start of the row's main samples. Formats other than 64 are plain rows at the given pitch and
// ignore `areas`. For 64 the area's whole 2-bit plane is skipped first: with stride 3840, 1080
// lines and one area, row 0 lies at 1080 * 960 = 1036800.
uint64_t ImageRowOffset(const PixelFormat& f, uint64_t stride, uint32_t lines, uint32_t r, uint32_t areas) {
  if (f.pixelFormat != 64) return stride * r;
  uint32_t rr, n;
  const uint64_t base = AreaOffset(stride, lines, r, areas, &rr, &n);
  return base + uint64_t(n) * (stride / 4) + stride * rr;
}

}  // namespace

// The match is exact and case-sensitive; an unknown name gives nullptr, so callers have to test
// the result.
const PixelFormat* FindFormat(const std::string& name) {
  for (const PixelFormat& f : kFormats)
    if (name == f.name) return &f;
  return nullptr;
}
const std::vector<PixelFormat>& AllFormats() { return kFormats; }

// Smallest pitch for a row without extra padding, or 0 for an unknown pixel format. For format 64
// this counts the 8-bit image alone; HostFrameBytes adds the 2-bit plane.
uint64_t HostRowBytes(const PixelFormat& f, uint32_t width) {
  const uint64_t w = width;
  const bool yuv = IsYcbcr(f);
  switch (f.pixelFormat) {
    case 1: return w * (yuv ? 2 : 4);
    case 4: case 8: return w * (yuv ? 4 : 8);
    case 16: return w * 8;
    case 32: return w * 8;
    case 64: return w * 2;
    // Rows are padded to whole blocks of 48 pixels, eight groups of 16 bytes. A width of 1280
    // needs 27 blocks, so 3456 bytes; 1920 fits exactly in 40, so 5120.
    case 1024: return (w + 47) / 48 * 128;
    default: return 0;
  }
}

// A rowBytes of 0 selects the tight pitch from HostRowBytes; any other value is taken as it is,
// without a check against the width.
uint64_t HostFrameBytes(const PixelFormat& f, uint32_t width, uint32_t lines, uint32_t rowBytes) {
  const uint64_t r = rowBytes ? rowBytes : HostRowBytes(f, width);
  uint64_t bytes = r * lines;
  if (f.pixelFormat == 64) bytes += bytes / 4;  // the 2-bit plane, a quarter of the pitch
  return bytes;
}

// PackPlanes and UnpackPlanes ask this first, which is why their switches have no default case. A
// YCbCr pixel format added here needs a case in both, or its samples are silently lost.
bool CanConvert(const PixelFormat& f) {
  if (IsRgbFormat(f)) return true;
  if (!IsYcbcr(f)) return false;
  return f.pixelFormat == 1 || f.pixelFormat == 4 || f.pixelFormat == 8 || f.pixelFormat == 32 ||
         f.pixelFormat == 64 || f.pixelFormat == 1024;
}

// Discards the old contents and fills the picture with black: luma 64, neutral chroma 512. Chroma
// has half the width but the full height.
void Planes::Resize(uint32_t w, uint32_t h) {
  width = w;
  height = h;
  y.assign(size_t(w) * h, 64);
  cb.assign(size_t(w / 2) * h, 512);
  cr.assign(size_t(w / 2) * h, 512);
}

// The upper quarter is a luma ramp, the next a checkerboard and the lower half a zone plate, with
// chroma gradients running across all three.
Planes GenerateTestPicture(uint32_t width, uint32_t height) {
  Planes p;
  p.Resize(width, height);
  // The fixed seed makes the picture repeat from run to run. The draws come in a set order, a row
  // of luma and then Cb and Cr in turn, so an added or moved draw changes all the noise after it.
  // The output of normal_distribution may still differ between standard libraries.
  std::mt19937 rng(12345);
  std::normal_distribution<double> noise(0.0, 6.0);
  const double cx = width / 2.0, cy = height / 2.0;
  for (uint32_t r = 0; r < height; ++r) {
    for (uint32_t c = 0; c < width; ++c) {
      double v;
      const double band = double(r) / height;
      if (band < 0.25) {
        v = 64 + 876.0 * c / width;                              // horizontal ramp
      } else if (band < 0.5) {
        v = ((c / 64 + r / 64) % 2) ? 880 : 120;                 // hard-edged checker
      } else {
        const double dx = c - cx, dy = r - cy;                    // zone plate
        // Detail gets finer away from the centre: at the left and right edges the phase advances
        // by pi / 4 a pixel, which is one cycle in eight pixels. Before noise, values stay within
        // 102..902.
        v = 502 + 400 * std::cos((dx * dx + dy * dy) * 3.14159265 / (4.0 * width));
      }
      p.y[size_t(r) * width + c] = Clamp10(static_cast<int>(v + noise(rng)));
    }
    for (uint32_t c = 0; c < width / 2; ++c) {
      const double u = double(c) / (width / 2), t = double(r) / height;
      // Cb climbs from 128 towards 896 from left to right while Cr falls from 896 towards 128 from
      // top to bottom, so the picture covers many chroma pairs. The noise is halved here.
      p.cb[size_t(r) * (width / 2) + c] = Clamp10(static_cast<int>(128 + 768 * u + noise(rng) / 2));
      p.cr[size_t(r) * (width / 2) + c] = Clamp10(static_cast<int>(896 - 768 * t + noise(rng) / 2));
    }
  }
  return p;
}

// Returns false before touching `out` when the format can't be converted. The caller supplies a
// buffer of at least HostFrameBytes for the same rowBytes; twoPlaneAreas matters only for pixel
// format 64.
bool PackPlanes(const Planes& p, const PixelFormat& f, uint32_t rowBytes, uint8_t* out, uint32_t twoPlaneAreas) {
  if (!CanConvert(f)) return false;
  const uint64_t stride = rowBytes ? rowBytes : HostRowBytes(f, p.width);
  if (IsRgbFormat(f)) {
    PackRgb(p, f, stride, out);
    return true;
  }
  const bool twoPlane = f.pixelFormat == 64;
  for (uint32_t r = 0; r < p.height; ++r) {
    uint8_t* row = out + ImageRowOffset(f, stride, p.height, r, twoPlaneAreas);
    uint8_t* low = out + LowRowOffset(stride, p.height, r, twoPlaneAreas);
    // The 2-bit samples are ORed in below, so old bits in the buffer would show through without
    // this.
    if (twoPlane) std::memset(low, 0, p.width / 2);
    if (f.pixelFormat == 1024) {
      // Also clears the padding behind the last group: at width 1280 the 214 groups fill 3424 of
      // the 3456 bytes.
      std::memset(row, 0, HostRowBytes(f, p.width));
      // The last group may be partial. At width 1280 group 213 starts at pixel 1278, so only two
      // luma samples and one of each chroma exist; the x tests leave the others at 0.
      for (uint32_t g = 0; g * 6 < p.width; ++g) {
        for (uint32_t wd = 0; wd < 4; ++wd) {
          uint32_t word = 0;
          for (uint32_t k = 0; k < 3; ++k) {
            bool luma;
            uint32_t idx;
            V210Index(wd * 3 + k, &luma, &idx);
            const uint32_t plane = idx >> 8, i = idx & 0xFF;
            const uint32_t x = luma ? g * 6 + i : g * 3 + i;
            uint16_t v = 0;
            if (luma && x < p.width) v = p.y[size_t(r) * p.width + x];
            if (!luma && x < p.width / 2)
              v = (plane == 1 ? p.cb : p.cr)[size_t(r) * (p.width / 2) + x];
            // Sample k takes bits 10k to 10k + 9, so the top two bits of the word stay 0.
            word |= uint32_t(v) << (10 * k);
          }
          Put32(row + g * 16 + wd * 4, word);
        }
      }
      continue;
    }
    for (uint32_t pair = 0; pair < p.width / 2; ++pair) {
      for (int k = 0; k < 4; ++k) {
        const uint16_t v = PairSample(p, r, pair, k);
        const int slot = Slot(f, k);
        const bool luma = (k == 1 || k == 3);
        switch (f.pixelFormat) {
          // Rounds to the nearest 8-bit value. The cap is needed at the top: 1023 would become
          // 1025 >> 2 = 256 and wrap to 0.
          case 1: row[pair * 4 + slot] = static_cast<uint8_t>((v + 2) >> 2 > 255 ? 255 : (v + 2) >> 2); break;
          case 64:
            // Truncates instead of rounding, because the remaining two bits go to the low plane
            // and nothing is lost. For 943 the image byte is 235 and the low bits are 3; in slot 1
            // they are stored as 3 << 2 = 12.
            row[pair * 4 + slot] = static_cast<uint8_t>(v >> 2);
            low[pair] = static_cast<uint8_t>(low[pair] | ((v & 3) << (2 * slot)));
            break;
          // The sample sits in the top ten bits with six zero bits below: 940 is stored as 60160.
          case 4: Put16(row + pair * 8 + slot * 2, static_cast<uint16_t>(v << 6)); break;
          case 8: {
            const double u = luma ? LumaToUnit(v) : ChromaToUnit(v);
            // Luma 940 becomes 16384 and chroma 64 becomes -8192, stored in two's complement as
            // 0xE000. One 10-bit step is about 18 units here, so unpacking recovers the exact
            // code.
            Put16(row + pair * 8 + slot * 2, static_cast<uint16_t>(static_cast<int16_t>(std::lround(u * 16384))));
            break;
          }
          case 32: {
            const float u = static_cast<float>(luma ? LumaToUnit(v) : ChromaToUnit(v));
            // Copying the bytes avoids an aligned float access, and keeps the host's byte order,
            // unlike Put16.
            std::memcpy(row + pair * 16 + slot * 4, &u, 4);
            break;
          }
        }
      }
    }
  }
  return true;
}

bool UnpackPlanes(const uint8_t* in, const PixelFormat& f, uint32_t width, uint32_t height,
                  uint32_t rowBytes, Planes* p, uint32_t twoPlaneAreas) {
  if (!CanConvert(f)) return false;
  // Comes after the format check, so a rejected format leaves *p as it was. From here on its
  // earlier contents are gone.
  p->Resize(width, height);
  const uint64_t stride = rowBytes ? rowBytes : HostRowBytes(f, width);
  if (IsRgbFormat(f)) {
    UnpackRgb(in, f, width, height, stride, p);
    return true;
  }
  for (uint32_t r = 0; r < height; ++r) {
    const uint8_t* row = in + ImageRowOffset(f, stride, height, r, twoPlaneAreas);
    const uint8_t* low = in + LowRowOffset(stride, height, r, twoPlaneAreas);
    if (f.pixelFormat == 1024) {
      for (uint32_t g = 0; g * 6 < width; ++g)
        for (uint32_t wd = 0; wd < 4; ++wd) {
          const uint32_t word = Get32(row + g * 16 + wd * 4);
          for (uint32_t k = 0; k < 3; ++k) {
            bool luma;
            uint32_t idx;
            V210Index(wd * 3 + k, &luma, &idx);
            const uint32_t plane = idx >> 8, i = idx & 0xFF;
            const uint16_t v = static_cast<uint16_t>((word >> (10 * k)) & 1023);
            const uint32_t x = luma ? g * 6 + i : g * 3 + i;
            // Drops the filler samples of a partial last group, which would otherwise land in the
            // next row or past the end of the plane.
            if (luma && x < width) p->y[size_t(r) * width + x] = v;
            if (!luma && x < width / 2) (plane == 1 ? p->cb : p->cr)[size_t(r) * (width / 2) + x] = v;
          }
        }
      continue;
    }
    for (uint32_t pair = 0; pair < width / 2; ++pair)
      for (int k = 0; k < 4; ++k) {
        const int slot = Slot(f, k);
        const bool luma = (k == 1 || k == 3);
        uint16_t v = 0;
        switch (f.pixelFormat) {
          // The two low bits come back as 0, so an 8-bit round trip is not exact: 501 packs to 125
          // and returns as 500.
          case 1: v = static_cast<uint16_t>(row[pair * 4 + slot] << 2); break;
          case 64: v = static_cast<uint16_t>((row[pair * 4 + slot] << 2) | ((low[pair] >> (2 * slot)) & 3)); break;
          case 4: v = static_cast<uint16_t>(Get16(row + pair * 8 + slot * 2) >> 6); break;
          case 8: {
            // The cast to int16_t restores the sign: 0xE000 reads as -8192, so -0.5, which
            // UnitToChroma turns back into 64.
            const double u = static_cast<int16_t>(Get16(row + pair * 8 + slot * 2)) / 16384.0;
            v = luma ? UnitToLuma(u) : UnitToChroma(u);
            break;
          }
          case 32: {
            float u;
            std::memcpy(&u, row + pair * 16 + slot * 4, 4);
            v = luma ? UnitToLuma(u) : UnitToChroma(u);
            break;
          }
        }
        SetPairSample(p, r, pair, k, v);
      }
  }
  return true;
}

Psnr ComputePsnr(const Planes& a, const Planes& b, int bitDepth) {
  // Both pictures hold 10-bit-scale samples; 8-bit IDs compare at 8-bit scale.
  const int shift = bitDepth >= 10 ? 0 : 2;
  // 1023 at 10-bit scale and 255 at 8-bit scale.
  const double peak = (1 << (10 - shift)) - 1;
  auto one = [&](const std::vector<uint16_t>& x, const std::vector<uint16_t>& y) {
    // Planes of different length are compared over their common leading samples only, and an empty
    // plane scores 0.
    const size_t n = std::min(x.size(), y.size());
    if (n == 0) return 0.0;
    double sse = 0;
    for (size_t i = 0; i < n; ++i) {
      // Shifting each sample before subtracting hides differences an 8-bit format can't carry: 940
      // and 943 both become 235 and count as equal.
      const double d = double(x[i] >> shift) - double(y[i] >> shift);
      sse += d * d;
    }
    // Identical planes would divide by zero below, so they report a fixed finite value.
    if (sse == 0) return 99.0;
    // When every sample is off by one, sse equals n and the result is 20 * log10(peak): about 60.2
    // dB at 10 bits, 48.1 dB at 8.
    return 10.0 * std::log10(peak * peak * n / sse);
  };
  return Psnr{one(a.y, b.y), one(a.cb, b.cb), one(a.cr, b.cr)};
}

bool IsPngName(const std::string& path) {
  if (path.size() < 4) return false;
  std::string end = path.substr(path.size() - 4);
  // tolower is undefined for negative values other than EOF, so a plain char with the high bit set
  // has to pass through unsigned char.
  for (char& c : end) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return end == ".png";
}

#ifdef ORVEX_HAVE_PNG
bool CanWritePng() { return true; }
#else
bool CanWritePng() { return false; }
#endif

// Expects rgb to hold width * height * 3 bytes, row after row without padding. The name's ending
// picks PNG or PPM, and since "-" has no such ending, standard output gets PPM.
bool WritePpmBytes(const std::string& path, uint32_t width, uint32_t height, const std::vector<uint8_t>& rgb,
                   std::string* error) {
  // Cleared so that a nonzero errno at the end comes from this call and not from something
  // earlier.
  errno = 0;
  // "-": the program's standard output (a device name of it arrives as "-" too).
  const bool standard = path == "-";
  FILE* f = standard ? Out() : std::fopen(path.c_str(), "wb");
  if (!f) {
    *error = std::strerror(errno);
    return false;
  }
  bool ok = true;
  std::string why;
  if (IsPngName(path)) {
#ifdef ORVEX_HAVE_PNG
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = width;
    image.height = height;
    image.format = PNG_FORMAT_RGB;
    // The row stride of 0 tells libpng that the rows are tightly packed.
    ok = png_image_write_to_stdio(&image, f, 0, rgb.data(), 0, nullptr) != 0;
    if (!ok) why = image.message;
    png_image_free(&image);
#else
    ok = false;
    why = "this orvex was built without libpng";
#endif
  } else {
    ok = std::fprintf(f, "P6\n%u %u\n255\n", width, height) > 0;
    ok = ok && std::fwrite(rgb.data(), 1, rgb.size(), f) == rgb.size();
  }
  // Closing stands before `&& ok` so that the file is closed even after a failed write. Buffered
  // data may fail only at this point, so its result counts too. Standard output is flushed but
  // left open for later use.
  ok = (standard ? std::fflush(f) == 0 : std::fclose(f) == 0) && ok;
  // The most specific reason wins: the PNG message, then errno, then a general text for a short
  // write that set neither.
  if (!ok) *error = !why.empty() ? why : errno != 0 ? std::strerror(errno) : "not every byte was written";
  return ok;
}

bool WritePpm(const std::string& path, const Planes& p, std::string* error) {
  std::vector<uint8_t> rgb(size_t(p.width) * p.height * 3);
  for (uint32_t r = 0; r < p.height; ++r) {
    uint8_t* line = rgb.data() + size_t(r) * p.width * 3;
    for (uint32_t c = 0; c < p.width; ++c) {
      // BT.709 studio range: Y 64..940, chroma 64..960 around 512 (10-bit).
      const double y = (p.y[size_t(r) * p.width + c] - 64) / 876.0;
      // Both pixels of a pair take the same chroma sample, without interpolation. The subtraction
      // is done in int, so samples below 512 come out negative as intended.
      const double cb = (p.cb[size_t(r) * (p.width / 2) + c / 2] - 512) / 896.0;
      const double cr = (p.cr[size_t(r) * (p.width / 2) + c / 2] - 512) / 896.0;
      const double v[3] = {y + 1.5748 * cr, y - 0.1873 * cb - 0.4681 * cr, y + 1.8556 * cb};
      for (int k = 0; k < 3; ++k)
        line[size_t(c) * 3 + k] = static_cast<uint8_t>(std::lround(std::min(1.0, std::max(0.0, v[k])) * 255));
    }
  }
  return WritePpmBytes(path, p.width, p.height, rgb, error);
}

// Each byte is XORed in before the multiplication, which wraps modulo 2^64, so the order of the
// bytes matters. Empty input returns the starting constant, and changing either constant changes
// the hashes of existing data.
uint64_t Hash64(const uint8_t* data, size_t size) {
  uint64_t h = 1469598103934665603ull;
  for (size_t i = 0; i < size; ++i) {
    h ^= data[i];
    h *= 1099511628211ull;
  }
  return h;
}

}  // namespace orvex
