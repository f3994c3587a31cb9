// File I/O helpers of orvex.
#include "tools/orvex/io.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>

namespace orvex {

FrameReader::FrameReader(const std::string& path) {
  if (path == "-") {
    file_ = stdin;
  } else {
    file_ = std::fopen(path.c_str(), "rb");
    owned_ = true;
  }
}

FrameReader::~FrameReader() {
  if (owned_ && file_) std::fclose(file_);
}

bool FrameReader::Peek(uint8_t* out, size_t n) {
  if (!file_) return false;
  while (pending_.size() < n) {
    uint8_t buf[4096];
    const size_t want = std::min(sizeof buf, n - pending_.size());
    const size_t got = std::fread(buf, 1, want, file_);
    if (got == 0) break;
    pending_.insert(pending_.end(), buf, buf + got);
  }
  if (pending_.size() < n) return false;
  std::memcpy(out, pending_.data(), n);
  return true;
}

ReadResult FrameReader::Next(uint8_t* out, uint64_t bytes) {
  lastBytes_ = 0;
  if (!file_) return ReadResult::kEnd;
  const uint64_t fromPending = std::min<uint64_t>(bytes, pending_.size());
  if (fromPending) {
    std::memcpy(out, pending_.data(), fromPending);
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<long>(fromPending));
  }
  uint64_t got = fromPending;
  while (got < bytes) {
    const size_t n = std::fread(out + got, 1, static_cast<size_t>(bytes - got), file_);
    if (n == 0) break;
    got += n;
  }
  lastBytes_ = got;
  if (got == 0) return ReadResult::kEnd;
  return got == bytes ? ReadResult::kFull : ReadResult::kShort;
}

FrameWriter::FrameWriter(const std::string& path) {
  if (path == "-") {
    file_ = stdout;
  } else {
    file_ = std::fopen(path.c_str(), "wb");
    owned_ = true;
  }
}

FrameWriter::~FrameWriter() {
  if (owned_ && file_) std::fclose(file_);
}

bool FrameWriter::Write(const uint8_t* data, uint64_t bytes) {
  return file_ && std::fwrite(data, 1, static_cast<size_t>(bytes), file_) == bytes;
}

Progress::Progress() : start_(std::chrono::steady_clock::now()), tty_(isatty(2) != 0) {}

void Progress::Tick(const char* what, int count) {
  if (!tty_) return;
  const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
  if (s < 1.0) return;
  std::fprintf(stderr, "\r%s %d frame(s), %.1f s", what, count, s);
  shown_ = true;
}

void Progress::Done() {
  if (shown_) std::fprintf(stderr, "\n");
}

}  // namespace orvex
