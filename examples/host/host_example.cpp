// A host program written against the installed Orvex codec library: it encodes one
// generated 4:2:2 frame of a chosen compression ID, decodes it back and prints the PSNR.
//
//   orvex_host_example [COMPRESSION_ID [THREADS]]      (defaults: 1237, 4)
//
// Every call's status is checked; a failure prints the library's message text.
#include <orvexcodec/orvex_codec.h>
#include <orvexcodec/orvex_frame_info.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace {

// The picture each compression ID codes (the whole frame, both fields of an interlaced
// ID). The library sizes the compressed frame (GetCompressedFrameSize); the host sizes
// the pictures it hands over.
struct Raster {
  uint16_t id;
  uint32_t width;
  uint32_t lines;
};
constexpr Raster kRasters[] = {
    {1235, 1920, 1080}, {1237, 1920, 1080}, {1238, 1920, 1080}, {1241, 1920, 1080},
    {1242, 1920, 1080}, {1243, 1920, 1080}, {1244, 1440, 1080}, {1250, 1280, 720},
    {1251, 1280, 720},  {1252, 1280, 720},  {1253, 1920, 1080}, {1254, 1920, 1080},
};

const Raster* FindRaster(unsigned long id) {
  for (const Raster& r : kRasters)
    if (r.id == id) return &r;
  return nullptr;
}

// Packed 8-bit YCbCr 4:2:2, BT.709, bytes Cb Y0 Cr Y1 ("uyvy"), full resolution, the two
// fields' lines interleaved as in a progressive frame. The other words stay 0.
UnCompInfo UyvyFormat() {
  UnCompInfo format;
  std::memset(&format, 0, sizeof format);
  format.componentCode = 8;       // YCbCr 4:2:2, BT.709
  format.componentOrderCode = 2;  // Cb Y0 Cr Y1
  format.resolutionCode = 1;      // full resolution
  format.pixelFormatCode = 1;     // 8 bits per sample, packed
  format.fieldLayoutCode = 1;     // one frame, lines alternating between the fields
  return format;
}

// Prints "what: code N: text" for a failed call. The texts are at most 60 bytes and some
// end in tabs, which are dropped.
bool Ok(QuorHDCodecSDK* codec, int32_t status, const char* what) {
  if (status == 0) return true;
  char text[64] = {0};
  codec->GetErrorString(status, text, 60);
  size_t n = std::strlen(text);
  while (n > 0 && (text[n - 1] == '\t' || text[n - 1] == ' ')) text[--n] = '\0';
  std::fprintf(stderr, "%s: code %d: %s\n", what, status, n > 0 ? text : "(no message text)");
  return false;
}

// Encode input, encode output and decode output must be 16-byte aligned.
struct FreeDeleter {
  void operator()(uint8_t* p) const { std::free(p); }
};
using Buffer = std::unique_ptr<uint8_t, FreeDeleter>;
Buffer AlignedBuffer(size_t bytes) {
  const size_t rounded = (bytes + 15) / 16 * 16;
  return Buffer(static_cast<uint8_t*>(std::aligned_alloc(16, rounded)));
}

struct CodecDeleter {
  void operator()(QuorHDCodecSDK* codec) const { DeleteQuorOptimizedOrvexCodec(codec); }
};
using Codec = std::unique_ptr<QuorHDCodecSDK, CodecDeleter>;

// Creates a codec object for one direction (1 encode, 2 decode) in the order the library
// wants: compression ID, thread count, Configure, then the row bytes (Configure resets
// them). The row-byte setters always return 0; a refused value shows in GetLastError.
Codec OpenCodec(uint16_t id, int32_t mode, int32_t threads, uint32_t rowBytes) {
  Codec codec(CreateQuorOptimizedOrvexCodec());
  if (!codec) {
    std::fprintf(stderr, "CreateQuorOptimizedOrvexCodec: out of memory\n");
    return nullptr;
  }
  const bool encode = mode == 1;
  const UnCompInfo format = UyvyFormat();
  if (!Ok(codec.get(), codec->SetCompressionID(id), "SetCompressionID")) return nullptr;
  const int32_t set = encode ? codec->SetEncodeThreadCount(threads)
                             : codec->SetDecodeThreadCount(threads);
  if (!Ok(codec.get(), set, encode ? "SetEncodeThreadCount" : "SetDecodeThreadCount"))
    return nullptr;
  if (!Ok(codec.get(), codec->Configure(&format, mode), "Configure")) return nullptr;
  if (encode) {
    codec->SetEncodeRowBytes(rowBytes);
  } else {
    codec->SetDecodeRowBytes(rowBytes);
  }
  if (!Ok(codec.get(), codec->GetLastError(), encode ? "SetEncodeRowBytes" : "SetDecodeRowBytes"))
    return nullptr;
  return codec;
}

// A smooth test picture: a luma ripple over a ramp, and chroma ramps in both directions.
void FillPicture(uint8_t* picture, uint32_t width, uint32_t lines, uint32_t rowBytes) {
  for (uint32_t y = 0; y < lines; ++y) {
    uint8_t* row = picture + size_t(y) * rowBytes;
    for (uint32_t x = 0; x < width; x += 2) {
      uint8_t* q = row + size_t(x) * 2;
      const double ripple = 40.0 * std::sin(x / 23.0) * std::cos(y / 17.0);
      const double ramp = 40.0 + 140.0 * (x + y) / double(width + lines);
      q[0] = static_cast<uint8_t>(64 + 128 * x / width);         // Cb
      q[1] = static_cast<uint8_t>(std::lround(ramp + ripple));   // Y0
      q[2] = static_cast<uint8_t>(192 - 128 * y / lines);        // Cr
      q[3] = static_cast<uint8_t>(std::lround(ramp - ripple));   // Y1
    }
  }
}

