// Decode fuzz target: byte 0 picks the configured compression ID (bits 0-3: one of the
// twelve production IDs, or with bit 6 set one of the small frame-coded test rasters of
// fuzz_formats.h, 64 x 32 to 720 x 512, whose whole frame a short input can hold), host
// row bytes 16 beyond the packed row rounded up to 16 (bit 4), a field gap of 48 bytes
// (bit 5) and one or three decode threads (bit 7). Bytes 1-2 (big-endian) name the host
// format by its candidate index (fuzz_formats.h: only formats that decode Configure
// accepts, quarter resolution and thin raster included). The rest is the compressed
// frame, placed over the start of a buffer of exactly the configured ID's frame size that
// holds the start of a flat frame of that ID (SlotFrames below). Any status is
// fine; a crash, a sanitizer report, or a write to any byte the README's host-frame rules
// keep for the host (row padding, the gap between stacked fields, the bytes on both sides
// of the frame) is not.
//
// The output buffer is sized from those rules as host_frame_model.h states them, not from
// the library's own layout, so a write that stays inside the library's idea of the frame
// but outside the host's is found. Each configuration keeps its codec and its output
// buffer across inputs: the buffer is filled with a planted pattern once, and after each
// decode only the bytes outside the picture are compared (the picture bytes may hold
// anything), so an input costs one decode and no large allocation or fill. Production
// frames are large: fuzz with -max_len=4096 (the header, the row table and the first
// rows; the rest of the frame is the flat start, zeros and end markers), which keeps an
// input to a few milliseconds; the small rasters then take whole frames.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include "base/cid_table.h"
#include "codec/quor_hd_codec.h"
#include "fuzz_formats.h"
#include "host_frame_model.h"
#include "include/orvex_codec.h"
#include "support/frame_writer.h"

namespace {

constexpr size_t kPrefixBytes = 3;
constexpr uint32_t kFieldGap = 48;
constexpr uint64_t kGuardBytes = 64;              // planted bytes on each side of the frame
constexpr uint64_t kCachedOutputBytes = 1u << 29;  // output buffers kept at once, at most

struct CodecDeleter {
  void operator()(QuorHDCodecSDK* c) const { DeleteQuorOptimizedOrvexCodec(c); }
};

// The planted byte of storage offset i. 131 is odd, so the pattern repeats every 256
// bytes and is planted and compared in blocks of whole periods.
inline uint8_t Planted(uint64_t i) { return static_cast<uint8_t>(i * 131 + 7); }
constexpr uint64_t kPatternBytes = 4096;  // a multiple of the period

const uint8_t* PatternBlock() {
  static const std::vector<uint8_t> block = [] {
    std::vector<uint8_t> b(kPatternBytes);
    for (uint64_t i = 0; i < kPatternBytes; ++i) b[i] = Planted(i);
    return b;
  }();
  return block.data();
}

// An output buffer with kGuardBytes before and after the frame; every byte planted with
// its position's pattern byte. `outside` lists the ranges (offsets in the storage) that a
// decode must leave as planted: the guards and the frame's bytes outside the picture.
class PlantedOutput {
 public:
  explicit PlantedOutput(const fuzzsupport::HostFrameModel& m) {
    storage_.resize(m.totalBytes + 2 * kGuardBytes + 16);
    const uintptr_t p = reinterpret_cast<uintptr_t>(storage_.data()) + kGuardBytes;
    begin_ = static_cast<uint64_t>(((p + 15) & ~uintptr_t(15)) - reinterpret_cast<uintptr_t>(storage_.data()));
    for (uint64_t at = 0; at < storage_.size(); at += kPatternBytes)
      std::memcpy(storage_.data() + at, PatternBlock(), std::min<uint64_t>(kPatternBytes, storage_.size() - at));
    uint64_t at = 0;
    for (const fuzzsupport::ByteSpan& s : m.picture) {
      if (s.start > at) outside_.push_back({begin_ + at, s.start - at});
      at = s.start + s.length;
    }
    outside_.push_back({begin_ + at, storage_.size() - begin_ - at});
    outside_.insert(outside_.begin(), fuzzsupport::ByteSpan{0, begin_});
  }
  uint8_t* frame() { return storage_.data() + begin_; }
  uint64_t Bytes() const { return storage_.size(); }
  uint64_t FrameBytes() const { return storage_.size() - 2 * kGuardBytes - 16; }

