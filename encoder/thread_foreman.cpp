#include "encoder/thread_foreman.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <new>

#include "base/status.h"
#include "platform/diag.h"

namespace {
constexpr int32_t kForemanFailed = -1;

uint32_t WaitTime(uint32_t timeoutMs) { return timeoutMs == 0 ? plat::kInfinite : timeoutMs; }
}  // namespace

ThreadForeman::~ThreadForeman() {
  for (auto& worker : workers_)
    if (worker) worker->Destroy();
  workers_.clear();
  blocks_.clear();
  doneEvents_.clear();
}

int32_t ThreadForeman::ExecuteJob(DispatchBlock* block) {
  if (block == nullptr || block->handler == nullptr) return 0;
  do {
    try {
      block->handler->ProcessJob(block->record);
    } catch (...) {
      // A handler catches its own exceptions; one that escapes still fails its job, so
      // the done event is always set and the run sees the failure.
      if (block->record != nullptr) block->record->Fail(kErrFatalException);
    }
  } while (TakeNextJob(block));
  return 0;
}

bool ThreadForeman::TakeNextJob(DispatchBlock* block) {
  if (!taking_.load(std::memory_order_acquire) || block->record == nullptr) return false;
  JobParameter* record = nullptr;
  IJobHandler* handler = nullptr;
  {
    std::lock_guard<std::mutex> lock(listMutex_);
    if (block->record->GetStatus() == kJobDone) {
      jobManager_->JobDone(block->record, block->handler);
    } else if (runMode_ != kRunPassOverFailure) {
      stopRun_.store(true, std::memory_order_relaxed);
      return false;
    }
    if (stopRun_.load(std::memory_order_relaxed)) return false;
    if (jobManager_->GetNextJob(&record, &handler) != 0 || record == nullptr || handler == nullptr)
      return false;
  }
  block->record = record;
  block->handler = handler;
  int32_t configured = kForemanFailed;
  try {
    configured = handler->ConfigureJob(record);
  } catch (...) {
    record->Fail(kErrFatalException);
  }
  if (configured == 0) return true;
  refused_.store(true, std::memory_order_relaxed);
  stopRun_.store(true, std::memory_order_relaxed);
  return false;
}

int32_t ThreadForeman::JobFinished(DispatchBlock* block) {
  if (block == nullptr) return 0;
  block->finished.store(1, std::memory_order_release);
  if (block->doneEvent != nullptr) block->doneEvent->Set();
  return 0;
}

uint32_t ThreadForeman::LiveWorkerCount() const {
  uint32_t live = 0;
  for (const auto& worker : workers_)
    if (worker && worker->GetState() != kWorkerNoThreadState) ++live;
  return live;
}

void ThreadForeman::SetAllDone() {
  for (auto& event : doneEvents_)
    if (event) event->Set();
}

int32_t ThreadForeman::StopThreads() {
  if (state_ != kForemanIdle) return kForemanFailed;
  int32_t result = 0;
  for (auto& worker : workers_) {
    // Every worker is stopped even after a failure; the first failure is reported.
    const int32_t rc = worker ? worker->Destroy() : kWorkerNotFreeToDelete;
    if (rc != 0 && result == 0) result = rc;
  }
  return result;
}

int32_t ThreadForeman::SetThreadCount(uint32_t count) {
  if (state_ != kForemanIdle) return kForemanFailed;
  if (count > kMaxEncodeWorkers) count = kMaxEncodeWorkers;
  int32_t result = 0;
  try {
    // One manual-reset done event per worker, all in one group so that the
    // dispatcher can wait for any or all of them. Events of workers that stay are kept:
    // a worker may still be leaving the Set of its last job when a run has returned,
    // so an event is only deleted after its worker has been joined.
    if (!doneGroup_) doneGroup_ = std::make_shared<plat::WaitGroup>();
    workerIndices_.resize(count);
    if (count < workers_.size()) {
      for (size_t i = count; i < workers_.size(); ++i)
        if (workers_[i]) workers_[i]->Destroy();
      workers_.resize(count);
    }
    if (blocks_.size() > count) blocks_.resize(count);
    if (doneEvents_.size() > count) doneEvents_.resize(count);
    // New slots start with a worker that has no thread yet.
    while (doneEvents_.size() < count)
      doneEvents_.push_back(
          std::make_unique<plat::Event>(plat::Event::Mode::kManualReset, doneGroup_));
    while (blocks_.size() < count) blocks_.push_back(std::make_unique<DispatchBlock>());
    while (workers_.size() < count) workers_.push_back(std::make_unique<WorkThread_Win>());
  } catch (const std::bad_alloc&) {
    result = kForemanFailed;
  }
  // After a failure the arrays may differ in length: only slots present in all three
  // take part.
  count_ = static_cast<uint32_t>(
      std::min({workers_.size(), blocks_.size(), doneEvents_.size(), workerIndices_.size()}));
  for (uint32_t i = 0; i < count_; ++i) {
    blocks_[i]->doneEvent = doneEvents_[i].get();
    blocks_[i]->workerIndex = i;
  }
  if (result == 0) {
    for (uint32_t i = 0; i < count_; ++i) {
      if (workers_[i]->GetState() != kWorkerNoThreadState) continue;
      workerIndices_[i] = i;
      const int32_t rc = workers_[i]->Create(i);
      if (rc != 0) {
        result = rc;
        break;
      }
      workers_[i]->SetCallback(this);
    }
  }
  // Whatever happened, every slot counts as free: a later run only ever waits for the
  // done events of workers that have a thread, and finds them set.
  SetAllDone();
  return result;
}

