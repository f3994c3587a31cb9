// The orvex command line: option and subcommand tables, parsing, usage and help.
#include "tools/orvex/options.h"

#include <algorithm>
#include <cctype>
#include <cstdint>

#include "tools/orvex/io.h"
#include "tools/orvex/planar.h"
#include "tools/orvex/session.h"
#include "tools/orvex/rgb_preview.h"

namespace orvex {
namespace {

// Thread counts the library takes (orvex_codec.h): decode 1..64, encode 0..16, where an
// encode count of 0 runs no workers; the program always asks for at least one.
constexpr uint32_t kMaxDecodeThreads = 64;
constexpr uint32_t kMaxEncodeThreads = 16;
constexpr uint32_t kMaxBenchFrames = 1000000;
// The largest 32-bit value, used as the upper bound for options without a tighter range and as the
// cap inside ParseWhole.
constexpr uint32_t kMaxWhole = 0xFFFFFFFFu;

// One entry per option, shared by all subcommands; CommandSpec::options decides which of them a
// subcommand takes. A null value is what makes ParseCommandLine treat the option as a flag.
struct OptionSpec {
  const char* name;
  const char* value;  // placeholder of the value; null for a flag
  const char* help;
};

// An entry here makes an option known, but its effect is elsewhere: Apply stores values, and
// ParseCommandLine sets the flags by name. A new entry without a branch there is accepted and
// changes nothing, because Apply returns true for a name it has no branch for.
const OptionSpec kOptions[] = {
    {"--op", "encode|decode", "what to time"},
    {"--cid", "ID", "compression ID (one of the IDs listed below)"},
    {"--format", "FMT", "host pixel format (default uyvy)"},
    {"--uncomp", "CC,ORDER,PF", "component, order and pixel format codes in place of --format"},
    {"--bt601", nullptr, "component code 4 (BT.601) in place of 8 for a YCbCr format"},
    {"--thin-raster", nullptr, "1244 only: host frames 1920 wide (the library resamples its 1440-sample lines)"},
    {"--field-layout", "N", "field layout code (default: the lowest served, 1 at full and 16 at half and quarter resolution)"},
    {"--resolution", "full|half|quarter", "size of the decoded frames (default full)"},
    {"--threads", "N", "worker threads: 1 to 16 to encode, 1 to 64 to decode (default 1)"},
    {"--frames", "N", "frames timed after three warm-up frames, 1 to 1000000 (default 100)"},
    {"--rowbytes", "R", "bytes from one host row to the next, a multiple of 16 (default 0: packed)"},
    {"--kernels", "sse2|reference", "kernel set (default sse2)"},
    {"--chroma-filter", nullptr, "[1 2 1] filter on RGB chroma (the codec's parameter 3; default: even pixels)"},
    {"--check", nullptr, "validate each frame (structure and CRC) before decoding it"},
    {"--preview", "FILE", "also write the first decoded frame as a picture: PNG for a .png name, else PPM"},
    {"--progress", nullptr, "progress line with frames per second on standard error, also when it is no terminal"},
};

struct CommandSpec {
  const char* name;
  const char* arguments;  // the positional part of the usage line
  // maxArgs also tells the shape of a command: 2 means IN and OUT, 1 an optional IN, 0 none.
  // CheckCombination and PrintHelp rely on this, for instance to find OUT at positional[1].
  size_t minArgs, maxArgs;
  // Used three ways: as the list of what the subcommand accepts, as the order of its usage line
  // and as the order of its help. Each name must exist in kOptions.
  std::vector<std::string> options;   // in usage order
  // CheckCombination tests for --cid and --op only; another name here would lose its brackets in
  // the usage line but would not be enforced.
  std::vector<std::string> required;  // options that must be given
  const char* summary;
  const char* example;
};

// Initialised at program start and copied into the command table by the first call of Commands(),
// so that call must not come from another file's static initialiser.
const std::vector<std::string> kSessionOptions = {"--format", "--uncomp", "--bt601", "--field-layout", "--thin-raster"};

std::vector<std::string> Join(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

const std::vector<CommandSpec>& Commands() {
  // Built once and kept for the whole run, so the pointers FindCommand returns stay valid.
  static const std::vector<CommandSpec> kCommands = {
      {"info", "", 0, 0, {}, {},
       "Prints the library version and, for each compression ID, its raster, frame size and\n"
       "whether encoding and decoding configure.",
       "orvex info"},
      {"encode", "IN OUT", 2, 2,
       Join(Join({"--cid"}, kSessionOptions), {"--threads", "--rowbytes", "--kernels", "--chroma-filter", "--progress"}),
       {"--cid"},
       "Compresses the raw host frames of IN, back to back, into OUT; planar files and Y4M\n"
       "streams (yuv422p, yuv422p10le, y4m, or an IN named .y4m) are converted first.",
       "orvex encode --cid 1237 --format uyvy --threads 8 clip.uyvy clip.vc3"},
      {"decode", "IN OUT", 2, 2,
       Join(kSessionOptions, {"--resolution", "--threads", "--rowbytes", "--kernels", "--check", "--preview", "--progress"}), {},
       "Decodes the compressed frames of IN into raw host frames in OUT (or planes, or a Y4M\n"
       "stream for --format y4m or an OUT named .y4m). The compression ID comes from the\n"
       "first frame.",
       "orvex decode --format uyvy --threads 8 --preview first.ppm clip.vc3 back.uyvy"},
      {"roundtrip", "[IN]", 0, 1,
       Join(Join({"--cid"}, kSessionOptions), {"--threads", "--rowbytes", "--kernels", "--chroma-filter"}), {"--cid"},
       "Encodes and decodes one frame (the first of IN, or a generated picture) and prints\n"
       "its sizes, PSNR per plane and times as a tab-separated line.",
       "orvex roundtrip --cid 1237"},
      {"bench", "[IN]", 0, 1,
       Join(Join({"--op", "--cid"}, kSessionOptions),
            {"--threads", "--frames", "--rowbytes", "--kernels", "--chroma-filter"}),
       {"--op", "--cid"},
       "Times encoding or decoding of one frame (the first of IN, or a generated picture) and\n"
       "prints the median time, throughput and a checksum of the output.",
       "orvex bench --op decode --cid 1238 --format uyvy --kernels reference"},
  };
  return kCommands;
}

// Matches the exact, case-sensitive name. Null is an ordinary answer: the help and usage printers
// take it as a request for the general text.
const CommandSpec* FindCommand(const std::string& name) {
  for (const CommandSpec& c : Commands())
    if (name == c.name) return &c;
  return nullptr;
}

// Null for an unknown name. The parser tests for that; UsageLine and PrintHelp do not, since they
// look up names from the command table.
const OptionSpec* FindOption(const std::string& name) {
  for (const OptionSpec& s : kOptions)
    if (name == s.name) return &s;
  return nullptr;
}

bool Seen(const std::vector<std::string>& seen, const char* option) {
  return std::find(seen.begin(), seen.end(), option) != seen.end();
}

// Besides refusing options, this chooses the long tables in a command's help: formats where
// --format applies, IDs where --cid does.
bool Takes(const CommandSpec& c, const std::string& option) {
  return std::find(c.options.begin(), c.options.end(), option) != c.options.end();
}

// A whole decimal number in [lo, hi]: digits only, no sign, space or suffix.
bool ParseWhole(const std::string& s, uint32_t lo, uint32_t hi, uint32_t* out) {
  // Without this test an empty string would pass the loop and count as 0.
  if (s.empty()) return false;
  uint64_t v = 0;
  for (const char ch : s) {
    if (ch < '0' || ch > '9') return false;
    v = v * 10 + static_cast<uint64_t>(ch - '0');
    // Tested after each digit, so v is at most 4294967295 before the next multiplication and
    // cannot overflow 64 bits. "4294967296" is refused at its last digit, and a digit string of
    // any length is refused early.
    if (v > kMaxWhole) return false;
  }
  if (v < lo || v > hi) return false;
  *out = static_cast<uint32_t>(v);
  return true;
}

std::string ListOfIds() {
  std::string ids;
  for (const Raster& r : AllRasters()) ids += (ids.empty() ? "" : " ") + std::to_string(r.cid);
  return ids;
}

// ParseWhole with a message: for --frames 0 it says "option --frames takes a whole number from 1
// to 1000000, not '0'". *out is written only on success, so a refused value leaves the option as
// it was.
bool Whole(const std::string& option, const std::string& v, uint32_t lo, uint32_t hi, uint32_t* out,
           std::string* error) {
  if (ParseWhole(v, lo, hi, out)) return true;
  *error = "option " + option + " takes a whole number from " + std::to_string(lo) + " to " + std::to_string(hi) +
           ", not '" + v + "'";
  return false;
}

bool ParseUncomp(const std::string& v, Options* o, std::string* error) {
  uint32_t codes[3] = {0, 0, 0};
  size_t start = 0;
  for (int i = 0; i < 3; ++i) {
    // Each number runs to the next comma and the last to the end of the string. For "4,1,6" the
    // commas are at 1 and 3 and the end is 5, giving 4, 1 and 6. "4,1" lacks its second comma, and
    // "4,1," has an empty third number; both are refused.
    const size_t comma = (i < 2) ? v.find(',', start) : v.size();
    if (comma == std::string::npos || !ParseWhole(v.substr(start, comma - start), 0, kMaxWhole, &codes[i]) ||
        (i == 2 && v.find(',', start) != std::string::npos)) {
      *error = "option --uncomp takes three whole numbers CC,ORDER,PF, not '" + v + "'";
      return false;
    }
    start = comma + 1;
  }
  // Only the form has been checked: the three codes are stored as given, without a look at whether
  // a known format has them.
  o->customFormat = PixelFormat{"custom", codes[0], codes[1], codes[2]};
  o->custom = true;
  return true;
}

// The comparison is case-sensitive, unlike --format, which is lowered before its lookup. The
// message lists the choices in the order given.
bool OneOf(const std::string& option, const std::string& v, const std::vector<std::string>& choices,
           std::string* error) {
  if (std::find(choices.begin(), choices.end(), v) != choices.end()) return true;
  std::string list;
  for (const std::string& c : choices) list += (list.empty() ? "" : ", ") + c;
  *error = "option " + option + " is one of " + list + ", not '" + v + "'";
  return false;
}

// Stores the value of one option; false with *error when it is not a valid value.
bool Apply(const std::string& a, const std::string& v, Options* o, std::string* error) {
  uint32_t n = 0;
  if (a == "--cid") {
    if (!Whole(a, v, 0, kMaxWhole, &n, error)) return false;
    // Only IDs in the raster table pass, so later code can look the raster up. The checks further
    // down read a cid of 0 as "not given".
    if (!FindRaster(n)) {
      *error = "--cid " + v + " is not a production compression ID (" + ListOfIds() + ")";
      return false;
    }
    o->cid = n;
  } else if (a == "--threads") {
    // The range depends on the direction, which a later --op may give: checked once all
    // options are read.
    if (!Whole(a, v, 0, kMaxWhole, &n, error)) return false;
    // Large counts are cut to 65, which fits an int and still fails both limits, 16 and 64. The
    // later message prints threadsText, so a user who typed 4000000000 sees that number and not
    // 65.
    o->threads = static_cast<int>(std::min<uint32_t>(n, kMaxDecodeThreads + 1));
    o->threadsText = v;
  } else if (a == "--frames") {
    if (!Whole(a, v, 1, kMaxBenchFrames, &n, error)) return false;
    o->frames = static_cast<int>(n);
  } else if (a == "--rowbytes") {
    if (!Whole(a, v, 0, kMaxWhole, &o->rowBytes, error)) return false;
  } else if (a == "--field-layout") {
    if (!Whole(a, v, 0, kMaxWhole, &o->fieldLayout, error)) return false;
  } else if (a == "--format") {
    std::string lower = v;
    for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    // A name is unknown only when it is neither a library format nor one orvex converts;
    // FileKindOf answers kHost for names outside the second group. The lowered spelling is what
    // gets stored, so "UYVY" becomes "uyvy".
    if (!FindFormat(lower) && FileKindOf(lower) == FileKind::kHost) {
      std::string names;
      for (const PixelFormat& p : AllFormats()) names += (names.empty() ? "" : " ") + std::string(p.name);
      for (const std::string& n : FileFormatNames()) names += " " + n;
      *error = "unknown format '" + v + "'; the formats are " + names;
      return false;
    }
    o->formatName = lower;
    // Needed because formatName has a default: without this flag an explicit "--format uyvy" would
    // look like no choice at all, and CheckFileFormat could not tell when a .y4m name may decide.
    o->formatGiven = true;
  } else if (a == "--uncomp") {
    return ParseUncomp(v, o, error);
  } else if (a == "--resolution") {
    if (!OneOf(a, v, {"full", "half", "quarter"}, error)) return false;
    // Stored as 1, 2 or 4. OneOf has refused everything else, so the last case can only be
    // "quarter".
    o->resolution = v == "full" ? 1 : v == "half" ? 2 : 4;
  } else if (a == "--kernels") {
    if (!OneOf(a, v, {"sse2", "reference"}, error)) return false;
    o->referenceKernels = (v == "reference");
  } else if (a == "--op") {
    if (!OneOf(a, v, {"encode", "decode"}, error)) return false;
    o->op = v;
  } else if (a == "--preview") {
    o->preview = v;
  }
  return true;
}

// Looks at the last four characters in any case: "CLIP.Y4M" counts, while "-" is too short, so a
// Y4M stream through standard input or output needs --format y4m.
bool EndsWithY4m(const std::string& path) {
  if (path.size() < 4) return false;
  std::string end = path.substr(path.size() - 4);
  for (char& ch : end) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  return end == ".y4m";
}

// The formats orvex converts: Y4M chosen by the file name, and where they apply.
bool CheckFileFormat(const CommandSpec& c, Options* o, std::string* error) {
  const std::string name = c.name;
  if (name == "encode" || name == "decode") {
    // The format belongs to the uncompressed side, which is IN for encode and OUT for decode. The
    // index is valid because CheckCombination has already required exactly two arguments.
    const std::string& file = o->positional[name == "encode" ? 0 : 1];
    const char* which = name == "encode" ? "IN" : "OUT";
    if (EndsWithY4m(file)) {
      // The name decides only when neither --format nor --uncomp was given; otherwise it must
      // agree with them, so decoding to "back.y4m" with --format uyvy is refused. The reverse is
      // allowed: --format y4m may write to any name.
      if (!o->formatGiven && !o->custom) o->formatName = "y4m";
      if (o->custom || o->formatName != "y4m") {
        *error = std::string(which) + " " + file + " is named as a Y4M file but the format is " +
                 (o->custom ? "--uncomp" : o->formatName) + "; give --format y4m or another name";
        return false;
      }
    }
  }
  // With --uncomp the codes describe a library layout and formatName still holds its default, so
  // it must not be consulted.
  const FileKind kind = o->custom ? FileKind::kHost : FileKindOf(o->formatName);
  if (kind == FileKind::kHost) return true;
  if (name != "encode" && name != "decode") {
    *error = "format " + o->formatName + " applies to encode and decode; roundtrip and bench take the library's formats";
    return false;
  }
  // 0 is the default and means packed rows, so only a row size actually asked for is refused.
  if (o->rowBytes != 0) {
    *error = "option --rowbytes applies to the library's formats; " + o->formatName + " planes are packed";
    return false;
  }
  if (kind == FileKind::kY4m && IsStackedLayout(o->fieldLayout)) {
    *error = "Y4M holds whole pictures; the stacked field layouts 4, 8, 128 and 256 are for raw files";
    return false;
  }
  return true;
}

// What the options ask for together, once each has been read.
bool CheckCombination(const CommandSpec& c, Options* o, std::string* error) {
  // Runs after the whole command line is read, because --op and IN may follow any other option.
  for (const std::string& r : c.required) {
    // bench --op decode IN learns the ID from IN when IN is a compressed frame.
    const bool fromFrame = std::string(c.name) == "bench" && o->op == "decode" && !o->positional.empty();
    if ((r == "--cid" && o->cid == 0 && !fromFrame) || (r == "--op" && o->op.empty())) {
      *error = "needs " + r;
      return false;
    }
  }
  // Must come before every use of positional[1], here and in CheckFileFormat.
  if (o->positional.size() < c.minArgs || o->positional.size() > c.maxArgs) {
    *error = c.maxArgs == 0 ? "takes no arguments"
                            : std::string("takes ") + c.arguments + ", not " + std::to_string(o->positional.size()) +
                                  " argument(s)";
    return false;
  }
  const std::string name = c.name;
  // Device names of standard output are written as "-" (see StandardOutputName).
  if (c.maxArgs == 2) o->positional[1] = StandardOutputName(o->positional[1]);
  // The preview name is reduced like OUT, so that "/dev/stdout" is written through Out() and not
  // to descriptor 1, which carries the library's lines.
  if (!o->preview.empty()) o->preview = StandardOutputName(o->preview);
  // Compares files rather than spellings: "out.ppm" and "./out.ppm" are refused as the same file
  // even when neither exists yet.
  if (!o->preview.empty() && c.maxArgs == 2 && SameOutput(o->preview, o->positional[1])) {
    *error = "--preview " + o->preview + " is also OUT; the frames would overwrite the preview";
    return false;
  }
  // Decoding learns the compression ID from the first frame and checks it there.
  if (o->thinRaster && o->cid != 0 && o->cid != kThinRasterCid) {
    *error = "option --thin-raster applies to compression ID " + std::to_string(kThinRasterCid) + " only";
    return false;
  }
  // roundtrip both encodes and decodes, so it gets the smaller limit. 32 threads are accepted for
  // decode and for bench --op decode, and refused for the rest.
  const bool encodes = name == "encode" || name == "roundtrip" || (name == "bench" && o->op == "encode");
  const int most = static_cast<int>(encodes ? kMaxEncodeThreads : kMaxDecodeThreads);
  if (o->threads < 1 || o->threads > most) {
    *error = "option --threads is 1 to " + std::to_string(most) + (encodes ? " when encoding" : " when decoding") +
             ", not " + o->threadsText;
    return false;
  }
  // Must precede the FormatOf calls below: it may switch formatName to y4m because of a file name,
  // and they must see the final format.
  if (!CheckFileFormat(c, o, error)) return false;
  // Component code 4 changes only what decoding writes from YCbCr: encoding takes 4 and 8
  // alike, and RGB has no YCbCr matrix to choose.
  if (o->bt601) {
    // The first reason that applies is the one reported, and null lets the option through. The
    // --uncomp case stands first because there the user names the component code directly.
    const char* why = o->custom                           ? "with --uncomp, give component code 4 there"
                      : FormatOf(*o)->componentCode != 8 ? "it applies to YCbCr formats only"
                      : name == "encode"                  ? "encoding takes BT.601 and BT.709 frames alike"
                                                          : nullptr;
    if (why) {
      *error = std::string("option --bt601 has no effect here: ") + why;
      return false;
    }
  }
  // Tested before any frame is processed, so a long decode does not end without its picture.
  if (!o->preview.empty() && IsPngName(o->preview) && !CanWritePng()) {
    *error = "--preview " + o->preview + " asks for PNG, and this orvex was built without libpng; name a .ppm file";
    return false;
  }
  // FormatOf gives the host format a converted format goes through, so a preview with yuv422p is
  // judged by uyvy.
  if (!o->preview.empty() && !CanPreview(*FormatOf(*o))) {
    std::string names;
    for (const PixelFormat& f : AllFormats())
      if (CanPreview(f)) names += (names.empty() ? "" : ", ") + std::string(f.name);
    *error = "--preview needs a format this program can show (" + names + ")";
    return false;
  }
  return true;
}

}  // namespace

bool IsCommand(const std::string& name) { return FindCommand(name) != nullptr; }

// Reads the arguments from left to right into *o, then lets CheckCombination judge them together.
// *o must be freshly made: positional arguments are appended and defaults are taken as "not
// given". After a usage error it may be partly filled.
ParseResult ParseCommandLine(const std::string& command, const std::vector<std::string>& args, Options* o,
                             std::string* error) {
  const CommandSpec* c = FindCommand(command);
  if (!c) {
    *error = "unknown command '" + command + "'";
    return ParseResult::kUsageError;
  }
  // Help is searched for first, so it wins over mistakes anywhere else on the line, even where the
  // word stands in the place of an option's value.
  for (const std::string& a : args)
    if (a == "--help" || a == "-h") return ParseResult::kHelp;
  std::vector<std::string> seen;
  for (size_t i = 0; i < args.size(); ++i) {
    std::string a = args[i];
    // "-" alone and an empty word are positional. Every other word that starts with a dash must be
    // a known option, so a file called "-x" has to be given as "./-x".
    if (a.size() < 2 || a[0] != '-') {
      o->positional.push_back(a);
      continue;
    }
    // --option=value is --option value.
    const size_t equals = a.compare(0, 2, "--") == 0 ? a.find('=') : std::string::npos;
    const bool joined = equals != std::string::npos;
    // Only the first "=" splits: "--cid=1237" gives "--cid" and "1237", and "--preview=a=b.ppm"
    // gives the file name "a=b.ppm". The name is cut off after the value is copied, since both
    // come from the same string.
    const std::string joinedValue = joined ? a.substr(equals + 1) : std::string();
    if (joined) a.resize(equals);
    // An option of another subcommand is told apart from an unknown one, so "--op" after encode is
    // reported as not applying instead of as a typing error.
    const OptionSpec* spec = FindOption(a);
    if (!spec) {
      *error = "unknown option " + a;
      return ParseResult::kUsageError;
    }
    if (!Takes(*c, a)) {
      *error = "option " + a + " does not apply to orvex " + command;
      return ParseResult::kUsageError;
    }
    // A second value would silently replace the first: say which one is meant.
    if (std::find(seen.begin(), seen.end(), a) != seen.end()) {
      *error = "option " + a + " is given twice; give it once";
      return ParseResult::kUsageError;
    }
    // Recorded before the test below, so --format and --uncomp are caught together in either
    // order.
    seen.push_back(a);
    if ((a == "--format" && Seen(seen, "--uncomp")) || (a == "--uncomp" && Seen(seen, "--format"))) {
      *error = "options --format and --uncomp both name the format; give one of them";
      return ParseResult::kUsageError;
    }
    if (!spec->value) {
      if (joined) {
        *error = "option " + a + " takes no value";
        return ParseResult::kUsageError;
      }
      if (a == "--check") o->check = true;
      if (a == "--bt601") o->bt601 = true;
      if (a == "--thin-raster") o->thinRaster = true;
      if (a == "--chroma-filter") o->chromaFilter = true;
      if (a == "--progress") o->progress = true;
      continue;
    }
    // A value that looks like an option means the value was left out.
    if (!joined && (i + 1 >= args.size() || args[i + 1].compare(0, 2, "--") == 0)) {
      *error = "option " + a + " needs a value (" + spec->value + ")";
      return ParseResult::kUsageError;
    }
    // ++i steps over the value so that it is not read again as an argument. A single dash is let
    // through: "--preview -" names standard output, and "--threads -1" reaches the range message.
    // A value that begins with two dashes can be given only in the joined form.
    if (!Apply(a, joined ? joinedValue : args[++i], o, error)) return ParseResult::kUsageError;
  }
  return CheckCombination(*c, o, error) ? ParseResult::kOk : ParseResult::kUsageError;
}

namespace {

// "orvex decode [--format FMT] ... IN OUT", wrapped at 92 columns under its first word.
std::string UsageLine(const CommandSpec& c, const char* lead) {
  // Each word is an option together with its value and brackets, so wrapping cannot separate them.
  std::vector<std::string> words = {std::string("orvex ") + c.name};
  for (const std::string& name : c.options) {
    const OptionSpec* s = FindOption(name);
    std::string w = s->value ? name + " " + s->value : name;
    const bool required = std::find(c.required.begin(), c.required.end(), name) != c.required.end();
    words.push_back(required ? w : "[" + w + "]");
  }
  if (*c.arguments) words.push_back(c.arguments);
  // Continuation lines start under the first word after the command name: for "usage: " and encode
  // that is 7 + 6 + 6 + 1 = 20 spaces.
  const std::string indent(std::string(lead).size() + std::string("orvex ").size() + std::string(c.name).size() + 1,
                           ' ');
  // `out` collects the whole text, while `line` holds just the current line, whose length decides
  // where to wrap.
  std::string out = lead, line = lead;
  for (size_t i = 0; i < words.size(); ++i) {
    const std::string piece = (i == 0 ? "" : " ") + words[i];
    // The new line takes the word without its leading space, as the indent already separates it.
    // The i > 0 test keeps the command name beside the lead.
    if (i > 0 && line.size() + piece.size() > 92) {
      out += "\n" + indent + words[i];
      line = indent + words[i];
    } else {
      out += piece;
      line += piece;
    }
  }
  return out + "\n";
}

// What each format holds: layout, bit positions and value ranges. Words are little-endian;
// a pixel pair's two pixels share its Cb and Cr.
struct FormatHelp {
  const char* name;
  const char* text;  // lines of at most 70 columns
};
// The names must match the library's spelling, or PrintFormats leaves the codes blank. The figures
// follow from the 10-bit codes: yuv16 white is 940 x 64 = 60160; code 0 in yuv2.14 is (0 - 64) /
// 876 x 16384, about -1197. A v210 row of 1280 pixels needs 27 groups of 48, so 27 x 128 = 3456
// bytes. The list is separate from AllFormats(), so a new format needs an entry here to appear in
// the help.
const FormatHelp kFormatHelp[] = {
    {"uyvy", "bytes Cb Y0 Cr Y1 per pixel pair, 2 W bytes a row; 8-bit video range:\n"
             "Y 16 (black) to 235 (white), Cb and Cr 16 to 240, 128 neutral"},
    {"yuy2", "bytes Y0 Cb Y1 Cr, otherwise as uyvy"},
    {"yuv16", "16-bit words Cb Y0 Cr Y1, 4 W bytes a row; the 10-bit code in bits\n"
              "15..6 (bits 5..0 written 0, ignored when read): Y 64..940 is\n"
              "4096..60160, Cb and Cr 64..960 with 512 neutral"},
    {"yuv2.14", "signed 16-bit words Cb Y0 Cr Y1 with 14 fraction bits, 4 W bytes a row:\n"
                "Y 0 (black) to 16384 (1.0, white), Cb and Cr -8192 to +8192 (-0.5 to\n"
                "+0.5), 0 neutral; decoding does not clip (code 0 gives Y -1197),\n"
                "encoding saturates values beyond"},
    {"yuvf", "32-bit floats Cb Y0 Cr Y1, 8 W bytes a row: Y 0.0 (black) to 1.0\n"
             "(white), Cb and Cr -0.5 to +0.5, 0.0 neutral; decoded values are\n"
             "(Y - 64) / 876 and (C - 512) / 896 of the 10-bit codes (1023 gives\n"
             "1.0947), encoding saturates values beyond the codes 0..1023"},
    {"yuv10p", "per picture area a 2-bit plane of W / 2 bytes a line, then an 8-bit\n"
               "image laid out as uyvy with the high 8 bits of each sample; bits 2p\n"
               "and 2p+1 of byte k of a plane line are the low bits of byte p of pixel\n"
               "pair k: a sample is byte x 4 + its 2 bits, 0..1023 (one area per\n"
               "field in the stacked layouts 4, 8, 128, 256)"},
    {"v210", "32-bit words of three 10-bit codes in bits 0-9, 10-19, 20-29 (30-31\n"
             "zero): Cb0 Y0 Cr0 | Y1 Cb1 Y2 | Cr1 Y3 Cb2 | Y4 Cr2 Y5, 128 bytes per\n"
             "48 pixels, a row rounded up to whole groups; codes 0..1023"},
    {"argb", "bytes A R G B, 4 W bytes a row; video range 16 (black) to 235 (white);\n"
             "alpha written 0, ignored when read"},
    {"bgra", "bytes B G R A, otherwise as argb"},
    {"rgb16", "16-bit words A R G B, 8 W bytes a row; the 10-bit code in bits 15..6:\n"
              "video range 64..940 is 4096..60160; alpha 0"},
    {"rgb2.14", "signed 2.14 words A R G B, 8 W bytes a row: 0 black, 16384 (1.0)\n"
                "white; decoding does not clip (code 0 gives -1197); alpha 0"},
    {"rgbs", "16-bit words A R G B using all 16 bits, 8 W bytes a row: encoding\n"
             "keeps each word's top 10 bits (word >> 6), so 0..65535 spans the codes\n"
             "0..1023 (video black 4096, white 60160); decoding writes the words of\n"
             "rgb16 (code << 6). rgb16 reads a word as a 10-bit code in bits 15..6"},
    {"yuv422p", "converted by orvex through uyvy: planes Y (W x lines bytes), Cb and\n"
                "Cr (W / 2 x lines each), the uyvy bytes exactly"},
    {"yuv422p10le", "converted by orvex through yuv16: the planes of yuv422p in 16-bit\n"
                    "words holding the 10-bit codes 0..1023 (yuv16 bits 15..6)"},
    {"y4m", "converted by orvex: YUV4MPEG2 C422 (8 bits, via uyvy) or C422p10 (10\n"
            "bits, via yuv16) with the ID's raster, Ip or It by its scan; chosen\n"
            "also by a .y4m name"},
};

void PrintFormats(FILE* f) {
  std::fprintf(f, "\nformats (--format NAME, any case; or --uncomp with the codes CC,ORDER,PF; W is\n"
                  "the frame width, words are little-endian):\n");
  for (const FormatHelp& h : kFormatHelp) {
    // Null for the formats orvex converts: they have no codes of their own, and their column stays
    // empty.
    const PixelFormat* p = FindFormat(h.name);
    const std::string codes = p ? std::to_string(p->componentCode) + "," + std::to_string(p->componentOrder) +
                                      "," + std::to_string(p->pixelFormat)
                                : "";
    std::string text = h.text;
    std::string indented;
    // The texts carry bare newlines; the 23 spaces bring each following line under the text
    // column, 2 + 11 + 1 + 8 + 1 in the format string below. The two must change together.
    for (char ch : text) indented += ch == '\n' ? std::string("\n") + std::string(23, ' ') : std::string(1, ch);
    std::fprintf(f, "  %-11s %-8s %s\n", h.name, codes.c_str(), indented.c_str());
  }
}

// Every ID with its raster, scan, bit depth and frame sizes (compressed, and uyvy).
void PrintIds(FILE* f) {
  std::string error;
  // Help must work without the library too: if it cannot be initialised, sdk is null and the table
  // is still printed, with 0 as the compressed size.
  QuorHDCodecSDK* sdk = InitializeLibrary(&error) ? CreateQuorOptimizedOrvexCodec() : nullptr;
  std::fprintf(f, "\ncompression IDs (--cid ID):\n  ID    raster     scan         bits  compressed  uyvy frame\n");
  for (const Raster& r : AllRasters()) {
    uint32_t bytes = 0;
    if (sdk) {
      // One object serves the whole table; the ID must be set before the size is asked for, since
      // the size belongs to the current ID.
      sdk->SetCompressionID(static_cast<uint16_t>(r.cid));
      bytes = sdk->GetCompressedFrameSize();
    }
    const std::string raster = std::to_string(r.width) + "x" + std::to_string(r.height);
    // A uyvy frame has 2 bytes per pixel, so 1920x1080 gives 4147200. The width is the table's
    // own, so the 1244 row does not show the wider frames of --thin-raster.
    std::fprintf(f, "  %u  %-9s  %-11s  %4d  %10u  %10llu\n", r.cid, raster.c_str(),
                 r.interlaced ? "interlaced" : "progressive", r.bitDepth, bytes,
                 static_cast<unsigned long long>(uint64_t(r.width) * r.height * 2));
  }
  std::fprintf(f, "  1244 codes 1440 samples a line; with --thin-raster its host frames are 1920 wide.\n"
                  "  Interlaced IDs code two fields, top field first.\n");
  if (sdk) DeleteQuorOptimizedOrvexCodec(sdk);
}

}  // namespace

void PrintUsage(FILE* f, const std::string& command) {
  // An empty or unknown command falls through to the usage lines of all subcommands; main passes
  // "" when there is no valid command to name.
  if (const CommandSpec* c = FindCommand(command)) {
    std::fprintf(f, "%s", UsageLine(*c, "usage: ").c_str());
    std::fprintf(f, "Run 'orvex %s --help' for its options.\n", c->name);
    return;
  }
  std::fprintf(f, "usage:\n");
  for (const CommandSpec& c : Commands()) std::fprintf(f, "%s", UsageLine(c, "  ").c_str());
  std::fprintf(f, "Run 'orvex --help' for more, or 'orvex COMMAND --help' for a command's options.\n");
}

void PrintHelp(FILE* f, const std::string& command) {
  const CommandSpec* c = FindCommand(command);
  // The general help: every usage line, both tables and one example per subcommand. Printing the
  // ID table brings in the library, so even plain help makes library calls.
  if (!c) {
    std::fprintf(f, "orvex: the command-line host of the Orvex VC-3 codec library.\n\nusage:\n");
    for (const CommandSpec& s : Commands()) std::fprintf(f, "%s", UsageLine(s, "  ").c_str());
    std::fprintf(f,
                 "\nIN and OUT hold frames back to back; - is standard input or output. Standard output\n"
                 "carries only frames or the command's table; everything else goes to standard error.\n"
                 "A regular IN is checked before OUT is created, so a refused run leaves OUT as it was;\n"
                 "from a pipe, a failure part way leaves OUT holding the frames before it.\n"
                 "Run 'orvex COMMAND --help' for a command's options.\n");
    PrintFormats(f);
    PrintIds(f);
    std::fprintf(f, "\nexamples:\n");
    for (const CommandSpec& s : Commands()) std::fprintf(f, "  %s\n", s.example);
    std::fprintf(f, "\nExit status: 0 success, 1 failure, 2 usage error.\n");
    return;
  }
  std::fprintf(f, "%s\n%s\n", UsageLine(*c, "usage: ").c_str(), c->summary);
  // Two arguments means encode or decode here. Only decode mentions compression IDs and --check,
  // because its IN holds compressed frames.
  if (c->maxArgs == 2) {
    std::fprintf(f, "IN and OUT hold frames back to back; - is standard input or output. A regular IN\n");
    if (std::string(c->name) == "decode")
      std::fprintf(f, "is checked before OUT is created (a whole number of frames of one compression ID,\n"
                      "with --check every frame valid), so a refused run leaves OUT as it was; from a\n"
                      "pipe, a failure part way leaves OUT holding the frames before it.\n");
    else
      std::fprintf(f, "is checked before OUT is created (a whole number of frames), so a refused run\n"
                      "leaves OUT as it was; from a pipe, a failure part way leaves OUT holding the\n"
                      "frames before it.\n");
  }
  if (c->maxArgs == 1) std::fprintf(f, "IN holds a raw host frame in the format; - is standard input.\n");
  if (!c->options.empty()) std::fprintf(f, "\noptions:\n");
  for (const std::string& name : c->options) {
    const OptionSpec* s = FindOption(name);
    const std::string w = s->value ? name + " " + s->value : name;
    // The column is exactly as wide as the longest entry, "--resolution full|half|quarter" with 30
    // characters; a longer one would push its help text out of line.
    std::fprintf(f, "  %-30s %s\n", w.c_str(), s->help);
  }
  // decode takes --format but learns its ID from the input, so its help has the format table and
  // no ID table; info takes neither option and shows neither table.
  if (Takes(*c, "--format")) PrintFormats(f);
  if (Takes(*c, "--cid")) PrintIds(f);
  std::fprintf(f, "\nexample:\n  %s\n", c->example);
}

}  // namespace orvex
