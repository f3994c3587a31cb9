// orvex subcommands: option parsing, info, encode, decode.
#include "tools/orvex/commands.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "tools/orvex/io.h"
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

bool ParseUnsigned(const std::string& s, uint32_t* out) {
  if (s.empty()) return false;
  char* end = nullptr;
  const unsigned long v = std::strtoul(s.c_str(), &end, 10);
  if (*end != '\0' || v > 0xFFFFFFFFul) return false;
  *out = static_cast<uint32_t>(v);
  return true;
}

// Big-endian u32 at byte 0x28 of a compressed frame: its compression ID.
uint32_t FrameCid(const uint8_t* frame) {
  return (uint32_t(frame[0x28]) << 24) | (uint32_t(frame[0x29]) << 16) |
         (uint32_t(frame[0x2A]) << 8) | frame[0x2B];
}

}  // namespace

const Raster* FindRaster(uint32_t cid) {
  for (const Raster& r : kRasters)
    if (r.cid == cid) return &r;
  return nullptr;
}
const std::vector<Raster>& AllRasters() { return kRasters; }

bool ParseOptions(const std::vector<std::string>& args, Options* o, std::string* error) {
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    auto value = [&](std::string* v) {
      if (i + 1 >= args.size()) {
        *error = "option " + a + " needs a value";
        return false;
      }
      *v = args[++i];
      return true;
    };
    std::string v;
    uint32_t n = 0;
    if (a == "--cid" || a == "--threads" || a == "--rowbytes" || a == "--frames" || a == "--field-layout") {
      if (!value(&v)) return false;
      if (!ParseUnsigned(v, &n)) {
        *error = "option " + a + " takes a whole number, not '" + v + "'";
        return false;
      }
      if (a == "--cid") o->cid = n;
      if (a == "--threads") o->threads = static_cast<int>(n);
      if (a == "--rowbytes") o->rowBytes = n;
      if (a == "--frames") o->frames = static_cast<int>(n);
      if (a == "--field-layout") o->fieldLayout = n;
    } else if (a == "--format") {
      if (!value(&o->formatName)) return false;
      if (!FindFormat(o->formatName)) {
        *error = "unknown format '" + o->formatName + "'";
        return false;
      }
    } else if (a == "--uncomp") {
      if (!value(&v)) return false;
      unsigned cc = 0, order = 0, pf = 0;
      if (std::sscanf(v.c_str(), "%u,%u,%u", &cc, &order, &pf) != 3) {
        *error = "--uncomp takes CC,ORDER,PF";
        return false;
      }
      o->customFormat = PixelFormat{"custom", cc, order, pf};
      o->custom = true;
    } else if (a == "--resolution") {
      if (!value(&v)) return false;
      if (v == "full") o->resolution = 1;
      else if (v == "half") o->resolution = 2;
      else if (v == "quarter") o->resolution = 4;
      else {
        *error = "--resolution is full, half or quarter";
        return false;
      }
    } else if (a == "--kernels") {
      if (!value(&v)) return false;
      if (v != "sse2" && v != "reference") {
        *error = "--kernels is sse2 or reference";
        return false;
      }
      o->referenceKernels = (v == "reference");
    } else if (a == "--op") {
      if (!value(&o->op)) return false;
    } else if (a == "--preview") {
      if (!value(&o->preview)) return false;
    } else if (a == "--check") {
      o->check = true;
    } else if (a == "--bt601") {
      o->bt601 = true;
    } else if (a.size() > 1 && a[0] == '-' && a != "-") {
      *error = "unknown option " + a;
      return false;
    } else {
      o->positional.push_back(a);
    }
  }
  if (o->threads < 1) o->threads = 1;
  return true;
}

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
  s.threads = o.threads;
  s.rowBytes = o.rowBytes;
  s.referenceKernels = o.referenceKernels;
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
  std::printf("library version %u.%u.%u build %u extra %u '%c'\n", v[0], v[1], v[2], v[3], v[4], letter);
  std::printf("max compressed frame %u bytes\n", GetMaxCompressedBufferSize());
  std::printf("cid\traster\tbits\tscan\tframe_bytes\tencode\tdecode\n");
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
    std::printf("%u\t%ux%u\t%d\t%s\t%u\t%d\t%d\n", r.cid, r.width, r.height, r.bitDepth,
                r.interlaced ? "interlaced" : "progressive", sdk->GetCompressedFrameSize(), enc, dec);
  }
  DeleteQuorOptimizedOrvexCodec(sdk);
  std::printf("\nwhat the library serves:\n%s", ServedTableText().c_str());
  return failures ? 1 : 0;
}

