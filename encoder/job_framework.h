// Job framework of the encoder: the job record, the handler interface that every stage
// implements and the job list that pairs ready records with free handlers.
//
// A job list is not locked itself: the dispatcher takes jobs from it under its own lock,
// on the host thread and on the workers. A record is written by the one worker that runs
// its job, between the start of the job and the worker's done event, and read by the host
// after that event.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/status.h"

enum JobStatus : uint32_t {
  kJobReady = 1,
  kJobTaken = 2,
  kJobDone = 3,
  kJobFailed = 4,
};

constexpr int kJobTextBytes = 256;

// One work item: names its input through the context pointer (a stage job descriptor)
// and receives the job's outcome.
class JobParameter {
 public:
  int32_t SetContext(void* value) {
    context = value;
    return 0;
  }
  int32_t GetContext(void** out) const {
    *out = context;
    return 0;
  }
  int32_t SetIndex(uint32_t value) {
    index = value;
    return 0;
  }
  uint32_t GetIndex() const { return index; }
  int32_t SetStatus(uint32_t value) {
    status = value;
    return 0;
  }
  uint32_t GetStatus() const { return status; }
  int32_t SetErrorCode(int32_t code) {
    errorCode = code;
    return 0;
  }
  int32_t GetErrorCode() const { return errorCode; }
  // Copies a NUL-terminated text, cut to the field's 255 characters.
  int32_t SetStatusText(const char* value);
  // Copies the text, NUL included, into out (room for 256 bytes).
  void GetStatusText(char* out) const;

  // Marks the job failed with a codec status code and that code's message text.
  void Fail(int32_t code);
  // Marks the job done; the error code stays as ResetForRun left it (0).
  void Succeed() { status = kJobDone; }

  const uint32_t* key = nullptr;  // only RemoveJobParametersByKey looks at it
  uint32_t status = kJobReady;
  int32_t errorCode = 0;
  char text[kJobTextBytes] = {};
  uint32_t index = 0;             // position among the jobs of its coded picture
  void* context = nullptr;        // Stage1JobDesc, Stage2JobDesc or Stage3JobDesc
};

// The message text of a codec status code (0 and -1 .. -41); an empty text for a code
// without a message. Never reads outside the table.
const char* JobStatusText(int32_t code);

// Base of the stage job handlers. ProcessJob runs on a worker thread; ConfigureJob runs
// after the record and the handler are paired and before the job runs: on the dispatching
// thread for a worker's first job of a run, on the worker itself for a job it takes after
// that. A handler is only ever used by one thread at a time.
//
// ProcessJob contract followed by every stage:
//  - null record: return -1, store nothing;
//  - null context: Fail(kErrNoInitialization), return -8;
//  - failure with code c: Fail(c), return c (kernel codes mapped to codec codes first);
//  - an exception inside the work: caught, treated as failure with -15;
//  - success: Succeed(), return 0.
// The worker ignores the return value: the outcome travels in the record only.
class IJobHandler {
 public:
  IJobHandler() = default;
  virtual ~IJobHandler() = default;
  IJobHandler(const IJobHandler&) = delete;
  IJobHandler& operator=(const IJobHandler&) = delete;

  virtual int32_t ProcessJob(JobParameter* record) = 0;
  virtual int32_t Reserved(uint32_t) { return 0; }
  virtual int32_t ConfigureJob(JobParameter*) { return 0; }
  virtual int32_t SetOption(uint32_t value) {
    optionWord = value;
    return 0;
  }
  virtual uint32_t GetOption(uint32_t*) { return optionWord; }

  const uint32_t* key = nullptr;  // only RemoveJobHandlersByKey looks at it

 protected:
  uint32_t optionWord = 0;
};

// The end of every handler's ProcessJob: runs `work` (which returns a codec status code),
// turns an exception inside it into kErrFatalException after calling `onException`, then
// fails the record with a non-zero code or marks it done. Returns the code.
template <class Work, class OnException>
int32_t FinishJob(JobParameter* record, Work&& work, OnException&& onException) {
  int32_t result;
  try {
    result = work();
  } catch (...) {
    onException();
    result = kErrFatalException;
  }
  if (result != 0) {
    record->Fail(result);
    return result;
  }
  record->Succeed();
  return 0;
}
template <class Work>
int32_t FinishJob(JobParameter* record, Work&& work) {
  return FinishJob(record, work, [] {});
}

