// Events, WaitAny / WaitAll semantics and thread start/join.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "platform/event.h"
#include "platform/thread.h"

namespace {

using plat::Event;
using plat::WaitGroup;

TEST(Event, AutoResetIsConsumedByOneWaitManualResetStays) {
  Event autoEvent(Event::Mode::kAutoReset);
  Event manualEvent(Event::Mode::kManualReset);
  EXPECT_FALSE(autoEvent.Wait(0));
  autoEvent.Set();
  EXPECT_TRUE(autoEvent.Wait(0));
  EXPECT_FALSE(autoEvent.Wait(0));
  EXPECT_FALSE(autoEvent.IsSet());

  manualEvent.Set();
  EXPECT_TRUE(manualEvent.Wait(0));
  EXPECT_TRUE(manualEvent.Wait(0));
  manualEvent.Reset();
  EXPECT_FALSE(manualEvent.Wait(10));
  Event initiallySet(Event::Mode::kManualReset, nullptr, true);
  EXPECT_TRUE(initiallySet.IsSet());
}

TEST(WaitAny, ReturnsLowestSignalledIndexAndConsumesOnlyThatAutoResetEvent) {
  auto group = std::make_shared<WaitGroup>();
  Event e0(Event::Mode::kAutoReset, group), e1(Event::Mode::kAutoReset, group),
      e2(Event::Mode::kManualReset, group), e3(Event::Mode::kAutoReset, group);
  Event* list[] = {&e0, &e1, &e2, &e3};
  e3.Set();
  e1.Set();
  e2.Set();
  EXPECT_EQ(1, plat::WaitAny(list, 4, 0));
  EXPECT_FALSE(e1.IsSet());
  EXPECT_TRUE(e3.IsSet());  // only the event that ended the wait is consumed
  EXPECT_EQ(2, plat::WaitAny(list, 4, 0));
  EXPECT_EQ(2, plat::WaitAny(list, 4, 0));  // manual-reset: still set
  e2.Reset();
  EXPECT_EQ(3, plat::WaitAny(list, 4, 0));
  EXPECT_EQ(plat::kWaitTimeout, plat::WaitAny(list, 4, 20));
}

TEST(WaitAny, RefusesBadListsInsteadOfWaitingForever) {
  auto group = std::make_shared<WaitGroup>();
  Event a(Event::Mode::kAutoReset, group);
  Event other(Event::Mode::kAutoReset);  // a group of its own
  Event* mixed[] = {&a, &other};
  Event* withNull[] = {&a, nullptr};
  a.Set();
  EXPECT_EQ(plat::kWaitFailed, plat::WaitAny(mixed, 2));
  EXPECT_EQ(plat::kWaitFailed, plat::WaitAny(withNull, 2));
  EXPECT_EQ(plat::kWaitFailed, plat::WaitAny(mixed, 0));
  EXPECT_FALSE(plat::WaitAll(mixed, 2));
  EXPECT_TRUE(a.IsSet());  // nothing consumed by a refused wait
}

// Both forms of the wait for all: milliseconds and microseconds.
struct WaitAllForm {
  const char* name;
  bool (*wait)(Event* const*, size_t, uint32_t);
  uint32_t units;  // of the form's time-out per millisecond
};
const WaitAllForm kWaitAllForms[] = {{"WaitAll", &plat::WaitAll, 1}, {"WaitAllFor", &plat::WaitAllFor, 1000}};

TEST(WaitAll, TimesOutUntilEveryEventIsSetThenConsumesAutoResetOnes) {
  for (const WaitAllForm& f : kWaitAllForms) {
    SCOPED_TRACE(f.name);
    auto group = std::make_shared<WaitGroup>();
    Event m0(Event::Mode::kManualReset, group), m1(Event::Mode::kManualReset, group),
        a2(Event::Mode::kAutoReset, group);
    Event* list[] = {&m0, &m1, &a2};
    m0.Set();
    a2.Set();
    EXPECT_FALSE(f.wait(list, 3, 20 * f.units));
    EXPECT_TRUE(a2.IsSet());  // a timed-out wait consumes nothing
    m1.Set();
    EXPECT_TRUE(f.wait(list, 3, 0));
    EXPECT_TRUE(m0.IsSet());
    EXPECT_TRUE(m1.IsSet());
    EXPECT_FALSE(a2.IsSet());
    Event other(Event::Mode::kManualReset);  // a group of its own
    other.Set();
    Event* mixed[] = {&m0, &other};
    EXPECT_FALSE(f.wait(mixed, 2, 0));
  }
}

// A long time-out ends as soon as another thread sets the last event.
TEST(WaitAll, EndsWhenTheLastEventIsSetNotAtTheTimeOut) {
  for (const WaitAllForm& f : kWaitAllForms) {
    SCOPED_TRACE(f.name);
    auto group = std::make_shared<WaitGroup>();
    Event a(Event::Mode::kManualReset, group), b(Event::Mode::kManualReset, group);
    Event* list[] = {&a, &b};
    a.Set();
    const auto start = std::chrono::steady_clock::now();
    std::thread setter([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      b.Set();
    });
    EXPECT_TRUE(f.wait(list, 2, 3000 * f.units));
    setter.join();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(2500));
  }
}

