// orvex subcommands: info, encode, decode.
#include "tools/orvex/commands.h"

#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cstring>

#include "orvex_frame_info.h"
#include "tools/orvex/io.h"
#include "tools/orvex/planar.h"
#include "tools/orvex/rgb_picture.h"
#include "tools/orvex/rgb_preview.h"
#include "tools/orvex/served_table.h"
#include "tools/orvex/session.h"

namespace orvex {
namespace {

// One row per compression ID this program accepts: ID, width, height, bit depth, interlaced.
// FindRaster searches it, RunInfo prints it in this order, and encode and decode take picture size
// and scan from it, so an ID without a row is refused even where the library would take it.
const std::vector<Raster> kRasters = {
    {1235, 1920, 1080, 10, false}, {1237, 1920, 1080, 8, false}, {1238, 1920, 1080, 8, false},
    {1241, 1920, 1080, 10, true},  {1242, 1920, 1080, 8, true},  {1243, 1920, 1080, 8, true},
    {1244, 1440, 1080, 8, true},   {1250, 1280, 720, 10, false}, {1251, 1280, 720, 8, false},
    {1252, 1280, 720, 8, false},   {1253, 1920, 1080, 8, false}, {1254, 1920, 1080, 8, true},
};

// Bytes of a compressed frame's header: what OrvexReadFrameInfo reads.
constexpr size_t kHeadBytes = 640;

// The returned pointer may point into `path`, so it lasts only as long as the caller's string; it
// is used directly as a printf argument here.
const char* InName(const std::string& path) { return path == "-" ? "standard input" : path.c_str(); }
const char* OutName(const std::string& path) { return path == "-" ? "standard output" : path.c_str(); }

// 16588800 as "16,588,800".
std::string Grouped(uint64_t v) {
  std::string digits = std::to_string(v), out;
  // A comma goes in front of a digit when the count of digits from it to the end is a multiple of
  // three. For the eight digits of 16588800 that holds at i = 2 and i = 5. The i != 0 test keeps a
  // three-digit number such as 588 from starting with a comma.
  for (size_t i = 0; i < digits.size(); ++i) {
    if (i != 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

std::string Frames(uint64_t n) { return std::to_string(n) + (n == 1 ? " frame" : " frames"); }

// Why a regular IN of `size` bytes is refused before OUT is touched: it is not a whole
// number of `frameBytes`-byte frames (`what` names them). Nothing when it is.
bool WholeFrames(const char* cmd, const std::string& path, uint64_t size, uint64_t frameBytes,
                 const std::string& what) {
  // An empty file passes, since 0 is a multiple of any frame size; the callers deal with input
  // that has no frames themselves. `frameBytes` must not be zero. With 1000-byte frames, a size of
  // 2500 is reported as 2 frames and 500 bytes over, with frame 3 truncated.
  if (size % frameBytes == 0) return true;
  std::fprintf(stderr,
               "orvex %s: %s is %s bytes, not a whole number of %s-byte %s: %s and %s over, so frame %s "
               "is truncated; OUT is left as it was\n",
               cmd, InName(path), Grouped(size).c_str(), Grouped(frameBytes).c_str(), what.c_str(),
               Frames(size / frameBytes).c_str(),
               (Grouped(size % frameBytes) + (size % frameBytes == 1 ? " byte" : " bytes")).c_str(),
               std::to_string(size / frameBytes + 1).c_str());
  return false;
}

// Prints why frame `frame` (counted from 1) of IN could not be read in full.
void ReportRead(const char* cmd, uint64_t frame, ReadResult rr, const FrameReader& in, uint64_t bytes,
                const std::string& what) {
  // Only kError has a text of its own in the reader. Any other result is described as a truncated
  // frame through lastBytes(), so callers must not pass kFull, nor an end of input that falls
  // properly between two frames.
  if (rr == ReadResult::kError) {
    std::fprintf(stderr, "orvex %s: frame %llu: %s\n", cmd, static_cast<unsigned long long>(frame),
                 in.error().c_str());
    return;
  }
  std::fprintf(stderr, "orvex %s: frame %llu is truncated: the input ends %s bytes into a %s-byte frame (%s)\n", cmd,
               static_cast<unsigned long long>(frame), Grouped(in.lastBytes()).c_str(), Grouped(bytes).c_str(),
               what.c_str());
}

// Writing a file the run still reads from would destroy the frames not yet read; binary
// frames on a terminal are of no use and can upset it.
bool DistinctFiles(const char* cmd, const std::string& in, const std::string& out) {
  // The terminal test comes first because it concerns OUT alone and holds whatever IN is.
  if (out == "-" && OutIsTerminal()) {
    std::fprintf(stderr, "orvex %s: standard output is a terminal; refusing to write frames to it (redirect it or "
                 "name OUT)\n", cmd);
    return false;
  }
  if (!SameFile(in, out)) return true;
  std::fprintf(stderr, "orvex %s: %s and %s are the same file; refusing to overwrite the input\n", cmd,
               InName(in), OutName(out));
  return false;
}

// The compression ID a compressed frame's header names; false, with the reason in *why
// ("is not a VC-3 frame ..."), when the bytes are no header of a production ID.
bool HeadCid(const uint8_t* head, size_t bytes, uint32_t* cid, std::string* why) {
  OrvexFrameInfo info{};
  // `cid` is written only in the Ok case and `why` only in the others, so a caller may read just
  // the one that matches the result.
  switch (OrvexReadFrameInfo(head, bytes, &info)) {
    case kOrvexFrameInfoOk:
      *cid = static_cast<uint32_t>(info.compressionID);
      return true;
    case kOrvexFrameInfoNotVc3:
      *why = "is not a VC-3 frame: its header does not begin with the VC-3 signature";
      return false;
    case kOrvexFrameInfoTooShort:
      *why = "is too short for a VC-3 frame: " + std::to_string(bytes) + " bytes, and its header alone is " +
             std::to_string(kHeadBytes);
      return false;
    default: {
      // The ID is read straight from the header, high byte first, because `info` cannot be relied
      // on after a failure. Bytes 00 00 04 D3 give 0x4D3 = 1235. FindRaster then separates a known
      // ID whose other fields contradict it from a number that is not in the table.
      const uint32_t named = (uint32_t(head[0x28]) << 24) | (uint32_t(head[0x29]) << 16) |
                             (uint32_t(head[0x2A]) << 8) | head[0x2B];
      *why = "has a damaged VC-3 header: compression ID " + std::to_string(named) +
             (FindRaster(named) ? ", whose raster, scan or bit depth the header misstates"
                                : ", which is not a production ID");
      return false;
    }
  }
}

// The compression ID of the first frame of IN; false, with a message, when IN holds none.
bool ReadFirstCid(FrameReader& in, const std::string& path, uint32_t* cid) {
  uint8_t head[kHeadBytes];
  // Peek leaves the bytes in the reader: the decode loop later gets this same frame from its first
  // Next call. Using Next here would lose the start of the stream.
  const ReadResult hr = in.ok() ? in.Peek(head, sizeof head) : ReadResult::kError;
  if (hr == ReadResult::kError) {
    std::fprintf(stderr, "orvex decode: %s\n", in.error().c_str());
    return false;
  }
  std::string why;
  if (hr == ReadResult::kEnd) {
    std::fprintf(stderr, "orvex decode: %s holds no frame: it is empty\n", InName(path));
    return false;
  }
  // When the input ended early, only lastBytes() bytes of `head` were filled. Passing that count
  // keeps the uninitialised rest of the array from being judged as header.
  if (!HeadCid(head, hr == ReadResult::kFull ? sizeof head : in.lastBytes(), cid, &why)) {
    std::fprintf(stderr, "orvex decode: %s: the first frame %s\n", InName(path), why.c_str());
    return false;
  }
  return true;
}

// A frame of another compression ID than the first is refused: its size and raster differ.
bool SameCid(uint64_t frame, const uint8_t* head, uint32_t first) {
  // `head` must hold at least kHeadBytes readable bytes. The comparison matters because the
  // decoder steps through the stream with one fixed frame size and one session, both set up for
  // the first frame's ID.
  uint32_t cid = 0;
  std::string why;
  if (!HeadCid(head, kHeadBytes, &cid, &why)) {
    std::fprintf(stderr, "orvex decode: frame %llu %s\n", static_cast<unsigned long long>(frame), why.c_str());
    return false;
  }
  if (cid == first) return true;
  std::fprintf(stderr, "orvex decode: frame %llu is ID %u, the stream began with %u\n",
               static_cast<unsigned long long>(frame), cid, first);
  return false;
}

// What --check found: the frames validated and those that failed (counted from 1).
struct CheckTally {
  // `frames` counts every frame validated, good or bad, while `failed` keeps the failing numbers
  // in the order they were checked, which is the order Summary prints them.
  uint64_t frames = 0;
  std::vector<uint64_t> failed;
  bool Validate(uint64_t frame, const uint8_t* src, uint32_t cid) {
    ++frames;
    // A status of 0 means valid. A failure is reported at once and remembered, and it is left to
    // the caller whether to go on, so one run can list every bad frame.
    const int32_t vc = ValidateFrame(src, cid);
    if (vc == 0) return true;
    std::fprintf(stderr, "orvex decode: frame %llu fails validation: %s\n", static_cast<unsigned long long>(frame),
                 StatusText(vc).c_str());
    failed.push_back(frame);
    return false;
  }
  // "--check: 3 frames, all valid" or "--check: 3 frames, 1 failed: 2".
  void Summary() const {
    std::string line = "orvex decode: --check: " + Frames(frames) + ", ";
    if (failed.empty()) {
      line += frames == 1 ? "valid" : "all valid";
    } else {
      line += std::to_string(failed.size()) + " failed:";
      for (uint64_t f : failed) line += " " + std::to_string(f);
    }
    std::fprintf(stderr, "%s\n", line.c_str());
  }
};

// Decodes one compressed frame into `dst`, which must have room for a whole host frame as
// RunDecode sizes it. `frame` counts from 1 and serves only the message.
bool DecodeOne(Session& session, uint64_t frame, const uint8_t* src, uint8_t* dst) {
  const int32_t rc = session.Decode(src, dst);
  if (rc != 0) {
    std::fprintf(stderr, "orvex decode: frame %llu: %s\n", static_cast<unsigned long long>(frame),
                 StatusText(rc).c_str());
    return false;
  }
  return true;
}

// Turns one decoded host frame into a PPM file. RGB formats go through ReadRgbCodes and
// WriteRgbPpm, all others through UnpackPlanes and WritePpm. `width` and `lines` are those of the
// decoded output, after any reduction in resolution, not those of the raster.
bool WritePreview(const Options& o, const PixelFormat& f, const uint8_t* frame, uint32_t width, uint32_t lines,
                  uint32_t layout) {
  Planes p;
  RgbPlanes rgb;
  // This text is preset because the && below stops when the unpacking step returns false, and that
  // step is not given `error`. The writers do receive it and can replace the text with their own
  // reason.
  std::string error = "this program cannot convert format " + std::string(f.name);
  // A stacked layout holds two separate picture areas in one frame, and UnpackPlanes is told so
  // through `areas`.
  const uint32_t areas = IsStackedLayout(layout) ? 2 : 1;
  if (IsRgbFormat(f) ? ReadRgbCodes(frame, f, width, lines, o.rowBytes, &rgb) && WriteRgbPpm(o.preview, rgb, &error)
                     : UnpackPlanes(frame, f, width, lines, o.rowBytes, &p, areas) && WritePpm(o.preview, p, &error))
    return true;
  std::fprintf(stderr, "orvex decode: cannot write the preview %s: %s\n", o.preview.c_str(), error.c_str());
  return false;
}

// Reads and checks the stream header of a Y4M IN against the raster of the ID: width and
// height (the display width, 1920, for 1244 with --thin-raster) and the scan.
bool ReadY4mHeader(FrameReader& in, const std::string& path, const Raster& r, bool thinRaster, Y4mHeader* h,
                   uint64_t* headerBytes) {
  std::string line, error;
  // The limit of 256 bounds how much is searched for the newline, so input that is not Y4M at all
  // does not get read to its end as one line. The + 1 below counts the newline, which is not part
  // of `line`; the sum is where ScanY4m starts its walk.
  const ReadResult rr = in.ReadLine(&line, 256);
  *headerBytes = line.size() + 1;
  if (rr == ReadResult::kError) {
    std::fprintf(stderr, "orvex encode: %s\n", in.error().c_str());
    return false;
  }
  // A line that did not arrive in full is emptied, so that part of a header is never parsed as a
  // complete one; ParseY4mHeader then supplies the message.
  if (rr != ReadResult::kFull) line.clear();
  if (!ParseY4mHeader(line, h, &error)) {
    std::fprintf(stderr, "orvex encode: %s %s\n", InName(path), error.c_str());
    return false;
  }
  const uint32_t width = HostWidth(r, thinRaster);
  if (h->width != width || h->height != r.height) {
    std::string hint;
    // The hint is given for one case only: a picture 1920 wide and of the right height, offered
    // for ID 1244 without the option that would make it fit.
    if (r.cid == kThinRasterCid && !thinRaster && h->width == kThinRasterDisplayWidth && h->height == r.height)
      hint = "; give --thin-raster to code 1920-wide pictures as ID 1244";
    std::fprintf(stderr, "orvex encode: %s is a %ux%u Y4M picture; ID %u codes %ux%u%s%s\n", InName(path), h->width,
                 h->height, r.cid, width, r.height, r.cid == kThinRasterCid && thinRaster ? " with --thin-raster" : "",
                 hint.c_str());
    return false;
  }
  const char* stated = h->interlace == 'p' ? "progressive (Ip)" : h->interlace == 't' ? "top field first (It)"
                     : h->interlace == 'b' ? "bottom field first (Ib)" : h->interlace == 'm' ? "of mixed scan (Im)"
                                           : nullptr;
  // A header with '?' for its scan is accepted for any ID. Otherwise an interlaced ID takes only
  // 't' and a progressive one only 'p', so 'b' and 'm' are refused for every ID.
  const bool fits = h->interlace == '?' || (r.interlaced ? h->interlace == 't' : h->interlace == 'p');
  if (!fits) {
    std::fprintf(stderr, "orvex encode: %s is %s; ID %u codes %s\n", InName(path), stated, r.cid,
                 r.interlaced ? "two fields, top field first" : "progressive frames");
    return false;
  }
  return true;
}

// Walks the FRAME lines of a regular Y4M IN from `at` before anything is written: false,
// with a message, when a frame lacks its line or IN ends inside a frame.
bool ScanY4m(const FrameReader& in, const std::string& path, uint64_t at, uint64_t size, uint64_t frameBytes,
             const std::string& what) {
  // Each round steps over one FRAME line and one picture, so a sound file ends with `at` equal to
  // `size`. A file with a stream header alone passes without a round, and RunEncode reports it
  // later as holding no frame.
  for (uint64_t frame = 1; at < size; ++frame) {
    char line[1024];
    // Near the end of the file fewer than 1024 bytes may remain, so the read is cut to what is
    // there. The 1024 matches the limit ReadY4mFrameLine uses, so both passes accept the same line
    // lengths.
    const size_t n = static_cast<size_t>(std::min<uint64_t>(sizeof line, size - at));
    const uint8_t* end = nullptr;
    if (in.ReadAt(at, reinterpret_cast<uint8_t*>(line), n))
      end = static_cast<const uint8_t*>(std::memchr(line, '\n', n));
    // The order of the tests keeps the reads inside the filled part of `line`. Once a newline is
    // known to exist, strncmp stops at it if the line is shorter than FRAME, and line[5] is looked
    // at only after all five letters matched.
    if (end == nullptr || std::strncmp(line, "FRAME", 5) != 0 || (line[5] != ' ' && line[5] != '\n')) {
      std::fprintf(stderr, "orvex encode: %s: frame %llu: no Y4M FRAME line where the frame should begin; OUT is "
                   "left as it was\n", InName(path), static_cast<unsigned long long>(frame));
      return false;
    }
    // Moves past the line and its newline: for a bare "FRAME\n" the newline is at offset 5, so
    // `at` grows by 6. The newline lies within `size`, so the unsigned `size - at` below cannot
    // wrap.
    at += static_cast<uint64_t>(reinterpret_cast<const char*>(end) - line) + 1;
    if (size - at < frameBytes) {
      std::fprintf(stderr, "orvex encode: %s: frame %llu is truncated: %s of its %s bytes (%s); OUT is left as it "
                   "was\n", InName(path), static_cast<unsigned long long>(frame), Grouped(size - at).c_str(),
                   Grouped(frameBytes).c_str(), what.c_str());
      return false;
    }
    at += frameBytes;
  }
  return true;
}

// Reads the "FRAME" line before a Y4M frame: 1 read, 0 at the end of IN, -1 (with a
// message) otherwise.
int ReadY4mFrameLine(FrameReader& in, uint64_t frame) {
  std::string line;
  // The end of input is normal here, between two pictures, and becomes 0. The same end after a
  // FRAME line is a truncated picture, which RunEncode handles itself.
  const ReadResult rr = in.ReadLine(&line, 1024);
  if (rr == ReadResult::kEnd) return 0;
  if (rr == ReadResult::kError) {
    std::fprintf(stderr, "orvex encode: frame %llu: %s\n", static_cast<unsigned long long>(frame), in.error().c_str());
    return -1;
  }
  // `line` comes without its newline, so a length of exactly 5 is a bare marker. "FRAME Ip" is
  // accepted for the space after the word, and "FRAMES" is refused.
  if (rr != ReadResult::kFull || line.compare(0, 5, "FRAME") != 0 || (line.size() > 5 && line[5] != ' ')) {
    std::fprintf(stderr, "orvex encode: frame %llu: no Y4M FRAME line where the frame should begin\n",
                 static_cast<unsigned long long>(frame));
    return -1;
  }
  return 1;
}

}  // namespace

// The result points into the constant table and stays valid for the whole run. It is null for an
// ID without a row, which HeadCid uses as a test and RunDecode checks before using the raster.
const Raster* FindRaster(uint32_t cid) {
  for (const Raster& r : kRasters)
    if (r.cid == cid) return &r;
  return nullptr;
}
const std::vector<Raster>& AllRasters() { return kRasters; }

// Picks the host pixel format the library works in. Planar and Y4M files are converted to or from
// such a format, so their names map to one by bit depth, while a host format is looked up by name.
// For a custom format the pointer goes into `o`, which must therefore outlive the result.
const PixelFormat* FormatOf(const Options& o) {
  if (o.custom) return &o.customFormat;
  switch (FileKindOf(o.formatName)) {
    case FileKind::kPlanar10: return &HostFormatOfPlanes(true);
    case FileKind::kPlanar8:
    // For Y4M the 8-bit choice is provisional: the real depth comes from the file header when
    // encoding and from the ID when decoding, and both commands then replace the format.
    case FileKind::kY4m: return &HostFormatOfPlanes(false);
    case FileKind::kHost: break;
  }
  return FindFormat(o.formatName);
}

// Gathers the options into session settings. The ID is a separate argument because encode takes it
// from the options and decode from the first frame. `s.format` may point into `o`, so `o` has to
// live as long as the settings are in use.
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

namespace {

// "library version 1.2.3 build 4 extra 5 'a'" of an SDK object.
std::string VersionText(QuorHDCodecSDK* sdk) {
  // These starting values are what gets printed for any field the call does not fill in.
  uint32_t v[5] = {0, 0, 0, 0, 0};
  char letter = '?';
  sdk->GetVersion(&v[0], &v[1], &v[2], &v[3], &v[4], &letter);
  char text[128];
  std::snprintf(text, sizeof text, "library version %u.%u.%u build %u extra %u '%c'", v[0], v[1], v[2], v[3], v[4],
                letter);
  return text;
}

}  // namespace

int PrintVersion() {
  std::string error;
  // Initialisation comes before creating the object, and the two failures share one path below: a
  // failed initialisation is reported with its own text, while an empty `error` means that the
  // object could not be created.
  QuorHDCodecSDK* sdk = InitializeLibrary(&error) ? CreateQuorOptimizedOrvexCodec() : nullptr;
  if (!sdk) {
    std::fprintf(stderr, "orvex: %s\n", error.empty() ? "the library could not create a codec object" : error.c_str());
    return 1;
  }
  std::fprintf(Out(), "orvex, the host program of the Orvex VC-3 codec library; %s\n", VersionText(sdk).c_str());
  DeleteQuorOptimizedOrvexCodec(sdk);
  return 0;
}

// Prints the library version, one tab-separated row per known ID and the table of what is served.
// An ID the library refuses does not stop the listing; it shows as "no" and makes the exit status
// 1.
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
  std::fprintf(Out(), "%s\n", VersionText(sdk).c_str());
  std::fprintf(Out(), "max compressed frame %u bytes\n", GetMaxCompressedBufferSize());
  std::fprintf(Out(), "cid\traster\tbits\tscan\tframe_bytes\tencode\tdecode\n");
  int failures = 0;
  for (const Raster& r : kRasters) {
    // One object is reused for all rows, so the ID must be set before the two Configure calls.
    // Their results fill the encode column (1) and the decode column (2), and the frame size is
    // asked for only after both.
    sdk->SetCompressionID(static_cast<uint16_t>(r.cid));
    UnCompInfo u{};
    u.componentCode = 8;
    u.componentOrderCode = 2;
    u.resolutionCode = 1;
    u.pixelFormatCode = 1;
    u.fieldLayoutCode = 1;
    const int32_t enc = sdk->Configure(&u, 1);
    const int32_t dec = sdk->Configure(&u, 2);
    // Counts IDs, not calls: a row that fails in both directions adds one.
    if (enc != 0 || dec != 0) ++failures;
    std::fprintf(Out(), "%u\t%ux%u\t%d\t%s\t%u\t%s\t%s\n", r.cid, r.width, r.height, r.bitDepth,
                 r.interlaced ? "interlaced" : "progressive", sdk->GetCompressedFrameSize(), enc == 0 ? "yes" : "no",
                 dec == 0 ? "yes" : "no");
  }
  DeleteQuorOptimizedOrvexCodec(sdk);
  std::fprintf(Out(), "\nwhat the library serves:\n%s", ServedTableText().c_str());
  return failures ? 1 : 0;
}

// Checks everything that can be checked before the writer is created, then converts and encodes
// frame by frame. The order matters: a Y4M header settles the bit depth, that settles the host
// format, and session, frame sizes and buffers all depend on the format.
int RunEncode(const Options& o) {
  const std::string& inPath = o.positional[0];
  const std::string& outPath = o.positional[1];
  if (!DistinctFiles("encode", inPath, outPath)) return 1;
  const Raster* r = FindRaster(o.cid);  // the option parser admits production IDs only
  const FileKind kind = o.custom ? FileKind::kHost : FileKindOf(o.formatName);
  FrameReader in(inPath);
  if (!in.ok()) {
    std::fprintf(stderr, "orvex encode: %s\n", in.error().c_str());
    return 1;
  }
  const uint32_t width = HostWidth(*r, o.thinRaster);
  SessionSettings s = SettingsFor(o, o.cid);
  bool tenBit = kind == FileKind::kPlanar10;
  std::string picture = std::to_string(width) + "x" + std::to_string(r->height) + " " + o.formatName;
  if (o.custom) picture = std::to_string(width) + "x" + std::to_string(r->height) + " " + s.format->name;
  uint64_t y4mHeaderBytes = 0;
  if (kind == FileKind::kY4m) {
    Y4mHeader y4m;
    // This also moves the reader past the stream header, so the main loop starts at the first
    // FRAME line.
    if (!ReadY4mHeader(in, inPath, *r, o.thinRaster, &y4m, &y4mHeaderBytes)) return 1;
    tenBit = y4m.tenBit;
    s.format = &HostFormatOfPlanes(tenBit);
    picture = std::to_string(width) + "x" + std::to_string(r->height) + " Y4M C" + (tenBit ? "422p10" : "422");
  }
  std::string error;
  std::unique_ptr<Session> session = Session::Open(s, Direction::kEncode, &error);
  if (!session) {
    std::fprintf(stderr, "orvex encode: %s\n", error.c_str());
    return 1;
  }
  // `hostBytes` is what the session reads for one frame and `inBytes` what the file holds for one.
  // They are the same for host formats, and differ where planes are converted first.
  const uint64_t hostBytes = HostFrameBytes(*s.format, width, r->height, o.rowBytes);
  const uint64_t inBytes = kind == FileKind::kHost ? hostBytes : PlanarFrameBytes(width, r->height, tenBit);
  // What orvex takes a frame of IN to be, in every message about its size.
  const std::string what = picture + " frames for ID " + std::to_string(o.cid);
  uint64_t inSize = 0;
  // Only a regular file has a size to check in advance. A pipe skips this, and a truncated frame
  // in it is found in the loop, after earlier frames have already been written.
  if (in.RegularSize(&inSize) &&
      (kind == FileKind::kY4m ? !ScanY4m(in, inPath, y4mHeaderBytes, inSize, inBytes, what)
                              : !WholeFrames("encode", inPath, inSize, inBytes, what)))
    return 1;
  AlignedBytes src(hostBytes), dst(session->CompressedFrameSize());
  std::unique_ptr<AlignedBytes> planes;
  if (kind != FileKind::kHost) planes = std::make_unique<AlignedBytes>(inBytes);
  // Host formats are read directly into the encoder's source buffer. Planar and Y4M pictures go to
  // `planes` first, and HostFromPlanar fills `src` from there.
  uint8_t* read = planes ? planes->data() : src.data();
  FrameWriter out(outPath);
  Progress progress(o.progress);
  uint64_t frame = 0;
  for (;; ++frame) {
    if (kind == FileKind::kY4m) {
      const int marker = ReadY4mFrameLine(in, frame + 1);
      if (marker == 0) break;
      if (marker < 0) return 1;
    }
    const ReadResult rr = in.Next(read, inBytes);
    // For Y4M a FRAME line has just been read, so an end of input here means that its picture is
    // missing. It is therefore passed to ReportRead as kShort, a truncation of 0 bytes into the
    // frame, rather than ending the loop normally.
    if (rr == ReadResult::kEnd && kind != FileKind::kY4m) break;
    if (rr != ReadResult::kFull) {
      ReportRead("encode", frame + 1, rr == ReadResult::kEnd ? ReadResult::kShort : rr, in, inBytes, what);
      return 1;
    }
    if (planes && !HostFromPlanar(read, width, r->height, tenBit, src.data(), &error)) {
      std::fprintf(stderr, "orvex encode: frame %llu: %s\n", static_cast<unsigned long long>(frame + 1),
                   error.c_str());
      return 1;
    }
    uint32_t size = 0;
    const int32_t rc = session->Encode(src.data(), dst.data(), &size);
    if (rc != 0) {
      std::fprintf(stderr, "orvex encode: frame %llu: %s\n", static_cast<unsigned long long>(frame + 1),
                   StatusText(rc).c_str());
      return 1;
    }
    if (!out.Write(dst.data(), size)) {
      std::fprintf(stderr, "orvex encode: frame %llu: %s\n", static_cast<unsigned long long>(frame + 1),
                   out.error().c_str());
      return 1;
    }
    progress.Tick("encoded", frame + 1);
  }
  progress.Done("encoded", frame);
  // Reached with no frames by an empty file or pipe, or by a Y4M stream that has only its header.
  // It counts as a failure, so a script does not take an empty result for success.
  if (frame == 0) {
    std::fprintf(stderr, "orvex encode: %s holds no frame (one of its %s is %s bytes)\n", InName(inPath),
                 what.c_str(), Grouped(inBytes).c_str());
    return 1;
  }
  // Close has a result of its own, so the success line is printed only after it has reported that
  // the output was finished.
  if (!out.Close()) {
    std::fprintf(stderr, "orvex encode: %s\n", out.error().c_str());
    return 1;
  }
  std::fprintf(stderr, "orvex encode: %s of %s for ID %u, %u bytes each\n", Frames(frame).c_str(), picture.c_str(),
               o.cid, session->CompressedFrameSize());
  return 0;
}

// Takes the ID from the first frame and derives raster, session and sizes from it. A regular file
// is then examined in full before the writer is created, while a pipe can only be checked as its
// frames arrive, so the main loop repeats the checks.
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
  const FileKind kind = o.custom ? FileKind::kHost : FileKindOf(o.formatName);
  // Y4M carries the ID's own depth: C422p10 for the 10-bit IDs, C422 for the others.
  const bool tenBit = kind == FileKind::kPlanar10 || (kind == FileKind::kY4m && r->bitDepth == 10);
  SessionSettings s = SettingsFor(o, cid);
  // Replaces the provisional format from SettingsFor, now that the depth is known. It must happen
  // before the session is opened and before `hostBytes` is computed.
  if (kind != FileKind::kHost) s.format = &HostFormatOfPlanes(tenBit);
  std::string error;
  std::unique_ptr<Session> session = Session::Open(s, Direction::kDecode, &error);
  if (!session) {
    std::fprintf(stderr, "orvex decode: %s\n", error.c_str());
    return 1;
  }
  // The layout is taken from the session rather than from the options, and it decides the line
  // count, the Y4M scan flag and how the preview is split.
  const uint32_t layout = session->FieldLayout();
  // `resolution` is a divisor: a 1920-wide raster at 2 gives output 960 wide.
  const uint32_t outWidth = HostWidth(*r, o.thinRaster) / o.resolution;
  const uint32_t outLines = HostFrameLines(r->height, o.resolution, layout);
  const uint64_t hostBytes = HostFrameBytes(*s.format, outWidth, outLines, o.rowBytes);
  const uint64_t outBytes = kind == FileKind::kHost ? hostBytes : PlanarFrameBytes(outWidth, outLines, tenBit);
  std::unique_ptr<AlignedBytes> planes;
  if (kind != FileKind::kHost) planes = std::make_unique<AlignedBytes>(outBytes);
  // A Y4M picture of two fields is top field first; one field's lines are progressive.
  const bool twoFields = r->interlaced && !IsOneFieldLayout(layout);
  const std::string y4mHeader = Y4mHeaderLine(outWidth, outLines, tenBit, twoFields);
  const std::string outName = kind == FileKind::kY4m ? std::string(tenBit ? "Y4M C422p10" : "Y4M C422")
                              : kind == FileKind::kHost ? std::string(s.format->name) : o.formatName;
  const uint32_t frameSize = session->CompressedFrameSize();
  const std::string what = "frames of ID " + std::to_string(cid);
  // `src` is also the scratch buffer of the checks below, which read either a header or a whole
  // frame into it.
  AlignedBytes src(frameSize), dst(hostBytes);
  CheckTally check;
  // A regular IN is read through before OUT is touched: its size, the ID of every frame
  // and, with --check, every frame's validity.
  uint64_t inSize = 0;
  if (in.RegularSize(&inSize)) {
    // Frame k starts k frame sizes in; a frame of another ID there would only show as a
    // wrong size, so every header is read before the size is judged.
    for (uint64_t k = 0; k * frameSize + kHeadBytes <= inSize; ++k) {
      if (!in.ReadAt(k * frameSize, src.data(), kHeadBytes)) {
        std::fprintf(stderr, "orvex decode: cannot read frame %llu of %s\n", static_cast<unsigned long long>(k + 1),
                     InName(inPath));
        return 1;
      }
      if (!SameCid(k + 1, src.data(), cid)) return 1;
    }
    if (!WholeFrames("decode", inPath, inSize, frameSize, what)) return 1;
    // Goes on after a bad frame, so that the summary names all of them. ReadAt has to leave the
    // position of Next alone, because the main loop still starts at frame 1.
    for (uint64_t k = 0; o.check && k < inSize / frameSize; ++k) {
      if (!in.ReadAt(k * frameSize, src.data(), frameSize)) {
        std::fprintf(stderr, "orvex decode: cannot read frame %llu of %s\n", static_cast<unsigned long long>(k + 1),
                     InName(inPath));
        return 1;
      }
      check.Validate(k + 1, src.data(), cid);
    }
    if (o.check && !check.failed.empty()) {
      check.Summary();
      std::fprintf(stderr, "orvex decode: OUT is left as it was\n");
      return 1;
    }
  }
  // ReadFirstCid has already refused empty input, so a size of 0 here means that IN is not a
  // regular file and its frames still have to be validated in the loop.
  const bool checked = o.check && inSize != 0;  // validated above
  FrameWriter out(outPath);
  Progress progress(o.progress);
  uint64_t frame = 0;
  bool writing = true;  // until a frame of a pipe fails --check; the rest is still checked
  for (;; ++frame) {
    const ReadResult rr = in.Next(src.data(), frameSize);
    if (rr == ReadResult::kEnd) break;
    if (rr != ReadResult::kFull) {
      ReportRead("decode", frame + 1, rr, in, frameSize, what);
      return 1;
    }
    if (!SameCid(frame + 1, src.data(), cid)) return 1;
    // Validation comes before the `writing` test below, so frames after a bad one are still
    // counted and checked. `writing` never returns to true, which leaves the output of a pipe
    // ending just before its first invalid frame.
    if (o.check && !checked && !check.Validate(frame + 1, src.data(), cid)) writing = false;
    if (!writing) continue;
    if (!DecodeOne(*session, frame + 1, src.data(), dst.data())) return 1;
    // The preview shows the first frame only and is made from the host buffer, before any
    // conversion to planes.
    if (frame == 0 && !o.preview.empty() && !WritePreview(o, *s.format, dst.data(), outWidth, outLines, layout))
      return 1;
    if (planes) PlanarFromHost(dst.data(), outWidth, outLines, tenBit, planes->data());
    static const uint8_t kFrameLine[] = {'F', 'R', 'A', 'M', 'E', '\n'};
    // The && chain fixes the order of the output: the stream header once, ahead of the first
    // picture, then for Y4M a FRAME line ahead of each picture, then the picture itself. The first
    // write that fails skips the rest.
    const bool written =
        (kind != FileKind::kY4m ||
         ((frame != 0 || out.Write(reinterpret_cast<const uint8_t*>(y4mHeader.data()), y4mHeader.size())) &&
          out.Write(kFrameLine, sizeof kFrameLine))) &&
        out.Write(planes ? planes->data() : dst.data(), outBytes);
    if (!written) {
      std::fprintf(stderr, "orvex decode: frame %llu: %s\n", static_cast<unsigned long long>(frame + 1),
                   out.error().c_str());
      return 1;
    }
    progress.Tick("decoded", frame + 1);
  }
  progress.Done("decoded", frame);
  // The summary is printed for a clean run too. For a regular file the tally comes from the pass
  // before writing, and for a pipe from the loop, where a failed frame still makes the exit status
  // 1 although earlier frames were written.
  if (o.check) {
    check.Summary();
    if (!check.failed.empty()) return 1;
  }
  if (!out.Close()) {
    std::fprintf(stderr, "orvex decode: %s\n", out.error().c_str());
    return 1;
  }
  std::fprintf(stderr, "orvex decode: %s of ID %u to %ux%u %s, %llu bytes each\n", Frames(frame).c_str(), cid,
               outWidth, outLines, outName.c_str(), static_cast<unsigned long long>(outBytes));
  return 0;
}

}  // namespace orvex