  // The first storage offset outside the picture that no longer holds its planted byte,
  // or -1. Compared a pattern block at a time; a block that differs is searched bytewise.
  int64_t FirstChanged() const {
    for (const fuzzsupport::ByteSpan& s : outside_) {
      uint64_t i = s.start;
      const uint64_t end = s.start + s.length;
      while (i < end) {
        const uint64_t phase = i % 256;
        const uint64_t n = std::min<uint64_t>(end - i, kPatternBytes - phase);
        if (std::memcmp(storage_.data() + i, PatternBlock() + phase, n) != 0)
          for (uint64_t k = i; k < i + n; ++k)
            if (storage_[k] != Planted(k)) return static_cast<int64_t>(k);
        i += n;
      }
    }
    return -1;
  }
  int64_t FrameOffset(int64_t storageOffset) const { return storageOffset - int64_t(begin_); }

 private:
  std::vector<uint8_t> storage_;
  uint64_t begin_ = 0;
  std::vector<fuzzsupport::ByteSpan> outside_;
};

// A decoding codec: the SDK object for a production ID, the codec object itself for a
// small raster.
struct Configured {
  std::unique_ptr<QuorHDCodecSDK, CodecDeleter> sdk;
  std::unique_ptr<QuorHDCodec> codec;
  std::unique_ptr<PlantedOutput> output;
  uint32_t rowBytes = 0, gap = 0;
  uint64_t lastUse = 0;