// Job-list codes, also the index of their message in JobListMessages.
enum JobListCode : int32_t {
  kJobListNoHandlers = 0,
  kJobListNoRecords = 1,
};
constexpr int kJobListMessageBytes = 60;
extern const char JobListMessages[2][kJobListMessageBytes];

class IJobMgr {
 public:
  IJobMgr() = default;
  virtual ~IJobMgr() = default;
  IJobMgr(const IJobMgr&) = delete;
  IJobMgr& operator=(const IJobMgr&) = delete;

  virtual int32_t Initialize(uint32_t, uint32_t, uint32_t) = 0;
  virtual int32_t AddJobParameters(JobParameter* const* records, uint32_t count) = 0;
  virtual int32_t AddJobHandlers(IJobHandler* const* handlers, uint32_t count) = 0;
  // Reserved operations: do nothing, return 0.
  virtual int32_t Reserved1(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) { return 0; }
  virtual int32_t Reserved2(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) {
    return 0;
  }
  virtual int32_t Reserved3(uint32_t, uint32_t, uint32_t, uint32_t) { return 0; }
  virtual int32_t RemoveJobParametersByKey(uint32_t key) = 0;
  virtual int32_t RemoveJobHandlersByKey(uint32_t key) = 0;
  virtual int32_t ClearJobParameters() = 0;
  virtual int32_t ClearJobHandlers() = 0;
  virtual int32_t ClearAll() = 0;
  virtual int32_t ResetForRun() = 0;
  virtual uint32_t GetNextJob(JobParameter** outRecord, IJobHandler** outHandler) = 0;
  virtual int32_t JobDone(JobParameter* record, IJobHandler* handler) = 0;
  virtual int32_t SetErrorCode(int32_t code) = 0;
  virtual void GetErrorText(char* buffer) const = 0;
  // True when every record of the list has ended done: a run that leaves any record
  // ready, taken or failed has not done its work.
  virtual bool AllJobsDone() const = 0;
};

// Holds the records and handlers of one stage (pointers only: it never creates or
// deletes them) and hands out jobs in record order with handlers reused first in,
// first out.
class JobListMgr final : public IJobMgr {
 public:
  int32_t Initialize(uint32_t, uint32_t, uint32_t) override { return 0; }
  int32_t AddJobParameters(JobParameter* const* records, uint32_t count) override;
  int32_t AddJobHandlers(IJobHandler* const* handlers, uint32_t count) override;
  int32_t RemoveJobParametersByKey(uint32_t key) override;
  int32_t RemoveJobHandlersByKey(uint32_t key) override;
  int32_t ClearJobParameters() override;
  int32_t ClearJobHandlers() override;
  int32_t ClearAll() override;
  // Every record ready with error code 0; every registered handler free, none busy.
  int32_t ResetForRun() override;
  // 1 when no record is ready (or none exists); 0 otherwise. Both outputs null when
  // nothing can be handed out: no handler registered, or none free. A record is taken
  // only together with a free handler, so a job is never marked taken without running.
  uint32_t GetNextJob(JobParameter** outRecord, IJobHandler** outHandler) override;
  // Gives a busy handler back to the end of the free queue; anything else is ignored.
  int32_t JobDone(JobParameter* record, IJobHandler* handler) override;
  int32_t SetErrorCode(int32_t code) override {
    errorCode_ = code;
    return code;
  }
  // Copies the 60-byte message of the stored code (room for 60 bytes).
  void GetErrorText(char* buffer) const override;
  bool AllJobsDone() const override;

  const std::vector<JobParameter*>& Records() const { return records_; }
  size_t RegisteredHandlerCount() const { return handlers_.size(); }
  size_t FreeHandlerCount() const { return free_.size(); }
  size_t BusyHandlerCount() const { return busy_.size(); }
  int32_t ErrorCode() const { return errorCode_; }

 private:
  std::vector<JobParameter*> records_;
  std::vector<IJobHandler*> handlers_;
  std::vector<IJobHandler*> free_;  // first in, first out (at most a few entries)
  std::vector<IJobHandler*> busy_;
  size_t cursor_ = 0;  // first record not yet handed out in this run
  int32_t errorCode_ = kJobListNoHandlers;
};
