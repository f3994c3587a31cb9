// Frame-sized file I/O for orvex (files or standard input/output), the program's own
// standard output, aligned buffers and a progress line for long runs.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace orvex {

// Keeps the program's standard output for the program alone. The library prints its
// diagnostics (an empty line per CRC-checked picture, encoder job dumps) to standard
// output; this moves the program's own output to a private duplicate of descriptor 1 and
// points descriptor 1 at standard error, so those lines never reach frames or tables.
// It also turns SIGPIPE and SIGXFSZ into write errors the program reports. Call it first,
// before any library call.
void SeparateStandardOutput();
// The program's own standard output: frames for OUT "-", and the tables of info,
// roundtrip and bench. Writes to it fail when descriptor 1 was closed at start.
FILE* Out();
// Whether the program's standard output is a terminal, where frames must not go.
bool OutIsTerminal();
// Flushes and closes Out(); false, with the reason in *error, when anything written to it
// did not reach its destination.
bool CloseOut(std::string* error);

// Whether IN and OUT (either may be "-") are the same regular file, compared by device
// and inode so that links and other spellings of a path are caught.
bool SameFile(const std::string& in, const std::string& out);

// "-" for a name that opens the program's standard output ("/dev/stdout", "/dev/fd/1",
// "/proc/self/fd/1"), else the name itself. Descriptor 1 carries the library's lines to
// standard error, so such a name must be written through Out() like "-".
std::string StandardOutputName(const std::string& path);
// Whether two output names (either may be "-") would write the same file: "-" and a name
// of standard output, one existing file by any path or link, or one path not yet created.
bool SameOutput(const std::string& a, const std::string& b);

enum class ReadResult { kFull, kShort, kEnd, kError };

// Reads whole frames back to back; never reads past what the file holds.
class FrameReader {
 public:
  // "-" reads standard input.
  explicit FrameReader(const std::string& path);
  ~FrameReader();
  FrameReader(const FrameReader&) = delete;
  FrameReader& operator=(const FrameReader&) = delete;
  bool ok() const { return file_ != nullptr; }
  // Why opening or the last read failed ("cannot read IN: Is a directory").
  const std::string& error() const { return error_; }
  // Reads the first n bytes without consuming them: kFull, kShort (fewer; lastBytes()
  // of them), kEnd (none), kError.
  ReadResult Peek(uint8_t* out, size_t n);
  // kFull: `bytes` bytes read; kEnd: nothing left; kShort: the input ended inside a
  // frame; kError: the read failed (error() says why).
  ReadResult Next(uint8_t* out, uint64_t bytes);
  uint64_t lastBytes() const { return lastBytes_; }
  // Reads one line up to its newline (not stored) and no further: kFull, kEnd (nothing
  // left), kShort (no newline within `most` bytes or before the end), kError.
  ReadResult ReadLine(std::string* line, size_t most);
  // The size of IN when it is a regular file (known before anything is read; from where
  // IN began, for standard input); false for a pipe, a terminal or a device.
  bool RegularSize(uint64_t* size) const;
  // Reads n bytes at `offset` (from where IN began) of a regular IN without moving the
  // frame position; false when fewer were read.
  bool ReadAt(uint64_t offset, uint8_t* out, size_t n) const;

 private:
  uint64_t Fill(uint8_t* out, uint64_t bytes);
  std::string path_;
  FILE* file_ = nullptr;
  bool owned_ = false;
  std::vector<uint8_t> pending_;
  uint64_t start_ = 0;  // the file offset IN began at (standard input may start part way)
  uint64_t lastBytes_ = 0;
  std::string error_;
};

// Writes frames to a file or, for "-", to Out(). The file is created or truncated at the
// first Write, so a run that fails before its first frame is ready leaves OUT as it was.
class FrameWriter {
 public:
  explicit FrameWriter(const std::string& path);
  ~FrameWriter();
  FrameWriter(const FrameWriter&) = delete;
  FrameWriter& operator=(const FrameWriter&) = delete;
  // False, with error() set, when the file cannot be opened or not every byte was taken.
  bool Write(const uint8_t* data, uint64_t bytes);
  // Flushes and closes (flushes only, for "-"); false when any byte did not reach OUT.
  bool Close();
  const std::string& error() const { return error_; }

 private:
  bool Fail(const char* what);
  std::string path_;
  FILE* file_ = nullptr;
  bool owned_ = false;
  bool failed_ = false;
  std::string error_;
};

// Thrown when a frame buffer cannot be allocated; what() names the size.
class OutOfMemory : public std::runtime_error {
 public:
  explicit OutOfMemory(uint64_t bytes);
};

// A zeroed byte buffer whose data() is 16-byte aligned (the library's requirement for
// decode output and encode input). Throws OutOfMemory when it cannot be allocated.
class AlignedBytes {
 public:
  explicit AlignedBytes(uint64_t size);
  uint8_t* data() { return aligned_; }
  uint64_t size() const { return size_; }

 private:
  struct Free {
    void operator()(uint8_t* p) const { std::free(p); }
  };
  std::unique_ptr<uint8_t, Free> storage_;
  uint8_t* aligned_ = nullptr;
  uint64_t size_;
};

// A progress line on standard error ("decoded 120 frames, 4.0 s, 30.0 fps"), after a
// second of work and then about twice a second; shown when standard error is a terminal
// or when asked for (--progress), so that logs and tests see only the closing message.
// Done ends the line; asked for, it first shows the whole run's figures, however short.
class Progress {
 public:
  explicit Progress(bool asked);
  void Tick(const char* what, uint64_t count);
  void Done(const char* what, uint64_t count);

 private:
  void Show(const char* what, uint64_t count, double seconds);
  std::chrono::steady_clock::time_point start_;
  bool asked_;
  bool enabled_;
  bool shown_ = false;
  double next_ = 1.0;
};

}  // namespace orvex
