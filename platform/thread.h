// Worker threads that are started and joined, never terminated and never detached,
// plus a best-effort lower priority for the calling thread.
#pragma once

#include <cstdint>
#include <functional>
#include <thread>

#include "platform/event.h"

namespace plat {

class Thread {
 public:
  Thread() = default;
  // Joins a thread that is still running: the owner must have told it to end.
  ~Thread();
  Thread(const Thread&) = delete;
  Thread& operator=(const Thread&) = delete;

  // Starts `body` on a new thread at once. False (and nothing started) when the system
  // cannot create a thread or this object already holds one.
  [[nodiscard]] bool Start(std::function<void()> body) noexcept;
  // True once the body has returned (the thread may still be finishing).
  bool WaitExited(uint32_t timeoutMs) { return exited_.Wait(timeoutMs); }
  // Blocks until the thread has ended; nothing when no thread was started.
  void Join();
  bool Running() const { return thread_.joinable(); }

 private:
  std::thread thread_;
  Event exited_{Event::Mode::kManualReset};
};

// Lowers the calling thread's scheduling priority by one step (Linux: nice + 1).
// Failures are ignored: the priority is a hint only.
void LowerCurrentThreadPriority();

}  // namespace plat
