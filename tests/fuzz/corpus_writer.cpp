// Writes the fuzz seed corpus with the test frame writer: small valid frames of every
// production compression ID for decoding, and small frames (CRC, ancillary packets,
// weight tables) for validation. Usage: fuzz_corpus_writer <tests/fuzz/corpus>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "base/cid_table.h"
#include "support/frame_writer.h"

using namespace testsupport;

namespace {

constexpr uint16_t kProductionIds[12] = {1235, 1237, 1238, 1250, 1251, 1252,
                                         1241, 1242, 1243, 1244, 1253, 1254};

// Drops the zero fill and the check word after the last row (the fuzz targets put them
// back for inputs shorter than a frame).
std::vector<uint8_t> Trimmed(std::vector<uint8_t> f) {
  size_t end = f.size() - 4;
  while (end > 0 && f[end - 1] == 0) --end;
  f.resize((end + 3) & ~size_t(3));
  return f;
}

void Save(const std::string& path, uint8_t config, const std::vector<uint8_t>& frame) {
  std::ofstream out(path, std::ios::binary);
  out.put(static_cast<char>(config));
  out.write(reinterpret_cast<const char*>(frame.data()), static_cast<std::streamsize>(frame.size()));
  std::printf("%s %zu bytes\n", path.c_str(), frame.size() + 1);
}

std::vector<PictureSpec> Pictures(const CIDTableEntry& e, PictureSpec p) {
  return std::vector<PictureSpec>(PicturesPerFrame(e), p);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 1;
  const std::string root = argv[1];
  TestRng rng(0xC0FFEE);
  for (int i = 0; i < 12; ++i) {
    const CIDTableEntry& e = *FindCIDEntry(kProductionIds[i]);
    const std::string id = std::to_string(e.compressionID);
    Save(root + "/decode_fuzz/flat_" + id, uint8_t(i), Trimmed(WriteFrame(e, Pictures(e, FlatPicture(e, 96, -40, 4)))));
    if (e.frameCoded != 1 && e.compressionID != 1254) continue;  // big first fields: flat only
    std::vector<PictureSpec> pics;
    for (int k = 0; k < PicturesPerFrame(e); ++k) pics.push_back(RandomPicture(e, rng, 1, 12, 8, 64));
    std::vector<uint8_t> f = WriteFrame(e, pics);
    if (f.empty()) continue;
    Save(root + "/decode_fuzz/noisy_" + id, uint8_t(i | ((i % 8) << 4) | (i % 2 ? 0x80 : 0)), Trimmed(f));
  }
  struct Small {
    uint32_t id;
    bool crc, tables;
    std::vector<uint8_t> ancillary;
  };
  const std::vector<uint8_t> packet = {0xFF, 0x05, 0x00, 0x41, 0x01, 0x02, 0xAA, 0xBB, 0x3C};
  const Small smalls[] = {{32771, false, false, {}}, {32771, true, false, packet},
                          {32772, false, true, {}},  {36864, true, false, packet},
                          {1254, false, false, packet}};
  int n = 0;
  for (const Small& s : smalls) {
    const CIDTableEntry& e = *FindCIDEntry(s.id);
    PictureSpec p = RandomPicture(e, rng, 2, 30, 40, 16);
    if (e.frameSize > 200000) p = FlatPicture(e, 8, 0, 2);
    p.crc = s.crc;
    p.lumaTable = p.chromaTable = s.tables;
    p.ancillary = s.ancillary;
    std::vector<uint8_t> f = WriteFrame(e, Pictures(e, p));
    if (f.empty()) continue;
    if (e.frameSize > 200000 && !s.crc) f = Trimmed(f);  // keep the committed corpus small
    Save(root + "/validate_fuzz/frame_" + std::to_string(s.id) + "_" + std::to_string(n),
         uint8_t(n * 5 | (n % 2 ? 0x80 : 0)), f);
    ++n;
  }
  return 0;
}
