// Runs the built orvex program on small generated files and compares its output with the
// library driven directly.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#ifdef ORVEX_HAVE_PNG
#include <png.h>
#endif

#include "tools/orvex/commands.h"
#include "tools/orvex/io.h"
#include "tools/orvex/served_table.h"
#include "tools/orvex/session.h"

namespace {

// A scratch directory that lives as long as the object. The destructor also runs when a failed
// ASSERT returns from the test early, so generated frames, which run to several megabytes each,
// don't pile up under /tmp. The tests put these paths into shell commands without quotes, so
// neither the directory pattern nor the file names passed to File may hold spaces or shell
// characters.
class TempDir {
 public:
  TempDir() {
    // mkdtemp replaces the six X characters in place with a unique suffix, so the pattern has to
    // be a writable array and not a pointer to a literal.
    char pattern[] = "/tmp/orvex_cli_XXXXXX";
    path_ = mkdtemp(pattern);
  }
  ~TempDir() { std::system(("rm -rf '" + path_ + "'").c_str()); }
  // Only joins the names and creates nothing, so it serves equally for files a test writes and for
  // those orvex is expected to write.
  std::string File(const char* name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// Returns the whole file as raw bytes. A file that can't be opened gives an empty vector and no
// error, which is why callers check the size before they compare contents or index into the
// result.
std::vector<uint8_t> ReadFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  // istreambuf_iterator takes bytes straight from the stream buffer; istream_iterator would skip
  // bytes that happen to be whitespace and shorten the data.
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// Replaces whatever the file held. The stream is closed when it goes out of scope here, so the
// bytes are flushed before the caller starts a program that reads them.
void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream f(path, std::ios::binary);
  f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// `pipeFrom`: a file the program reads as standard input through a pipe.
int RunOrvex(const std::string& args, std::string* stderrText = nullptr, std::string* stdoutText = nullptr,
             const std::string& pipeFrom = "") {
  // The process ID keeps test processes running side by side from overwriting each other's
  // captures. Within one process the names are the same for each call, so calls must not overlap.
  const std::string errFile = "/tmp/orvex_cli_err_" + std::to_string(getpid());
  const std::string outFile = "/tmp/orvex_cli_out_" + std::to_string(getpid());
  // stderr goes to a file whether or not the caller wants it, while stdout is redirected only on
  // request and otherwise appears in the test's own output. The redirections follow the orvex
  // command, so in a piped run they apply to it and not to cat.
  const std::string redirect = " 2>" + errFile + (stdoutText ? " >" + outFile : std::string());
  const std::string pipe = pipeFrom.empty() ? "" : "cat '" + pipeFrom + "' | ";
  // std::system returns a wait status, not an exit code: 0 means a clean exit with code 0, and a
  // test that expects a particular failure code has to apply WEXITSTATUS. In a piped run the shell
  // reports the status of the last command, which is orvex, so a failure of cat would not show
  // here.
  const int rc = std::system((pipe + ORVEX_BINARY + " " + args + redirect).c_str());
  if (stderrText) {
    // assign replaces the earlier contents, so a string reused over several runs holds only the
    // latest run's text.
    const std::vector<uint8_t> e = ReadFile(errFile);
    stderrText->assign(e.begin(), e.end());
  }
  if (stdoutText) {
    const std::vector<uint8_t> o = ReadFile(outFile);
    stdoutText->assign(o.begin(), o.end());
  }
  std::remove(errFile.c_str());
  std::remove(outFile.c_str());
  return rc;
}

// Two 1280x720 frames of format f: the generated picture and a shifted copy.
std::vector<uint8_t> TwoFrames(const orvex::PixelFormat& f, uint64_t frameBytes) {
  // The checks in this helper are EXPECT and not ASSERT because a fatal gtest assertion returns
  // without a value, which a function returning a vector can't do. A packing failure still fails
  // the test but lets it run on.
  orvex::Planes p = orvex::GenerateTestPicture(1280, 720);
  std::vector<uint8_t> bytes(2 * frameBytes);
  EXPECT_TRUE(orvex::PackPlanes(p, f, 0, bytes.data()));
  // Moves the luma 37 samples to the left, with each row's first samples wrapping into the row
  // before it, and leaves the chroma alone. The two frames therefore differ, and a program that
  // coded or wrote the same frame twice, or swapped them, would fail the comparisons.
  std::rotate(p.y.begin(), p.y.begin() + 37, p.y.end());
  EXPECT_TRUE(orvex::PackPlanes(p, f, 0, bytes.data() + frameBytes));
  return bytes;
}

// For uyvy, 2.14, float, v210 (whose 1280-pixel rows end inside a 48-pixel group) and
// yuv10p (two planes a frame).
TEST(OrvexCli, EncodeDecodeCheckMatchTheLibrary) {
  for (const std::string name : {"uyvy", "v210", "yuv2.14", "yuvf", "yuv10p"}) {
    SCOPED_TRACE(name);
    TempDir dir;
    const orvex::PixelFormat& f = *orvex::FindFormat(name);
    const uint64_t frameBytes = orvex::HostFrameBytes(f, 1280, 720, 0);
    const std::vector<uint8_t> raw = TwoFrames(f, frameBytes);
    WriteFile(dir.File("in.raw"), raw);

    // The thread counts, 2 here and 3 for decoding, are repeated in the library sessions below, so
    // both sides run with the same settings.
    ASSERT_EQ(0, RunOrvex("encode --cid 1252 --format " + name + " --threads 2 " + dir.File("in.raw") + " " +
                          dir.File("out.vc3")));
    ASSERT_EQ(0, RunOrvex("decode --format " + name + " --threads 3 --check " + dir.File("out.vc3") + " " +
                          dir.File("back.raw")));
    const std::vector<uint8_t> compressed = ReadFile(dir.File("out.vc3"));
    const std::vector<uint8_t> decoded = ReadFile(dir.File("back.raw"));

    orvex::SessionSettings s;
    s.cid = 1252;
    s.format = &f;
    s.threads = 2;
    std::string error;
    // Open reads the settings as they stand at the call, so one struct serves both sessions: the
    // encoder is opened with 2 threads, then the count is raised to 3 for the decoder.
    auto enc = orvex::Session::Open(s, orvex::Direction::kEncode, &error);
    s.threads = 3;
    auto dec = orvex::Session::Open(s, orvex::Direction::kDecode, &error);
    ASSERT_TRUE(enc && dec) << error;
    const uint32_t size = enc->CompressedFrameSize();
    // Coded frames have a fixed size, so two frames make exactly twice that size and frame n
    // starts at n * size. The sizes are asserted before the loop because its memcmp calls would
    // otherwise read past the end of a short file.
    ASSERT_EQ(2u * size, compressed.size());
    ASSERT_EQ(2 * frameBytes, decoded.size());
    orvex::AlignedBytes src(frameBytes), cbuf(size), dbuf(frameBytes);
    for (int frame = 0; frame < 2; ++frame) {
      std::memcpy(src.data(), raw.data() + frame * frameBytes, frameBytes);
      uint32_t got = 0;
      ASSERT_EQ(0, enc->Encode(src.data(), cbuf.data(), &got));
      EXPECT_EQ(0, std::memcmp(cbuf.data(), compressed.data() + size_t(frame) * size, size)) << "frame " << frame;
      // Decodes the library's own coded frame, which the line above compared with the program's.
      // If that comparison fails, a decode mismatch here may only be its consequence.
      ASSERT_EQ(0, dec->Decode(cbuf.data(), dbuf.data()));
      EXPECT_EQ(0, std::memcmp(dbuf.data(), decoded.data() + frame * frameBytes, frameBytes)) << "frame " << frame;
    }
  }
}

// orvex encode takes every RGB format and codes what the library codes from the frames;
// --chroma-filter sets the codec's parameter 3, which changes the coded frames.
TEST(OrvexCli, EncodesEveryRgbFormat) {
  TempDir dir;
  // The order matters: plain argb has to come before argb+filter, since its pass stores the coded
  // file that the filtered pass is compared with.
  for (const char* name : {"argb", "bgra", "rgb16", "rgb2.14", "rgbs", "argb+filter"}) {
    const bool filter = std::string(name) == "argb+filter";
    // argb+filter is a label of this test that stands for a format plus an option. The loop
    // variable is a copy of the pointer, so it can be turned back into the plain format name
    // before the lookup and the command line use it.
    if (filter) name = "argb";
    const orvex::PixelFormat& f = *orvex::FindFormat(name);
    const uint64_t frameBytes = orvex::HostFrameBytes(f, 1280, 720, 0);
    const std::vector<uint8_t> raw = TwoFrames(f, frameBytes);
    WriteFile(dir.File("in.rgb"), raw);
    std::string err;
    ASSERT_EQ(0, RunOrvex(std::string("encode --cid 1252 --threads 2 --format ") + name +
                              (filter ? " --chroma-filter " : " ") + dir.File("in.rgb") + " " + dir.File("out.vc3"),
                          &err))
        << name << ": " << err;
    const std::vector<uint8_t> compressed = ReadFile(dir.File("out.vc3"));
    if (filter) {
      // A missing unfiltered.vc3 would read as empty and make this inequality hold for the wrong
      // reason, so it depends on the earlier argb pass having written it. Both passes code the
      // same two frames, which leaves the filter as the one difference.
      EXPECT_NE(ReadFile(dir.File("unfiltered.vc3")), compressed);
    } else if (std::string(name) == "argb") {
      WriteFile(dir.File("unfiltered.vc3"), compressed);
    }
    orvex::SessionSettings s;
    s.cid = 1252;
    s.format = &f;
    s.threads = 2;
    // Mirrors the command-line option. The filtered pass thus has to match the library's filtered
    // output byte for byte, besides differing from the unfiltered file.
    s.chromaFilter = filter;
    std::string error;
    auto enc = orvex::Session::Open(s, orvex::Direction::kEncode, &error);
    ASSERT_TRUE(enc) << error;
    const uint32_t size = enc->CompressedFrameSize();
    ASSERT_EQ(2u * size, compressed.size()) << name;
    orvex::AlignedBytes src(frameBytes), cbuf(size);
    for (int frame = 0; frame < 2; ++frame) {
      std::memcpy(src.data(), raw.data() + frame * frameBytes, frameBytes);
      uint32_t got = 0;
      ASSERT_EQ(0, enc->Encode(src.data(), cbuf.data(), &got));
      EXPECT_EQ(0, std::memcmp(cbuf.data(), compressed.data() + size_t(frame) * size, size)) << name << " " << frame;
    }
  }
}

// A regular IN that is not a whole number of frames is refused before OUT is touched, with
// the frame size orvex assumed and what is left over; from a pipe the truncated frame is
// reported where it ends (OUT then holds the frames before it).
TEST(OrvexCli, TruncatedInputIsReportedNotReadPast) {
  TempDir dir;
  const orvex::PixelFormat& f = *orvex::FindFormat("uyvy");
  const uint64_t frameBytes = orvex::HostFrameBytes(f, 1280, 720, 0);
  std::vector<uint8_t> raw = TwoFrames(f, frameBytes);
  WriteFile(dir.File("two.uyvy"), raw);
  ASSERT_EQ(0, RunOrvex("encode --cid 1252 " + dir.File("two.uyvy") + " " + dir.File("two.vc3")));
  const std::vector<uint8_t> compressed = ReadFile(dir.File("two.vc3"));
  // Pins the coded frame size that the expected messages below spell out as 303,104 bytes. If it
  // changed, this line would fail first and point to the cause.
  ASSERT_EQ(2u * 303104, compressed.size());
  // One frame of 1280 * 720 * 2 = 1,843,200 bytes plus 1,000 bytes of the next gives the 1,844,200
  // bytes named in the first message.
  raw.resize(frameBytes + 1000);  // the second frame is cut short
  WriteFile(dir.File("in.uyvy"), raw);
  // Two coded frames are 606,208 bytes; less 100 that is 606,108, or one whole frame and 303,004
  // bytes of the second.
  WriteFile(dir.File("cut.vc3"), std::vector<uint8_t>(compressed.begin(), compressed.end() - 100));
  // Known contents for OUT, so that a run which truncates or rewrites the file can be told from
  // one that leaves it alone.
  const std::vector<uint8_t> keep = {'k', 'e', 'e', 'p'};
  // In args and message a word starting with @ stands for a file in the temporary directory, whose
  // path isn't known until the test runs. A non-empty pipeFrom names, without the @, the file fed
  // to standard input, and those cases pass - as the input.
  struct {
    std::string args, message, pipeFrom;
  } cases[] = {
      {"encode --cid 1252 @in.uyvy @out",
       "orvex encode: @in.uyvy is 1,844,200 bytes, not a whole number of 1,843,200-byte 1280x720 uyvy frames for "
       "ID 1252: 1 frame and 1,000 bytes over, so frame 2 is truncated; OUT is left as it was\n",
       ""},
      {"decode @cut.vc3 @out",
       "orvex decode: @cut.vc3 is 606,108 bytes, not a whole number of 303,104-byte frames of ID 1252: 1 frame and "
       "303,004 bytes over, so frame 2 is truncated; OUT is left as it was\n",
       ""},
      {"encode --cid 1252 - @out",
       "orvex encode: frame 2 is truncated: the input ends 1,000 bytes into a 1,843,200-byte frame (1280x720 uyvy "
       "frames for ID 1252)\n",
       "in.uyvy"},
      {"decode - @out",
       "orvex decode: frame 2 is truncated: the input ends 303,004 bytes into a 303,104-byte frame (frames of ID "
       "1252)\n",
       "cut.vc3"},
  };
  for (const auto& c : cases) {
    // Replaces each @name with its full path. A name ends at a space, a colon or the end of the
    // text, so "@in.uyvy is" gives the path of in.uyvy followed by " is". The search starts again
    // from the beginning after each replacement, which ends only because the paths themselves
    // contain no @.
    auto expand = [&](std::string t) {
      for (size_t at; (at = t.find('@')) != std::string::npos;) {
        const size_t end = t.find_first_of(" :", at);
        t.replace(at, end - at, dir.File(t.substr(at + 1, end - at - 1).c_str()));
      }
      return t;
    };
    // Written again before each case, because the piped runs replace OUT with a real frame.
    WriteFile(dir.File("out"), keep);
    std::string err;
    const int rc = RunOrvex(expand(c.args), &err, nullptr, c.pipeFrom.empty() ? "" : dir.File(c.pipeFrom.c_str()));
    EXPECT_EQ(1, WEXITSTATUS(rc)) << c.args;
    // The whole of stderr must equal the message, so an extra warning or a change in wording or
    // digit grouping fails the case.
    EXPECT_EQ(expand(c.message), err) << c.args;
    const std::vector<uint8_t> out = ReadFile(dir.File("out"));
    if (c.pipeFrom.empty()) {
      EXPECT_EQ(keep, out) << c.args << ": OUT was touched";
    } else {
      // One complete frame came before the cut, so OUT holds one coded frame of 303,104 bytes
      // after an encode and one uyvy frame of 1,843,200 bytes after a decode. The first letter of
      // args tells the two apart.
      EXPECT_EQ(c.args[0] == 'e' ? 303104u : frameBytes, out.size()) << c.args << ": the frame before the cut";
    }
  }
}

TEST(OrvexCli, LibraryFailurePrintsCodeAndText) {
  TempDir dir;
  // 4,096 zero bytes carry no frame header, so the decode has to fail on the first frame and not
  // on the length of the file.
  WriteFile(dir.File("junk.vc3"), std::vector<uint8_t>(4096, 0));
  std::string err;
  EXPECT_NE(0, RunOrvex("decode " + dir.File("junk.vc3") + " " + dir.File("out"), &err));
  EXPECT_NE(std::string::npos, err.find("the first frame is not a VC-3 frame")) << err;
  // RGB with a YCbCr component order is never served: the library's refusal reaches the user.
  WriteFile(dir.File("frame.rgb"), std::vector<uint8_t>(1280 * 720 * 4, 0));
  // The input is 3,686,400 bytes, a whole number of 1280x720 frames at two or at four bytes a
  // pixel. The truncated-input check therefore has nothing to object to, and the refusal can come
  // from the library.
  EXPECT_NE(0, RunOrvex("encode --cid 1252 --uncomp 2,1,1 --threads 2 " + dir.File("frame.rgb") + " " + dir.File("o"), &err));
  EXPECT_NE(std::string::npos, err.find("HDCODEC")) << err;
}

// Without --field-layout, half and quarter resolution take the first field's lines (16),
// the layout that serves them; an explicit layout still wins.
TEST(OrvexCli, ReducedResolutionDecodePicksTheLayoutThatServes) {
  TempDir dir;
  const orvex::PixelFormat& f = *orvex::FindFormat("uyvy");
  WriteFile(dir.File("in.uyvy"), TwoFrames(f, orvex::HostFrameBytes(f, 1280, 720, 0)));
  ASSERT_EQ(0, RunOrvex("encode --cid 1252 --format uyvy " + dir.File("in.uyvy") + " " + dir.File("p.vc3")));
  for (const char* res : {"half", "quarter"}) {
    // The divisor for both dimensions: half gives 640x360 and quarter gives 320x180.
    const uint32_t d = std::string(res) == "half" ? 2 : 4;
    const std::string in = " " + dir.File("p.vc3") + " ";
    std::string err;
    // Three decodes of the same file: a leaves the layout to the program, b asks for the first
    // field's lines and c for the second's. Matching b shows which default was taken, and
    // differing from c shows that the option has an effect.
    ASSERT_EQ(0, RunOrvex(std::string("decode --resolution ") + res + in + dir.File("a"), &err)) << err;
    ASSERT_EQ(0, RunOrvex(std::string("decode --resolution ") + res + " --field-layout 16" + in + dir.File("b")));
    ASSERT_EQ(0, RunOrvex(std::string("decode --resolution ") + res + " --field-layout 32" + in + dir.File("c")));
    const std::vector<uint8_t> a = ReadFile(dir.File("a")), b = ReadFile(dir.File("b")), c = ReadFile(dir.File("c"));
    EXPECT_EQ(2 * orvex::HostFrameBytes(f, 1280 / d, 720 / d, 0), a.size()) << res;
    EXPECT_EQ(b, a) << res;
    // Equal sizes are what give the inequality below its meaning; vectors of different length
    // would differ whatever their contents.
    EXPECT_EQ(a.size(), c.size()) << res;
    EXPECT_NE(a, c) << res << ": --field-layout 32 takes the second field's lines";
  }
}

// --thin-raster: 1244 from a 1920-wide frame, and back at half resolution to 960 wide,
// byte for byte as the library gives them.
TEST(OrvexCli, ThinRasterTakesAndGivesDisplayWidthFrames) {
  TempDir dir;
  const orvex::PixelFormat& f = *orvex::FindFormat("uyvy");
  std::vector<uint8_t> raw(orvex::HostFrameBytes(f, 1920, 1080, 0));
  ASSERT_TRUE(orvex::PackPlanes(orvex::GenerateTestPicture(1920, 1080), f, 0, raw.data()));
  WriteFile(dir.File("in.uyvy"), raw);
  std::string err;
  ASSERT_EQ(0, RunOrvex("encode --cid 1244 --thin-raster " + dir.File("in.uyvy") + " " + dir.File("t.vc3"), &err)) << err;
  ASSERT_EQ(0, RunOrvex("decode --thin-raster --resolution half --threads 4 " + dir.File("t.vc3") + " " +
                        dir.File("half.uyvy"), &err)) << err;
  const std::vector<uint8_t> compressed = ReadFile(dir.File("t.vc3"));
  const std::vector<uint8_t> half = ReadFile(dir.File("half.uyvy"));
  // Checked before the library part, since the library's output buffer is sized from this file and
  // a short file would leave too little room for the decode.
  ASSERT_EQ(orvex::HostFrameBytes(f, 960, 540, 0), half.size());

  orvex::SessionSettings s;
  s.cid = 1244;
  s.format = &f;
  s.thinRaster = true;
  std::string error;
  // The encoder is opened before the resolution is set, so it takes the full 1920-wide frame. Only
  // the decoder gets half resolution, like the two commands above.
  auto enc = orvex::Session::Open(s, orvex::Direction::kEncode, &error);
  s.resolution = 2;
  auto dec = orvex::Session::Open(s, orvex::Direction::kDecode, &error);
  ASSERT_TRUE(enc && dec) << error;
  orvex::AlignedBytes src(raw.size()), cbuf(enc->CompressedFrameSize()), dbuf(half.size());
  std::memcpy(src.data(), raw.data(), raw.size());
  uint32_t size = 0;
  ASSERT_EQ(0, enc->Encode(src.data(), cbuf.data(), &size));
  // size is what Encode reports for the frame. The file must be exactly that long, as one frame
  // went in, and the memcmp below relies on it.
  ASSERT_EQ(size, compressed.size());
  EXPECT_EQ(0, std::memcmp(cbuf.data(), compressed.data(), size));
  ASSERT_EQ(0, dec->Decode(cbuf.data(), dbuf.data()));
  EXPECT_EQ(0, std::memcmp(dbuf.data(), half.data(), half.size()));
}

// orvex info prints the library's served-formats table, and the README carries the same
// text, so what it says the library does is what Configure accepts.
TEST(OrvexCli, InfoPrintsTheServedTableTheReadmeCarries) {
  std::string out;
  ASSERT_EQ(0, RunOrvex("info", nullptr, &out));
  const std::string table = orvex::ServedTableText();
  // A substring search, so the program may print other text around the table. The table itself
  // must match to the last character, spacing included.
  EXPECT_NE(std::string::npos, out.find(table)) << out;
  // Read from the source tree and not the build tree. A change to the served formats therefore
  // fails this test until the README is updated with the table printed in the failure message.
  const std::vector<uint8_t> readme = ReadFile(std::string(ORVEX_SOURCE_DIR) + "/README.md");
  EXPECT_NE(std::string::npos, std::string(readme.begin(), readme.end()).find(table))
      << "README.md does not hold the table orvex info prints:\n" << table;
}

// orvex decode writes every RGB format as the library does, and --preview of an RGB decode
// shows the picture the YCbCr preview of the same frame shows.
TEST(OrvexCli, RgbDecodeAndPreview) {
  TempDir dir;
  const orvex::PixelFormat& uyvy = *orvex::FindFormat("uyvy");
  // The source is YCbCr, so the RGB formats are tested on the decode side alone, with one coded
  // file shared by all of them.
  WriteFile(dir.File("in.uyvy"), TwoFrames(uyvy, orvex::HostFrameBytes(uyvy, 1280, 720, 0)));
  ASSERT_EQ(0, RunOrvex("encode --cid 1252 --format uyvy " + dir.File("in.uyvy") + " " + dir.File("p.vc3")));
  const std::vector<uint8_t> compressed = ReadFile(dir.File("p.vc3"));
  ASSERT_EQ(0, RunOrvex("decode --format uyvy --preview " + dir.File("yuv.ppm") + " " + dir.File("p.vc3") + " " +
                        dir.File("back.uyvy")));
  const std::vector<uint8_t> yuvPreview = ReadFile(dir.File("yuv.ppm"));
  const std::string header = "P6\n1280 720\n255\n";
  // The size fixes the pixel count, three bytes for each of 1280 * 720 pixels, so the loop below
  // can index both previews with the same offset once their sizes are found equal.
  ASSERT_EQ(header.size() + 1280 * 720 * 3, yuvPreview.size());
  for (const char* name : {"argb", "bgra", "rgb16", "rgb2.14", "rgbs"}) {
    const orvex::PixelFormat& f = *orvex::FindFormat(name);
    const std::string ppm = dir.File("rgb.ppm"), out = dir.File("back.rgb");
    std::string err;
    ASSERT_EQ(0, RunOrvex(std::string("decode --format ") + name + " --threads 4 --preview " + ppm + " " +
                          dir.File("p.vc3") + " " + out, &err)) << name << ": " << err;
    const uint64_t frameBytes = orvex::HostFrameBytes(f, 1280, 720, 0);
    const std::vector<uint8_t> decoded = ReadFile(out);
    ASSERT_EQ(2 * frameBytes, decoded.size()) << name;
    orvex::SessionSettings s;
    s.cid = 1252;
    s.format = &f;
    std::string error;
    auto dec = orvex::Session::Open(s, orvex::Direction::kDecode, &error);
    ASSERT_TRUE(dec) << error;
    // The file holds two coded frames, and size covers one. Copying that many bytes picks out the
    // first frame, and only that one is compared with the library; the second is covered by the
    // size check on the output.
    const uint32_t size = dec->CompressedFrameSize();
    orvex::AlignedBytes cbuf(size), dbuf(frameBytes);
    std::memcpy(cbuf.data(), compressed.data(), size);
    ASSERT_EQ(0, dec->Decode(cbuf.data(), dbuf.data()));
    EXPECT_EQ(0, std::memcmp(dbuf.data(), decoded.data(), frameBytes)) << name;

    const std::vector<uint8_t> preview = ReadFile(ppm);
    ASSERT_EQ(yuvPreview.size(), preview.size()) << name;
    EXPECT_EQ(0, std::memcmp(header.data(), preview.data(), header.size())) << name;
    // The two previews reach RGB by different routes, so rounding may differ by small amounts and
    // the pixels are compared by error, not by equality. The header, which has to match exactly,
    // is left out of the sum.
    double sse = 0;
    for (size_t i = header.size(); i < preview.size(); ++i)
      sse += (double(preview[i]) - yuvPreview[i]) * (double(preview[i]) - yuvPreview[i]);
    // The 1e-9 keeps the division defined when the previews are identical. The limit of 50 dB
    // corresponds to a mean squared error of about 0.65 per byte: 255 * 255 / 0.65 is about
    // 100,000, whose logarithm times ten is 50. Rounding differences fit under that, while swapped
    // channels or a wrong colour range would not.
    const double psnr = 10 * std::log10(255.0 * 255.0 * double(preview.size() - header.size()) / (sse + 1e-9));
    EXPECT_GT(psnr, 50.0) << name << ": the RGB preview is not the YCbCr preview's picture";
  }
}

// The one-field layouts hold one field's lines: half the lines of the frame at full
// resolution, on progressive and interlaced frames, in OUT and in the preview, byte for
// byte what the library writes at the start of its buffer.
TEST(OrvexCli, OneFieldLayoutsWriteOneFieldsLines) {
  TempDir dir;
  const orvex::PixelFormat& uyvy = *orvex::FindFormat("uyvy");
  // One raster for each kind of scan: 720 progressive lines and 1080 interlaced ones, which leave
  // 360 and 540 lines to a field.
  struct {
    uint32_t cid, width, lines;
  } rasters[] = {{1252, 1280, 720}, {1242, 1920, 1080}};
  for (const auto& r : rasters) {
    // One frame only, so the coded file is exactly one coded frame and can be handed whole to the
    // library's Decode below.
    std::vector<uint8_t> raw(orvex::HostFrameBytes(uyvy, r.width, r.lines, 0));
    ASSERT_TRUE(orvex::PackPlanes(orvex::GenerateTestPicture(r.width, r.lines), uyvy, 0, raw.data()));
    WriteFile(dir.File("in.uyvy"), raw);
    const std::string cid = std::to_string(r.cid);
    ASSERT_EQ(0, RunOrvex("encode --cid " + cid + " " + dir.File("in.uyvy") + " " + dir.File("c.vc3")));
    const std::vector<uint8_t> compressed = ReadFile(dir.File("c.vc3"));
    for (const char* name : {"uyvy", "yuv16", "v210", "yuv10p", "rgb16"}) {
      const orvex::PixelFormat& f = *orvex::FindFormat(name);
      for (uint32_t layout : {16u, 32u, 512u, 1024u}) {
        SCOPED_TRACE(cid + " " + name + " layout " + std::to_string(layout));
        std::string err;
        ASSERT_EQ(0, RunOrvex(std::string("decode --format ") + name + " --field-layout " + std::to_string(layout) +
                                  " --preview " + dir.File("p.ppm") + " " + dir.File("c.vc3") + " " +
                                  dir.File("out"),
                              &err))
            << err;
        // The size of an ordinary frame with half the lines, taken with layout 0: a lone field is
        // stored like a small frame, without gaps for the other field.
        const uint64_t fieldBytes = orvex::HostFrameBytes(f, r.width, r.lines / 2, 0);
        const std::vector<uint8_t> out = ReadFile(dir.File("out"));
        ASSERT_EQ(fieldBytes, out.size());
        orvex::SessionSettings s;
        s.cid = r.cid;
        s.format = &f;
        s.fieldLayout = layout;
        std::string error;
        auto dec = orvex::Session::Open(s, orvex::Direction::kDecode, &error);
        ASSERT_TRUE(dec) << error;
        // The buffer has room for two fields and 64 bytes more, while the comparison stops after
        // the first fieldBytes. What the library does with the rest is outside this test.
        orvex::AlignedBytes cbuf(compressed.size()), dbuf(2 * fieldBytes + 64);
        std::memcpy(cbuf.data(), compressed.data(), compressed.size());
        ASSERT_EQ(0, dec->Decode(cbuf.data(), dbuf.data()));
        EXPECT_EQ(0, std::memcmp(dbuf.data(), out.data(), fieldBytes));
        // The preview has to give the field's own height, for example "1280 360", and not the
        // height of the coded frame.
        const std::string header = "P6\n" + std::to_string(r.width) + " " + std::to_string(r.lines / 2) + "\n255\n";
        const std::vector<uint8_t> preview = ReadFile(dir.File("p.ppm"));
        ASSERT_EQ(header.size() + size_t(r.width) * (r.lines / 2) * 3, preview.size());
        EXPECT_EQ(header, std::string(preview.begin(), preview.begin() + header.size()));
      }
    }
  }
}

// yuv10p in a stacked layout holds a 2-bit plane and an 8-bit image per field area, as the
// library reads and writes it: the round trip keeps its quality in every stacked layout,
// and the preview of such a decode shows the picture the yuv16 decode of it shows.
TEST(OrvexCli, StackedYuv10pHasOneAreaPerField) {
  // Pulls one figure out of the roundtrip table: it drops the first line, steps past six tabs and
  // reads the seventh column of the next line. atof stops at the following tab. Adding, removing
  // or moving a column in that table means changing the count here.
  auto psnrY = [](const std::string& out) {
    const std::string line = out.substr(out.find('\n') + 1);
    size_t at = 0;
    for (int column = 0; column < 6; ++column) at = line.find('\t', at) + 1;
    return std::atof(line.c_str() + at);
  };
  std::string out;
  ASSERT_EQ(0, RunOrvex("roundtrip --cid 1242 --format yuv10p", nullptr, &out));
  // The default layout is the yardstick. Its own lower limit of 40 matters, because without it a
  // format that was broken in all layouts alike would pass the relative check below.
  const double interleaved = psnrY(out);
  EXPECT_GT(interleaved, 40.0) << out;
  for (const char* layout : {"4", "8", "128", "256"}) {
    ASSERT_EQ(0, RunOrvex(std::string("roundtrip --cid 1242 --format yuv10p --field-layout ") + layout, nullptr, &out));
    // Quality may drop by at most 1 dB from the default layout: with 45 there, a stacked layout
    // needs more than 44. Reading the planes from the wrong offsets would cost far more than that.
    EXPECT_GT(psnrY(out), interleaved - 1.0) << "layout " << layout << ":\n" << out;
  }

  TempDir dir;
  const orvex::PixelFormat& uyvy = *orvex::FindFormat("uyvy");
  std::vector<uint8_t> raw(orvex::HostFrameBytes(uyvy, 1920, 1080, 0));
  ASSERT_TRUE(orvex::PackPlanes(orvex::GenerateTestPicture(1920, 1080), uyvy, 0, raw.data()));
  WriteFile(dir.File("in.uyvy"), raw);
  ASSERT_EQ(0, RunOrvex("encode --cid 1241 " + dir.File("in.uyvy") + " " + dir.File("c.vc3")));
  for (const char* layout : {"4", "8", "128", "256"}) {
    // Each preview file is named after its format, so the two can be compared afterwards. The
    // decoded frames both go to out and are overwritten, since this part looks at the previews
    // alone.
    for (const char* name : {"yuv10p", "yuv16"})
      ASSERT_EQ(0, RunOrvex(std::string("decode --format ") + name + " --field-layout " + layout + " --preview " +
                            dir.File(name) + " " + dir.File("c.vc3") + " " + dir.File("out")));
    // Equality is exact here, unlike the RGB preview test, since both formats carry the same
    // samples of the same decode and differ only in how they are stored.
    EXPECT_EQ(ReadFile(dir.File("yuv16")), ReadFile(dir.File("yuv10p"))) << "layout " << layout;
  }
}

// Planes Y, Cb, Cr of packed frames (Cb Y0 Cr Y1 in bytes or in 16-bit words holding a
// 10-bit value in bits 6..15), written out here from what the layouts are.
std::vector<uint8_t> PlanarOf(const std::vector<uint8_t>& packed, uint32_t width, uint32_t lines, bool tenBit) {
  // n is the number of luma samples. With as many chroma samples again, half of them Cb and half
  // Cr, packed and planar frames have the same size, so one frameBytes serves for stepping through
  // both buffers.
  const size_t unit = tenBit ? 2 : 1, n = size_t(width) * lines, frameBytes = n * 2 * unit;
  std::vector<uint8_t> out(packed.size());
  // The input has to be a whole number of frames, since a frame is converted in full once its
  // first byte lies inside the buffer. Empty input gives an empty result.
  for (size_t f = 0; f * frameBytes < packed.size(); ++f) {
    const uint8_t* in = packed.data() + f * frameBytes;
    uint8_t* y = out.data() + f * frameBytes;
    uint8_t* cb = y + n * unit;
    uint8_t* cr = cb + n / 2 * unit;
    for (size_t i = 0; i < n * 2; ++i) {  // sample i of the packed frame
      // Odd samples are luma and go to y[i / 2]; even ones alternate between Cb and Cr. Samples 4
      // to 7, for instance, go to cb[1], y[2], cr[1] and y[3].
      uint8_t* to = (i % 2 == 1) ? y + (i / 2) * unit : (i % 4 == 0 ? cb : cr) + (i / 4) * unit;
      if (tenBit) {
        // Joins the two bytes low byte first and drops the six unused low bits, leaving the value
        // in bits 0..9. The bytes 0x40 0x80 form 0x8040, which becomes 0x201 and is written as
        // 0x01 0x02.
        const unsigned v = (in[2 * i] | (in[2 * i + 1] << 8)) >> 6;
        to[0] = static_cast<uint8_t>(v & 0xFF);
        to[1] = static_cast<uint8_t>(v >> 8);
      } else {
        to[0] = in[i];
      }
    }
  }
  return out;
}

// A Y4M stream of planar frames.
std::vector<uint8_t> Y4mOf(const std::string& header, const std::vector<uint8_t>& planar, size_t frameBytes) {
  // The header is copied as it stands and must bring its own newline, because nothing is added
  // between it and the first FRAME line.
  std::vector<uint8_t> out(header.begin(), header.end());
  // Each frame gets its own FRAME line of six bytes before its planes. planar must be a multiple
  // of frameBytes long, or the last copy would run past its end.
  for (size_t at = 0; at < planar.size(); at += frameBytes) {
    const std::string frame = "FRAME\n";
    out.insert(out.end(), frame.begin(), frame.end());
    out.insert(out.end(), planar.begin() + at, planar.begin() + at + frameBytes);
  }
  return out;
}

// yuv422p and yuv422p10le files, and Y4M streams of them, code the same frames as the same
// samples in uyvy and yuv16, and decode to exactly the samples uyvy and yuv16 decode to.
TEST(OrvexCli, PlanarAndY4mFilesCodeTheSameSamplesAsTheHostFormats) {
  TempDir dir;
  // y4mHeader serves twice: as the header of the stream given to encode and as the header expected
  // from decode. Its text must therefore be exactly what orvex writes for that ID, including the
  // scan letter, p for the progressive rasters and t for the interlaced ones, and the 25:1 rate,
  // which no option here sets.
  struct {
    uint32_t cid, width, lines;
    const char* host;
    const char* planar;
    const char* y4mHeader;
  } cases[] = {
      {1252, 1280, 720, "uyvy", "yuv422p", "YUV4MPEG2 W1280 H720 F25:1 Ip A1:1 C422\n"},
      {1250, 1280, 720, "yuv16", "yuv422p10le", "YUV4MPEG2 W1280 H720 F25:1 Ip A1:1 C422p10\n"},
      {1241, 1920, 1080, "yuv16", "yuv422p10le", "YUV4MPEG2 W1920 H1080 F25:1 It A1:1 C422p10\n"},
      {1242, 1920, 1080, "uyvy", "yuv422p", "YUV4MPEG2 W1920 H1080 F25:1 It A1:1 C422\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.cid) + " " + c.planar);
    const bool tenBit = std::string(c.host) == "yuv16";
    const orvex::PixelFormat& f = *orvex::FindFormat(c.host);
    orvex::Planes p = orvex::GenerateTestPicture(c.width, c.lines);
    // Used for the planar files too: both members of a pair store two samples per pixel, in one
    // byte each for uyvy and yuv422p and in two for yuv16 and yuv422p10le.
    const uint64_t frameBytes = orvex::HostFrameBytes(f, c.width, c.lines, 0);
    std::vector<uint8_t> host(2 * frameBytes);
    ASSERT_TRUE(orvex::PackPlanes(p, f, 0, host.data()));
    std::rotate(p.y.begin(), p.y.begin() + 37, p.y.end());
    ASSERT_TRUE(orvex::PackPlanes(p, f, 0, host.data() + frameBytes));
    // The planar input comes from this test's own conversion and not from the library, so a
    // mistake in orvex's planar reader can't cancel itself out.
    const std::vector<uint8_t> planar = PlanarOf(host, c.width, c.lines, tenBit);
    WriteFile(dir.File("in.host"), host);
    WriteFile(dir.File("in.planar"), planar);
    WriteFile(dir.File("in.y4m"), Y4mOf(c.y4mHeader, planar, frameBytes));
    const std::string cid = "encode --cid " + std::to_string(c.cid) + " ";
    std::string err;
    ASSERT_EQ(0, RunOrvex(cid + "--format " + c.host + " " + dir.File("in.host") + " " + dir.File("a.vc3"), &err))
        << err;
    ASSERT_EQ(0, RunOrvex(cid + "--format " + c.planar + " " + dir.File("in.planar") + " " + dir.File("b.vc3"), &err))
        << err;
    // No --format is given for a Y4M input; the stream's own header says how the samples are
    // stored.
    ASSERT_EQ(0, RunOrvex(cid + dir.File("in.y4m") + " " + dir.File("c.vc3"), &err)) << err;
    const std::vector<uint8_t> compressed = ReadFile(dir.File("a.vc3"));
    EXPECT_EQ(compressed, ReadFile(dir.File("b.vc3")));
    EXPECT_EQ(compressed, ReadFile(dir.File("c.vc3")));

    ASSERT_EQ(0, RunOrvex(std::string("decode --format ") + c.host + " " + dir.File("a.vc3") + " " + dir.File("d.host")));
    ASSERT_EQ(0, RunOrvex(std::string("decode --format ") + c.planar + " " + dir.File("a.vc3") + " " +
                          dir.File("d.planar")));
    // Here the .y4m ending of the output name is all in the command that asks for a Y4M stream.
    ASSERT_EQ(0, RunOrvex("decode " + dir.File("a.vc3") + " " + dir.File("d.y4m")));
    // The expected planes are rearranged from the host-format decode, so this checks that the
    // planar writer only moves samples and doesn't round or scale them.
    const std::vector<uint8_t> decodedPlanar = PlanarOf(ReadFile(dir.File("d.host")), c.width, c.lines, tenBit);
    EXPECT_EQ(decodedPlanar, ReadFile(dir.File("d.planar")));
    EXPECT_EQ(Y4mOf(c.y4mHeader, decodedPlanar, frameBytes), ReadFile(dir.File("d.y4m")));
    // The decoded Y4M stream encodes as its planes do.
    ASSERT_EQ(0, RunOrvex(cid + dir.File("d.y4m") + " " + dir.File("e.vc3"), &err)) << err;
    // The same decoded samples, once as a stream and once as bare planes, have to give the same
    // coded file. This feeds orvex's own Y4M output back to its reader, where the input above was
    // built by the test.
    ASSERT_EQ(0, RunOrvex(cid + "--format " + c.planar + " " + dir.File("d.planar") + " " + dir.File("f.vc3")));
    EXPECT_EQ(ReadFile(dir.File("f.vc3")), ReadFile(dir.File("e.vc3")));
  }
}

// --preview NAME.png writes a PNG of the picture the PPM preview holds (with libpng; a
// build without it refuses the name), in any case of the suffix.
TEST(OrvexCli, PreviewIsPngForAPngName) {
  TempDir dir;
  const orvex::PixelFormat& f = *orvex::FindFormat("uyvy");
  WriteFile(dir.File("in.uyvy"), TwoFrames(f, orvex::HostFrameBytes(f, 1280, 720, 0)));
  ASSERT_EQ(0, RunOrvex("encode --cid 1252 " + dir.File("in.uyvy") + " " + dir.File("c.vc3")));
  ASSERT_EQ(0, RunOrvex("decode --preview " + dir.File("p.ppm") + " " + dir.File("c.vc3") + " " + dir.File("o")));
  const std::vector<uint8_t> ppm = ReadFile(dir.File("p.ppm"));
  const std::string header = "P6\n1280 720\n255\n";
  // Together with the PNG's dimensions, this makes the pixel data of both files 1280 * 720 * 3 =
  // 2,764,800 bytes, which the comparison below needs as it takes its length from the PNG side.
  ASSERT_EQ(header.size() + 1280 * 720 * 3, ppm.size());
  for (const char* name : {"p.png", "p.PNG"}) {
    std::string err;
    // The status is kept without a check here, since success is expected with libpng and a refusal
    // without it.
    const int rc = RunOrvex("decode --preview " + dir.File(name) + " " + dir.File("c.vc3") + " " + dir.File("o"), &err);
#ifdef ORVEX_HAVE_PNG
    ASSERT_EQ(0, rc) << err;
    png_image image;
    std::memset(&image, 0, sizeof image);
    // libpng's simplified reader wants a zeroed structure with the version filled in before the
    // first call, and reports an error otherwise.
    image.version = PNG_IMAGE_VERSION;
    ASSERT_NE(0, png_image_begin_read_from_file(&image, dir.File(name).c_str())) << image.message;
    EXPECT_EQ(1280u, image.width);
    EXPECT_EQ(720u, image.height);
    // Has to come after the header is read, which sets the format to that of the file, and before
    // PNG_IMAGE_SIZE, which works out the buffer size from it. RGB gives three bytes a pixel, the
    // same order as the PPM.
    image.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
    // A row stride of 0 means rows without padding, so the pixels line up with the PPM data byte
    // for byte.
    ASSERT_NE(0, png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) << image.message;
    EXPECT_TRUE(std::equal(pixels.begin(), pixels.end(), ppm.begin() + header.size())) << name;
#else
    // A refused name ends with exit code 2, not the 1 that truncated input gives.
    EXPECT_EQ(2, WEXITSTATUS(rc));
    EXPECT_NE(std::string::npos, err.find("built without libpng")) << err;
#endif
  }
}

}  // namespace
