// Diagnostic sink: one mutex serialises sink changes and writes.
#include "platform/diag.h"

#include <cstdio>
#include <mutex>

namespace plat {
namespace {

// Routes each diagnostic text to one process-wide sink, or to stdout when none is installed; a
// capture object registers itself as that sink.
std::mutex g_diagMutex;
DiagSink g_diagSink = nullptr;
void* g_diagUser = nullptr;

}  // namespace

void DiagWrite(const char* text) {
  if (text == nullptr) return;
  std::lock_guard<std::mutex> lock(g_diagMutex);
  if (g_diagSink != nullptr) {
    // Runs with the non-recursive mutex held, so a sink must not call back into DiagWrite or
    // SetDiagSink.
    g_diagSink(text, g_diagUser);
    return;
  }
  std::fputs(text, stdout);
  std::fflush(stdout);
}

DiagSink SetDiagSink(DiagSink sink, void* user) {
  std::lock_guard<std::mutex> lock(g_diagMutex);
  DiagSink previous = g_diagSink;
  g_diagSink = sink;
  g_diagUser = sink != nullptr ? user : nullptr;
  return previous;
}

ScopedDiagCapture::ScopedDiagCapture() { SetDiagSink(&ScopedDiagCapture::Collect, this); }
// Clearing the sink waits for the mutex, so no Collect call still uses text_ when it is destroyed.
ScopedDiagCapture::~ScopedDiagCapture() { SetDiagSink(nullptr); }

std::string ScopedDiagCapture::Text() const {
  std::lock_guard<std::mutex> lock(g_diagMutex);
  return text_;
}

void ScopedDiagCapture::Collect(const char* text, void* user) {
  // Called with g_diagMutex held.
  static_cast<ScopedDiagCapture*>(user)->text_ += text;
}

}  // namespace plat