// A driver/worker hand-over like the decoder's: each worker waits for start or quit,
// counts its work and sets its manual-reset done event; the driver waits for any, then
// for all. Every hand-out must be done exactly once and every worker must end on quit.
TEST(Threads, StartDoneQuitHandOverAcrossWorkers) {
  constexpr int kWorkers = 4;
  constexpr int kRounds = 200;
  auto doneGroup = std::make_shared<WaitGroup>();
  std::vector<std::unique_ptr<Event>> start, quit, done;
  std::vector<int> work(kWorkers, 0);
  std::vector<std::unique_ptr<plat::Thread>> threads;
  for (int i = 0; i < kWorkers; ++i) {
    auto own = std::make_shared<WaitGroup>();
    start.push_back(std::make_unique<Event>(Event::Mode::kAutoReset, own));
    quit.push_back(std::make_unique<Event>(Event::Mode::kAutoReset, own));
    done.push_back(std::make_unique<Event>(Event::Mode::kManualReset, doneGroup, true));
  }
  std::vector<Event*> doneList;
  for (auto& d : done) doneList.push_back(d.get());
  for (int i = 0; i < kWorkers; ++i) {
    threads.push_back(std::make_unique<plat::Thread>());
    ASSERT_TRUE(threads.back()->Start([&, i] {
      plat::LowerCurrentThreadPriority();
      Event* waits[] = {start[i].get(), quit[i].get()};
      while (plat::WaitAny(waits, 2) == 0) {
        ++work[i];
        done[i]->Set();
      }
    }));
  }
  for (int round = 0; round < kRounds; ++round) {
    const int w = plat::WaitAny(doneList.data(), kWorkers);
    ASSERT_GE(w, 0);
    done[w]->Reset();
    start[w]->Set();
  }
  ASSERT_TRUE(plat::WaitAll(doneList.data(), kWorkers, 5000));
  int total = 0;
  for (int i = 0; i < kWorkers; ++i) total += work[i];
  EXPECT_EQ(kRounds, total);
  for (int i = 0; i < kWorkers; ++i) quit[i]->Set();
  for (auto& t : threads) {
    EXPECT_TRUE(t->WaitExited(5000));
    t->Join();
    EXPECT_FALSE(t->Running());
  }
}

TEST(Threads, StartRunsTheBodyOnceAndRefusesASecondThread) {
  std::atomic<int> runs{0};
  Event release(Event::Mode::kManualReset);
  plat::Thread t;
  EXPECT_FALSE(t.Running());
  t.Join();  // no thread: nothing happens
  ASSERT_TRUE(t.Start([&] {
    ++runs;
    release.Wait();
  }));
  EXPECT_FALSE(t.Start([] {}));
  EXPECT_FALSE(t.WaitExited(10));
  release.Set();
  t.Join();
  EXPECT_TRUE(t.WaitExited(0));
  EXPECT_EQ(1, runs.load());
}

}  // namespace