int32_t ThreadForeman::SetJobManager(IJobMgr* manager) {
  if (state_ != kForemanIdle) return kForemanFailed;
  jobManager_ = manager;
  return 0;
}

uint32_t ThreadForeman::ExpectedRunMicros() const {
  for (const LastRun& r : lastRuns_)
    if (r.manager == jobManager_) return r.micros;
  return 0;
}

void ThreadForeman::NoteRunMicros(uint32_t micros) {
  for (LastRun& r : lastRuns_)
    if (r.manager == jobManager_) {
      r.micros = micros;
      return;
    }
  // A list not seen yet takes the slots in turn.
  lastRuns_[nextRunSlot_] = LastRun{jobManager_, micros};
  nextRunSlot_ = (nextRunSlot_ + 1) % lastRuns_.size();
}

bool ThreadForeman::WaitAllListed(uint32_t listed, uint32_t timeoutMs, uint32_t expectedMicros) {
  // The last jobs of a stage end within microseconds of each other more often than not:
  // poll their flags first, then wait on the events (which the workers set right after).
  const auto finished = [&] {
    for (uint32_t k = 0; k < listed; ++k)
      if (blocks_[liveIndex_[k]]->finished.load(std::memory_order_acquire) == 0) return false;
    return true;
  };
  const auto start = std::chrono::steady_clock::now();
  if (!plat::SpinUntil(finished, plat::kSpinMicroseconds) && timeoutMs == 0 &&
      expectedMicros > plat::kSpinMicroseconds + kWakeLeadMicroseconds) {
    // A run about as long as the last one of this list: asleep until a little before it
    // would end (the last done event still wakes us earlier), then polling again, since
    // waking from a blocking wait costs tens of microseconds and more on a virtual machine.
    const auto waited = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
    const int64_t sleep = int64_t(expectedMicros) - kWakeLeadMicroseconds - waited.count();
    if (sleep <= 0 || !plat::WaitAllFor(liveDone_.data(), listed, static_cast<uint32_t>(sleep)))
      plat::SpinUntil(finished, 2 * kWakeLeadMicroseconds);
  }
  return plat::WaitAll(liveDone_.data(), listed, WaitTime(timeoutMs));
}

uint32_t ThreadForeman::ListLiveWorkers() {
  // Only workers with a thread take part: a slot whose worker failed to start or was
  // stopped is never waited for.
  uint32_t listed = 0;
  for (uint32_t i = 0; i < count_ && listed < kMaxEncodeWorkers; ++i) {
    if (workers_[i] && workers_[i]->GetState() == kWorkerIdle && doneEvents_[i]) {
      liveIndex_[listed] = i;
      liveDone_[listed] = doneEvents_[i].get();
      ++listed;
    }
  }
  return listed;
}

ThreadForeman::RunOutcome ThreadForeman::FinishRun(uint32_t listed, uint32_t timeoutMs) {
  RunOutcome outcome = RunOutcome::kDone;
  const auto start = std::chrono::steady_clock::now();
  if (!WaitAllListed(listed, timeoutMs, ExpectedRunMicros())) {
    // No job of this run may still be running when RunJobs returns: this wait has no
    // limit, also after a timed wait expired.
    stopRun_.store(true, std::memory_order_relaxed);
    WaitAllListed(listed, 0, 0);
    outcome = RunOutcome::kFailed;
  } else {
    const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
    NoteRunMicros(static_cast<uint32_t>(std::min<int64_t>(micros.count(), 1000000)));
  }
  taking_.store(false, std::memory_order_relaxed);
  if (refused_.load(std::memory_order_relaxed)) return RunOutcome::kNotStarted;
  if (outcome != RunOutcome::kDone) return outcome;
  if (stopRun_.load(std::memory_order_relaxed)) return RunOutcome::kFailed;
  // Every record must have run: a record that never ran is no success.
  return jobManager_->AllJobsDone() ? RunOutcome::kDone : RunOutcome::kJobNotDone;
}

