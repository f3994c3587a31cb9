// orvex: command-line host of the codec library (info, encode, decode, roundtrip, bench).
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tools/orvex/commands.h"

namespace {

void Usage() {
  std::fprintf(stderr,
               "usage:\n"
               "  orvex info\n"
               "  orvex encode --cid ID --format FMT [--threads N] [--rowbytes R] [--kernels sse2|reference] IN OUT\n"
               "  orvex decode [--format FMT] [--resolution full|half|quarter] [--threads N] [--rowbytes R]\n"
               "               [--kernels sse2|reference] [--check] [--preview FILE.ppm] IN OUT\n"
               "  orvex roundtrip --cid ID [--format FMT] [--threads N] [IN]\n"
               "  orvex bench --op encode|decode --cid ID [--format FMT] [--threads N] [--frames N]\n"
               "              [--kernels sse2|reference] [IN]\n"
               "common options: --uncomp CC,ORDER,PF  --bt601  --field-layout N\n"
               "formats: uyvy yuy2 yuv16 yuv2.14 yuvf yuv10p v210 argb bgra rgb16 rgb2.14 rgbs\n"
               "IN may be - for standard input.\n");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    Usage();
    return 2;
  }
  const std::string command = argv[1];
  std::vector<std::string> args(argv + 2, argv + argc);
  orvex::Options options;
  std::string error;
  if (command == "-h" || command == "--help" || command == "help") {
    Usage();
    return 0;
  }
  if (!orvex::ParseOptions(args, &options, &error)) {
    std::fprintf(stderr, "orvex %s: %s\n", command.c_str(), error.c_str());
    return 2;
  }
  if (command == "info") return orvex::RunInfo(options);
  if (command == "encode") return orvex::RunEncode(options);
  if (command == "decode") return orvex::RunDecode(options);
  if (command == "roundtrip") return orvex::RunRoundtrip(options);
  if (command == "bench") return orvex::RunBench(options);
  std::fprintf(stderr, "orvex: unknown command '%s'\n", command.c_str());
  Usage();
  return 2;
}
