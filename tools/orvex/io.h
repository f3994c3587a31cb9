// Frame-sized file I/O for orvex (files or standard input/output), aligned buffers and a
// progress line for long runs.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace orvex {

enum class ReadResult { kFull, kShort, kEnd };

// Reads whole frames back to back; never reads past what the file holds.
class FrameReader {
 public:
  explicit FrameReader(const std::string& path);
  ~FrameReader();
  FrameReader(const FrameReader&) = delete;
  FrameReader& operator=(const FrameReader&) = delete;
  bool ok() const { return file_ != nullptr; }
  // Reads the first n bytes without consuming them; false when the input is shorter.
  bool Peek(uint8_t* out, size_t n);
  // kFull: `bytes` bytes read; kEnd: nothing left; kShort: the input ended inside a frame.
  ReadResult Next(uint8_t* out, uint64_t bytes);
  uint64_t lastBytes() const { return lastBytes_; }

 private:
  FILE* file_ = nullptr;
  bool owned_ = false;
  std::vector<uint8_t> pending_;
  uint64_t lastBytes_ = 0;
};

class FrameWriter {
 public:
  explicit FrameWriter(const std::string& path);
  ~FrameWriter();
  FrameWriter(const FrameWriter&) = delete;
  FrameWriter& operator=(const FrameWriter&) = delete;
  bool ok() const { return file_ != nullptr; }
  bool Write(const uint8_t* data, uint64_t bytes);

 private:
  FILE* file_ = nullptr;
  bool owned_ = false;
};

// A zeroed byte buffer whose data() is 16-byte aligned (the library's requirement for
// decode output and encode input).
class AlignedBytes {
 public:
  explicit AlignedBytes(uint64_t size) : storage_(size + 16, 0), size_(size) {}
  uint8_t* data() {
    const uintptr_t p = reinterpret_cast<uintptr_t>(storage_.data());
    return storage_.data() + ((16 - (p & 15)) & 15);
  }
  uint64_t size() const { return size_; }

 private:
  std::vector<uint8_t> storage_;
  uint64_t size_;
};

// A progress line on standard error, shown only on a terminal and after a second of work.
class Progress {
 public:
  Progress();
  void Tick(const char* what, int count);
  void Done();

 private:
  std::chrono::steady_clock::time_point start_;
  bool tty_;
  bool shown_ = false;
};

}  // namespace orvex
