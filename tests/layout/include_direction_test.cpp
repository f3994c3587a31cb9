// Every library folder includes only folders below it. The table lists, per folder, the
// folders it may include; its own folder and the public headers are always allowed. An
// include that runs upward or sideways fails with its file and line.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;

const std::vector<std::string> kBelowFormatters = {"transforms", "base", "platform"};

std::vector<std::string> Join(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Folder -> folders it may include, lowest first in the architecture: platform, base,
// transforms, formatters, resampler, factory, decoder and encoder, codec, sdk, tools.
const std::map<std::string, std::vector<std::string>>& AllowedIncludes() {
  static const auto* table = [] {
    auto* t = new std::map<std::string, std::vector<std::string>>;
    (*t)["platform"] = {};
    (*t)["base"] = {"platform"};
    (*t)["transforms"] = {"base", "platform"};
    (*t)["formatters/output"] = kBelowFormatters;
    (*t)["formatters/input"] = kBelowFormatters;
    (*t)["resampler"] = Join({"formatters/output", "formatters/input"}, kBelowFormatters);
    (*t)["factory"] = Join({"resampler"}, (*t)["resampler"]);
    (*t)["decoder"] = Join({"factory"}, (*t)["factory"]);
    (*t)["encoder"] = Join({"factory"}, (*t)["factory"]);
    (*t)["codec"] = Join({"decoder", "encoder"}, (*t)["decoder"]);
    (*t)["sdk"] = Join({"codec"}, (*t)["codec"]);
    (*t)["tools/orvex"] = Join({"sdk"}, (*t)["sdk"]);
    return t;
  }();
  return *table;
}

const std::set<std::string> kPublicHeaders = {"orvex_codec.h", "orvex_descriptors.h", "orvex_frame_info.h"};

// The folder of a quoted include: its path less the file name ("a/b/c.h" -> "a/b").
std::string IncludedFolder(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

struct Violation {
  std::string where;
  std::string include;
};

// The path of a quoted include line ("#include \"a/b.h\"" -> "a/b.h"), or empty.
std::string QuotedInclude(const std::string& line) {
  size_t i = line.find_first_not_of(" \t");
  if (i == std::string::npos || line[i] != '#') return {};
  i = line.find_first_not_of(" \t", i + 1);
  if (i == std::string::npos || line.compare(i, 7, "include") != 0) return {};
  const size_t open = line.find_first_not_of(" \t", i + 7);
  if (open == std::string::npos || line[open] != '"') return {};
  const size_t close = line.find('"', open + 1);
  return close == std::string::npos ? std::string() : line.substr(open + 1, close - open - 1);
}

// Every quoted include of one folder's sources that the table does not allow.
std::vector<Violation> CheckFolder(const fs::path& root, const std::string& folder,
                                   const std::vector<std::string>& allowed) {
  std::vector<Violation> out;
  for (const auto& entry : fs::directory_iterator(root / folder)) {
    const std::string ext = entry.path().extension().string();
    if (ext != ".h" && ext != ".cpp") continue;
    std::ifstream in(entry.path());
    std::string line;
    for (int n = 1; std::getline(in, line); ++n) {
      const std::string inc = QuotedInclude(line);
      if (inc.empty() || kPublicHeaders.count(inc) != 0) continue;
      const std::string dir = IncludedFolder(inc);
      if (dir == folder) continue;
      bool ok = false;
      for (const auto& a : allowed) ok = ok || dir == a;
      if (!ok) out.push_back({folder + "/" + entry.path().filename().string() + ":" + std::to_string(n), inc});
    }
  }
  return out;
}

TEST(IncludeDirection, EveryFolderIncludesOnlyFoldersBelowIt) {
  const fs::path root(ORVEX_SOURCE_DIR);
  for (const auto& [folder, allowed] : AllowedIncludes()) {
    ASSERT_TRUE(fs::is_directory(root / folder)) << folder;
    for (const auto& v : CheckFolder(root, folder, allowed))
      ADD_FAILURE() << v.where << " includes \"" << v.include << "\", which " << folder
                    << " may not include";
  }
}

TEST(IncludeDirection, EveryLibraryFolderIsInTheTable) {
  const fs::path root(ORVEX_SOURCE_DIR);
  // Not library folders: cmake/ holds package templates, examples/ programs built
  // against the installed library.
  const std::set<std::string> skipped = {"include", "tests",    "tools", "formatters",
                                         "build",   "examples", "cmake"};
  for (const auto& entry : fs::directory_iterator(root)) {
    const std::string name = entry.path().filename().string();
    if (!entry.is_directory() || name[0] == '.' || skipped.count(name) != 0 ||
        name.rfind("build", 0) == 0)
      continue;
    EXPECT_EQ(1u, AllowedIncludes().count(name)) << name << " has no row in the table";
  }
}

// The check itself: a planted upward include is found, with its file and line.
TEST(IncludeDirection, APlantedUpwardIncludeIsFound) {
  const fs::path root = fs::temp_directory_path() / ("orvex_include_" + std::to_string(::getpid()));
  fs::create_directories(root / "base");
  std::ofstream(root / "base" / "planted.h") << "// planted\n#include \"base/records.h\"\n"
                                             << "  #  include \"codec/hd_codec_core.h\"\n";
  const auto v = CheckFolder(root, "base", AllowedIncludes().at("base"));
  fs::remove_all(root);
  ASSERT_EQ(1u, v.size());
  EXPECT_EQ("base/planted.h:3", v[0].where);
  EXPECT_EQ("codec/hd_codec_core.h", v[0].include);
}

}  // namespace
