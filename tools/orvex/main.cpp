// orvex: command-line host of the codec library (info, encode, decode, roundtrip, bench).
#include <cstdio>
#include <exception>
#include <new>
#include <string>
#include <vector>

#include "tools/orvex/commands.h"
#include "tools/orvex/io.h"
#include "tools/orvex/options.h"

namespace {

int Dispatch(const std::string& command, const orvex::Options& options) {
  if (command == "info") return orvex::RunInfo(options);
  if (command == "encode") return orvex::RunEncode(options);
  if (command == "decode") return orvex::RunDecode(options);
  if (command == "roundtrip") return orvex::RunRoundtrip(options);
  // Run has already refused names outside the command table, so bench is the one left here. A new
  // table entry needs its own line above, or it would run bench.
  return orvex::RunBench(options);
}

// Exit status: 0 success, 1 failure, 2 usage error.
int Run(int argc, char** argv) {
  if (argc < 2) {
    orvex::PrintUsage(stderr, "");
    return 2;
  }
  const std::string command = argv[1];
  if (command == "-h" || command == "--help" || command == "help") {
    orvex::PrintHelp(orvex::Out(), "");
    return 0;
  }
  // Help and version are not in the command table, so they must be handled before the IsCommand
  // test.
  if (command == "--version" || command == "version") return orvex::PrintVersion();
  if (!orvex::IsCommand(command)) {
    std::fprintf(stderr, "orvex: unknown command '%s'\n", command.c_str());
    orvex::PrintUsage(stderr, "");
    return 2;
  }
  orvex::Options options;
  std::string error;
  switch (orvex::ParseCommandLine(command, std::vector<std::string>(argv + 2, argv + argc), &options, &error)) {
    case orvex::ParseResult::kHelp:
      orvex::PrintHelp(orvex::Out(), command);
      return 0;
    case orvex::ParseResult::kUsageError:
      std::fprintf(stderr, "orvex %s: %s\n", command.c_str(), error.c_str());
      orvex::PrintUsage(stderr, command);
      return 2;
    case orvex::ParseResult::kOk:
      break;
  }
  // OutOfMemory derives from std::runtime_error, not std::bad_alloc, so a failed frame buffer
  // reaches the second handler and its message keeps the size. The bad_alloc handler must stand
  // first because std::exception is its base.
  try {
    return Dispatch(command, options);
  } catch (const std::bad_alloc&) {
    std::fprintf(stderr, "orvex %s: out of memory\n", command.c_str());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "orvex %s: %s\n", command.c_str(), e.what());
  }
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  // Before any library call: what the library prints must not reach the frames.
  orvex::SeparateStandardOutput();
  const int rc = Run(argc, argv);
  std::string error;
  // Output is buffered, so a full disk may show only at this flush; a run that returned 0 then
  // ends with 1. CloseOut stands first in the condition so that it runs after failed runs too.
  if (!orvex::CloseOut(&error) && rc == 0) {  // a failed run has reported its failure
    std::fprintf(stderr, "orvex: %s\n", error.c_str());
    return 1;
  }
  return rc;
}