int RunEncode(const Options& o) {
  if (o.positional.size() != 2 || o.cid == 0) {
    std::fprintf(stderr, "orvex encode: needs --cid ID, IN and OUT\n");
    return 2;
  }
  const Raster* r = FindRaster(o.cid);
  if (!r) {
    std::fprintf(stderr, "orvex encode: %u is not a production compression ID\n", o.cid);
    return 2;
  }
  std::string error;
  std::unique_ptr<Session> session = Session::Open(SettingsFor(o, o.cid), Direction::kEncode, &error);
  if (!session) {
    std::fprintf(stderr, "orvex encode: %s\n", error.c_str());
    return 1;
  }
  const SessionSettings s = SettingsFor(o, o.cid);
  const uint64_t inBytes = HostFrameBytes(*s.format, r->width, r->height, o.rowBytes);
  FrameReader in(o.positional[0]);
  FrameWriter out(o.positional[1]);
  if (!in.ok() || !out.ok()) {
    std::fprintf(stderr, "orvex encode: cannot open %s\n", in.ok() ? o.positional[1].c_str() : o.positional[0].c_str());
    return 1;
  }
  AlignedBytes src(inBytes), dst(session->CompressedFrameSize());
  Progress progress;
  int frame = 0;
  for (;; ++frame) {
    const ReadResult rr = in.Next(src.data(), inBytes);
    if (rr == ReadResult::kEnd) break;
    if (rr == ReadResult::kShort) {
      std::fprintf(stderr, "orvex encode: frame %d: input ends %llu bytes into a %llu-byte frame\n", frame,
                   static_cast<unsigned long long>(in.lastBytes()), static_cast<unsigned long long>(inBytes));
      return 1;
    }
    uint32_t size = 0;
    const int32_t rc = session->Encode(src.data(), dst.data(), &size);
    if (rc != 0) {
      std::fprintf(stderr, "orvex encode: frame %d: %s\n", frame, StatusText(rc).c_str());
      return 1;
    }
    if (!out.Write(dst.data(), size)) {
      std::fprintf(stderr, "orvex encode: frame %d: cannot write %s\n", frame, o.positional[1].c_str());
      return 1;
    }
    progress.Tick("encoded", frame + 1);
  }
  progress.Done();
  std::fprintf(stderr, "orvex encode: %d frame(s), %u bytes each\n", frame, session->CompressedFrameSize());
  return 0;
}

int RunDecode(const Options& o) {
  if (o.positional.size() != 2) {
    std::fprintf(stderr, "orvex decode: needs IN and OUT\n");
    return 2;
  }
  FrameReader in(o.positional[0]);
  AlignedBytes head(0x30);
  if (!in.ok() || !in.Peek(head.data(), 0x30)) {
    std::fprintf(stderr, "orvex decode: %s holds no compressed frame header\n", o.positional[0].c_str());
    return 1;
  }
  const uint32_t cid = FrameCid(head.data());
  const Raster* r = FindRaster(cid);
  if (!r) {
    std::fprintf(stderr, "orvex decode: the first frame names compression ID %u, which is not a production ID\n", cid);
    return 1;
  }
  const SessionSettings s = SettingsFor(o, cid);
  std::string error;
  std::unique_ptr<Session> session = Session::Open(s, Direction::kDecode, &error);
  if (!session) {
    std::fprintf(stderr, "orvex decode: %s\n", error.c_str());
    return 1;
  }
  const uint32_t outWidth = r->width / o.resolution, outLines = r->height / o.resolution;
  const uint64_t outBytes = HostFrameBytes(*s.format, outWidth, outLines, o.rowBytes);
  FrameWriter out(o.positional[1]);
  if (!out.ok()) {
    std::fprintf(stderr, "orvex decode: cannot open %s\n", o.positional[1].c_str());
    return 1;
  }
  AlignedBytes src(session->CompressedFrameSize()), dst(outBytes);
  Progress progress;
  int frame = 0;
  for (;; ++frame) {
    const ReadResult rr = in.Next(src.data(), session->CompressedFrameSize());
    if (rr == ReadResult::kEnd) break;
    if (rr == ReadResult::kShort) {
      std::fprintf(stderr, "orvex decode: frame %d: truncated (%llu of %u bytes)\n", frame,
                   static_cast<unsigned long long>(in.lastBytes()), session->CompressedFrameSize());
      return 1;
    }
    if (o.check) {
      const int32_t vc = ValidateFrame(src.data(), cid);
      if (vc != 0) {
        std::fprintf(stderr, "orvex decode: frame %d fails validation: %s\n", frame, StatusText(vc).c_str());
        return 1;
      }
    }
    const int32_t rc = session->Decode(src.data(), dst.data());
    if (rc != 0) {
      std::fprintf(stderr, "orvex decode: frame %d: %s\n", frame, StatusText(rc).c_str());
      return 1;
    }
    if (frame == 0 && !o.preview.empty()) {
      Planes p;
      if (!UnpackPlanes(dst.data(), *s.format, outWidth, outLines, o.rowBytes, &p) || !WritePpm(o.preview, p))
        std::fprintf(stderr, "orvex decode: cannot write a preview for format %s\n", s.format->name);
    }
    if (!out.Write(dst.data(), outBytes)) {
      std::fprintf(stderr, "orvex decode: frame %d: cannot write %s\n", frame, o.positional[1].c_str());
      return 1;
    }
    progress.Tick("decoded", frame + 1);
  }
  progress.Done();
  std::fprintf(stderr, "orvex decode: %d frame(s) of compression ID %u, %llu bytes each\n", frame, cid,
               static_cast<unsigned long long>(outBytes));
  return 0;
}

}  // namespace orvex
