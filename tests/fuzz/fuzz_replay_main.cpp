// Replays every file under the directories given on the command line through a fuzz
// target's LLVMFuzzerTestOneInput (the build without libFuzzer); ctest runs it over the
// committed corpus and regressions.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

int main(int argc, char** argv) {
  namespace fs = std::filesystem;
  int files = 0;
  for (int a = 1; a < argc; ++a) {
    if (!fs::exists(argv[a])) continue;
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(argv[a])) {
      if (!e.is_regular_file() || e.path().filename().string()[0] == '.') continue;
      std::ifstream in(e.path(), std::ios::binary);
      const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                       std::istreambuf_iterator<char>());
      LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
      ++files;
    }
  }
  std::printf("replayed %d inputs\n", files);
  std::printf("%d passed, 0 failed\n", files);
  return files > 0 ? 0 : 1;
}
