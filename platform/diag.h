// Diagnostic text sink: standard output (flushed) unless a sink has been installed,
// e.g. by a test that captures what the library prints.
#pragma once

#include <string>

namespace plat {

// Receives every diagnostic text; `user` is the pointer given with it.
using DiagSink = void (*)(const char* text, void* user);

// Writes `text` to the current sink. Safe from any thread; texts are not interleaved.
void DiagWrite(const char* text);
// Installs `sink` (null restores standard output) and returns the previous one.
DiagSink SetDiagSink(DiagSink sink, void* user = nullptr);

// Collects diagnostic text for its lifetime, then restores standard output.
class ScopedDiagCapture {
 public:
  ScopedDiagCapture();
  ~ScopedDiagCapture();
  ScopedDiagCapture(const ScopedDiagCapture&) = delete;
  ScopedDiagCapture& operator=(const ScopedDiagCapture&) = delete;
  std::string Text() const;

 private:
  static void Collect(const char* text, void* user);
  std::string text_;
};

}  // namespace plat