// PSNR in dB of each component: [0] Y, [1] Cb, [2] Cr.
void ComputePsnr(const uint8_t* a, const uint8_t* b, uint32_t width, uint32_t lines,
                 uint32_t rowBytes, double psnr[3]) {
  double sum[3] = {0, 0, 0};
  double count[3] = {0, 0, 0};
  static const int kComponentOfByte[4] = {1, 0, 2, 0};  // Cb Y0 Cr Y1
  for (uint32_t y = 0; y < lines; ++y) {
    const uint8_t* ra = a + size_t(y) * rowBytes;
    const uint8_t* rb = b + size_t(y) * rowBytes;
    for (uint32_t i = 0; i < width * 2; ++i) {
      const double d = double(ra[i]) - double(rb[i]);
      sum[kComponentOfByte[i % 4]] += d * d;
      count[kComponentOfByte[i % 4]] += 1;
    }
  }
  for (int c = 0; c < 3; ++c)
    psnr[c] = sum[c] == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 * count[c] / sum[c]);
}

// Encodes the picture with `encoder` and decodes the frame with `decoder`; prints a line.
bool RoundTrip(const Raster& raster, QuorHDCodecSDK* encoder, QuorHDCodecSDK* decoder,
               uint32_t rowBytes) {
  const size_t pictureBytes = size_t(rowBytes) * raster.lines;
  const uint32_t frameBytes = encoder->GetCompressedFrameSize();  // > 0: Configure succeeded
  Buffer source = AlignedBuffer(pictureBytes);
  Buffer frame = AlignedBuffer(frameBytes);
  Buffer decoded = AlignedBuffer(pictureBytes);
  if (!source || !frame || !decoded) {
    std::fprintf(stderr, "out of memory\n");
    return false;
  }
  std::memset(source.get(), 0, pictureBytes);
  std::memset(decoded.get(), 0, pictureBytes);
  FillPicture(source.get(), raster.width, raster.lines, rowBytes);

  uint32_t compressedBytes = 0;
  if (!Ok(encoder, encoder->EncodeFrame(source.get(), frame.get(), 0, 0, &compressedBytes),
          "EncodeFrame"))
    return false;
  // A host that receives frames learns their ID and raster from the header itself.
  OrvexFrameInfo info;
  if (OrvexReadFrameInfo(frame.get(), compressedBytes, &info) != kOrvexFrameInfoOk ||
      uint32_t(info.compressionID) != raster.id || uint32_t(info.width) != raster.width ||
      uint32_t(info.height) != raster.lines) {
    std::fprintf(stderr, "the frame's header does not name compression ID %u\n", unsigned(raster.id));
    return false;
  }
  if (!Ok(decoder, decoder->DecodeFrame(frame.get(), decoded.get(), 0, 0), "DecodeFrame"))
    return false;

  double psnr[3];
  ComputePsnr(source.get(), decoded.get(), raster.width, raster.lines, rowBytes, psnr);
  std::printf("compression ID %u: %ux%u, %u compressed bytes, PSNR Y %.2f Cb %.2f Cr %.2f dB\n",
              unsigned(raster.id), unsigned(raster.width), unsigned(raster.lines),
              unsigned(compressedBytes), psnr[0], psnr[1], psnr[2]);
  // A sound round trip of this picture gives over 30 dB at every ID (the lowest, Y at
  // 1253, about 33); a broken one lands far below.
  if (psnr[0] < 25.0 || psnr[1] < 25.0 || psnr[2] < 25.0) {
    std::fprintf(stderr, "the decoded picture is far from the source\n");
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const unsigned long id = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 1237;
  const long threads = argc > 2 ? std::strtol(argv[2], nullptr, 10) : 4;
  const Raster* raster = FindRaster(id);
  if (argc > 3 || raster == nullptr || threads < 1 || threads > 16) {
    std::fprintf(stderr, "usage: %s [COMPRESSION_ID [THREADS 1..16]]\ncompression IDs:", argv[0]);
    for (const Raster& r : kRasters) std::fprintf(stderr, " %u", unsigned(r.id));
    std::fprintf(stderr, "\n");
    return 2;
  }
  // Rows a little wider than the packed 2 bytes per pixel, to show the row bytes: any
  // multiple of 16 of at least width * 2 (0 means exactly width * 2).
  const uint32_t rowBytes = raster->width * 2 + 64;

  const int32_t initialised = InitializeQuorOptimizedOrvexCodec();
  if (initialised != 0) {
    std::fprintf(stderr, "InitializeQuorOptimizedOrvexCodec: code %d\n", initialised);
    return 1;
  }
  bool ok = false;
  {
    Codec encoder = OpenCodec(raster->id, 1, int32_t(threads), rowBytes);
    Codec decoder = encoder ? OpenCodec(raster->id, 2, int32_t(threads), rowBytes) : nullptr;
    ok = encoder && decoder && RoundTrip(*raster, encoder.get(), decoder.get(), rowBytes);
  }  // both codec objects are deleted before the library is cleaned up
  FinalQuorOptimizedOrvexCleanUp();
  return ok ? 0 : 1;
}
