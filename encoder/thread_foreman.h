// The encoder's worker pool and job dispatcher. The host's thread starts each free worker
// on the first ready record paired with a free handler (ConfigureJob, then the start);
// from then on a worker that ends a job gives its handler back and takes the next ready
// record itself, so a stage cut into more jobs than workers keeps every worker busy
// without waiting for the host to wake up. The host waits for all workers and reports
// whether every job of the list ended done. RunJobs returns only when no job of the run
// is running.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "encoder/job_framework.h"
#include "encoder/work_thread.h"
#include "platform/event.h"

// The dispatcher's wait arrays hold 16 done events: larger counts are capped. No
// stage runs more than 8 jobs, so workers beyond 8 would stay idle anyway.
constexpr uint32_t kMaxEncodeWorkers = 16;

enum ForemanState : uint32_t {
  kForemanIdle = 1,
  kForemanRunning = 2,
};

// RunJobs modes: 0 stops at the first job that did not end done; 2 passes over such a
// job (its handler is not given back) and still fails the run at the end.
constexpr uint32_t kRunStopAtFailure = 0;
constexpr uint32_t kRunPassOverFailure = 2;

class ISyncThreadForeman {
 public:
  virtual int32_t Initialize(uint32_t count) = 0;
  virtual int32_t StopThreads() = 0;
  virtual int32_t SetThreadCount(uint32_t count) = 0;
  virtual uint32_t GetThreadCount() const = 0;
  virtual int32_t SetJobManager(IJobMgr* manager) = 0;
  virtual int32_t RunJobs(uint32_t mode, uint32_t timeoutMs) = 0;
  virtual int32_t PrintErrors() = 0;

 protected:
  ~ISyncThreadForeman() = default;
};

class ThreadForeman final : public IThreadCallback, public ISyncThreadForeman {
 public:
  ThreadForeman() = default;
  // Stops every worker (quit and join) and releases the pool.
  ~ThreadForeman() override;
  ThreadForeman(const ThreadForeman&) = delete;
  ThreadForeman& operator=(const ThreadForeman&) = delete;

  // Worker side: runs the block's job, then, inside a run, the further jobs it takes.
  int32_t ExecuteJob(DispatchBlock* block) override;
  int32_t JobFinished(DispatchBlock* block) override;

  int32_t Initialize(uint32_t count) override { return SetThreadCount(count); }
  // Ends every worker thread; the workers stay in the pool, which keeps its size.
  // 0, -1 while running, or the first failing Destroy result (-5 on a worker without
  // a thread); every worker is still stopped.
  int32_t StopThreads() override;
  // Sizes the pool to count workers (capped at 16) and gives every worker without a
  // thread a new one. 0, -1 while running or when the pool cannot be built, or a
  // worker's Create code. After a failure only workers that have a thread take jobs.
  int32_t SetThreadCount(uint32_t count) override;
  uint32_t GetThreadCount() const override { return count_; }
  int32_t SetJobManager(IJobMgr* manager) override;
  // Runs the stored job list to completion: 0 when every job of the list ended done;
  // -1 for a job that did not, a ConfigureJob or StartJob failure, a failed wait, no
  // job list or no worker with a thread. A time-out of 0 waits without limit.
  int32_t RunJobs(uint32_t mode, uint32_t timeoutMs) override;
  // The diagnostic dump, written to the platform's diagnostic sink.
  int32_t PrintErrors() override;

  uint32_t State() const { return state_; }
  uint32_t LiveWorkerCount() const;
  const WorkThread_Win* Worker(uint32_t index) const {
    return index < workers_.size() ? workers_[index].get() : nullptr;
  }

 private:
  enum class RunOutcome {
    kStarted,      // a job was handed to a worker
    kNothingLeft,  // no job left to hand out
    kDone,         // every job of the list ended done
    kJobNotDone,   // the run ended, but some record did not end done
    kFailed,       // a job failed or a wait failed
    kNotStarted,   // ConfigureJob or StartJob refused a job
  };
  // Records the workers that have a thread; returns how many.
  uint32_t ListLiveWorkers();
  // Pairs the next record with a free handler and starts worker i on it.
  RunOutcome StartNextJob(uint32_t i);
  // Worker side, after the block's job: gives its handler back (a job that did not end
  // done ends the taking in stop mode and keeps its handler in pass-over mode), then
  // pairs the next ready record with a free handler into the block and configures it.
  // False when the worker has no further job.
  bool TakeNextJob(DispatchBlock* block);
  // Waits for every worker and tells how the run ended.
  RunOutcome FinishRun(uint32_t listed, uint32_t timeoutMs);
  // Lets every worker count as free and the dispatcher rest: all done events set.
  void SetAllDone();
  // Waits until every listed done event is set; without limit when timeoutMs is 0. With
  // the length of the list's last run, a long run is slept through until shortly before
  // that length and then polled.
  bool WaitAllListed(uint32_t listed, uint32_t timeoutMs, uint32_t expectedMicros);
  // The last run's length of the stored job list (0 when not known), and noting it.
  uint32_t ExpectedRunMicros() const;
  void NoteRunMicros(uint32_t micros);

  std::vector<std::unique_ptr<WorkThread_Win>> workers_;
  uint32_t state_ = kForemanIdle;
  std::vector<std::unique_ptr<DispatchBlock>> blocks_;
  uint32_t count_ = 0;
  std::vector<uint32_t> workerIndices_;
  IJobMgr* jobManager_ = nullptr;
  // Run state shared with the workers: the job list is taken from under listMutex_, and
  // workers stop taking jobs once stopRun_ is set (a job that did not end done in stop
  // mode, a refused ConfigureJob, a failed wait).
  std::mutex listMutex_;
  std::atomic<bool> taking_{false};    // inside RunJobs: workers take further jobs
  std::atomic<bool> stopRun_{false};
  std::atomic<bool> refused_{false};   // a worker's ConfigureJob refused its job
  uint32_t runMode_ = kRunStopAtFailure;
  std::shared_ptr<plat::WaitGroup> doneGroup_;
  std::vector<std::unique_ptr<plat::Event>> doneEvents_;  // manual-reset, one per worker
  // Per run: the workers that have a thread, and their done events.
  std::array<uint32_t, kMaxEncodeWorkers> liveIndex_{};
  std::array<plat::Event*, kMaxEncodeWorkers> liveDone_{};
  // How long the last run of each of a few job lists took, from the host's start of
  // waiting to the end of its last job (the encoder runs five lists per frame).
  struct LastRun {
    const IJobMgr* manager = nullptr;
    uint32_t micros = 0;
  };
  std::array<LastRun, 8> lastRuns_{};
  size_t nextRunSlot_ = 0;
};