  template <class F>
  auto Call(F&& f) {
    return sdk ? f(*sdk) : f(*codec);
  }
};

// One configured codec and output buffer per (ID, settings, format), kept across inputs
// (Configure builds the decoders and their buffers, far costlier than one decode); the
// least recently used go when 32 have gathered or their buffers grow large. `settings`:
// byte 0's bits 4 to 7.
Configured* CodecFor(int slot, uint8_t settings, uint32_t candidate) {
  static std::map<uint32_t, Configured> codecs;
  static uint64_t cachedBytes = 0, clock = 0;
  const uint32_t key = (candidate * 16 + uint32_t(slot)) * 256 + settings;
  auto it = codecs.find(key);
  if (it != codecs.end()) {
    it->second.lastUse = ++clock;
    return it->second.output ? &it->second : nullptr;
  }
  // Room for one more: the least recently used configurations go first.
  while (!codecs.empty() && (codecs.size() >= 32 || cachedBytes >= kCachedOutputBytes)) {
    auto oldest = codecs.begin();
    for (auto i = codecs.begin(); i != codecs.end(); ++i)
      if (i->second.lastUse < oldest->second.lastUse) oldest = i;
    cachedBytes -= oldest->second.output ? oldest->second.output->Bytes() : 0;
    codecs.erase(oldest);
  }
  Configured& c = codecs[key];
  c.lastUse = ++clock;
  const bool small = (settings & 0x40) != 0;
  const UnCompInfo f = fuzzsupport::CandidateFormat(candidate);
  const int32_t threads = (settings & 0x80) ? 3 : 1;
  uint16_t id = 0;
  uint32_t width = 0, lines = 0;
  bool ok = false;
  if (small) {
    const CompInfo d = fuzzsupport::SmallDescriptor(slot);
    id = uint16_t(d.compressionID), width = d.codedWidth, lines = d.linesPerField;
    c.codec = std::make_unique<QuorHDCodec>();
    ok = c.codec->CreateCore() && c.codec->SetDecodeThreadCount(threads) == 0 &&
         c.codec->Configure(&f, &d, kModeDecode) == 0;
  } else {
    id = fuzzsupport::ProductionId(slot);
    const CompInfo& d = *FindCompInfo(id);
    width = f.thinRasterOption == 1 && id == 1244 ? d.displayWidth : d.codedWidth;
    lines = d.linesPerField * d.fieldsPerFrame;
    c.sdk.reset(CreateQuorOptimizedOrvexCodec());
    ok = c.sdk && c.sdk->SetCompressionID(id) == 0 && c.sdk->SetDecodeThreadCount(threads) == 0 &&
         c.sdk->Configure(&f, kModeDecode) == 0;
  }
  if (!ok) return nullptr;
  if (settings & 0x10) {
    const fuzzsupport::HostFrameModel packed = fuzzsupport::ModelHostFrame(
        f.pixelFormatCode, f.componentCode, width, lines, f.resolutionCode, 0, 0, f.fieldLayoutCode);
    const uint64_t row = packed.picture.back().length;  // the packed (image) row
    c.rowBytes = static_cast<uint32_t>((row + 15) / 16 * 16 + 16);
  }
  c.gap = (settings & 0x20) ? kFieldGap : 0;
  // Both setters return 0 and record a refused value as the last error: none may be refused.
  const int32_t refused = c.Call([&](auto& codec) {
    (void)codec.SetDecodeRowBytes(c.rowBytes);
    (void)codec.SetDecodeFieldGap(c.gap);
    return codec.GetLastError();
  });
  if (refused != 0) {
    std::fprintf(stderr, "id %u candidate %u: row bytes %u or field gap %u refused\n", id, candidate, c.rowBytes,
                 c.gap);
    abort();
  }
  c.output = std::make_unique<PlantedOutput>(fuzzsupport::ModelHostFrame(
      f.pixelFormatCode, f.componentCode, width, lines, f.resolutionCode, c.rowBytes, c.gap, f.fieldLayoutCode));
  cachedBytes += c.output->Bytes();
  return &c;
}

// The frames the inputs overwrite, one per slot: each picture begins as a flat picture of
// the ID written by the test frame writer (the whole picture for a small raster, the first
// kBackgroundBytes for a production ID: the header, the row table and the first rows),
// then zeros, and ends in the end-of-field marker. An input replaces the frame's first
// bytes and is taken back out after the decode. So an input that is no more than the
// three prefix bytes decodes a well-formed frame start in the configuration it names, and
// short corpus entries stand for whole frames as before.
constexpr size_t kBackgroundBytes = 2048;

class SlotFrames {
 public:
  const uint8_t* Prepare(int index, const CIDTableEntry& entry, bool small, const uint8_t* bytes, size_t n) {
    Slot& s = slots_[index];
    if (s.base.empty()) s.base = Background(entry, small), s.frame = s.base;
    copied_ = n < s.frame.size() ? n : s.frame.size();
    if (copied_ > 0) std::memcpy(s.frame.data(), bytes, copied_);
    last_ = &s;
    return s.frame.data();
  }
  void Restore() {
    if (last_ != nullptr && copied_ > 0) std::memcpy(last_->frame.data(), last_->base.data(), copied_);
    last_ = nullptr;
  }

 private:
  struct Slot {
    std::vector<uint8_t> base, frame;
  };
  static std::vector<uint8_t> Background(const CIDTableEntry& e, bool small) {
    const size_t size = e.frameSize;
    const size_t picture = e.frameCoded != 1 ? size / 2 : size;
    std::vector<uint8_t> base(size, 0);
    const std::vector<uint8_t> flat = testsupport::WriteFrame(
        e, std::vector<testsupport::PictureSpec>(testsupport::PicturesPerFrame(e),
                                                 testsupport::FlatPicture(e, 96, -40, 4)));
    const size_t keep = small ? picture : std::min(picture, kBackgroundBytes);
    for (size_t start = 0; start + picture <= size; start += picture) {
      if (flat.size() >= start + keep) std::memcpy(base.data() + start, flat.data() + start, keep);
      static const uint8_t kMarker[4] = {0x60, 0x0D, 0xC0, 0xDE};
      std::memcpy(base.data() + start + picture - 4, kMarker, 4);
    }
    return base;
  }

