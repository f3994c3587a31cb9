// orvex roundtrip and bench: encode and decode one picture, measure quality and speed.
#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <memory>

#include "base/served_formats.h"
#include "orvex_frame_info.h"
#include "tools/orvex/commands.h"
#include "tools/orvex/io.h"
#include "tools/orvex/rgb_picture.h"
#include "tools/orvex/session.h"

namespace orvex {
namespace {

// steady_clock never runs backwards, so the difference of two calls is a valid duration; a single
// value means nothing by itself.
double NowMs() {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The source frame of a roundtrip or bench run: IN in the format, or the generated picture.
struct Source {
  // raster and format are borrowed pointers that this struct never frees; only frame owns memory.
  // LoadSource fills every field, and OpenTrip reads raster, format and width, so loading has to
  // come first.
  const Raster* raster = nullptr;
  const PixelFormat* format = nullptr;
  uint32_t width = 0;  // of the host's frames: the display width in thin raster
  uint64_t bytes = 0;
  std::unique_ptr<AlignedBytes> frame;
  Planes planes;  // for PSNR; empty when the program cannot read the format
};

// Picture areas of a frame: two in the stacked layouts (both directions of a trip use the
// layout asked for), one in the others.
uint32_t Areas(const Options& o) { return IsStackedLayout(o.fieldLayout) ? 2 : 1; }

// `in`: IN, opened (and perhaps peeked at) by the caller; null for the generated picture.
bool LoadSource(const Options& o, FrameReader* in, Source* s, const char* cmd) {
  s->raster = FindRaster(o.cid);  // the option parser admits production IDs only
  s->format = FormatOf(o);
  s->width = HostWidth(*s->raster, o.thinRaster);
  s->bytes = HostFrameBytes(*s->format, s->width, s->raster->height, o.rowBytes);
  s->frame = std::make_unique<AlignedBytes>(s->bytes);
  if (in) {
    // A reader that failed to open is folded into kError, so both failures print the reader's own
    // message. RunBench may already have peeked at the start of IN, and this read still has to
    // deliver the frame from its first byte.
    const ReadResult rr = in->ok() ? in->Next(s->frame->data(), s->bytes) : ReadResult::kError;
    if (rr == ReadResult::kError) {
      std::fprintf(stderr, "orvex %s: %s\n", cmd, in->error().c_str());
      return false;
    }
    if (rr != ReadResult::kFull) {
      std::fprintf(stderr, "orvex %s: %s does not hold one %llu-byte %s frame\n", cmd, o.positional[0].c_str(),
                   static_cast<unsigned long long>(s->bytes), s->format->name);
      return false;
    }
    // The result is ignored on purpose of the flow: a format that cannot be unpacked can still be
    // encoded and timed, and TripPsnr then reports zeros.
    UnpackPlanes(s->frame->data(), *s->format, s->width, s->raster->height, o.rowBytes, &s->planes, Areas(o));
    return true;
  }
  // Packing has to succeed, unlike the unpacking above, because without it there would be no frame
  // to encode.
  s->planes = GenerateTestPicture(s->width, s->raster->height);
  if (!PackPlanes(s->planes, *s->format, o.rowBytes, s->frame->data(), Areas(o))) {
    std::fprintf(stderr, "orvex %s: this program cannot generate a picture in format %s; pass IN\n", cmd,
                 s->format->name);
    return false;
  }
  // RGB holds the picture clipped to its gamut: compare with what the frame holds.
  if (IsRgbFormat(*s->format))
    UnpackPlanes(s->frame->data(), *s->format, s->width, s->raster->height, o.rowBytes, &s->planes, Areas(o));
  return true;
}

// The format the trip decodes to: the source's, or 16-bit YCbCr for an RGB format the
// library encodes but does not decode to.
const PixelFormat* DecodeFormatOf(const PixelFormat& f) {
  // Zero-initialised, so the fields not set below hold 0. The resolution code 1 matches the full
  // resolution OpenTrip asks for.
  UnCompInfo u{};
  u.componentCode = f.componentCode, u.componentOrderCode = f.componentOrder, u.resolutionCode = 1;
  u.pixelFormatCode = f.pixelFormat;
  // A first served layout of 0 means that no field layout is served for this format.
  const bool served = FirstServedFieldLayout(CodecDirection::kDecode, FormatRequestOf(u, false)) != 0;
  // A YCbCr format comes back unchanged even when it is not served, which leaves the refusal to
  // Session::Open. The result may be the address of f itself, so f must outlive the Trip that
  // stores it.
  return served || !IsRgbFormat(f) ? &f : FindFormat("yuv16");
}

// One compressed buffer links the two halves: EncodeOnce fills it and DecodeOnce reads it, so an
// encode must have succeeded before the first decode. The buffers are reused by each run and hold
// the latest result.
struct Trip {
  const PixelFormat* decodeFormat = nullptr;
  std::unique_ptr<Session> encoder, decoder;
  std::unique_ptr<AlignedBytes> compressed, decoded;
  uint64_t decodedBytes = 0;
};

// The decode side of a bench always decodes the frame one encoder thread made, so its
// checksum compares across decode thread counts and kernel sets.
bool OpenTrip(const Options& o, const Source& s, Trip* t, const char* cmd, int encodeThreads) {
  std::string error;
  SessionSettings set = SettingsFor(o, o.cid);
  set.resolution = 1;  // the round trip compares full-resolution pictures
  set.threads = encodeThreads;
  // Both sessions are opened from the same settings object, so the encoder has to be opened before
  // the thread count and format are changed for the decoder.
  t->encoder = Session::Open(set, Direction::kEncode, &error);
  set.threads = o.threads;
  t->decodeFormat = set.format = DecodeFormatOf(*s.format);
  // Skipped when the encoder failed, so error still holds the encoder's message when it is
  // printed.
  if (t->encoder) t->decoder = Session::Open(set, Direction::kDecode, &error);
  if (!t->encoder || !t->decoder) {
    std::fprintf(stderr, "orvex %s: %s\n", cmd, error.c_str());
    return false;
  }
  t->compressed = std::make_unique<AlignedBytes>(t->encoder->CompressedFrameSize());
  // Computed anew instead of copied from s.bytes, since the decode format can differ from the
  // source's: an RGB source may come back as 16-bit YCbCr.
  t->decodedBytes = HostFrameBytes(*t->decodeFormat, s.width, s.raster->height, o.rowBytes);
  t->decoded = std::make_unique<AlignedBytes>(t->decodedBytes);
  return true;
}

bool EncodeOnce(Trip* t, const Source& s, const char* cmd) {
  // Encode reports a size here, but the callers go by CompressedFrameSize(), which also sized the
  // buffer.
  uint32_t size = 0;
  const int32_t rc = t->encoder->Encode(s.frame->data(), t->compressed->data(), &size);
  if (rc != 0) std::fprintf(stderr, "orvex %s: frame 0: encode: %s\n", cmd, StatusText(rc).c_str());
  return rc == 0;
}

bool DecodeOnce(Trip* t, const char* cmd) {
  const int32_t rc = t->decoder->Decode(t->compressed->data(), t->decoded->data());
  if (rc != 0) std::fprintf(stderr, "orvex %s: frame 0: decode: %s\n", cmd, StatusText(rc).c_str());
  return rc == 0;
}

// All three values are 0 when either side has no planes to compare. Both sides are unpacked with
// the same Areas(o), so their lines correspond.
Psnr TripPsnr(const Options& o, const Source& s, Trip* t) {
  Planes out;
  if (s.planes.y.empty() ||
      !UnpackPlanes(t->decoded->data(), *t->decodeFormat, s.width, s.raster->height, o.rowBytes, &out, Areas(o)))
    return Psnr{0, 0, 0};
  return ComputePsnr(s.planes, out, s.raster->bitDepth);
}

// The median of `frames` timed runs of `step` after three warm-up runs; false when a run fails.
template <class Step>
bool TimeRuns(int frames, Step step, double* median) {
  // frames must be at least 1, or the median below would index an empty vector.
  std::vector<double> times;
  times.reserve(frames);
  // Negative indices are the warm-up: with frames = 5 the step runs 8 times, and the runs for i =
  // -3, -2 and -1 are not recorded.
  for (int i = -3; i < frames; ++i) {
    const double a = NowMs();
    const bool ok = step();
    // The clock is read before ok is tested, so the check stays outside the measured time.
    const double b = NowMs();
    if (!ok) return false;
    if (i >= 0) times.push_back(b - a);
  }
  // For an even count the median is the upper of the two middle values: times 1, 2, 3, 9 give
  // index 2, so 3.
  std::sort(times.begin(), times.end());
  *median = times[times.size() / 2];
  return true;
}

// Expects a reader that has been peeked at but not advanced, with cid taken from the frame's own
// header. Only decoding is measured, as there is no source picture to compare with.
int BenchCompressed(const Options& o, FrameReader& in, uint32_t cid) {
  const Raster* r = FindRaster(cid);
  // An o.cid of 0 means that none was given; the header's ID is then used without a check.
  if (o.cid != 0 && o.cid != cid) {
    std::fprintf(stderr, "orvex bench: the first frame of %s is ID %u, not --cid %u\n", o.positional[0].c_str(), cid,
                 o.cid);
    return 1;
  }
  if (o.thinRaster && cid != kThinRasterCid) {
    std::fprintf(stderr, "orvex bench: --thin-raster applies to compression ID %u only; the first frame is %u\n",
                 kThinRasterCid, cid);
    return 1;
  }
  std::string error;
  std::unique_ptr<Session> decoder = Session::Open(SettingsFor(o, cid), Direction::kDecode, &error);
  if (!decoder) {
    std::fprintf(stderr, "orvex bench: %s\n", error.c_str());
    return 1;
  }
  const PixelFormat& f = *FormatOf(o);
  const uint32_t width = HostWidth(*r, o.thinRaster);
  // The line count depends on the field layout the decoder settled on, so the session must be open
  // before the output buffer can be sized.
  const uint32_t lines = HostFrameLines(r->height, 1, decoder->FieldLayout());
  const uint64_t decodedBytes = HostFrameBytes(f, width, lines, o.rowBytes);
  AlignedBytes compressed(decoder->CompressedFrameSize()), decoded(decodedBytes);
  const ReadResult rr = in.Next(compressed.data(), compressed.size());
  if (rr != ReadResult::kFull) {
    std::fprintf(stderr, "orvex bench: %s does not hold one %u-byte frame of ID %u\n", o.positional[0].c_str(),
                 decoder->CompressedFrameSize(), cid);
    return 1;
  }
  double median = 0;
  // The frame was read once above, so file access is not timed; each run decodes the same bytes
  // into the same buffer.
  const bool ok = TimeRuns(o.frames, [&] {
    const int32_t rc = decoder->Decode(compressed.data(), decoded.data());
    if (rc != 0) std::fprintf(stderr, "orvex bench: frame 1: decode: %s\n", StatusText(rc).c_str());
    return rc == 0;
  }, &median);
  // The step has already printed the decode error.
  if (!ok) return 1;
  // Megapixels per frame: 1920 x 1080 gives 2.0736, and a median of 4 ms then prints 250.0 fps and
  // 518.4 Mpix/s.
  const double mpix = double(width) * lines / 1e6;
  std::fprintf(Out(), "op\tcid\tformat\tkernels\tthreads\tframes\tmedian_ms\tfps\tmpix_s\tchecksum\tpsnr_y\tpsnr_cb\tpsnr_cr\n");
  // The checksum covers the output of the last run. The PSNR columns hold dashes so that rows keep
  // the columns of RunBench.
  std::fprintf(Out(), "decode\t%u\t%s\t%s\t%d\t%d\t%.3f\t%.1f\t%.1f\t%016" PRIx64 "\t-\t-\t-\n", cid, f.name,
               o.referenceKernels ? "reference" : "sse2", o.threads, o.frames, median, 1000.0 / median,
               mpix * 1000.0 / median, Hash64(decoded.data(), decodedBytes));
  return 0;
}

}  // namespace

int RunRoundtrip(const Options& o) {
  Source s;
  Trip t;
  std::unique_ptr<FrameReader> in;
  if (!o.positional.empty()) in = std::make_unique<FrameReader>(o.positional[0]);
  if (!LoadSource(o, in.get(), &s, "roundtrip") || !OpenTrip(o, s, &t, "roundtrip", o.threads)) return 1;
  // Each direction is timed once without warm-up, so these times include any first-run cost;
  // RunBench gives the steadier figure.
  const double t0 = NowMs();
  if (!EncodeOnce(&t, s, "roundtrip")) return 1;
  const double t1 = NowMs();
  if (!DecodeOnce(&t, "roundtrip")) return 1;
  const double t2 = NowMs();
  const Psnr p = TripPsnr(o, s, &t);
  std::fprintf(Out(), "cid\tformat\tthreads\traster\tinput_bytes\tcompressed_bytes\tpsnr_y\tpsnr_cb\tpsnr_cr\tencode_ms\tdecode_ms\n");
  std::fprintf(Out(), "%u\t%s\t%d\t%ux%u\t%llu\t%u\t%.2f\t%.2f\t%.2f\t%.2f\t%.2f\n", o.cid, s.format->name,
               o.threads, s.width, s.raster->height, static_cast<unsigned long long>(s.bytes),
               t.encoder->CompressedFrameSize(), p.y, p.cb, p.cr, t1 - t0, t2 - t1);
  return 0;
}

int RunBench(const Options& o) {
  std::unique_ptr<FrameReader> in;
  if (!o.positional.empty()) in = std::make_unique<FrameReader>(o.positional[0]);
  // Decoding a compressed IN times its first frame as it is.
  if (o.op == "decode" && in) {
    uint8_t head[640];
    // A peek shorter than head is still usable: the parser is then given lastBytes() as the
    // length, so it does not read the unfilled rest.
    const ReadResult hr = in->ok() ? in->Peek(head, sizeof head) : ReadResult::kError;
    OrvexFrameInfo info{};
    if (hr != ReadResult::kError &&
        OrvexReadFrameInfo(head, hr == ReadResult::kFull ? sizeof head : in->lastBytes(), &info) == kOrvexFrameInfoOk)
      return BenchCompressed(o, *in, static_cast<uint32_t>(info.compressionID));
    // A raw picture carries no header to take the raster from, so the ID must come from the
    // options. With one given, IN is loaded below as an uncompressed source.
    if (o.cid == 0) {
      std::fprintf(stderr, "orvex bench: %s is not a VC-3 frame; a raw picture needs --cid\n",
                   o.positional[0].c_str());
      return 1;
    }
  }
  Source s;
  Trip t;
  if (!LoadSource(o, in.get(), &s, "bench") ||
      !OpenTrip(o, s, &t, "bench", o.op == "decode" ? 1 : o.threads))
    return 1;
  // Both directions run once whatever is timed: the decode bench needs the compressed frame, and
  // the PSNR needs a decoded one.
  if (!EncodeOnce(&t, s, "bench") || !DecodeOnce(&t, "bench")) return 1;
  const Psnr p = TripPsnr(o, s, &t);
  const bool encode = (o.op == "encode");
  const int frames = o.frames;
  std::vector<double> times;
  times.reserve(frames);
  for (int i = -3; i < frames; ++i) {  // three warm-up frames
    // The same scheme as TimeRuns: the clock brackets only the step, and the first three runs are
    // dropped.
    const double a = NowMs();
    const bool ok = encode ? EncodeOnce(&t, s, "bench") : DecodeOnce(&t, "bench");
    const double b = NowMs();
    if (!ok) return 1;
    if (i >= 0) times.push_back(b - a);
  }
  std::sort(times.begin(), times.end());
  const double median = times[times.size() / 2];
  // Hashes the output of the timed direction: the compressed frame for encode, the decoded picture
  // for decode.
  const uint64_t checksum = encode ? Hash64(t.compressed->data(), t.encoder->CompressedFrameSize())
                                   : Hash64(t.decoded->data(), t.decodedBytes);
  const double mpix = double(s.width) * s.raster->height / 1e6;
  std::fprintf(Out(), "op\tcid\tformat\tkernels\tthreads\tframes\tmedian_ms\tfps\tmpix_s\tchecksum\tpsnr_y\tpsnr_cb\tpsnr_cr\n");
  std::fprintf(Out(), "%s\t%u\t%s\t%s\t%d\t%d\t%.3f\t%.1f\t%.1f\t%016" PRIx64 "\t%.2f\t%.2f\t%.2f\n",
               o.op.c_str(), o.cid, s.format->name, o.referenceKernels ? "reference" : "sse2", o.threads, frames,
               median, 1000.0 / median, mpix * 1000.0 / median, checksum, p.y, p.cb, p.cr);
  return 0;
}

}  // namespace orvex
