// The orvex subcommands and their shared option record.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/orvex/picture.h"
#include "tools/orvex/session.h"

namespace orvex {

// What the command line asks for; options.h reads it from the arguments.
struct Options {
  uint32_t cid = 0;
  std::string formatName = "uyvy";  // a library format, or one orvex converts (planar.h)
  bool formatGiven = false;
  PixelFormat customFormat{"custom", 0, 0, 0};
  bool custom = false;
  bool bt601 = false;
  bool thinRaster = false;   // --thin-raster: 1244 from and to display-width frames
  uint32_t fieldLayout = 0;  // 0: no --field-layout (the session picks one that serves)
  uint32_t resolution = 1;
  int threads = 1;
  std::string threadsText = "1";  // --threads as given, for its range message
  uint32_t rowBytes = 0;
  bool referenceKernels = false;
  bool chromaFilter = false;
  bool check = false;
  bool progress = false;  // --progress: the progress line also when standard error is no terminal
  std::string preview;
  std::string op;
  int frames = 100;
  std::vector<std::string> positional;
};

// The pixel format the options name (--format or --uncomp); for a format orvex converts,
// the host format it goes through (uyvy for y4m until its header is read).
const PixelFormat* FormatOf(const Options& o);
// The session settings the options ask for, for compression ID `cid`.
SessionSettings SettingsFor(const Options& o, uint32_t cid);

// The raster a host uses for a production compression ID.
struct Raster {
  uint32_t cid;
  uint32_t width;
  uint32_t height;
  int bitDepth;
  bool interlaced;
};
const Raster* FindRaster(uint32_t cid);
const std::vector<Raster>& AllRasters();

// The one compression ID with a thin raster: it codes 1440 samples per line, and with the
// thin-raster option the host's frames are the display width, 1920.
constexpr uint32_t kThinRasterCid = 1244;
constexpr uint32_t kThinRasterDisplayWidth = 1920;
// The width of the host's full-resolution frames of a raster.
inline uint32_t HostWidth(const Raster& r, bool thinRaster) {
  return thinRaster && r.cid == kThinRasterCid ? kThinRasterDisplayWidth : r.width;
}

// "orvex VERSION" with the library's version on standard output; 0, or 1 when the library
// cannot be reached.
int PrintVersion();
int RunInfo(const Options& o);
int RunEncode(const Options& o);
int RunDecode(const Options& o);
int RunRoundtrip(const Options& o);
int RunBench(const Options& o);

}  // namespace orvex
