// Planar 4:2:2 files and Y4M stream headers for orvex.
#include "tools/orvex/planar.h"

#include <cstdlib>

namespace orvex {
namespace {

// Rearranges samples between separate Y, Cb and Cr planes and packed host rows, and translates the
// Y4M header line to and from a description of such planes. PlanarFromHost and HostFromPlanar are
// mirror images that walk the frame one pixel pair at a time, so a layout change in one must be
// made in the other and in PlanarFrameBytes. The tenBit flag that ParseY4mHeader sets means the
// same as the tenBit parameter of the converters. Nothing here allocates frame memory: callers
// supply buffers already large enough.
inline uint16_t Get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline void Put16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}

// A whole decimal number of one to nine digits; false for anything else.
bool Decimal(const std::string& s, uint32_t* v) {
  // Nine digits keep the value at or below 999999999, so the 32-bit arithmetic below cannot wrap.
  if (s.empty() || s.size() > 9) return false;
  uint32_t n = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    n = n * 10 + static_cast<uint32_t>(c - '0');
  }
  *v = n;
  return true;
}

}  // namespace

FileKind FileKindOf(const std::string& name) {
  if (name == "yuv422p") return FileKind::kPlanar8;
  if (name == "yuv422p10le") return FileKind::kPlanar10;
  if (name == "y4m") return FileKind::kY4m;
  return FileKind::kHost;
}

const std::vector<std::string>& FileFormatNames() {
  // These spellings must stay in step with the ones FileKindOf compares, or a listed name would be
  // taken for a host format.
  static const std::vector<std::string> kNames = {"yuv422p", "yuv422p10le", "y4m"};
  return kNames;
}

// FindFormat returns nullptr for an unknown name, so the dereference relies on both names being in
// the format table.
const PixelFormat& HostFormatOfPlanes(bool tenBit) { return *FindFormat(tenBit ? "yuv16" : "uyvy"); }

uint64_t PlanarFrameBytes(uint32_t width, uint32_t lines, bool tenBit) {
  // The two half-width chroma planes together equal the Y plane, hence the 2: 1920 x 1080 takes
  // 4147200 bytes at 8 bits and 8294400 at 10. Widening first keeps the product out of 32-bit
  // arithmetic.
  return uint64_t(width) * lines * 2 * (tenBit ? 2 : 1);
}

// uyvy: bytes Cb Y0 Cr Y1 per pixel pair; yuv16: the same order in 16-bit little-endian
// words, the 10-bit value in bits 6..15.
void PlanarFromHost(const uint8_t* host, uint32_t width, uint32_t lines, bool tenBit, uint8_t* planar) {
  // n counts pixels over the whole frame. Rows are walked as one unbroken run, which needs packed
  // rows and an even width so that no pair straddles two rows.
  const uint64_t n = uint64_t(width) * lines, unit = tenBit ? 2 : 1;
  uint8_t* y = planar;
  uint8_t* cb = planar + n * unit;
  uint8_t* cr = cb + n / 2 * unit;
  for (uint64_t pair = 0; pair < n / 2; ++pair) {
    const uint8_t* p = host + pair * 4 * unit;
    if (tenBit) {
      Put16(cb + pair * 2, static_cast<uint16_t>(Get16(p) >> 6));
      Put16(y + pair * 4, static_cast<uint16_t>(Get16(p + 2) >> 6));
      Put16(cr + pair * 2, static_cast<uint16_t>(Get16(p + 4) >> 6));
      Put16(y + pair * 4 + 2, static_cast<uint16_t>(Get16(p + 6) >> 6));
    } else {
      cb[pair] = p[0];
      y[2 * pair] = p[1];
      cr[pair] = p[2];
      y[2 * pair + 1] = p[3];
    }
  }
}

