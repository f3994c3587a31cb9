// Job records, job lists, workers and the dispatcher.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "base/status.h"
#include "encoder/job_framework.h"
#include "encoder/thread_foreman.h"
#include "encoder/work_thread.h"
#include "platform/diag.h"

namespace {

// A handler that logs which job ran, can fail, throw, sleep, or refuse ConfigureJob.
class TestHandler : public IJobHandler {
 public:
  // One log is shared by all handlers of a test. The mutex guards the vectors while workers run;
  // the tests read them without it once RunJobs has returned.
  struct Log {
    std::mutex mutex;
    std::vector<uint32_t> order;  // record index in the order the jobs started
    std::vector<std::thread::id> threads;
    std::vector<std::thread::id> configureThreads;  // in the order the jobs were configured
    std::atomic<int> running{0};
    std::atomic<int> maxRunning{0};
  };
  explicit TestHandler(Log* log) : log_(log) {}

  // Ends in one of three ways: an exception that leaves the record's status alone, a failure
  // stored in the record and returned as the same code, or success with 0.
  int32_t ProcessJob(JobParameter* record) override {
    if (record == nullptr) return -1;
    const int now = ++log_->running;
    int seen = log_->maxRunning.load();
    // Raises the maximum without a lock. A failed exchange reloads seen with the current value, so
    // the loop ends as soon as another thread has stored a number at least as large as now.
    while (now > seen && !log_->maxRunning.compare_exchange_weak(seen, now)) {
    }
    {
      std::lock_guard<std::mutex> lock(log_->mutex);
      log_->order.push_back(record->GetIndex());
      log_->threads.push_back(std::this_thread::get_id());
    }
    // Hold until as many jobs run at once (bounded), so a test can order a failure after
    // another job's start however the machine schedules the workers.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (log_->running.load() < holdUntilRunning && std::chrono::steady_clock::now() < until)
      std::this_thread::yield();
    if (sleepMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(sleepMs));
    // Counted down before the throw and the failure return, so running is back to 0 whichever way
    // the job ends.
    --log_->running;
    if (record->GetIndex() == throwAt) throw std::runtime_error("job");
    if (record->GetIndex() == failAt) {
      record->Fail(kErrBitCostComputation);
      return kErrBitCostComputation;
    }
    record->Succeed();
    return 0;
  }
  // A refusal returns a non-zero code and sets only the text. It does not mark the record failed,
  // which is why tests find a refused record still in the taken state.
  int32_t ConfigureJob(JobParameter* record) override {
    ++configured;
    {
      std::lock_guard<std::mutex> lock(log_->mutex);
      log_->configureThreads.push_back(std::this_thread::get_id());
    }
    if (record->GetIndex() == refuseAt) {
      record->SetStatusText("refused");
      return -8;
    }
    return 0;
  }

  // JobSet numbers its records from 0, so ~0u matches no record and the behaviour stays switched
  // off until a test sets an index.
  uint32_t failAt = ~0u;
  uint32_t throwAt = ~0u;
  uint32_t refuseAt = ~0u;
  int sleepMs = 0;
  // With 0 the wait in ProcessJob ends at once. A value above the number of jobs that can run
  // together would hold each job for the full ten seconds.
  int holdUntilRunning = 0;
  int configured = 0;

