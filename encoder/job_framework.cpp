/*
 * Carries a job's outcome in its record and pairs ready records with free handlers for one run.
 * Handlers move between a free and a busy queue: GetNextJob takes the front one and JobDone
 * returns it at the back, while a cursor moves past the records already considered. ResetForRun
 * rebuilds both queues from the registered handlers and rewinds the cursor, so it belongs before
 * each run. The list stores bare pointers, so records and handlers must outlive their stay in it.
 */
#include "encoder/job_framework.h"

#include <algorithm>
#include <cstring>

#include "base/status.h"
#include "base/status_texts.h"

const char JobListMessages[2][kJobListMessageBytes] = {
    "Job Handler List Is Empty\t\t ",
    "Job Parameter List Is Empty\t ",
};

const char* JobStatusText(int32_t code) {
  // Codes are zero or negative and the table is indexed by their magnitude: -8 reads entry 8. The
  // bounds test comes first because a positive code would give a negative index.
  if (code > 0 || code <= -kErrorMessageRecordCount) return "";
  return ErrorMessageTable[-code];  // every record ends in NUL bytes
}

int32_t JobParameter::SetStatusText(const char* value) {
  if (value == nullptr) {
    text[0] = '\0';
    return 0;
  }
  size_t n = std::strlen(value);
  // A 300-character text keeps its first 255, leaving text[255] for the NUL.
  if (n > kJobTextBytes - 1) n = kJobTextBytes - 1;
  std::memcpy(text, value, n);
  text[n] = '\0';
  return 0;
}

void JobParameter::GetStatusText(char* out) const {
  // The bounded scan stops at 255 even if no NUL is found, so the terminator still fits a 256-byte
  // buffer.
  size_t n = ::strnlen(text, kJobTextBytes - 1);
  std::memcpy(out, text, n);
  out[n] = '\0';
}

void JobParameter::Fail(int32_t code) {
  status = kJobFailed;
  errorCode = code;
  SetStatusText(JobStatusText(code));
}

int32_t JobListMgr::AddJobParameters(JobParameter* const* records, uint32_t count) {
  if (count != 0 && records == nullptr) return 1;
  records_.insert(records_.end(), records, records + count);
  // Rewinding is harmless for records already handed out, since GetNextJob skips any whose status
  // is no longer ready.
  cursor_ = 0;
  return 0;
}

int32_t JobListMgr::AddJobHandlers(IJobHandler* const* handlers, uint32_t count) {
  if (count != 0 && handlers == nullptr) return 1;
  for (uint32_t i = 0; i < count; ++i) {
    handlers_.push_back(handlers[i]);
    free_.push_back(handlers[i]);
  }
  // The queues never hold more than the registered handlers: reserving now keeps the
  // per-frame hand-out free of allocation.
  free_.reserve(handlers_.size() + free_.size());
  busy_.reserve(handlers_.size() + free_.size());
  return 0;
}

int32_t JobListMgr::RemoveJobParametersByKey(uint32_t key) {
  records_.erase(std::remove_if(records_.begin(), records_.end(),
                                [key](const JobParameter* r) {
                                  return r != nullptr && r->key != nullptr && *r->key == key;
                                }),
                 records_.end());
  cursor_ = 0;
  return 0;
}

int32_t JobListMgr::RemoveJobHandlersByKey(uint32_t key) {
  // Only the registration list shrinks here; free_ and busy_ keep their entries until ResetForRun
  // rebuilds them.
  handlers_.erase(std::remove_if(handlers_.begin(), handlers_.end(),
                                 [key](const IJobHandler* h) {
                                   return h != nullptr && h->key != nullptr && *h->key == key;
                                 }),
                  handlers_.end());
  return 0;
}

int32_t JobListMgr::ClearJobParameters() {
  records_.clear();
  cursor_ = 0;
  return 0;
}

int32_t JobListMgr::ClearJobHandlers() {
  handlers_.clear();
  return 0;
}

int32_t JobListMgr::ClearAll() {
  handlers_.clear();
  records_.clear();
  cursor_ = 0;
  return 0;
}

int32_t JobListMgr::ResetForRun() {
  for (JobParameter* r : records_) {
    if (r == nullptr) continue;
    r->status = kJobReady;
    r->errorCode = 0;
  }
  cursor_ = 0;
  free_.clear();
  // A JobDone arriving after this finds its handler missing from busy_ and changes nothing, so the
  // handler is not queued twice.
  busy_.clear();
  free_.reserve(handlers_.size());
  busy_.reserve(handlers_.size());
  free_.insert(free_.end(), handlers_.begin(), handlers_.end());
  return 0;
}

uint32_t JobListMgr::GetNextJob(JobParameter** outRecord, IJobHandler** outHandler) {
  *outRecord = nullptr;
  *outHandler = nullptr;
  if (records_.empty()) return static_cast<uint32_t>(SetErrorCode(kJobListNoRecords));
  if (handlers_.empty()) {
    SetErrorCode(kJobListNoHandlers);
    return 0;
  }
  // Records before the cursor have been handed out in this run and may be written by
  // their workers right now: only the records from the cursor on are looked at.
  auto ready = std::find_if(records_.begin() + static_cast<std::ptrdiff_t>(cursor_),
                            records_.end(), [](const JobParameter* r) {
                              return r != nullptr && r->status == kJobReady;
                            });
  if (ready == records_.end()) return static_cast<uint32_t>(SetErrorCode(kJobListNoRecords));
  // Only take the record when a handler can run it: a record marked taken without a
  // handler would never run, yet look as if it had been dispatched.
  if (free_.empty() || free_.front() == nullptr) {
    SetErrorCode(kJobListNoHandlers);
    return 0;
  }
  IJobHandler* handler = free_.front();
  free_.erase(free_.begin());
  busy_.push_back(handler);
  (*ready)->status = kJobTaken;
  // With records 0 and 1 done and record 2 ready, the cursor becomes 3; skipped records are not
  // looked at again until it is rewound.
  cursor_ = static_cast<size_t>(ready - records_.begin()) + 1;
  *outRecord = *ready;
  *outHandler = handler;
  // Success leaves errorCode_ untouched, so it may still hold an earlier call's code.
  return 0;
}

int32_t JobListMgr::JobDone(JobParameter*, IJobHandler* handler) {
  auto it = std::find(busy_.begin(), busy_.end(), handler);
  if (it != busy_.end()) {
    busy_.erase(it);
    free_.push_back(handler);
  }
  return 0;
}

bool JobListMgr::AllJobsDone() const {
  // An empty list counts as done, while a null entry makes the answer false.
  for (const JobParameter* r : records_)
    if (r == nullptr || r->status != kJobDone) return false;
  return true;
}

void JobListMgr::GetErrorText(char* buffer) const {
  // Any stored code other than kJobListNoRecords selects the no-handlers message, which keeps the
  // index within the two rows.
  const int32_t code = (errorCode_ == kJobListNoRecords) ? kJobListNoRecords : kJobListNoHandlers;
  std::memcpy(buffer, JobListMessages[code], kJobListMessageBytes);
}