ThreadForeman::RunOutcome ThreadForeman::StartNextJob(uint32_t i) {
  JobParameter* record = nullptr;
  IJobHandler* handler = nullptr;
  {
    // Workers started before this one may be taking jobs already.
    std::lock_guard<std::mutex> lock(listMutex_);
    if (stopRun_.load(std::memory_order_relaxed)) return RunOutcome::kNothingLeft;
    if (jobManager_->GetNextJob(&record, &handler) != 0 || record == nullptr || handler == nullptr)
      return RunOutcome::kNothingLeft;
  }
  DispatchBlock& block = *blocks_[i];
  block.record = record;
  block.handler = handler;
  block.doneEvent = doneEvents_[i].get();
  block.workerIndex = i;
  int32_t configured = kForemanFailed;
  try {
    configured = handler->ConfigureJob(record);
  } catch (...) {
    record->Fail(kErrFatalException);
  }
  if (configured != 0) return RunOutcome::kNotStarted;
  doneEvents_[i]->Reset();
  block.finished.store(0, std::memory_order_relaxed);  // published by StartJob
  if (workers_[i]->StartJob(&block) != 0) {
    block.finished.store(1, std::memory_order_relaxed);
    doneEvents_[i]->Set();
    return RunOutcome::kNotStarted;
  }
  return RunOutcome::kStarted;
}

int32_t ThreadForeman::RunJobs(uint32_t mode, uint32_t timeoutMs) {
  if (state_ != kForemanIdle) return kForemanFailed;
  const uint32_t listed = ListLiveWorkers();
  if (listed == 0 || jobManager_ == nullptr) {
    SetAllDone();
    return kForemanFailed;
  }
  state_ = kForemanRunning;
  for (auto& block : blocks_) {
    block->record = nullptr;
    block->handler = nullptr;
  }
  runMode_ = mode;
  stopRun_.store(false, std::memory_order_relaxed);
  refused_.store(false, std::memory_order_relaxed);
  taking_.store(true, std::memory_order_relaxed);  // published by each StartJob

  // The lowest-numbered workers get the first jobs; each then takes further jobs itself.
  bool refusedHere = false;
  for (uint32_t k = 0; k < listed; ++k) {
    const RunOutcome started = StartNextJob(liveIndex_[k]);
    if (started == RunOutcome::kStarted) continue;
    if (started == RunOutcome::kNotStarted) {
      refusedHere = true;
      stopRun_.store(true, std::memory_order_relaxed);
    }
    break;
  }
  RunOutcome outcome = FinishRun(listed, timeoutMs);
  if (refusedHere) outcome = RunOutcome::kNotStarted;
  if (outcome == RunOutcome::kNotStarted) PrintErrors();
  SetAllDone();
  state_ = kForemanIdle;
  return outcome == RunOutcome::kDone ? 0 : kForemanFailed;
}

int32_t ThreadForeman::PrintErrors() {
  char line[400];
  char text[kJobTextBytes];
  plat::DiagWrite("Job Parameter Error :\n");
  for (uint32_t i = 0; i < blocks_.size(); ++i) {
    if (blocks_[i]->record == nullptr) continue;
    blocks_[i]->record->GetStatusText(text);
    std::snprintf(line, sizeof line, "Thread Index = %d, Job Status %s \n", static_cast<int>(i),
                  text);
    plat::DiagWrite(line);
  }
  plat::DiagWrite("Worker Thread Errors :\n");
  for (uint32_t i = 0; i < workers_.size(); ++i) {
    std::snprintf(line, sizeof line, "Thread Index = %d, Job Status %s \n", static_cast<int>(i),
                  workers_[i]->GetErrorText());
    plat::DiagWrite(line);
  }
  plat::DiagWrite("Job List Manager Error's :\n");
  if (jobManager_ != nullptr) {
    char listText[kJobListMessageBytes + 1] = {};
    jobManager_->GetErrorText(listText);
    plat::DiagWrite(listText);
  }
  plat::DiagWrite("\n");
  return 0;
}
