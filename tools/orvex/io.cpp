// File I/O helpers of orvex.
#include "tools/orvex/io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <csignal>
#include <cstring>

namespace orvex {
namespace {

// Set once by SeparateStandardOutput. From then on descriptor 1 is no longer the program's output,
// so OutIsTerminal and SameFile must look at g_outFd instead.
bool g_separated = false;
FILE* g_out = nullptr;
int g_outFd = -1;  // the duplicate of the original descriptor 1; -1 when it was closed

// Stands in for a standard output that was closed at start: every write fails.
ssize_t RefuseWrite(void*, const char*, size_t) {
  errno = EBADF;
  return -1;
}

// Library calls leave errno alone on success, so a caller whose check can fail without setting it
// clears errno first; a zero here then selects the fallback text instead of a stale reason.
std::string Reason(const char* fallback) { return errno != 0 ? std::strerror(errno) : fallback; }

// "-" is looked up by descriptor, a path by stat, which follows links to the target. A negative
// standardFd (output closed at start) counts as not identified.
bool Identify(const std::string& path, int standardFd, struct stat* st) {
  if (path == "-") return standardFd >= 0 && fstat(standardFd, st) == 0;
  return stat(path.c_str(), st) == 0;
}

}  // namespace

void SeparateStandardOutput() {
  // A closed pipe or a file-size limit then shows as a failed write with a message.
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
  g_separated = true;
  g_outFd = fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
  if (g_outFd >= 0) g_out = fdopen(g_outFd, "wb");
  if (g_out == nullptr) {
    // Reached without a duplicate, or with one that fdopen refused; the latter is closed here so
    // that g_outFd is -1 in both cases.
    if (g_outFd >= 0) close(g_outFd);
    g_outFd = -1;
    g_out = fopencookie(nullptr, "wb", cookie_io_functions_t{nullptr, RefuseWrite, nullptr, nullptr});
  }
  // Descriptor 1 now carries only what the library prints. Keeping it open (at standard
  // error, else /dev/null) also stops a file the program opens from landing on it.
  if (dup2(STDERR_FILENO, STDOUT_FILENO) < 0) {
    const int null = open("/dev/null", O_WRONLY);
    // open takes the lowest free descriptor. If that is 1 itself, /dev/null is already in place
    // and must stay open; any other number is copied onto 1 and then closed.
    if (null >= 0 && null != STDOUT_FILENO) {
      dup2(null, STDOUT_FILENO);
      close(null);
    }
  }
}

// With output closed at start this asks about descriptor -1, for which isatty returns 0: no
// terminal.
bool OutIsTerminal() { return isatty(g_separated ? g_outFd : STDOUT_FILENO) == 1; }

FILE* Out() { return g_out != nullptr ? g_out : stdout; }

bool CloseOut(std::string* error) {
  if (g_out == nullptr) return true;
  errno = 0;
  // ferror is needed besides fflush: an earlier write may have failed and left nothing in the
  // buffer, so the flush alone would succeed. The flag stays set until the stream is closed.
  bool ok = std::fflush(g_out) == 0 && !std::ferror(g_out);
  if (!ok) *error = "cannot write standard output: " + Reason("a write failed");
  errno = 0;
  // fclose can report an error the flush did not, but an earlier message is kept because it names
  // the first cause.
  if (std::fclose(g_out) != 0 && ok) {
    ok = false;
    *error = "cannot close standard output: " + Reason("close failed");
  }
  // fclose ends the stream even when it fails, so the pointer is dropped either way; a second
  // CloseOut then returns true.
  g_out = nullptr;
  return ok;
}

bool SameFile(const std::string& in, const std::string& out) {
  struct stat a, b;
  const int outFd = g_separated ? g_outFd : STDOUT_FILENO;
  if (!Identify(in, STDIN_FILENO, &a) || !Identify(out, outFd, &b)) return false;
  // Only regular files count, so one terminal or /dev/null at both ends gives false. An OUT that
  // does not exist yet has failed in Identify and also gives false.
  return S_ISREG(a.st_mode) && S_ISREG(b.st_mode) && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

std::string StandardOutputName(const std::string& path) {
  static const char* const kNames[] = {"/dev/stdout", "/dev/fd/1", "/proc/self/fd/1"};
  for (const char* name : kNames)
    if (path == name) return "-";
  // The process's own ID spells the same link: for process 4321, "/proc/4321/fd/1" gives "-".
  if (path == "/proc/" + std::to_string(getpid()) + "/fd/1") return "-";
  return path;
}

namespace {

// The directory part of a path made absolute and free of links, then its last name; the
// path itself when the directory cannot be resolved.
std::string CanonicalPath(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  // "clip.vc3" resolves ".", "/clip.vc3" resolves "/", "a/b/clip.vc3" resolves "a/b". Only the
  // directory goes through realpath, because the file itself may not exist yet.
  const std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  char* real = realpath(dir.c_str(), nullptr);
  if (real == nullptr) return path;
  const std::string out = std::string(real) + "/" + base;
  std::free(real);
  return out;
}

}  // namespace

bool SameOutput(const std::string& a, const std::string& b) {
  const std::string x = StandardOutputName(a), y = StandardOutputName(b);
  if (x == "-" || y == "-") return x == y;
  struct stat sa, sb;
  // Device and inode decide only when both files exist; otherwise the resolved names are compared,
  // so "x.ppm" and "./x.ppm" match before either is created.
  if (stat(x.c_str(), &sa) == 0 && stat(y.c_str(), &sb) == 0) return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
  return CanonicalPath(x) == CanonicalPath(y);
}

FrameReader::FrameReader(const std::string& path) : path_(path == "-" ? "standard input" : path) {
  if (path == "-") {
    file_ = stdin;
    const off_t at = lseek(STDIN_FILENO, 0, SEEK_CUR);
    // On a pipe lseek fails with -1 and the start stays 0. A redirected file already read up to
    // byte 4096 starts there, and RegularSize and ReadAt count from that point.
    start_ = at > 0 ? static_cast<uint64_t>(at) : 0;
    return;
  }
  file_ = std::fopen(path.c_str(), "rb");
  owned_ = true;
  if (file_ == nullptr) error_ = "cannot open " + path + ": " + Reason("open failed");
}

FrameReader::~FrameReader() {
  if (owned_ && file_) std::fclose(file_);
}

// Returns fewer bytes than asked only at the end of input or on an error; the callers tell the two
// apart with ferror. Requires an open file_.
uint64_t FrameReader::Fill(uint8_t* out, uint64_t bytes) {
  uint64_t got = 0;
  errno = 0;
  while (got < bytes) {
    const size_t n = std::fread(out + got, 1, static_cast<size_t>(bytes - got), file_);
    if (n == 0) break;
    got += n;
  }
  if (std::ferror(file_)) error_ = "cannot read " + path_ + ": " + Reason("read failed");
  return got;
}

ReadResult FrameReader::ReadLine(std::string* line, size_t most) {
  line->clear();
  for (;;) {
    uint8_t c = 0;
    // Reading one byte at a time through Next uses up peeked bytes first and leaves everything
    // after the newline for the next read.
    const ReadResult r = Next(&c, 1);
    if (r == ReadResult::kError) return r;
    if (r == ReadResult::kEnd) return line->empty() ? ReadResult::kEnd : ReadResult::kShort;
    if (c == '\n') return ReadResult::kFull;
    // With `most` 3, "abc" and a newline is kFull, while "abcd" is kShort and its "d" has been
    // consumed.
    if (line->size() == most) return ReadResult::kShort;
    line->push_back(static_cast<char>(c));
  }
}

bool FrameReader::RegularSize(uint64_t* size) const {
  struct stat st;
  if (!file_ || fstat(fileno(file_), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  const uint64_t bytes = static_cast<uint64_t>(st.st_size);
  *size = bytes > start_ ? bytes - start_ : 0;
  return true;
}

bool FrameReader::ReadAt(uint64_t offset, uint8_t* out, size_t n) const {
  if (!file_) return false;
  size_t got = 0;
  while (got < n) {
    // pread leaves the descriptor's offset alone, so the buffered reads behind Next continue where
    // they were. A short read is continued by the loop; end of file or an error gives false.
    const ssize_t r = pread(fileno(file_), out + got, n - got, static_cast<off_t>(start_ + offset + got));
    if (r <= 0) return false;
    got += static_cast<size_t>(r);
  }
  return true;
}

ReadResult FrameReader::Peek(uint8_t* out, size_t n) {
  if (!file_) return ReadResult::kError;
  if (pending_.size() < n) {
    const size_t have = pending_.size();
    pending_.resize(n);
    // Grows to n, reads into the new tail, then shrinks to what arrived: 4 bytes held, n of 10 and
    // 3 more read leave 7, reported as kShort. Bytes already held are not read again, so Peek can
    // be repeated with a larger n.
    pending_.resize(have + static_cast<size_t>(Fill(pending_.data() + have, n - have)));
    if (std::ferror(file_)) return ReadResult::kError;
  }
  lastBytes_ = std::min(n, pending_.size());
  std::memcpy(out, pending_.data(), lastBytes_);
  if (pending_.size() >= n) return ReadResult::kFull;
  return pending_.empty() ? ReadResult::kEnd : ReadResult::kShort;
}

ReadResult FrameReader::Next(uint8_t* out, uint64_t bytes) {
  lastBytes_ = 0;
  if (!file_) return ReadResult::kError;
  // Peeked bytes come first, then the rest goes straight into `out`: after a Peek of 640, a Next
  // of 1000 copies 640 and reads 360.
  const uint64_t fromPending = std::min<uint64_t>(bytes, pending_.size());
  if (fromPending) {
    std::memcpy(out, pending_.data(), fromPending);
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<long>(fromPending));
  }
  uint64_t got = fromPending;
  if (got < bytes) got += Fill(out + got, bytes - got);
  lastBytes_ = got;
  // The error test comes before the counts, so a read that failed part way is not taken for a
  // short frame. A request for 0 bytes answers kEnd.
  if (std::ferror(file_)) return ReadResult::kError;
  if (got == 0) return ReadResult::kEnd;
  return got == bytes ? ReadResult::kFull : ReadResult::kShort;
}

FrameWriter::FrameWriter(const std::string& path) : path_(path) {}

FrameWriter::~FrameWriter() {
  if (owned_ && file_) std::fclose(file_);
}

// Builds the message from errno, so it must be called before anything else can change it. failed_
// stays set: later Write and Close calls return false and keep this first error.
bool FrameWriter::Fail(const char* what) {
  failed_ = true;
  error_ = std::string(what) + " " + (path_ == "-" ? "standard output" : path_) + ": " +
           Reason("not every byte was written");
  return false;
}

bool FrameWriter::Write(const uint8_t* data, uint64_t bytes) {
  if (failed_) return false;
  errno = 0;
  if (file_ == nullptr) {
    if (path_ == "-") {
      // owned_ stays false for the shared stream; CloseOut closes it at the end of the run.
      file_ = Out();
    } else {
      file_ = std::fopen(path_.c_str(), "wb");
      owned_ = true;
      if (file_ == nullptr) return Fail("cannot create");
    }
  }
  if (std::fwrite(data, 1, static_cast<size_t>(bytes), file_) != bytes) return Fail("cannot write");
  return true;
}

bool FrameWriter::Close() {
  if (failed_) return false;
  // Nothing was written, so no file was created or truncated, and that counts as success.
  if (file_ == nullptr) return true;
  errno = 0;
  bool ok = std::fflush(file_) == 0 && !std::ferror(file_);
  if (!ok) Fail("cannot write");
  if (owned_) {
    FILE* f = file_;
    // Cleared before fclose so that the destructor cannot close the stream a second time.
    file_ = nullptr;
    errno = 0;
    if (std::fclose(f) != 0 && ok) ok = Fail("cannot close");
  }
  return ok;
}

OutOfMemory::OutOfMemory(uint64_t bytes)
    : std::runtime_error("cannot allocate " + std::to_string(bytes) + " bytes for a frame buffer") {}

AlignedBytes::AlignedBytes(uint64_t size) : size_(size) {
  // calloc, not a vector: it fails with a null the program can report (a vector's
  // zero fill would also touch every page of a huge buffer before the first frame).
  if (size <= SIZE_MAX - 16) storage_.reset(static_cast<uint8_t*>(std::calloc(static_cast<size_t>(size) + 16, 1)));
  // Covers both a failed calloc and a size so near SIZE_MAX that adding 16 would wrap around.
  if (!storage_) throw OutOfMemory(size);
  const uintptr_t p = reinterpret_cast<uintptr_t>(storage_.get());
  // An address ending in 8 moves up by 8, one ending in 0 stays. The shift is at most 15, so the
  // 16 spare bytes leave `size` bytes behind data().
  aligned_ = storage_.get() + ((16 - (p & 15)) & 15);
}

Progress::Progress(bool asked)
    : start_(std::chrono::steady_clock::now()), asked_(asked), enabled_(asked || isatty(2) != 0) {}

void Progress::Show(const char* what, uint64_t count, double s) {
  std::fprintf(stderr, "\r%s %llu frame%s, %.1f s, %.1f fps", what, static_cast<unsigned long long>(count),
               count == 1 ? "" : "s", s, s > 0 ? count / s : 0.0);
  shown_ = true;
}

void Progress::Tick(const char* what, uint64_t count) {
  if (!enabled_) return;
  const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
  if (s < next_) return;
  // Counted from now rather than from the last due time: a tick at 3.2 s makes the next one due at
  // 3.7 s, so a slow frame causes no burst of updates.
  next_ = s + 0.5;
  Show(what, count, s);
}

void Progress::Done(const char* what, uint64_t count) {
  // Asked for, the line always closes with the whole run's figures.
  if (asked_ || shown_) Show(what, count, std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count());
  // Show sets shown_, so the newline is written exactly when a progress line is on screen to be
  // ended.
  if (shown_) std::fprintf(stderr, "\n");
}

}  // namespace orvex
