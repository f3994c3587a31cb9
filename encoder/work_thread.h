// One encoder worker: an operating-system thread that waits for a start or a quit
// event, runs the job of its dispatch block and reports back through its callback.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>

#include "encoder/job_framework.h"
#include "platform/event.h"
#include "platform/spin.h"
#include "platform/thread.h"

// Hand-over record of one worker, owned by the foreman.
struct DispatchBlock {
  JobParameter* record = nullptr;   // current or last job of this run
  IJobHandler* handler = nullptr;
  plat::Event* doneEvent = nullptr;
  uint32_t workerIndex = 0;
  // 0 from the hand-over until the job has ended; set before doneEvent, so a dispatcher
  // that polls it still waits on the event for the hand-back itself.
  std::atomic<uint32_t> finished{1};
};

// The jobs of a frame's stages follow each other within tens of microseconds: a worker or
// dispatcher that has just finished polls a little while (plat::SpinUntil) before it sleeps.
// How long before the expected end of a run the dispatcher wakes to poll for it.
constexpr uint32_t kWakeLeadMicroseconds = 150;

// Called by a worker on its own thread.
class IThreadCallback {
 public:
  virtual ~IThreadCallback() = default;
  virtual int32_t ExecuteJob(DispatchBlock* block) = 0;
  virtual int32_t JobFinished(DispatchBlock* block) = 0;
};

// Worker codes, also minus the index of their message in WorkThreadMessages.
enum WorkThreadCode : int32_t {
  kWorkerOk = 0,
  kWorkerNoMemory = -1,
  kWorkerNoEvent = -2,
  kWorkerNoThread = -3,
  kWorkerNotFreeToCreate = -4,
  kWorkerNotFreeToDelete = -5,
  kWorkerNotFreeToStart = -6,
};
constexpr int kWorkThreadMessageBytes = 60;
extern const char WorkThreadMessages[7][kWorkThreadMessageBytes];

enum WorkThreadState : uint32_t {
  kWorkerNoThreadState = 0,
  kWorkerIdle = 1,
  kWorkerBusy = 2,
};

class ICodecWorkThread {
 public:
  ICodecWorkThread() = default;
  virtual ~ICodecWorkThread() = default;
  ICodecWorkThread(const ICodecWorkThread&) = delete;
  ICodecWorkThread& operator=(const ICodecWorkThread&) = delete;

  virtual int32_t Create(uint32_t index) = 0;
  virtual int32_t Destroy() = 0;
  virtual int32_t SetCallback(IThreadCallback* callback) = 0;
  virtual int32_t StartJob(DispatchBlock* block) = 0;
  virtual int32_t Reserved(uint32_t) { return 0; }
  virtual uint32_t GetState() const = 0;
  virtual uint32_t GetKind() const = 0;
  virtual const char* GetErrorText() const = 0;
  virtual int32_t SetPriority(int32_t priority) = 0;
};

class WorkThread : public ICodecWorkThread {};

class WorkThread_Win final : public WorkThread {
 public:
  WorkThread_Win() = default;
  // Ends the thread as Destroy does (quit, then join).
  ~WorkThread_Win() override;

  // Creates the start and quit events and starts the thread: 0, -2, -3, or -4 when
  // the worker already has a thread.
  int32_t Create(uint32_t index) override;
  // Tells the thread to quit and joins it (it is never terminated or detached):
  // 0, or -5 when the worker has no thread.
  int32_t Destroy() override;
  int32_t SetCallback(IThreadCallback* callback) override {
    callback_ = callback;
    return 0;
  }
  // Hands the block to the idle thread: 0, or -6 when the worker is not idle.
  int32_t StartJob(DispatchBlock* block) override;
  uint32_t GetState() const override { return state_.load(std::memory_order_acquire); }
  uint32_t GetKind() const override { return 3; }
  const char* GetErrorText() const override;
  // Workers run at the default priority; nothing changes it.
  int32_t SetPriority(int32_t) override { return 0; }

  int32_t ErrorCode() const { return errorCode_; }

 private:
  void ThreadProc(uint32_t taken);
  void EndThread();

  IThreadCallback* callback_ = nullptr;
  DispatchBlock* block_ = nullptr;
  std::unique_ptr<plat::Event> startEvent_;  // auto-reset
  std::unique_ptr<plat::Event> quitEvent_;   // auto-reset, same group as the start event
  std::atomic<uint32_t> state_{kWorkerNoThreadState};
  // Hand-overs so far: the thread polls it before it waits on the start event, which a
  // hand-over still sets (a start already taken by polling leaves that event stale).
  std::atomic<uint32_t> startCount_{0};
  int32_t errorCode_ = kWorkerOk;
  std::unique_ptr<plat::Thread> thread_;
};
