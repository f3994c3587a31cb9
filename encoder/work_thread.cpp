#include "encoder/work_thread.h"

#include <new>

const char WorkThreadMessages[7][kWorkThreadMessageBytes] = {
    "Worker Thread Succesful\t\t\t\t\t\t",
    "Worker Thread Error during memory allocation\t",
    "Worker Thread Error during Create Sync Event\t",
    "Worker Thread Error during Thread creation\t\t",
    "Worker Thread Error Thread Not free to create\t",
    "Worker Thread Error Thread Not free to delete\t",
    "Worker Thread Error Thread Not free to start new job",
};

WorkThread_Win::~WorkThread_Win() { EndThread(); }

int32_t WorkThread_Win::Create(uint32_t) {
  if (GetState() != kWorkerNoThreadState) return errorCode_ = kWorkerNotFreeToCreate;
  try {
    auto group = std::make_shared<plat::WaitGroup>();
    startEvent_ = std::make_unique<plat::Event>(plat::Event::Mode::kAutoReset, group);
    quitEvent_ = std::make_unique<plat::Event>(plat::Event::Mode::kAutoReset, group);
    thread_ = std::make_unique<plat::Thread>();
  } catch (const std::bad_alloc&) {
    startEvent_.reset();
    quitEvent_.reset();
    thread_.reset();
    return errorCode_ = kWorkerNoEvent;
  }
  // Hand-overs of an earlier thread of this worker are not this thread's: it starts from the
  // count as it stands before any job can be handed to it.
  const uint32_t taken = startCount_.load(std::memory_order_acquire);
  if (!thread_->Start([this, taken] { ThreadProc(taken); })) {
    startEvent_.reset();
    quitEvent_.reset();
    thread_.reset();
    return errorCode_ = kWorkerNoThread;
  }
  state_.store(kWorkerIdle, std::memory_order_release);
  return 0;
}

void WorkThread_Win::EndThread() {
  if (thread_) {
    // The thread sits in its wait between jobs, or finishes the job it runs first.
    quitEvent_->Set();
    thread_->Join();
    thread_.reset();
  }
  startEvent_.reset();
  quitEvent_.reset();
  state_.store(kWorkerNoThreadState, std::memory_order_release);
}

int32_t WorkThread_Win::Destroy() {
  if (GetState() == kWorkerNoThreadState) return errorCode_ = kWorkerNotFreeToDelete;
  EndThread();
  return 0;
}

int32_t WorkThread_Win::StartJob(DispatchBlock* block) {
  if (GetState() != kWorkerIdle) return errorCode_ = kWorkerNotFreeToStart;
  block_ = block;
  state_.store(kWorkerBusy, std::memory_order_release);
  startCount_.fetch_add(1, std::memory_order_release);  // publishes block_
  startEvent_->Set();
  return 0;
}

const char* WorkThread_Win::GetErrorText() const {
  const int32_t code = errorCode_;
  if (code > 0 || code < kWorkerNotFreeToStart) return "";
  return WorkThreadMessages[-code];
}

void WorkThread_Win::ThreadProc(uint32_t taken) {
  plat::Event* events[2] = {startEvent_.get(), quitEvent_.get()};
  for (;;) {
    const auto handedOver = [&] { return startCount_.load(std::memory_order_acquire) != taken; };
    if (!plat::SpinUntil(handedOver, plat::kSpinMicroseconds)) {
      // When both are set the start event wins: a handed-over job always runs.
      const int which = plat::WaitAny(events, 2, plat::kInfinite);
      if (which != 0) return;  // quit, or a wait that cannot work
      if (!handedOver()) continue;  // the event of a start already taken while polling
    }
    taken = startCount_.load(std::memory_order_acquire);
    DispatchBlock* block = block_;
    if (callback_ != nullptr) callback_->ExecuteJob(block);
    state_.store(kWorkerIdle, std::memory_order_release);
    if (callback_ != nullptr) callback_->JobFinished(block);
  }
}
