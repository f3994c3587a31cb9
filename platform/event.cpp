// Events and multi-event waits on one mutex + condition variable per group.
#include "platform/event.h"

#include <chrono>

namespace plat {
namespace {

// Shared waiting loop: `ready` is tested under the group mutex after every wake-up.
template <typename Ready>
bool WaitUntil(std::condition_variable& cv, std::unique_lock<std::mutex>& lock,
               uint32_t timeoutMs, Ready ready) {
  if (timeoutMs == kInfinite) {
    cv.wait(lock, ready);
    return true;
  }
  return cv.wait_for(lock, std::chrono::milliseconds(timeoutMs), ready);
}

// The group shared by every event of the list, or null when the list is unusable.
WaitGroup* CommonGroup(Event* const* events, size_t count) {
  if (events == nullptr || count == 0 || events[0] == nullptr) return nullptr;
  WaitGroup* group = events[0]->group().get();
  for (size_t i = 1; i < count; ++i)
    if (events[i] == nullptr || events[i]->group().get() != group) return nullptr;
  return group;
}

}  // namespace

Event::Event(Mode mode, std::shared_ptr<WaitGroup> group, bool initiallySet)
    : mode_(mode),
      group_(group ? std::move(group) : std::make_shared<WaitGroup>()),
      signalled_(initiallySet) {}

void Event::Set() {
  // Notify under the lock: a waiter that sees the flag may go on to destroy the event and
  // its group, which must not happen while this call still touches the condition variable.
  std::lock_guard<std::mutex> lock(group_->mutex_);
  signalled_ = true;
  group_->changed_.notify_all();
}

void Event::Reset() {
  std::lock_guard<std::mutex> lock(group_->mutex_);
  signalled_ = false;
}

bool Event::IsSet() const {
  std::lock_guard<std::mutex> lock(group_->mutex_);
  return signalled_;
}

bool Event::Wait(uint32_t timeoutMs) {
  WaitGroup* group = group_.get();
  std::unique_lock<std::mutex> lock(group->mutex_);
  if (!WaitUntil(group->changed_, lock, timeoutMs,
                 [this] { return signalled_; }))
    return false;
  if (mode_ == Mode::kAutoReset) signalled_ = false;
  return true;
}

int WaitAny(Event* const* events, size_t count, uint32_t timeoutMs) {
  WaitGroup* group = CommonGroup(events, count);
  if (group == nullptr) return kWaitFailed;
  std::unique_lock<std::mutex> lock(group->mutex_);
  int found = kWaitTimeout;
  auto ready = [&] {
    for (size_t i = 0; i < count; ++i)
      if (events[i]->signalled_) {
        found = static_cast<int>(i);
        return true;
      }
    return false;
  };
  if (!WaitUntil(group->changed_, lock, timeoutMs, ready))
    return kWaitTimeout;
  if (events[found]->mode_ == Event::Mode::kAutoReset) events[found]->signalled_ = false;
  return found;
}

template <typename Wait>
bool WaitGroup::WaitForAll(Event* const* events, size_t count, Wait wait) {
  WaitGroup* group = CommonGroup(events, count);
  if (group == nullptr) return false;
  std::unique_lock<std::mutex> lock(group->mutex_);
  auto ready = [&] {
    for (size_t i = 0; i < count; ++i)
      if (!events[i]->signalled_) return false;
    return true;
  };
  if (!wait(group->changed_, lock, ready)) return false;
  for (size_t i = 0; i < count; ++i)
    if (events[i]->mode_ == Event::Mode::kAutoReset) events[i]->signalled_ = false;
  return true;
}

bool WaitAll(Event* const* events, size_t count, uint32_t timeoutMs) {
  return WaitGroup::WaitForAll(events, count, [&](std::condition_variable& cv, std::unique_lock<std::mutex>& lock, auto ready) {
    return WaitUntil(cv, lock, timeoutMs, ready);
  });
}

bool WaitAllFor(Event* const* events, size_t count, uint32_t timeoutMicros) {
  return WaitGroup::WaitForAll(events, count, [&](std::condition_variable& cv, std::unique_lock<std::mutex>& lock, auto ready) {
    return cv.wait_for(lock, std::chrono::microseconds(timeoutMicros), ready);
  });
}

}  // namespace plat
