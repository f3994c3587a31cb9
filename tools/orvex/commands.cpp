// orvex subcommands: info, encode, decode.
#include "tools/orvex/commands.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "tools/orvex/io.h"
#include "tools/orvex/rgb_picture.h"
#include "tools/orvex/rgb_preview.h"
#include "tools/orvex/served_table.h"
#include "tools/orvex/session.h"

namespace orvex {
namespace {

const std::vector<Raster> kRasters = {
    {1235, 1920, 1080, 10, false}, {1237, 1920, 1080, 8, false}, {1238, 1920, 1080, 8, false},
    {1241, 1920, 1080, 10, true},  {1242, 1920, 1080, 8, true},  {1243, 1920, 1080, 8, true},
    {1244, 1440, 1080, 8, true},   {1250, 1280, 720, 10, false}, {1251, 1280, 720, 8, false},
    {1252, 1280, 720, 8, false},   {1253, 1920, 1080, 8, false}, {1254, 1920, 1080, 8, true},
};

// Big-endian u32 at byte 0x28 of a compressed frame: its compression ID.
uint32_t FrameCid(const uint8_t* frame) {
  return (uint32_t(frame[0x28]) << 24) | (uint32_t(frame[0x29]) << 16) |
         (uint32_t(frame[0x2A]) << 8) | frame[0x2B];
}

const char* InName(const std::string& path) { return path == "-" ? "standard input" : path.c_str(); }
const char* OutName(const std::string& path) { return path == "-" ? "standard output" : path.c_str(); }

// Prints why frame `frame` of IN could not be read in full.
void ReportRead(const char* cmd, int frame, ReadResult rr, const FrameReader& in, uint64_t bytes) {
  if (rr == ReadResult::kError) {
    std::fprintf(stderr, "orvex %s: frame %d: %s\n", cmd, frame, in.error().c_str());
    return;
  }
  std::fprintf(stderr, "orvex %s: frame %d: truncated: the input ends %llu bytes into a %llu-byte frame\n", cmd,
               frame, static_cast<unsigned long long>(in.lastBytes()), static_cast<unsigned long long>(bytes));
}

// Writing a file the run still reads from would destroy the frames not yet read.
bool DistinctFiles(const char* cmd, const std::string& in, const std::string& out) {
  if (!SameFile(in, out)) return true;
  std::fprintf(stderr, "orvex %s: %s and %s are the same file; refusing to overwrite the input\n", cmd,
               InName(in), OutName(out));
  return false;
}

// The compression ID of the first frame of IN; false, with a message, when IN holds none.
bool ReadFirstCid(FrameReader& in, const std::string& path, uint32_t* cid) {
  uint8_t head[0x30];
  const ReadResult hr = in.ok() ? in.Peek(head, sizeof head) : ReadResult::kError;
  if (hr == ReadResult::kError) {
    std::fprintf(stderr, "orvex decode: %s\n", in.error().c_str());
    return false;
  }
  if (hr != ReadResult::kFull) {
    std::fprintf(stderr, "orvex decode: %s holds no compressed frame header\n", InName(path));
    return false;
  }
  *cid = FrameCid(head);
  return true;
}

// Validates (with --check) and decodes one frame; false, with a message, on failure.
bool DecodeOne(const Options& o, Session& session, uint32_t cid, int frame, const uint8_t* src, uint8_t* dst) {
  if (o.check) {
    const int32_t vc = ValidateFrame(src, cid);
    if (vc != 0) {
      std::fprintf(stderr, "orvex decode: frame %d fails validation: %s\n", frame, StatusText(vc).c_str());
      return false;
    }
  }
  const int32_t rc = session.Decode(src, dst);
  if (rc != 0) {
    std::fprintf(stderr, "orvex decode: frame %d: %s\n", frame, StatusText(rc).c_str());
    return false;
  }
  return true;
}

bool WritePreview(const Options& o, const PixelFormat& f, const uint8_t* frame, uint32_t width, uint32_t lines) {
  Planes p;
  RgbPlanes rgb;
  std::string error = "this program cannot convert format " + std::string(f.name);
  if (IsRgbFormat(f) ? ReadRgbCodes(frame, f, width, lines, o.rowBytes, &rgb) && WriteRgbPpm(o.preview, rgb, &error)
                     : UnpackPlanes(frame, f, width, lines, o.rowBytes, &p) && WritePpm(o.preview, p, &error))
    return true;
  std::fprintf(stderr, "orvex decode: cannot write the preview %s: %s\n", o.preview.c_str(), error.c_str());
  return false;
}

}  // namespace

const Raster* FindRaster(uint32_t cid) {
  for (const Raster& r : kRasters)
    if (r.cid == cid) return &r;
  return nullptr;
}
const std::vector<Raster>& AllRasters() { return kRasters; }

const PixelFormat* FormatOf(const Options& o) {
  return o.custom ? &o.customFormat : FindFormat(o.formatName);
}

SessionSettings SettingsFor(const Options& o, uint32_t cid) {
  SessionSettings s;
  s.cid = cid;
  s.format = FormatOf(o);
  s.resolution = o.resolution;
  s.fieldLayout = o.fieldLayout;
  s.bt601 = o.bt601;
  s.thinRaster = o.thinRaster;
  s.threads = o.threads;
  s.rowBytes = o.rowBytes;
  s.referenceKernels = o.referenceKernels;
  s.chromaFilter = o.chromaFilter;
  return s;
}

int RunInfo(const Options&) {
  std::string error;
  if (!InitializeLibrary(&error)) {
    std::fprintf(stderr, "orvex info: %s\n", error.c_str());
    return 1;
  }
  QuorHDCodecSDK* sdk = CreateQuorOptimizedOrvexCodec();
  if (!sdk) {
    std::fprintf(stderr, "orvex info: the library could not create a codec object\n");
    return 1;
  }
  uint32_t v[5] = {0, 0, 0, 0, 0};
  char letter = '?';
  sdk->GetVersion(&v[0], &v[1], &v[2], &v[3], &v[4], &letter);
  std::fprintf(Out(), "library version %u.%u.%u build %u extra %u '%c'\n", v[0], v[1], v[2], v[3], v[4], letter);
  std::fprintf(Out(), "max compressed frame %u bytes\n", GetMaxCompressedBufferSize());
  std::fprintf(Out(), "cid\traster\tbits\tscan\tframe_bytes\tencode\tdecode\n");
  int failures = 0;
  for (const Raster& r : kRasters) {
    sdk->SetCompressionID(static_cast<uint16_t>(r.cid));
    UnCompInfo u{};
    u.componentCode = 8;
    u.componentOrderCode = 2;
    u.resolutionCode = 1;
    u.pixelFormatCode = 1;
    u.fieldLayoutCode = 1;
    const int32_t enc = sdk->Configure(&u, 1);
    const int32_t dec = sdk->Configure(&u, 2);
    if (enc != 0 || dec != 0) ++failures;
    std::fprintf(Out(), "%u\t%ux%u\t%d\t%s\t%u\t%d\t%d\n", r.cid, r.width, r.height, r.bitDepth,
                 r.interlaced ? "interlaced" : "progressive", sdk->GetCompressedFrameSize(), enc, dec);
  }
  DeleteQuorOptimizedOrvexCodec(sdk);
  std::fprintf(Out(), "\nwhat the library serves:\n%s", ServedTableText().c_str());
  return failures ? 1 : 0;
}

int RunEncode(const Options& o) {
  const std::string& inPath = o.positional[0];
  const std::string& outPath = o.positional[1];
  if (!DistinctFiles("encode", inPath, outPath)) return 1;
  const Raster* r = FindRaster(o.cid);  // the option parser admits production IDs only
  const SessionSettings s = SettingsFor(o, o.cid);
  std::string error;
  std::unique_ptr<Session> session = Session::Open(s, Direction::kEncode, &error);
  if (!session) {
    std::fprintf(stderr, "orvex encode: %s\n", error.c_str());
    return 1;
  }
  FrameReader in(inPath);
  if (!in.ok()) {
    std::fprintf(stderr, "orvex encode: %s\n", in.error().c_str());
    return 1;
  }
  const uint64_t inBytes = HostFrameBytes(*s.format, HostWidth(*r, o.thinRaster), r->height, o.rowBytes);
  AlignedBytes src(inBytes), dst(session->CompressedFrameSize());
  FrameWriter out(outPath);
  Progress progress;
  int frame = 0;
  for (;; ++frame) {
    const ReadResult rr = in.Next(src.data(), inBytes);
    if (rr == ReadResult::kEnd) break;
    if (rr != ReadResult::kFull) {
      ReportRead("encode", frame, rr, in, inBytes);
      return 1;
    }
    uint32_t size = 0;
    const int32_t rc = session->Encode(src.data(), dst.data(), &size);
    if (rc != 0) {
      std::fprintf(stderr, "orvex encode: frame %d: %s\n", frame, StatusText(rc).c_str());
      return 1;
    }
    if (!out.Write(dst.data(), size)) {
      std::fprintf(stderr, "orvex encode: frame %d: %s\n", frame, out.error().c_str());
      return 1;
    }
    progress.Tick("encoded", frame + 1);
  }
  progress.Done();
  if (frame == 0) {
    std::fprintf(stderr, "orvex encode: %s holds no frame (one frame is %llu bytes)\n", InName(inPath),
                 static_cast<unsigned long long>(inBytes));
    return 1;
  }
  if (!out.Close()) {
    std::fprintf(stderr, "orvex encode: %s\n", out.error().c_str());
    return 1;
  }
  std::fprintf(stderr, "orvex encode: %d frame(s), %u bytes each\n", frame, session->CompressedFrameSize());
  return 0;
}

int RunDecode(const Options& o) {
  const std::string& inPath = o.positional[0];
  const std::string& outPath = o.positional[1];
  if (!DistinctFiles("decode", inPath, outPath) || (!o.preview.empty() && !DistinctFiles("decode", inPath, o.preview)))
    return 1;
  FrameReader in(inPath);
  uint32_t cid = 0;
  if (!ReadFirstCid(in, inPath, &cid)) return 1;
  const Raster* r = FindRaster(cid);
  if (!r) {
    std::fprintf(stderr, "orvex decode: the first frame names compression ID %u, which is not a production ID\n", cid);
    return 1;
  }
  if (o.thinRaster && cid != kThinRasterCid) {
    std::fprintf(stderr, "orvex decode: --thin-raster applies to compression ID %u only; the first frame is %u\n",
                 kThinRasterCid, cid);
    return 1;
  }
  const SessionSettings s = SettingsFor(o, cid);
  std::string error;
  std::unique_ptr<Session> session = Session::Open(s, Direction::kDecode, &error);
  if (!session) {
    std::fprintf(stderr, "orvex decode: %s\n", error.c_str());
    return 1;
  }
  const uint32_t outWidth = HostWidth(*r, o.thinRaster) / o.resolution, outLines = r->height / o.resolution;
  const uint64_t outBytes = HostFrameBytes(*s.format, outWidth, outLines, o.rowBytes);
  const uint32_t frameSize = session->CompressedFrameSize();
  AlignedBytes src(frameSize), dst(outBytes);
  FrameWriter out(outPath);
  Progress progress;
  int frame = 0;
  for (;; ++frame) {
    const ReadResult rr = in.Next(src.data(), frameSize);
    if (rr == ReadResult::kEnd) break;
    if (rr != ReadResult::kFull) {
      ReportRead("decode", frame, rr, in, frameSize);
      return 1;
    }
    if (!DecodeOne(o, *session, cid, frame, src.data(), dst.data())) return 1;
    if (frame == 0 && !o.preview.empty() && !WritePreview(o, *s.format, dst.data(), outWidth, outLines)) return 1;
    if (!out.Write(dst.data(), outBytes)) {
      std::fprintf(stderr, "orvex decode: frame %d: %s\n", frame, out.error().c_str());
      return 1;
    }
    progress.Tick("decoded", frame + 1);
  }
  progress.Done();
  if (!out.Close()) {
    std::fprintf(stderr, "orvex decode: %s\n", out.error().c_str());
    return 1;
  }
  std::fprintf(stderr, "orvex decode: %d frame(s) of compression ID %u, %llu bytes each\n", frame, cid,
               static_cast<unsigned long long>(outBytes));
  return 0;
}

}  // namespace orvex