 private:
  Log* log_;
};

// Owns the records and a parallel list of their addresses. The records vector must not grow after
// construction, since reallocation would leave the pointers dangling.
struct JobSet {
  explicit JobSet(size_t jobs) : records(jobs) {
    for (size_t i = 0; i < jobs; ++i) {
      records[i].SetIndex(static_cast<uint32_t>(i));
      pointers.push_back(&records[i]);
    }
  }
  std::vector<JobParameter> records;
  std::vector<JobParameter*> pointers;
};

std::string ListText(const JobListMgr& list) {
  char text[kJobListMessageBytes];
  list.GetErrorText(text);
  return std::string(text);
}

// ---------------------------------------------------------------------------------
// JobListMgr
// ---------------------------------------------------------------------------------

TEST(JobList, EmptyListsReportTheirCodesAndTexts) {
  TestHandler::Log log;
  TestHandler h(&log);
  IJobHandler* handlers[] = {&h};
  // A non-null dummy that is never dereferenced. It shows that GetNextJob itself clears the output
  // pointers when it has nothing to hand out.
  JobParameter* r = reinterpret_cast<JobParameter*>(1);
  IJobHandler* hp = &h;

  JobListMgr noRecords;
  noRecords.AddJobHandlers(handlers, 1);
  // 1 means that no record is left to take. Having records but no free handler gives 0 with null
  // pointers instead, so callers must check the pointers as well as the result.
  EXPECT_EQ(noRecords.GetNextJob(&r, &hp), 1u);
  EXPECT_EQ(r, nullptr);
  EXPECT_EQ(hp, nullptr);
  EXPECT_EQ(ListText(noRecords), "Job Parameter List Is Empty\t ");

  JobSet jobs(2);
  JobListMgr noHandlers;
  noHandlers.AddJobParameters(jobs.pointers.data(), 2);
  // Plants a different code first, so the check below proves that GetNextJob replaced it.
  noHandlers.SetErrorCode(kJobListNoRecords);
  EXPECT_EQ(noHandlers.GetNextJob(&r, &hp), 0u);
  EXPECT_EQ(r, nullptr);
  EXPECT_EQ(hp, nullptr);
  EXPECT_EQ(noHandlers.ErrorCode(), kJobListNoHandlers);
  EXPECT_EQ(ListText(noHandlers), "Job Handler List Is Empty\t\t ");
  EXPECT_EQ(jobs.records[0].GetStatus(), kJobReady);
}

// Three ready records and two free handlers registered in the order h1, h2.
class JobListOfThree : public ::testing::Test {
 protected:
  // Declared before the handlers because they take its address, and members are built in
  // declaration order.
  TestHandler::Log log;
  TestHandler h1{&log}, h2{&log};
  IJobHandler* handlers[2] = {&h1, &h2};
  JobSet jobs{3};
  JobListMgr list;
  void SetUp() override {
    list.AddJobParameters(jobs.pointers.data(), 3);
    list.AddJobHandlers(handlers, 2);
  }
};

TEST_F(JobListOfThree, HandsOutRecordsInOrderAndReusesHandlersFirstInFirstOut) {
  list.ResetForRun();

  JobParameter* r = nullptr;
  IJobHandler* h = nullptr;
  ASSERT_EQ(list.GetNextJob(&r, &h), 0u);
  EXPECT_EQ(r, &jobs.records[0]);
  EXPECT_EQ(h, &h1);
  ASSERT_EQ(list.GetNextJob(&r, &h), 0u);
  EXPECT_EQ(r, &jobs.records[1]);
  EXPECT_EQ(h, &h2);
  EXPECT_EQ(jobs.records[1].GetStatus(), kJobTaken);

  // No free handler: the third record is not taken and stays ready.
  EXPECT_EQ(list.GetNextJob(&r, &h), 0u);
  EXPECT_EQ(r, nullptr);
  EXPECT_EQ(h, nullptr);
  EXPECT_EQ(jobs.records[2].GetStatus(), kJobReady);

  list.JobDone(nullptr, &h1);
  list.JobDone(nullptr, &h1);  // a second give-back changes nothing
  TestHandler stranger(&log);
  list.JobDone(nullptr, &stranger);
  // h1 counts once despite being given back twice, and the unregistered handler is not taken in.
  // h2 is still out, hence one free and one busy.
  EXPECT_EQ(list.FreeHandlerCount(), 1u);
  EXPECT_EQ(list.BusyHandlerCount(), 1u);
  ASSERT_EQ(list.GetNextJob(&r, &h), 0u);
  EXPECT_EQ(r, &jobs.records[2]);
  EXPECT_EQ(h, &h1);

  // Every record taken: 1.
  list.JobDone(nullptr, &h2);
  EXPECT_EQ(list.GetNextJob(&r, &h), 1u);
  EXPECT_EQ(r, nullptr);
  // The records were taken but none was marked done. Giving a handler back with a null record does
  // not finish a job.
  EXPECT_FALSE(list.AllJobsDone());
}

TEST_F(JobListOfThree, ResetForRunMakesEveryRecordReadyAndEveryHandlerFree) {
  JobParameter* r = nullptr;
  IJobHandler* h = nullptr;
  // The first record is failed and the second finished, so the reset has to clear both kinds of
  // end state as well as two busy handlers.
  list.GetNextJob(&r, &h);
  r->Fail(kErrInvalidQuantLevel);
  list.GetNextJob(&r, &h);
  r->Succeed();
  EXPECT_STREQ(jobs.records[0].text, "HDCODEC Error Invalid Quant Level");
  EXPECT_EQ(jobs.records[0].GetErrorCode(), kErrInvalidQuantLevel);

  list.ResetForRun();
  for (const JobParameter& rec : jobs.records) {
    EXPECT_EQ(rec.GetStatus(), kJobReady);
    EXPECT_EQ(rec.GetErrorCode(), 0);
  }
  EXPECT_EQ(list.FreeHandlerCount(), 2u);
  EXPECT_EQ(list.BusyHandlerCount(), 0u);
  list.GetNextJob(&r, &h);
  // The reset also restores the registration order, so h1 comes first again.
  EXPECT_EQ(h, &h1);
}

TEST(JobList, RemoveByKeyKeepsTheOrderOfTheRest) {
  JobSet jobs(5);
  const uint32_t seven = 7, eight = 8;
  jobs.records[1].key = &seven;
  jobs.records[2].key = &seven;  // adjacent matches
  jobs.records[4].key = &eight;
  JobListMgr list;
  list.AddJobParameters(jobs.pointers.data(), 5);
  // Records 1 and 2 go, leaving 0, 3 and 4. The adjacent pair catches a removal loop that steps
  // over the element sliding into the erased place.
  list.RemoveJobParametersByKey(7);
  ASSERT_EQ(list.Records().size(), 3u);
  EXPECT_EQ(list.Records()[0], &jobs.records[0]);
  EXPECT_EQ(list.Records()[1], &jobs.records[3]);
  EXPECT_EQ(list.Records()[2], &jobs.records[4]);

  TestHandler::Log log;
  TestHandler a(&log), b(&log);
  b.key = &eight;
  IJobHandler* handlers[] = {&a, &b};
  list.AddJobHandlers(handlers, 2);
  list.RemoveJobHandlersByKey(8);
  EXPECT_EQ(list.RegisteredHandlerCount(), 1u);
}

TEST(JobList, StatusTextLookupStaysInsideTheTable) {
  JobParameter r;
  r.Fail(kErrEncodeBufferOverflow);
  EXPECT_STREQ(r.text, "HDCODEC Error Encode Buffer Overflow  \t");
  // Codes without a text, positive or far out of range, must give an empty string. The text of the
  // previous failure must not linger either.
  for (int32_t code : {1, 12, -42, -9999}) {
    r.Fail(code);
    EXPECT_STREQ(r.text, "") << code;
  }
  std::string longText(400, 'x');
  r.SetStatusText(longText.c_str());
  // The 400 characters are cut to 255, which leaves room for the terminator.
  EXPECT_EQ(std::strlen(r.text), 255u);
}

// The shared end of the handlers' ProcessJob: a code fails the record with that code, an
// exception fails it with -15 after the cleanup ran, and only 0 marks it done.
TEST(JobList, FinishJobRecordsTheOutcomeOfTheWork) {
  struct Case {
    const char* name;
    int32_t code;  // what the work returns
    bool throws;
    int32_t result;
    uint32_t status;
  };
  const Case cases[] = {
      {"success", 0, false, 0, kJobDone},
      {"failure", kErrEncodeBufferOverflow, false, kErrEncodeBufferOverflow, kJobFailed},
      {"exception", 0, true, kErrFatalException, kJobFailed},
  };
  for (const Case& c : cases) {
    JobParameter r;
    r.status = kJobTaken;
    int cleanups = 0;
    const int32_t result = FinishJob(
        &r,
        [&]() -> int32_t {
          if (c.throws) throw std::runtime_error("work");
          return c.code;
        },
        [&] { ++cleanups; });
    EXPECT_EQ(result, c.result) << c.name;
    EXPECT_EQ(r.GetStatus(), c.status) << c.name;
    EXPECT_EQ(r.GetErrorCode(), c.result) << c.name;
    // Cleanup runs only on the exception path. Work that returns a failure code gets no cleanup
    // call from FinishJob.
    EXPECT_EQ(cleanups, c.throws ? 1 : 0) << c.name;
    if (c.result != 0) {
      EXPECT_STREQ(r.text, JobStatusText(c.result)) << c.name;
    }
  }
}

// ---------------------------------------------------------------------------------
// Workers
// ---------------------------------------------------------------------------------

TEST(WorkThread, StateCodesAndTexts) {
  WorkThread_Win w;
  EXPECT_EQ(w.GetState(), kWorkerNoThreadState);
  EXPECT_STREQ(w.GetErrorText(), "Worker Thread Succesful\t\t\t\t\t\t");
  // With no thread created there is nothing to destroy, so the call is refused and the error text
  // changes to match.
  EXPECT_EQ(w.Destroy(), kWorkerNotFreeToDelete);
  EXPECT_STREQ(w.GetErrorText(), "Worker Thread Error Thread Not free to delete\t");
  DispatchBlock block;
  EXPECT_EQ(w.StartJob(&block), kWorkerNotFreeToStart);
  ASSERT_EQ(w.Create(0), 0);
  EXPECT_EQ(w.GetState(), kWorkerIdle);
  EXPECT_EQ(w.Create(0), kWorkerNotFreeToCreate);
  EXPECT_EQ(w.GetState(), kWorkerIdle);  // the running thread is kept
  EXPECT_STREQ(w.GetErrorText(), "Worker Thread Error Thread Not free to create\t");
  EXPECT_EQ(w.Destroy(), 0);
  EXPECT_EQ(w.GetState(), kWorkerNoThreadState);
  EXPECT_EQ(w.GetKind(), 3u);
}

TEST(WorkThread, StartJobOnABusyWorkerIsRefused) {
  // Keeps the worker busy until the test sets release, so the second StartJob is certain to meet a
  // running job. JobFinished then signals the event the test waits on.
  struct Gate : IThreadCallback {
    std::atomic<bool> release{false};
    std::atomic<int> ran{0};
    int32_t ExecuteJob(DispatchBlock*) override {
      while (!release) std::this_thread::yield();
      ++ran;
      return 0;
    }
    int32_t JobFinished(DispatchBlock* b) override {
      b->doneEvent->Set();
      return 0;
    }
  } gate;
  // Locals are destroyed in reverse order, so the worker declared further down goes before the
  // block, the event and the gate it uses.
  plat::Event done(plat::Event::Mode::kManualReset);
  DispatchBlock block;
  block.doneEvent = &done;
  WorkThread_Win w;
  ASSERT_EQ(w.Create(0), 0);
  w.SetCallback(&gate);
  ASSERT_EQ(w.StartJob(&block), 0);
  EXPECT_EQ(w.StartJob(&block), kWorkerNotFreeToStart);
  EXPECT_STREQ(w.GetErrorText(), "Worker Thread Error Thread Not free to start new job");
  gate.release = true;
  ASSERT_TRUE(done.Wait(5000));
  // One run only: the refused start was neither queued nor run later.
  EXPECT_EQ(gate.ran.load(), 1);
  // Read with no further wait, so the worker must already count as idle by the time the event is
  // set.
  EXPECT_EQ(w.GetState(), kWorkerIdle);
}

// ---------------------------------------------------------------------------------
// Dispatcher
// ---------------------------------------------------------------------------------

class ForemanTest : public ::testing::Test {
 protected:
  // Builds fresh records and handlers and hands them to the list and the dispatcher. The list
  // holds the old pointers until ClearAll, so nothing may use it before then. A failing ASSERT
  // here leaves only this helper, not the calling test.
  void Prepare(size_t jobCount, size_t handlerCount) {
    jobs = std::make_unique<JobSet>(jobCount);
    handlers.clear();
    for (size_t i = 0; i < handlerCount; ++i) handlers.push_back(std::make_unique<TestHandler>(&log));
    std::vector<IJobHandler*> hp;
    for (auto& h : handlers) hp.push_back(h.get());
    list.ClearAll();
    list.AddJobParameters(jobs->pointers.data(), static_cast<uint32_t>(jobCount));
    list.AddJobHandlers(hp.data(), static_cast<uint32_t>(hp.size()));
    list.ResetForRun();
    ASSERT_EQ(foreman.SetJobManager(&list), 0);
  }

