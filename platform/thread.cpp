// Thread start/join on std::thread; priority through the per-thread nice value.
#include "platform/thread.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace plat {

Thread::~Thread() { Join(); }

bool Thread::Start(std::function<void()> body) noexcept {
  if (thread_.joinable() || !body) return false;
  exited_.Reset();
  try {
    thread_ = std::thread([this, fn = std::move(body)]() {
      try {
        fn();
      } catch (...) {
        // A body must not throw; the thread still ends normally.
      }
      exited_.Set();
    });
  } catch (...) {  // std::system_error (no thread) or std::bad_alloc
    return false;
  }
  return true;
}

void Thread::Join() {
  if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
}

void LowerCurrentThreadPriority() {
  // On Linux setpriority(PRIO_PROCESS, tid) acts on the one thread.
  const id_t tid = static_cast<id_t>(syscall(SYS_gettid));
  errno = 0;
  const int current = getpriority(PRIO_PROCESS, tid);
  if (current == -1 && errno != 0) return;
  if (current < 19) (void)setpriority(PRIO_PROCESS, tid, current + 1);
}

}  // namespace plat
