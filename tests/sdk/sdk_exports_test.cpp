// The shared library exports exactly the five C entry points.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <sstream>
#include <string>

namespace {

// Names of the defined dynamic symbols of the library (nm -D --defined-only).
std::set<std::string> DefinedDynamicSymbols() {
  const std::string command = std::string(ORVEX_NM_PROGRAM) + " -D --defined-only '" +
                              ORVEX_SHARED_LIBRARY + "'";
  std::set<std::string> names;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return names;
  char line[1024];
  while (std::fgets(line, sizeof line, pipe) != nullptr) {
    std::istringstream fields(line);
    std::string address, type, name;
    if (!(fields >> address >> type >> name)) continue;
    names.insert(name);
  }
  EXPECT_EQ(0, pclose(pipe)) << command;
  return names;
}

TEST(SharedLibrary, ExportsExactlyTheFiveEntryPoints) {
  std::set<std::string> names = DefinedDynamicSymbols();
  // The version-script node name is a defined absolute symbol on some linkers.
  for (auto it = names.begin(); it != names.end();)
    it = it->rfind("VERS_", 0) == 0 || *it == "Base" ? names.erase(it) : std::next(it);
  const std::set<std::string> want = {
      "InitializeQuorOptimizedOrvexCodec", "FinalQuorOptimizedOrvexCleanUp",
      "CreateQuorOptimizedOrvexCodec", "DeleteQuorOptimizedOrvexCodec",
      "GetMaxCompressedBufferSize"};
  EXPECT_EQ(want, names);
}

}  // namespace