  Slot slots_[fuzzsupport::kIdSlots + fuzzsupport::kSmallSlots];
  Slot* last_ = nullptr;
  size_t copied_ = 0;
};

// One counter per configuration (hashed into 64 Ki slots): libFuzzer takes the counters of
// this section as coverage, so an input that decodes into a configuration not seen before
// is kept and mutated further, although the library runs the same code for many
// configurations (a fault of one layout and row bytes, such as a clear over the row
// padding, shows only in that configuration). The replay build ignores them.
__attribute__((section("__libfuzzer_extra_counters"))) uint8_t g_configurationCounters[1 << 16];

void NoteConfiguration(bool small, int slot, uint8_t settings, uint32_t candidate) {
  uint32_t h = ((candidate * 16 + uint32_t(slot)) * 2 + (small ? 1 : 0)) * 256 + settings;
  h ^= h >> 15, h *= 0x2C1B3C6Du, h ^= h >> 12;
  uint8_t& counter = g_configurationCounters[h & 0xFFFF];
  if (counter < 255) ++counter;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < kPrefixBytes) return 0;
  static const int32_t init = InitializeQuorOptimizedOrvexCodec();
  (void)init;
  static const bool verbose = std::getenv("ORVEX_FUZZ_VERBOSE") != nullptr;
  const bool small = (data[0] & 0x40) != 0;
  const int slot = (data[0] & 15) % (small ? fuzzsupport::kSmallSlots : fuzzsupport::kIdSlots);
  const uint8_t settings = data[0] & 0xF0;
  const uint32_t named = (uint32_t(data[1]) << 8) | data[2];
  const uint32_t candidate = small ? fuzzsupport::SmallServedFormats::Get().Pick(slot, named)
                                   : fuzzsupport::ServedFormats::Get().Pick(slot, named);
  if (candidate >= fuzzsupport::kCandidateCount) return 0;  // the ID serves no format
  Configured* c = CodecFor(slot, settings, candidate);
  if (c == nullptr) {  // served a moment ago: Configure must accept it again
    std::fprintf(stderr, "slot %d%s candidate %u: served but not configurable\n", slot, small ? " (small)" : "",
                 candidate);
    abort();
  }
  NoteConfiguration(small, slot, settings, candidate);
  const uint16_t id = small ? fuzzsupport::kSmallIds[slot] : fuzzsupport::ProductionId(slot);
  const CIDTableEntry& entry = *FindCIDEntry(id);
  static SlotFrames frames;
  const uint8_t* frame =
      frames.Prepare(slot + (small ? fuzzsupport::kIdSlots : 0), entry, small, data + kPrefixBytes, size - kPrefixBytes);
  const UnCompInfo f = fuzzsupport::CandidateFormat(candidate);
  auto describe = [&](const char* what) {
    std::fprintf(stderr,
                 "id %u components %u order %u pixel format %u resolution %u layout %u thin %u, row bytes %u gap "
                 "%u, %llu frame bytes: %s",
                 entry.compressionID, f.componentCode, f.componentOrderCode, f.pixelFormatCode, f.resolutionCode,
                 f.fieldLayoutCode, f.thinRasterOption, c->rowBytes, c->gap,
                 static_cast<unsigned long long>(c->output->FrameBytes()), what);
  };
  if (verbose) describe("decoding\n");
  const int32_t status =
      c->Call([&](auto& codec) { return codec.DecodeFrame(frame, c->output->frame(), 0, 0); });  // any is fine
  frames.Restore();
  if (verbose) std::fprintf(stderr, "decode %d\n", status);
  const int64_t changed = c->output->FirstChanged();
  if (changed >= 0) {  // a write outside the picture the host handed over
    describe("");
    std::fprintf(stderr, " decode %d changed byte %lld of the frame (negative: before it), outside the picture\n",
                 status, static_cast<long long>(c->output->FrameOffset(changed)));
    abort();
  }
  return 0;
}
