// Runs the built orvex program through a table of hostile and mistaken uses: its exit
// status, the exact bytes of its standard output, a message on standard error, and that
// no input or existing output file was touched by a run that must not write it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "tools/orvex/io.h"
#include "tools/orvex/picture.h"
#include "tools/orvex/session.h"

namespace {

std::vector<uint8_t> ReadFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::vector<uint8_t> Bytes(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

// MSB-first CRC-32, polynomial 0x04C11DB7, initial value 0, no final inversion.
uint32_t Crc32(const uint8_t* data, size_t size) {
  uint32_t crc = 0;
  for (size_t i = 0; i < size; ++i) {
    crc ^= uint32_t(data[i]) << 24;
    for (int b = 0; b < 8; ++b) crc = (crc & 0x80000000u) ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
  }
  return crc;
}

// Where the program's standard output goes.
enum class Stdout {
  kCapture,     // a file the test reads back
  kClosedPipe,  // a pipe whose reading end is closed
  kClosed,      // descriptor 1 closed
  kAppendClip,  // appended to clip.vc3, the input of the run
  kTerminal,    // a pseudo-terminal nobody reads
};

// What standard output must hold.
enum class Expect { kNothing, kDecoded, kDecodedCrc, kClip, kShortOfDecoded, kText };

constexpr uint64_t kNoLimit = 64ull << 20;  // every run gets a file-size limit, against runaway output

struct Case {
  const char* name;
  std::vector<std::string> args;  // "@x" is the file x of the case folder, "@" the folder
  int exit;
  Expect out = Expect::kNothing;
  const char* text = nullptr;      // for kText: a line standard output must contain
  const char* stdinFile = nullptr;  // a case file, else /dev/null
  Stdout where = Stdout::kCapture;
  uint64_t fileLimit = kNoLimit;
  const char* errText = nullptr;  // a line standard error must contain
};

struct Outcome {
  int status = -1;  // exit code, or 128 + signal
  std::string out, err;
};

class OrvexCases : public ::testing::TestWithParam<int> {
 protected:
  static void SetUpTestSuite() {
    char pattern[] = "/tmp/orvex_cases_XXXXXX";
    dir_ = new std::string(mkdtemp(pattern));
    files_ = new std::map<std::string, std::vector<uint8_t>>();
    MakeFixtures();
  }
  static void TearDownTestSuite() {
    std::system(("rm -rf '" + *dir_ + "'").c_str());
    delete dir_;
    delete files_;
  }

  // Two 1280x720 UYVY frames, their 1252 encoding, the same with a CRC in each picture,
  // and what the library decodes from each.
  static void MakeFixtures() {
    const orvex::PixelFormat& f = *orvex::FindFormat("uyvy");
    const uint64_t frameBytes = orvex::HostFrameBytes(f, 1280, 720, 0);
    orvex::Planes p = orvex::GenerateTestPicture(1280, 720);
    std::vector<uint8_t> raw(2 * frameBytes);
    ASSERT_TRUE(orvex::PackPlanes(p, f, 0, raw.data()));
    std::rotate(p.y.begin(), p.y.begin() + 37, p.y.end());
    ASSERT_TRUE(orvex::PackPlanes(p, f, 0, raw.data() + frameBytes));

    orvex::SessionSettings s;
    s.cid = 1252;
    s.format = &f;
    std::string error;
    auto enc = orvex::Session::Open(s, orvex::Direction::kEncode, &error);
    auto dec = orvex::Session::Open(s, orvex::Direction::kDecode, &error);
    ASSERT_TRUE(enc && dec) << error;
    const uint32_t size = enc->CompressedFrameSize();
    orvex::AlignedBytes src(frameBytes), cbuf(size), dbuf(frameBytes);
    std::vector<uint8_t> clip, crc;
    decoded_ = new std::vector<uint8_t>();
    decodedCrc_ = new std::vector<uint8_t>();
    for (int frame = 0; frame < 2; ++frame) {
      std::memcpy(src.data(), raw.data() + frame * frameBytes, frameBytes);
      uint32_t got = 0;
      ASSERT_EQ(0, enc->Encode(src.data(), cbuf.data(), &got));
      ASSERT_EQ(size, got);
      clip.insert(clip.end(), cbuf.data(), cbuf.data() + size);
      ASSERT_EQ(0, dec->Decode(cbuf.data(), dbuf.data()));
      decoded_->insert(decoded_->end(), dbuf.data(), dbuf.data() + frameBytes);
      // One picture per frame: set its CRC flag and store the CRC of all but the last word.
      cbuf.data()[6] |= 0x10;
      const uint32_t c = Crc32(cbuf.data(), size - 4);
      for (int i = 0; i < 4; ++i) cbuf.data()[size - 4 + i] = static_cast<uint8_t>(c >> (24 - 8 * i));
      crc.insert(crc.end(), cbuf.data(), cbuf.data() + size);
      ASSERT_EQ(0, dec->Decode(cbuf.data(), dbuf.data()));
      decodedCrc_->insert(decodedCrc_->end(), dbuf.data(), dbuf.data() + frameBytes);
    }
    // The same clip followed by a frame of another ID of the raster, and with the second
    // frame's CRC broken.
    s.cid = 1251;
    auto other = orvex::Session::Open(s, orvex::Direction::kEncode, &error);
    ASSERT_TRUE(other) << error;
    orvex::AlignedBytes obuf(other->CompressedFrameSize());
    uint32_t got = 0;
    ASSERT_EQ(0, other->Encode(src.data(), obuf.data(), &got));
    std::vector<uint8_t> mixed = clip;
    mixed.insert(mixed.end(), obuf.data(), obuf.data() + got);
    std::vector<uint8_t> badCrc = crc;
    badCrc[size + 0x1000] ^= 0x01;
    (*files_)["mixed.vc3"] = mixed;
    (*files_)["badcrc.vc3"] = badCrc;
    (*files_)["raw.uyvy"] = raw;
    // The raw frames as planes Y, Cb, Cr (uyvy holds Cb Y0 Cr Y1), bare and as Y4M, and
    // Y4M headers orvex must refuse or take.
    const size_t n = 1280 * 720;
    std::vector<uint8_t> planar, y4m = Bytes("YUV4MPEG2 W1280 H720 F50:1 Ip A1:1 C422 XCOLORRANGE=LIMITED\n");
    for (int frame = 0; frame < 2; ++frame) {
      const uint8_t* in = raw.data() + frame * frameBytes;
      std::vector<uint8_t> planes(2 * n);
      for (size_t i = 0; i < 2 * n; ++i)
        planes[i % 2 ? i / 2 : (i % 4 == 0 ? n : n + n / 2) + i / 4] = in[i];
      planar.insert(planar.end(), planes.begin(), planes.end());
      const std::vector<uint8_t> line = Bytes(frame == 0 ? "FRAME\n" : "FRAME Ixyz\n");
      y4m.insert(y4m.end(), line.begin(), line.end());
      y4m.insert(y4m.end(), planes.begin(), planes.end());
    }
    (*files_)["raw.yuv422p"] = planar;
    (*files_)["raw.y4m"] = y4m;
    (*files_)["cut.y4m"] = std::vector<uint8_t>(y4m.begin(), y4m.end() - 1000);
    std::vector<uint8_t> unmarked = y4m;
    unmarked[unmarked.size() - 2 * n - 7] = 'X';  // "FRAMX Ixyz" before the second frame
    (*files_)["unmarked.y4m"] = unmarked;
    (*files_)["c420.y4m"] = Bytes("YUV4MPEG2 W1280 H720 F25:1 Ip\nFRAME\n");
    (*files_)["top_first.y4m"] = Bytes("YUV4MPEG2 W1280 H720 F25:1 It C422\nFRAME\n");
    (*files_)["thin.y4m"] = Bytes("YUV4MPEG2 W1920 H1080 F25:1 It C422\n");
    (*files_)["high10.yuv"] = std::vector<uint8_t>(4 * n, 0xFF);
    (*files_)["clip.vc3"] = clip;
    (*files_)["crc.vc3"] = crc;
    (*files_)["empty"] = {};
    (*files_)["junk.vc3"] = std::vector<uint8_t>(4096, 0);
    (*files_)["out"] = Bytes("an existing file that a failed run must leave alone\n");
    for (const auto& [name, bytes] : *files_) WriteFile(Path("@" + name), bytes);
    mkdir(Path("@dir").c_str(), 0755);
    ASSERT_EQ(0, symlink(Path("@raw.uyvy").c_str(), Path("@raw_link").c_str()));
  }

  static std::string Path(const std::string& arg) {
    if (arg.empty() || arg[0] != '@') return arg;
    return arg == "@" ? *dir_ : *dir_ + "/" + arg.substr(1);
  }

  static Outcome Run(const Case& c) {
    const std::string outFile = *dir_ + "/stdout.bin", errFile = *dir_ + "/stderr.txt";
    std::vector<std::string> args = {ORVEX_BINARY};
    for (const std::string& a : c.args) args.push_back(Path(a));
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::string asan = std::getenv("ASAN_OPTIONS") ? std::getenv("ASAN_OPTIONS") : "";
    // Under the address sanitizer a refused allocation is a null, as it is without it.
    asan += (asan.empty() ? "" : ":") + std::string("allocator_may_return_null=1:max_allocation_size_mb=8192");
    // Everything the child needs is prepared here: it only opens, duplicates and execs.
    const std::string inFile = c.stdinFile ? Path(c.stdinFile) : "/dev/null", clipFile = Path("@clip.vc3");
    const pid_t pid = fork();
    if (pid == 0) {
      const int in = open(inFile.c_str(), O_RDONLY);
      dup2(in, 0);
      int out = -1;
      if (c.where == Stdout::kCapture) out = open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (c.where == Stdout::kAppendClip) out = open(clipFile.c_str(), O_WRONLY | O_APPEND);
      if (c.where == Stdout::kTerminal) {
        const int master = posix_openpt(O_RDWR | O_NOCTTY);
        if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) _exit(126);
        out = open(ptsname(master), O_RDWR | O_NOCTTY);
        alarm(60);  // frames written to it would fill it and block
      }
      if (c.where == Stdout::kClosedPipe) {
        int p[2];
        if (pipe(p) != 0) _exit(126);
        close(p[0]);
        out = p[1];
      }
      if (out >= 0) dup2(out, 1);
      dup2(open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 2);
      if (c.where == Stdout::kClosed) close(1);
      const rlimit fsize = {c.fileLimit, c.fileLimit};
      setrlimit(RLIMIT_FSIZE, &fsize);
#ifndef __SANITIZE_ADDRESS__
      const rlimit as = {8ull << 30, 8ull << 30};  // a huge frame buffer fails on any machine
      setrlimit(RLIMIT_AS, &as);
#endif
      setenv("ASAN_OPTIONS", asan.c_str(), 1);
      execv(argv[0], argv.data());
      _exit(127);
    }
    Outcome o;
    int status = 0;
    if (pid > 0 && waitpid(pid, &status, 0) == pid)
      o.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    const std::vector<uint8_t> out = ReadFile(outFile), err = ReadFile(errFile);
    if (c.where == Stdout::kCapture) o.out.assign(out.begin(), out.end());
    o.err.assign(err.begin(), err.end());
    std::remove(outFile.c_str());
    return o;
  }

  static void CheckStdout(const Case& c, const std::string& out) {
    auto same = [&](const std::vector<uint8_t>& want) {
      EXPECT_EQ(want.size(), out.size()) << c.name;
      EXPECT_TRUE(out.size() == want.size() && std::memcmp(out.data(), want.data(), out.size()) == 0) << c.name;
    };
    switch (c.out) {
      case Expect::kNothing: EXPECT_EQ("", out.substr(0, 200)) << c.name; break;
      case Expect::kDecoded: same(*decoded_); break;
      case Expect::kDecodedCrc: same(*decodedCrc_); break;
      case Expect::kClip: same((*files_)["clip.vc3"]); break;
      case Expect::kShortOfDecoded:
        EXPECT_LT(out.size(), decoded_->size()) << c.name;
        EXPECT_EQ(0, std::memcmp(out.data(), decoded_->data(), std::min(out.size(), decoded_->size()))) << c.name;
        break;
      case Expect::kText: EXPECT_NE(std::string::npos, out.find(c.text)) << c.name << ":\n" << out; break;
    }
  }

  // Every fixture file keeps its bytes; a changed one is reported and put back.
  static void CheckFixturesUntouched(const Case& c) {
    for (const auto& [name, bytes] : *files_) {
      if (ReadFile(Path("@" + name)) == bytes) continue;
      ADD_FAILURE() << c.name << ": the run changed " << name;
      WriteFile(Path("@" + name), bytes);
    }
  }

  static std::string* dir_;
  static std::map<std::string, std::vector<uint8_t>>* files_;
  static std::vector<uint8_t>* decoded_;
  static std::vector<uint8_t>* decodedCrc_;
};

std::string* OrvexCases::dir_ = nullptr;
std::map<std::string, std::vector<uint8_t>>* OrvexCases::files_ = nullptr;
std::vector<uint8_t>* OrvexCases::decoded_ = nullptr;
std::vector<uint8_t>* OrvexCases::decodedCrc_ = nullptr;

const std::vector<Case>& Cases() {
  using S = Stdout;
  using E = Expect;
  static const std::vector<Case> kCases = {
      // Standard output holds the frames alone: the library's empty line per CRC-checked
      // picture goes to standard error.
      {"check_crc_to_stdout", {"decode", "--check", "@crc.vc3", "-"}, 0, E::kDecodedCrc},
      {"check_crc_stdin_to_stdout", {"decode", "--check", "-", "-"}, 0, E::kDecodedCrc, nullptr, "@crc.vc3"},
      {"decode_to_stdout", {"decode", "--threads", "3", "@clip.vc3", "-"}, 0, E::kDecoded},
      // The device names of standard output are standard output, not the error stream the
      // library's lines are sent to.
      {"decode_to_dev_stdout", {"decode", "@clip.vc3", "/dev/stdout"}, 0, E::kDecoded},
      {"decode_to_proc_self_fd_1", {"decode", "@clip.vc3", "/proc/self/fd/1"}, 0, E::kDecoded},
      {"preview_to_dev_stdout", {"decode", "--preview", "/dev/stdout", "@clip.vc3", "@back.uyvy"}, 0, E::kText,
       "P6\n1280 720\n255\n"},
      {"encode_to_dev_fd_1", {"encode", "--cid", "1252", "-", "/dev/fd/1"}, 0, E::kClip, nullptr, "@raw.uyvy"},
      {"encode_stdin_to_stdout", {"encode", "--cid", "1252", "-", "-"}, 0, E::kClip, nullptr, "@raw.uyvy"},
      {"roundtrip_table", {"roundtrip", "--cid", "1252"}, 0, E::kText, "\n1252\tuyvy\t1\t1280x720\t1843200\t303104\t"},
      // RGB, which the library encodes but does not decode yet, decodes to 16-bit YCbCr.
      {"roundtrip_rgb", {"roundtrip", "--cid", "1252", "--format", "bgra"}, 0, E::kText,
       "\n1252\tbgra\t1\t1280x720\t3686400\t303104\t"},
      {"info_table", {"info"}, 0, E::kText, "library version "},
      {"info_yes_no", {"info"}, 0, E::kText, "\n1252\t1280x720\t8\tprogressive\t303104\tyes\tyes\n"},
      // bench --op decode times a compressed IN as it is, the ID from its first frame.
      {"bench_decode_compressed", {"bench", "--op", "decode", "--frames", "1", "@clip.vc3"}, 0, E::kText,
       "\ndecode\t1252\tuyvy\tsse2\t1\t1\t"},
      {"bench_decode_raw_without_cid", {"bench", "--op", "decode", "@raw.uyvy"}, 1, E::kNothing, nullptr, nullptr,
       S::kCapture, kNoLimit, "is not a VC-3 frame; a raw picture needs --cid"},
      {"bench_decode_other_cid", {"bench", "--op", "decode", "--cid", "1251", "@clip.vc3"}, 1, E::kNothing, nullptr,
       nullptr, S::kCapture, kNoLimit, "is ID 1252, not --cid 1251"},
      // Frames are not written to a terminal; a table is.
      {"frames_to_terminal", {"decode", "@clip.vc3", "-"}, 1, E::kNothing, nullptr, nullptr, S::kTerminal, kNoLimit,
       "standard output is a terminal"},
      {"table_to_terminal", {"roundtrip", "--cid", "1252"}, 0, E::kNothing, nullptr, nullptr, S::kTerminal},
      // Every write, flush and close is checked.
      {"file_size_limit_file", {"decode", "@clip.vc3", "@big.uyvy"}, 1, E::kNothing, nullptr, nullptr, S::kCapture,
       3000000},
      {"file_size_limit_stdout", {"decode", "@clip.vc3", "-"}, 1, E::kShortOfDecoded, nullptr, nullptr, S::kCapture,
       3000000},
      {"encode_file_size_limit", {"encode", "--cid", "1252", "@raw.uyvy", "@big.vc3"}, 1, E::kNothing, nullptr,
       nullptr, S::kCapture, 400000},
      {"closed_pipe", {"decode", "@clip.vc3", "-"}, 1, E::kNothing, nullptr, nullptr, S::kClosedPipe},
      {"full_device", {"decode", "@clip.vc3", "/dev/full"}, 1},
      {"table_to_closed_stdout", {"info"}, 1, E::kNothing, nullptr, nullptr, S::kClosed},
      {"frames_to_closed_stdout", {"decode", "@clip.vc3", "-"}, 1, E::kNothing, nullptr, nullptr, S::kClosed},
      // OUT is created only once IN is open and its first frame read; unreadable input is
      // an error.
      {"encode_missing_input", {"encode", "--cid", "1252", "@missing", "@out"}, 1},
      {"encode_directory_input", {"encode", "--cid", "1252", "@dir", "@out"}, 1},
      {"encode_empty_input", {"encode", "--cid", "1252", "@empty", "@out"}, 1},
      {"encode_empty_stdin", {"encode", "--cid", "1252", "-", "@out"}, 1},
      {"encode_short_input", {"encode", "--cid", "1252", "@junk.vc3", "@out"}, 1},
      {"decode_missing_input", {"decode", "@missing", "@out"}, 1},
      {"decode_directory_input", {"decode", "@dir", "@out"}, 1},
      {"decode_empty_input", {"decode", "@empty", "@out"}, 1},
      {"decode_bad_first_frame", {"decode", "@junk.vc3", "@out"}, 1, E::kNothing, nullptr, nullptr, S::kCapture,
       kNoLimit, "the first frame is not a VC-3 frame"},
      {"decode_text_file", {"decode", "@out", "@big.uyvy"}, 1, E::kNothing, nullptr, nullptr, S::kCapture,
       kNoLimit, "is not a VC-3 frame"},
      // Every frame's ID is read before OUT is written: a change of ID is named as such.
      {"decode_change_of_id", {"decode", "@mixed.vc3", "@out"}, 1, E::kNothing, nullptr, nullptr, S::kCapture,
       kNoLimit, "frame 3 is ID 1251, the stream began with 1252\n"},
      {"decode_change_of_id_stdin", {"decode", "-", "@out"}, 1, E::kNothing, nullptr, "@mixed.vc3", S::kCapture,
       kNoLimit, "frame 3 is ID 1251, the stream began with 1252\n"},
      // --check ends with a summary; a regular IN is validated whole before OUT is written.
      {"check_summary", {"decode", "--check", "@crc.vc3", "-"}, 0, E::kDecodedCrc, nullptr, nullptr, S::kCapture,
       kNoLimit, "orvex decode: --check: 2 frames, all valid\n"},
      {"check_failure_summary", {"decode", "--check", "@badcrc.vc3", "@out"}, 1, E::kNothing, nullptr, nullptr,
       S::kCapture, kNoLimit, "orvex decode: --check: 2 frames, 1 failed: 2\n"},
      {"decode_unserved_format", {"decode", "--format", "rgbs", "--resolution", "half", "@clip.vc3", "@out"}, 1},
      // Refusals by Configure keep the library's code and text and say what is served.
      {"v210_at_half", {"decode", "--resolution", "half", "--format", "v210", "@clip.vc3", "@out"}, 1, E::kNothing,
       nullptr, nullptr, S::kCapture, kNoLimit,
       "code -36: HDCODEC Error In UnCompInfo Validation. v210 decodes at full resolution only"},
      {"encode_one_field_layout", {"encode", "--cid", "1252", "--field-layout", "16", "@raw.uyvy", "@out"}, 1,
       E::kNothing, nullptr, nullptr, S::kCapture, kNoLimit,
       "uyvy encodes in the field layouts 1, 2, 4, 8, 64, 128 and 256 only: encoding takes frames that hold both "
       "fields"},
      {"half_in_both_field_layout", {"decode", "--resolution", "half", "--field-layout", "1", "@clip.vc3", "@out"}, 1,
       E::kNothing, nullptr, nullptr, S::kCapture, kNoLimit,
       "uyvy decodes at half resolution in the field layouts 16, 32, 512 and 1024 only"},
      {"rgb_with_ycbcr_order", {"encode", "--cid", "1252", "--uncomp", "2,1,1", "@raw.uyvy", "@out"}, 1, E::kNothing,
       nullptr, nullptr, S::kCapture, kNoLimit, "RGB (component code 2) takes the component orders 4 and 8 only"},
      {"unserved_pixel_format", {"encode", "--cid", "1252", "--uncomp", "8,2,2", "@raw.uyvy", "@out"}, 1,
       E::kNothing, nullptr, nullptr, S::kCapture, kNoLimit, "format 8,2,2 is not served; the library encodes uyvy "},
      {"rowbytes_unaligned", {"encode", "--cid", "1252", "--rowbytes", "2570", "@raw.uyvy", "@out"}, 1, E::kNothing,
       nullptr, nullptr, S::kCapture, kNoLimit,
       "code -22: HDCODEC Error RowBytes for Encode unaligned. Row bytes are 0 (packed) or a multiple of 16 of at "
       "least 2560 here"},
      {"rowbytes_short_v210", {"decode", "--format", "v210", "--rowbytes", "3440", "@clip.vc3", "@out"}, 1,
       E::kNothing, nullptr, nullptr, S::kCapture, kNoLimit,
       "a multiple of 16 of at least 3456 here, the packed row of 1280 v210 pixels (3456 bytes)"},
      // --bt601 where it changes nothing.
      {"bt601_rgb", {"decode", "--format", "argb", "--bt601", "@clip.vc3", "@out"}, 2, E::kNothing, nullptr, nullptr,
       S::kCapture, kNoLimit, "option --bt601 has no effect here: it applies to YCbCr formats only"},
      {"bt601_encode", {"encode", "--cid", "1252", "--bt601", "@raw.uyvy", "@out"}, 2, E::kNothing, nullptr, nullptr,
       S::kCapture, kNoLimit, "encoding takes BT.601 and BT.709 frames alike"},
      {"bt601_uncomp", {"decode", "--uncomp", "8,2,1", "--bt601", "@clip.vc3", "@out"}, 2},
      // IN and OUT naming one file, by any spelling, is refused.
      {"decode_same_file", {"decode", "@clip.vc3", "@clip.vc3"}, 1},
      {"encode_same_file_by_link", {"encode", "--cid", "1252", "@raw.uyvy", "@raw_link"}, 1},
      {"decode_stdin_is_out", {"decode", "-", "@clip.vc3"}, 1, E::kNothing, nullptr, "@clip.vc3"},
      {"decode_stdout_is_in", {"decode", "@clip.vc3", "-"}, 1, E::kNothing, nullptr, nullptr, S::kAppendClip},
      {"preview_is_input", {"decode", "--preview", "@clip.vc3", "@clip.vc3", "@out"}, 1},
      // Options that contradict each other are usage errors, not the last one winning.
      {"preview_is_out", {"decode", "--preview", "@p.ppm", "@clip.vc3", "@p.ppm"}, 2, E::kNothing, nullptr, nullptr,
       S::kCapture, kNoLimit, "--preview "},
      {"preview_is_existing_out_by_another_path", {"decode", "--preview", "@./out", "@clip.vc3", "@out"}, 2},
      {"preview_is_stdout_out", {"decode", "--preview", "/dev/stdout", "@clip.vc3", "-"}, 2},
      {"format_and_uncomp", {"encode", "--cid", "1252", "--format", "uyvy", "--uncomp", "8,2,1", "@raw.uyvy", "@out"},
       2, E::kNothing, nullptr, nullptr, S::kCapture, kNoLimit, "--format and --uncomp"},
      {"option_twice", {"decode", "--threads", "2", "--threads", "3", "@clip.vc3", "@out"}, 2, E::kNothing, nullptr,
       nullptr, S::kCapture, kNoLimit, "option --threads is given twice"},
      {"flag_twice", {"decode", "--check", "--check", "@clip.vc3", "@out"}, 2},
      {"format_twice", {"encode", "--cid", "1252", "--format", "uyvy", "--format", "v210", "@raw.uyvy", "@out"}, 2},
      // Numbers are read in full against their ranges.
      {"threads_zero", {"decode", "--threads", "0", "@clip.vc3", "@out"}, 2, E::kNothing, nullptr, nullptr,
       S::kCapture, kNoLimit, "option --threads is 1 to 64 when decoding, not 0"},
      {"encode_threads_zero", {"encode", "--cid", "1252", "--threads", "0", "@raw.uyvy", "@out"}, 2, E::kNothing,
       nullptr, nullptr, S::kCapture, kNoLimit, "option --threads is 1 to 16 when encoding, not 0"},
      {"bench_threads_before_op", {"bench", "--threads", "17", "--op", "encode", "--cid", "1252"}, 2, E::kNothing,
       nullptr, nullptr, S::kCapture, kNoLimit, "option --threads is 1 to 16 when encoding, not 17"},
      {"threads_wrapping", {"decode", "--threads", "4294967295", "@clip.vc3", "@out"}, 2},
      {"threads_past_decode_range", {"decode", "--threads", "65", "@clip.vc3", "@out"}, 2},
      {"threads_past_encode_range", {"encode", "--cid", "1252", "--threads", "17", "@raw.uyvy", "@out"}, 2},
      {"roundtrip_threads_past_encode_range", {"roundtrip", "--cid", "1252", "--threads", "17"}, 2},
      {"threads_signed", {"decode", "--threads", "+4", "@clip.vc3", "@out"}, 2},
      {"threads_negative", {"decode", "--threads", "-1", "@clip.vc3", "@out"}, 2},
      {"bench_frames_zero", {"bench", "--op", "decode", "--cid", "1252", "--frames", "0"}, 2},
      {"uncomp_junk", {"encode", "--cid", "1252", "--uncomp", "8,2,1junk", "@raw.uyvy", "@out"}, 2},
      {"uncomp_wrapping", {"encode", "--cid", "1252", "--uncomp", "8,2,4294967297", "@raw.uyvy", "@out"}, 2},
      {"uncomp_four_codes", {"encode", "--cid", "1252", "--uncomp", "8,2,1,1", "@raw.uyvy", "@out"}, 2},
      {"cid_not_production", {"encode", "--cid", "1236", "@raw.uyvy", "@out"}, 2},
      {"rowbytes_junk", {"decode", "--rowbytes", "16k", "@clip.vc3", "@out"}, 2},
      // Thin raster belongs to compression ID 1244; decoding learns the ID from the frame.
      {"thin_raster_other_cid", {"encode", "--cid", "1252", "--thin-raster", "@raw.uyvy", "@out"}, 2},
      {"thin_raster_decode_other_cid", {"decode", "--thin-raster", "@clip.vc3", "@out"}, 1},
      // Options of another subcommand, extra arguments, unknown options, missing values.
      {"decode_cid", {"decode", "--cid", "1252", "@clip.vc3", "@out"}, 2},
      {"encode_resolution", {"encode", "--cid", "1252", "--resolution", "half", "@raw.uyvy", "@out"}, 2},
      {"encode_check", {"encode", "--cid", "1252", "--check", "@raw.uyvy", "@out"}, 2},
      {"decode_chroma_filter", {"decode", "--chroma-filter", "@clip.vc3", "@out"}, 2},
      {"roundtrip_preview", {"roundtrip", "--cid", "1252", "--preview", "@p.ppm"}, 2},
      {"info_threads", {"info", "--threads", "2"}, 2},
      {"decode_extra_argument", {"decode", "@clip.vc3", "@out", "@more"}, 2},
      {"roundtrip_extra_argument", {"roundtrip", "--cid", "1252", "@raw.uyvy", "@more"}, 2},
      {"info_argument", {"info", "@out"}, 2},
      {"encode_without_cid", {"encode", "@raw.uyvy", "@out"}, 2},
      {"bench_without_op", {"bench", "--cid", "1252"}, 2},
      {"unknown_option", {"decode", "--speed", "9", "@clip.vc3", "@out"}, 2},
      {"missing_value_at_end", {"decode", "@clip.vc3", "@out", "--threads"}, 2},
      {"missing_value_before_option", {"decode", "--preview", "--check", "@clip.vc3", "@out"}, 2},
      {"unknown_command", {"frobnicate", "@out"}, 2},
      {"no_command", {}, 2},
      // Allocation failures and an unwritable preview are errors before OUT is touched.
      {"decode_huge_rowbytes", {"decode", "--rowbytes", "100000000", "@clip.vc3", "@out"}, 1},
      {"encode_huge_rowbytes", {"encode", "--cid", "1252", "--rowbytes", "100000000", "@raw.uyvy", "@out"}, 1},
      {"preview_unwritable", {"decode", "--preview", "/nonexistent/p.ppm", "@clip.vc3", "@out"}, 1},
      {"preview_unconvertible", {"decode", "--uncomp", "8,2,2", "--preview", "@p.ppm", "@clip.vc3", "@out"}, 2},
      // Planes and Y4M code the frames their samples in uyvy code.
      {"encode_yuv422p", {"encode", "--cid", "1252", "--format", "yuv422p", "@raw.yuv422p", "-"}, 0, E::kClip},
      {"encode_y4m_by_name", {"encode", "--cid", "1252", "@raw.y4m", "-"}, 0, E::kClip},
      {"encode_y4m_stdin", {"encode", "--cid", "1252", "--format", "Y4M", "-", "-"}, 0, E::kClip, nullptr,
       "@raw.y4m"},
      {"y4m_truncated", {"encode", "--cid", "1252", "@cut.y4m", "@out"}, 1, E::kNothing, nullptr, nullptr,
       S::kCapture, kNoLimit,
       "cut.y4m: frame 2 is truncated: 1,842,200 of its 1,843,200 bytes (1280x720 Y4M C422 frames for ID 1252); OUT "
       "is left as it was\n"},
      {"y4m_frame_line_missing", {"encode", "--cid", "1252", "@unmarked.y4m", "@out"}, 1, E::kNothing, nullptr,
       nullptr, S::kCapture, kNoLimit, "unmarked.y4m: frame 2: no Y4M FRAME line where the frame should begin"},
      {"y4m_other_raster", {"encode", "--cid", "1237", "@raw.y4m", "@out"}, 1, E::kNothing, nullptr, nullptr,
       S::kCapture, kNoLimit, "raw.y4m is a 1280x720 Y4M picture; ID 1237 codes 1920x1080\n"},
      {"y4m_c420", {"encode", "--cid", "1252", "@c420.y4m", "@out"}, 1, E::kNothing, nullptr, nullptr, S::kCapture,
       kNoLimit, "c420.y4m is Y4M colour space C420jpeg; orvex takes C422 (8 bits) and C422p10 (10 bits)"},
      {"y4m_other_scan", {"encode", "--cid", "1252", "@top_first.y4m", "@out"}, 1, E::kNothing, nullptr, nullptr,
       S::kCapture, kNoLimit, "top_first.y4m is top field first (It); ID 1252 codes progressive frames\n"},
      {"y4m_thin_raster_needed", {"encode", "--cid", "1244", "@thin.y4m", "@out"}, 1, E::kNothing, nullptr, nullptr,
       S::kCapture, kNoLimit,
       "thin.y4m is a 1920x1080 Y4M picture; ID 1244 codes 1440x1080; give --thin-raster to code 1920-wide pictures"},
      {"y4m_thin_raster", {"encode", "--cid", "1244", "--thin-raster", "@thin.y4m", "@out"}, 1, E::kNothing, nullptr,
       nullptr, S::kCapture, kNoLimit, "thin.y4m holds no frame"},
      {"y4m_not_y4m", {"encode", "--cid", "1252", "--format", "y4m", "@raw.uyvy", "@out"}, 1, E::kNothing, nullptr,
       nullptr, S::kCapture, kNoLimit, "raw.uyvy is not a Y4M stream"},
      {"planar_not_whole", {"encode", "--cid", "1252", "--format", "yuv422p", "@junk.vc3", "@out"}, 1, E::kNothing,
       nullptr, nullptr, S::kCapture, kNoLimit,
       "junk.vc3 is 4,096 bytes, not a whole number of 1,843,200-byte 1280x720 yuv422p frames for ID 1252"},
      {"planar10_above_1023", {"encode", "--cid", "1250", "--format", "yuv422p10le", "@high10.yuv", "@out"}, 1,
       E::kNothing, nullptr, nullptr, S::kCapture, kNoLimit,
       "frame 1: the Y sample at x 0, line 0 is 65535, above 1023"},
      {"y4m_named_another_format", {"encode", "--cid", "1252", "--format", "uyvy", "@raw.y4m", "@out"}, 2,
       E::kNothing, nullptr, nullptr, S::kCapture, kNoLimit, "is named as a Y4M file but the format is uyvy"},
      {"decode_y4m_named_another_format", {"decode", "--format", "v210", "@clip.vc3", "@back.y4m"}, 2},
      {"y4m_stacked", {"decode", "--field-layout", "4", "@clip.vc3", "@back.y4m"}, 2},
      {"planar_rowbytes", {"decode", "--format", "yuv422p", "--rowbytes", "4096", "@clip.vc3", "@out"}, 2},
      {"planar_roundtrip", {"roundtrip", "--cid", "1252", "--format", "yuv422p"}, 2},
      // --progress shows the progress line off a terminal too, closing with the run's figures.
      {"progress_asked", {"decode", "--progress", "@clip.vc3", "-"}, 0, E::kDecoded, nullptr, nullptr, S::kCapture,
       kNoLimit, "\rdecoded 2 frames, "},
      {"progress_encode", {"encode", "--cid", "1252", "--progress", "@raw.uyvy", "-"}, 0, E::kClip, nullptr, nullptr,
       S::kCapture, kNoLimit, " fps\norvex encode: 2 frames of 1280x720 uyvy for ID 1252, 303104 bytes each\n"},
      // --option=value, format names in any case, the valid names when one is unknown.
      {"joined_values", {"roundtrip", "--cid=1252", "--format=UYVY", "--threads=2"}, 0, E::kText,
       "\n1252\tuyvy\t2\t1280x720\t1843200\t303104\t"},
      {"joined_decode", {"decode", "--threads=3", "--format=Uyvy", "@clip.vc3", "-"}, 0, E::kDecoded},
      {"joined_flag_value", {"decode", "--check=yes", "@clip.vc3", "@out"}, 2, E::kNothing, nullptr, nullptr,
       S::kCapture, kNoLimit, "option --check takes no value"},
      {"joined_empty_value", {"decode", "--threads=", "@clip.vc3", "@out"}, 2},
      {"unknown_format_lists_names", {"encode", "--cid", "1252", "--format", "yuv422", "@raw.uyvy", "@out"}, 2,
       E::kNothing, nullptr, nullptr, S::kCapture, kNoLimit,
       "unknown format 'yuv422'; the formats are uyvy yuy2 yuv16 yuv2.14 yuvf yuv10p v210 argb bgra rgb16 rgb2.14 "
       "rgbs yuv422p yuv422p10le y4m"},
      {"version", {"--version"}, 0, E::kText, "; library version "},
      // Help goes to standard output.
      {"help", {"--help"}, 0, E::kText, "\nexamples:\n"},
      {"help_word", {"help"}, 0, E::kText, "\nformats (--format NAME"},
      {"decode_help", {"decode", "--help"}, 0, E::kText, "\n  --preview FILE "},
      {"encode_help_among_options", {"encode", "--cid", "9", "-h"}, 0, E::kText, "\nexample:\n  orvex encode "},
      {"bench_help", {"bench", "--help"}, 0, E::kText, "\n  --frames N "},
      // Every ID with raster, scan, bit depth and frame sizes; every format with its codes.
      {"help_ids", {"--help"}, 0, E::kText, "\n  1244  1440x1080  interlaced      8      606208     3110400\n"},
      {"encode_help_ids", {"encode", "--help"}, 0, E::kText,
       "\n  1250  1280x720   progressive    10      458752     1843200\n"},
      {"help_formats", {"decode", "--help"}, 0, E::kText, "\n  rgbs        2,4,16   16-bit words A R G B using all 16 bits"},
  };
  return kCases;
}

// The table runs in shards, so an unoptimised build's runs of orvex spread over the cores;
// every shard sets up the fixtures once.
constexpr int kShards = 8;

TEST_P(OrvexCases, EachCaseGivesItsStatusOutputAndLeavesFilesAlone) {
  const std::vector<Case>& cases = Cases();
  for (size_t i = static_cast<size_t>(GetParam()); i < cases.size(); i += kShards) {
    const Case& c = cases[i];
    const Outcome o = Run(c);
    EXPECT_EQ(c.exit, o.status) << c.name << ": " << o.err;
    CheckStdout(c, o.out);
    if (c.exit != 0) {
      EXPECT_NE(std::string::npos, o.err.find("orvex")) << c.name << ": no message";
    }
    if (c.exit == 2) {
      EXPECT_NE(std::string::npos, o.err.find("usage")) << c.name << ": " << o.err;
    }
    if (c.errText) {
      EXPECT_NE(std::string::npos, o.err.find(c.errText)) << c.name << ": " << o.err;
    }
    CheckFixturesUntouched(c);
  }
}

INSTANTIATE_TEST_SUITE_P(Shard, OrvexCases, ::testing::Range(0, kShards));

}  // namespace