bool HostFromPlanar(const uint8_t* planar, uint32_t width, uint32_t lines, bool tenBit, uint8_t* host,
                    std::string* error) {
  const uint64_t n = uint64_t(width) * lines, unit = tenBit ? 2 : 1;
  const uint8_t* y = planar;
  const uint8_t* cb = planar + n * unit;
  const uint8_t* cr = cb + n / 2 * unit;
  // Every sample is checked before anything is written, so a refusal leaves the host buffer
  // untouched. The shift below depends on this: 1023 << 6 is 65472 and fits a word, while 1024 <<
  // 6 would be cut to 0.
  if (tenBit) {
    const struct {
      const char* name;
      const uint8_t* plane;
      uint64_t samples, width;
    } planes[] = {{"Y", y, n, width}, {"Cb", cb, n / 2, width / 2}, {"Cr", cr, n / 2, width / 2}};
    for (const auto& p : planes)
      for (uint64_t i = 0; i < p.samples; ++i) {
        const uint16_t v = Get16(p.plane + 2 * i);
        if (v > 1023) {
          *error = std::string("the ") + p.name + " sample at x " + std::to_string(i % p.width) + ", line " +
                   std::to_string(i / p.width) + " is " + std::to_string(v) +
                   ", above 1023: 10-bit planes hold 0 to 1023 in the low bits of each word";
          return false;
        }
      }
  }
  for (uint64_t pair = 0; pair < n / 2; ++pair) {
    uint8_t* p = host + pair * 4 * unit;
    if (tenBit) {
      Put16(p, static_cast<uint16_t>(Get16(cb + pair * 2) << 6));
      Put16(p + 2, static_cast<uint16_t>(Get16(y + pair * 4) << 6));
      Put16(p + 4, static_cast<uint16_t>(Get16(cr + pair * 2) << 6));
      Put16(p + 6, static_cast<uint16_t>(Get16(y + pair * 4 + 2) << 6));
    } else {
      p[0] = cb[pair];
      p[1] = y[2 * pair];
      p[2] = cr[pair];
      p[3] = y[2 * pair + 1];
    }
  }
  return true;
}

bool ParseY4mHeader(const std::string& line, Y4mHeader* h, std::string* error) {
  // The bare word is let through here but has no fields, so it fails the width and height test
  // below.
  if (line.compare(0, 10, "YUV4MPEG2 ") != 0 && line != "YUV4MPEG2") {
    *error = "is not a Y4M stream: it does not begin with 'YUV4MPEG2 '";
    return false;
  }
  std::string colour = "420jpeg";  // the colour space of a header without one
  bool width = false, height = false;
  size_t at = 10;
  while (at < line.size()) {
    size_t end = line.find(' ', at);
    if (end == std::string::npos) end = line.size();
    const std::string token = line.substr(at, end - at);
    at = end + 1;
    // Doubled or trailing spaces give empty tokens; skipping them keeps token[0] and substr(1)
    // valid.
    if (token.empty()) continue;
    const std::string value = token.substr(1);
    switch (token[0]) {
      // When a field is repeated the last one decides, and a malformed repeat clears the flag
      // again.
      case 'W': width = Decimal(value, &h->width); break;
      case 'H': height = Decimal(value, &h->height); break;
      case 'I': h->interlace = value.size() == 1 ? value[0] : '!'; break;
      case 'C': colour = value; break;
      default: break;  // frame rate, aspect, extensions: not needed to code the frames
    }
  }
  if (!width || !height || h->width == 0 || h->height == 0) {
    *error = "has a Y4M header without a valid width and height ('" + line + "')";
    return false;
  }
  if (std::string("ptbm?").find(h->interlace) == std::string::npos) {
    *error = "has a Y4M interlace field orvex does not know ('" + line + "')";
    return false;
  }
  if (colour != "422" && colour != "422p10") {
    *error = "is Y4M colour space C" + colour + "; orvex takes C422 (8 bits) and C422p10 (10 bits), the 4:2:2 "
             "pictures VC-3 codes";
    return false;
  }
  // Set only on success, whereas width, height and interlace may already have been changed when
  // the function returns false.
  h->tenBit = colour == "422p10";
  return true;
}

// Interlaced output is labelled top field first: 1920, 1080, 8 bits, interlaced gives "YUV4MPEG2
// W1920 H1080 F25:1 It A1:1 C422".
std::string Y4mHeaderLine(uint32_t width, uint32_t height, bool tenBit, bool interlaced) {
  return "YUV4MPEG2 W" + std::to_string(width) + " H" + std::to_string(height) + " F25:1 I" +
         (interlaced ? "t" : "p") + " A1:1 C" + (tenBit ? "422p10" : "422") + "\n";
}

}  // namespace orvex
