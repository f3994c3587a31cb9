// Events and waits for the codec's worker hand-over: auto- and manual-reset events,
// wait for one, wait for any (lowest signalled index) and wait for all, with time-outs.
// Events that are waited for together share one WaitGroup (one mutex + condition
// variable), so a multi-event wait sees every Set without polling.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>

namespace plat {

// Time-out value meaning "wait as long as it takes".
constexpr uint32_t kInfinite = 0xFFFFFFFFu;

// Results of WaitAny besides the index of the signalled event.
constexpr int kWaitTimeout = -1;
constexpr int kWaitFailed = -2;  // no events, a null event, or events of different groups

class Event;
int WaitAny(Event* const* events, size_t count, uint32_t timeoutMs);
bool WaitAll(Event* const* events, size_t count, uint32_t timeoutMs);
bool WaitAllFor(Event* const* events, size_t count, uint32_t timeoutMicros);

// Mutex and condition variable shared by the events of one group. Every Set notifies
// all waiters of the group; waiters re-test their own condition.
class WaitGroup {
 public:
  WaitGroup() = default;
  WaitGroup(const WaitGroup&) = delete;
  WaitGroup& operator=(const WaitGroup&) = delete;

 private:
  friend class Event;
  friend int WaitAny(Event* const* events, size_t count, uint32_t timeoutMs);
  friend bool WaitAll(Event* const* events, size_t count, uint32_t timeoutMs);
  friend bool WaitAllFor(Event* const* events, size_t count, uint32_t timeoutMicros);
  // The body of WaitAll and WaitAllFor: `wait` waits on the group for its predicate.
  template <typename Wait>
  static bool WaitForAll(Event* const* events, size_t count, Wait wait);
  std::mutex mutex_;
  std::condition_variable changed_;
};

class Event {
 public:
  enum class Mode { kAutoReset, kManualReset };

  // An event in `group`; with a null group the event gets a group of its own (it can
  // then only be waited for alone). Starts not signalled unless `initiallySet`.
  explicit Event(Mode mode, std::shared_ptr<WaitGroup> group = nullptr,
                 bool initiallySet = false);
  Event(const Event&) = delete;
  Event& operator=(const Event&) = delete;

  void Set();
  void Reset();
  // True when the event was signalled within the time-out; an auto-reset event is
  // consumed by the wait that sees it.
  bool Wait(uint32_t timeoutMs = kInfinite);
  bool IsSet() const;
  Mode mode() const { return mode_; }
  const std::shared_ptr<WaitGroup>& group() const { return group_; }

 private:
  friend int WaitAny(Event* const* events, size_t count, uint32_t timeoutMs);
  friend bool WaitAll(Event* const* events, size_t count, uint32_t timeoutMs);
  friend bool WaitAllFor(Event* const* events, size_t count, uint32_t timeoutMicros);
  friend class WaitGroup;
  const Mode mode_;
  const std::shared_ptr<WaitGroup> group_;
  bool signalled_;  // guarded by group_->mutex_
};

// Waits until at least one of the events is signalled and returns the lowest index
// among the signalled ones, consuming that one event when it is auto-reset. Returns
// kWaitTimeout when the time-out passes first, kWaitFailed for a bad argument (no
// events, a null entry, or events that are not all of one group).
int WaitAny(Event* const* events, size_t count, uint32_t timeoutMs = kInfinite);

// Waits until every event is signalled at the same moment; then consumes the
// auto-reset ones. False on time-out (nothing consumed) or a bad argument.
bool WaitAll(Event* const* events, size_t count, uint32_t timeoutMs = kInfinite);

// WaitAll with a time-out in microseconds, for waits shorter than a millisecond.
bool WaitAllFor(Event* const* events, size_t count, uint32_t timeoutMicros);
}  // namespace plat