  TestHandler::Log log;
  std::unique_ptr<JobSet> jobs;
  std::vector<std::unique_ptr<TestHandler>> handlers;
  JobListMgr list;
  // Declared last so that it is destroyed first, while the list, handlers, records and log that
  // its workers use still exist.
  ThreadForeman foreman;
};

TEST_F(ForemanTest, OneWorkerRunsEveryJobOnceInRecordOrder) {
  ASSERT_EQ(foreman.SetThreadCount(1), 0);
  Prepare(3, 1);
  ASSERT_EQ(foreman.RunJobs(0, 0), 0);
  // The exact order can be checked only because a single worker leaves no race between jobs.
  EXPECT_EQ(log.order, (std::vector<uint32_t>{0, 1, 2}));
  for (auto& t : log.threads) EXPECT_EQ(t, log.threads[0]);
  EXPECT_NE(log.threads[0], std::this_thread::get_id());
  EXPECT_TRUE(list.AllJobsDone());
  EXPECT_EQ(foreman.State(), kForemanIdle);
}

TEST_F(ForemanTest, ManyJobsOnManyWorkersEachRunExactlyOnce) {
  for (uint32_t workers : {2u, 4u, 8u, 16u}) {
    ASSERT_EQ(foreman.SetThreadCount(workers), 0);
    // There are never more handlers than jobs: 2 and 4 workers get as many handlers, 8 and 16
    // workers get 8.
    Prepare(8, workers < 8 ? workers : 8);
    log.order.clear();
    for (auto& h : handlers) h->sleepMs = 1;
    for (int run = 0; run < 3; ++run) {
      list.ResetForRun();
      ASSERT_EQ(foreman.RunJobs(0, 0), 0) << workers;
    }
    std::vector<int> count(8, 0);
    for (uint32_t i : log.order) ++count[i];
    // Three runs over eight records must log each index three times. A lost job would give less
    // and a repeated one more.
    for (int c : count) EXPECT_EQ(c, 3) << workers;
    // The maximum is not cleared between pool sizes. The bound still holds because the sizes rise,
    // so an earlier peak of at most 2 also fits under 4, 8 and 16.
    EXPECT_LE(log.maxRunning.load(), static_cast<int>(workers));
  }
}

// The dispatcher sleeps through a run about as long as the list's last one and polls near
// its end: runs that take much longer or much shorter than the one before still end with
// every job done once.
TEST_F(ForemanTest, RunsLongerOrShorterThanTheLastOneEndComplete) {
  ASSERT_EQ(foreman.SetThreadCount(4), 0);
  Prepare(8, 4);
  // Covers an equal run (2 after 2), a much longer one (12 after 2) and much shorter ones (0 after
  // 12 and 0 after 3).
  for (int sleepMs : {2, 2, 12, 0, 3, 0}) {
    for (auto& h : handlers) h->sleepMs = sleepMs;
    log.order.clear();
    list.ResetForRun();
    ASSERT_EQ(foreman.RunJobs(0, 0), 0) << sleepMs;
    EXPECT_TRUE(list.AllJobsDone());
    std::vector<uint32_t> order = log.order;
    // Four workers start jobs in no fixed order, so the indices are sorted before comparing. A
    // missing or repeated job still shows.
    std::sort(order.begin(), order.end());
    EXPECT_EQ(order, (std::vector<uint32_t>{0, 1, 2, 3, 4, 5, 6, 7})) << sleepMs;
  }
}

TEST_F(ForemanTest, FourWorkersTwoJobsLeaveTheOthersIdle) {
  ASSERT_EQ(foreman.SetThreadCount(4), 0);
  Prepare(2, 4);
  ASSERT_EQ(foreman.RunJobs(0, 0), 0);
  EXPECT_EQ(log.order.size(), 2u);
  // Free handlers are handed out first in, first out, so two jobs never reach the third and fourth
  // handler, even if the first job ends early.
  EXPECT_EQ(handlers[2]->configured + handlers[3]->configured, 0);
}

TEST_F(ForemanTest, AFailedJobFailsTheRunAfterTheOthersEndedAndKeepsItsCode) {
  ASSERT_EQ(foreman.SetThreadCount(2), 0);
  Prepare(2, 2);
  handlers[0]->failAt = 0;  // job 0 fails as soon as job 1 has started
  handlers[0]->holdUntilRunning = 2;
  // Keeps job 1 running well past the failure of job 0, so RunJobs returning early would show up
  // as a non-zero running count below.
  handlers[1]->sleepMs = 100;
  // The run itself reports only -1; the specific code has to be read from the failed record.
  EXPECT_EQ(foreman.RunJobs(0, 0), -1);
  EXPECT_EQ(log.running.load(), 0);  // nothing runs after RunJobs returned
  EXPECT_EQ(jobs->records[0].GetStatus(), kJobFailed);
  EXPECT_EQ(jobs->records[0].GetErrorCode(), kErrBitCostComputation);
  EXPECT_EQ(jobs->records[1].GetStatus(), kJobDone);
  // The pool is usable again.
  handlers[0]->failAt = ~0u;
  list.ResetForRun();
  EXPECT_EQ(foreman.RunJobs(0, 0), 0);
}

TEST_F(ForemanTest, AnEscapingExceptionFailsItsJobWithFatalException) {
  ASSERT_EQ(foreman.SetThreadCount(1), 0);
  Prepare(3, 1);
  // With one worker the jobs go in order: 0 succeeds, 1 throws and 2 is never handed out.
  handlers[0]->throwAt = 1;
  EXPECT_EQ(foreman.RunJobs(0, 0), -1);
  EXPECT_EQ(jobs->records[1].GetStatus(), kJobFailed);
  EXPECT_EQ(jobs->records[1].GetErrorCode(), kErrFatalException);
  EXPECT_EQ(jobs->records[2].GetStatus(), kJobReady);  // never started
}

TEST_F(ForemanTest, ConfigureFailurePrintsTheDumpForWorkersWithARecord) {
  ASSERT_EQ(foreman.SetThreadCount(3), 0);
  Prepare(3, 3);
  // Job 0 stays busy while job 1 is configured, so job 1 goes to worker 1.
  for (auto& h : handlers) {
    h->refuseAt = 1;
    h->sleepMs = 100;
  }
  // Must exist before RunJobs, because the dump is printed during the run.
  plat::ScopedDiagCapture capture;
  EXPECT_EQ(foreman.RunJobs(0, 0), -1);
  const std::string text = capture.Text();
  // Worker 2 never received a record, so the first section has two lines while the worker section
  // has three. Job 0 has an empty status text, which leaves two spaces before its line break.
  EXPECT_EQ(text,
            "Job Parameter Error :\n"
            "Thread Index = 0, Job Status  \n"
            "Thread Index = 1, Job Status refused \n"
            "Worker Thread Errors :\n"
            "Thread Index = 0, Job Status Worker Thread Succesful\t\t\t\t\t\t \n"
            "Thread Index = 1, Job Status Worker Thread Succesful\t\t\t\t\t\t \n"
            "Thread Index = 2, Job Status Worker Thread Succesful\t\t\t\t\t\t \n"
            "Job List Manager Error's :\n"
            "Job Handler List Is Empty\t\t \n");
  // A refused record stays taken, neither failed nor done, so the list does not count as finished.
  EXPECT_EQ(jobs->records[1].GetStatus(), kJobTaken);
  EXPECT_FALSE(list.AllJobsDone());
}

TEST_F(ForemanTest, AWorkerConfiguresTheJobsItTakesAndARefusalThereFailsTheRun) {
  ASSERT_EQ(foreman.SetThreadCount(1), 0);
  Prepare(4, 1);
  handlers[0]->refuseAt = 2;
  plat::ScopedDiagCapture capture;
  EXPECT_EQ(foreman.RunJobs(0, 0), -1);
  // Job 2 was refused before ProcessJob, so it is missing from the order although it was taken.
  EXPECT_EQ(log.order, (std::vector<uint32_t>{0, 1}));
  // Job 0 is configured here, jobs 1 and 2 by the worker that ran job 0.
  ASSERT_EQ(log.configureThreads.size(), 3u);
  EXPECT_EQ(log.configureThreads[0], std::this_thread::get_id());
  EXPECT_EQ(log.configureThreads[1], log.threads[0]);
  EXPECT_EQ(log.configureThreads[2], log.threads[0]);
  EXPECT_EQ(jobs->records[2].GetStatus(), kJobTaken);
  EXPECT_EQ(jobs->records[3].GetStatus(), kJobReady);  // never taken after the refusal
  EXPECT_NE(capture.Text().find("Thread Index = 0, Job Status refused \n"), std::string::npos);
  // The pool is usable again.
  handlers[0]->refuseAt = ~0u;
  list.ResetForRun();
  EXPECT_EQ(foreman.RunJobs(0, 0), 0);
  EXPECT_TRUE(list.AllJobsDone());
}

TEST_F(ForemanTest, RecordsWithoutHandlersNeverCountAsSuccess) {
  ASSERT_EQ(foreman.SetThreadCount(2), 0);
  Prepare(2, 0);
  // No job runs and so no job fails, which a check for failed records alone would report as
  // success.
  EXPECT_EQ(foreman.RunJobs(0, 0), -1);
  EXPECT_TRUE(log.order.empty());
}

TEST_F(ForemanTest, PassOverModeStillFailsTheRun) {
  ASSERT_EQ(foreman.SetThreadCount(1), 0);
  Prepare(3, 2);
  handlers[0]->failAt = 0;
  // The flag changes only whether later jobs still run; one failed job is enough to make the
  // result -1.
  EXPECT_EQ(foreman.RunJobs(kRunPassOverFailure, 0), -1);
  EXPECT_EQ(log.order.size(), 3u);  // the jobs after the failed one still ran
}

TEST_F(ForemanTest, PoolResizeStopAndRestart) {
  ASSERT_EQ(foreman.SetThreadCount(4), 0);
  EXPECT_EQ(foreman.LiveWorkerCount(), 4u);
  ASSERT_EQ(foreman.SetThreadCount(2), 0);
  EXPECT_EQ(foreman.GetThreadCount(), 2u);
  EXPECT_EQ(foreman.LiveWorkerCount(), 2u);

  ASSERT_EQ(foreman.SetThreadCount(4), 0);
  EXPECT_EQ(foreman.StopThreads(), 0);
  EXPECT_EQ(foreman.LiveWorkerCount(), 0u);
  // Stopping ends the threads but keeps the configured count. Setting the same count of 4 again
  // further down must therefore start workers, not return early because the number is unchanged.
  EXPECT_EQ(foreman.GetThreadCount(), 4u);
  // A second stop finds no thread to end and reports that instead of 0.
  EXPECT_EQ(foreman.StopThreads(), kWorkerNotFreeToDelete);

  // A stopped pool fails a run at once instead of waiting for absent workers.
  Prepare(2, 2);
  EXPECT_EQ(foreman.RunJobs(0, 0), -1);
  EXPECT_TRUE(log.order.empty());

  ASSERT_EQ(foreman.SetThreadCount(4), 0);
  EXPECT_EQ(foreman.LiveWorkerCount(), 4u);
  // The reset readies the records again after the failed run on the stopped pool.
  list.ResetForRun();
  EXPECT_EQ(foreman.RunJobs(0, 0), 0);
  EXPECT_EQ(log.order.size(), 2u);
}

TEST_F(ForemanTest, CountsAboveSixteenAreCappedAndAnEmptyPoolFails) {
  Prepare(1, 1);
  EXPECT_EQ(foreman.RunJobs(0, 0), -1);  // no workers yet
  ASSERT_EQ(foreman.SetThreadCount(40), 0);
  // 40 is accepted but stored as the maximum, so the reported count and the live workers agree.
  EXPECT_EQ(foreman.GetThreadCount(), kMaxEncodeWorkers);
  EXPECT_EQ(foreman.LiveWorkerCount(), kMaxEncodeWorkers);
  list.ResetForRun();
  EXPECT_EQ(foreman.RunJobs(0, 0), 0);
  // Zero is a valid count that empties the pool; it is the next run that fails, not this call.
  ASSERT_EQ(foreman.SetThreadCount(0), 0);
  EXPECT_EQ(foreman.LiveWorkerCount(), 0u);
  list.ResetForRun();
  EXPECT_EQ(foreman.RunJobs(0, 0), -1);
}

TEST_F(ForemanTest, PoolChangesAreRefusedWhileARunIsGoing) {
  // ConfigureJob runs inside RunJobs (on the dispatching thread, or on a worker for a job
  // it takes itself): a pool change from there must be refused, and the run must still
  // complete.
  struct Meddler : TestHandler {
    Meddler(Log* log, ThreadForeman* f) : TestHandler(log), foreman(f) {}
    int32_t ConfigureJob(JobParameter* record) override {
      results.push_back(foreman->SetThreadCount(1));
      results.push_back(foreman->StopThreads());
      results.push_back(foreman->SetJobManager(nullptr));
      results.push_back(foreman->RunJobs(0, 0));
      return TestHandler::ConfigureJob(record);
    }
    ThreadForeman* foreman;
    std::vector<int32_t> results;
  };
  ASSERT_EQ(foreman.SetThreadCount(2), 0);
  jobs = std::make_unique<JobSet>(3);
  // Prepare creates plain TestHandlers, so the list is filled by hand here.
  Meddler a(&log, &foreman), b(&log, &foreman);
  IJobHandler* hp[] = {&a, &b};
  list.AddJobParameters(jobs->pointers.data(), 3);
  list.AddJobHandlers(hp, 2);
  list.ResetForRun();
  ASSERT_EQ(foreman.SetJobManager(&list), 0);
  EXPECT_EQ(foreman.RunJobs(0, 0), 0);
  for (const auto* m : {&a, &b})
    for (int32_t r : m->results) EXPECT_EQ(r, -1);
  // The refused SetThreadCount(1) and StopThreads left both workers alive, and all three jobs ran.
  EXPECT_EQ(foreman.LiveWorkerCount(), 2u);
  EXPECT_EQ(log.order.size(), 3u);
}

TEST_F(ForemanTest, AShrunkStoppedPoolRestartsOnlyTheWorkersItKeeps) {
  ASSERT_EQ(foreman.SetThreadCount(4), 0);
  ASSERT_EQ(foreman.StopThreads(), 0);
  // Sets a smaller count while no thread is alive: only two of the four stopped workers may come
  // back.
  ASSERT_EQ(foreman.SetThreadCount(2), 0);
  EXPECT_EQ(foreman.GetThreadCount(), 2u);
  EXPECT_EQ(foreman.LiveWorkerCount(), 2u);
  Prepare(5, 2);
  EXPECT_EQ(foreman.RunJobs(0, 0), 0);
  EXPECT_EQ(log.order.size(), 5u);
}

TEST_F(ForemanTest, NoJobListFailsTheRun) {
  // A worker is present, so the missing job list is what makes the run fail.
  ASSERT_EQ(foreman.SetThreadCount(1), 0);
  EXPECT_EQ(foreman.RunJobs(0, 0), -1);
}

}  // namespace
