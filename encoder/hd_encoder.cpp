#include "encoder/hd_encoder.h"

#include <algorithm>
#include <new>

#include "base/geometry.h"
#include "base/status.h"
#include "encoder/ancillary_insert.h"
#include "encoder/frame_header_writer.h"
#include "encoder/job_plan.h"
#include "encoder/model_rate.h"
#include "encoder/thread_foreman.h"

namespace {

// Rows of each group, entries from G on 0. Every row of the 68-row table gives each
// field of an interlaced frame G / 2 groups (the first G / 2 entries add up to 34).
constexpr uint16_t kSplit68[4][8] = {
    {68, 0, 0, 0, 0, 0, 0, 0},
    {34, 34, 0, 0, 0, 0, 0, 0},
    {17, 17, 17, 17, 0, 0, 0, 0},
    {9, 9, 8, 8, 9, 9, 8, 8},
};
constexpr uint16_t kSplit45[4][8] = {
    {45, 0, 0, 0, 0, 0, 0, 0},
    {23, 22, 0, 0, 0, 0, 0, 0},
    {12, 11, 11, 11, 0, 0, 0, 0},
    {6, 6, 6, 6, 6, 5, 5, 5},
};

// The largest power of two not above n, for n = 1 .. 8; 8 above.
uint32_t PowerOfTwoShare(int32_t n) {
  if (n >= 8) return 8;
  if (n >= 4) return 4;
  if (n >= 2) return 2;
  return 1;
}

// Row groups of stages 1 and 3 per worker. A worker that ends a group takes the next one
// at once, so with a few smaller groups each the workers end a stage close together
// (with one group each, the stage waits for the slowest group). With six, a 68-row frame
// at 8 threads has groups of one or two rows, about 0.2 ms of stage 1 each.
constexpr uint32_t kGroupsPerWorker = 6;

// Groups of stages 1 and 3 for more than one thread: kGroupsPerWorker per worker (of the
// pool's 16 at most), an even number for two pictures and at most one per macroblock row;
// 0 (the table's groups) for one thread.
uint32_t FinerGroups(int32_t n, uint32_t pictures, uint32_t rowsPerPicture) {
  if (n <= 1 || pictures == 0) return 0;
  const uint32_t workers = std::min<uint32_t>(static_cast<uint32_t>(n), kMaxEncodeWorkers);
  const uint32_t perPicture =
      std::min((workers * kGroupsPerWorker + pictures - 1) / pictures, rowsPerPicture);
  return perPicture * pictures;
}

// `groups` groups over `pictures` pictures of `rows` rows each; within a picture the first
// groups take one row more.
void SplitRowsEvenly(uint32_t rows, uint32_t pictures, uint32_t groups, std::vector<uint16_t>* split) {
  split->clear();
  const uint32_t perPicture = groups / pictures;
  for (uint32_t f = 0; f < pictures; ++f)
    for (uint32_t g = 0; g < perPicture; ++g)
      split->push_back(static_cast<uint16_t>(rows / perPicture + (g < rows % perPicture ? 1 : 0)));
}

constexpr size_t kQuantRecipBytes = kQuantRecipEntries * sizeof(uint16_t);  // 4096
constexpr size_t kCoefficientBytes = static_cast<size_t>(kMaxFrameMacroblocks) * kMacroblockBytes;

}  // namespace

const uint16_t* MBRowSplitRow(uint32_t frameMBRows, uint32_t groups) {
  int row = -1;
  switch (groups) {
    case 1: row = 0; break;
    case 2: row = 1; break;
    case 4: row = 2; break;
    case 8: row = 3; break;
    default: return nullptr;
  }
  if (frameMBRows == 68) return kSplit68[row];
  if (frameMBRows == 45) return kSplit45[row];
  return nullptr;
}

EncoderJobPlan::EncoderJobPlan() = default;
EncoderJobPlan::~EncoderJobPlan() = default;

// ---------------------------------------------------------------------------------
// Construction and teardown
// ---------------------------------------------------------------------------------

HDEncoder::HDEncoder()
    : stage1Params_(std::make_unique<Stage1Params>()),
      stage3Params_(std::make_unique<Stage3Params>()),
      stage2Base_(std::make_unique<Stage2Params>()),
      headerWriter_(std::make_unique<FrameHeaderWriter>()) {
  static_assert(sizeof levelCodeBits_ == kLevelCodeBitsSize, "LevelCodeBits size");
  static_assert(sizeof runCodeBits_ == kRunCodeBitsSize, "RunCodeBits size");
  static_assert(sizeof mbRowOffsets_ == kMaxFrameMBRows * sizeof(uint32_t), "MBRowOffsets size");
  if (AllocateWorkBuffers() != 0) status = kErrInFile;
  if (CreateStageManagers() != 0) status = kErrInFile;
}

HDEncoder::~HDEncoder() {
  // Workers first: nothing may run while handlers, records or buffers go away.
  if (foreman_) foreman_->StopThreads();
  DeleteStageManagers();
  plan_.reset();
}

int32_t HDEncoder::AllocateWorkBuffers() {
  constexpr size_t n = kMaxFrameMacroblocks;
  bool ok = mbLevelIndex_.Allocate(n * 16);
  ok = mbBits_.Allocate(n * 16) && ok;
  ok = mbLastNonZero_.Allocate(n * kLastNonZeroPerMB) && ok;
  ok = mbBitEstimates_.Allocate(n * kBitEstimatesPerMB * sizeof(uint16_t)) && ok;
  ok = mbDCBits_.Allocate(n * sizeof(uint16_t)) && ok;
  ok = mbClassCounts_.Allocate(n * 18) && ok;
  ok = mbLevelRange_.Allocate(n * kLevelRangePerMB) && ok;
  ok = mbWrapMasks_.Allocate(n * sizeof(uint16_t)) && ok;
  ok = mbNearCounts_.Allocate(n * sizeof(NearLevelCounts)) && ok;
  return ok ? 0 : kErrMemoryAllocation;
}

int32_t HDEncoder::CreateStageManagers() {
  DeleteStageManagers();
  stage1List_ = std::make_unique<JobListMgr>();
  stage2List_ = std::make_unique<JobListMgr>();
  countList_ = std::make_unique<JobListMgr>();
  stage3List_ = std::make_unique<JobListMgr>();
  foreman_ = std::make_unique<ThreadForeman>();
  return 0;
}

int32_t HDEncoder::DeleteStageManagers() {
  stage1List_.reset();
  stage2List_.reset();
  countList_.reset();
  stage3List_.reset();
  foreman_.reset();  // stops and joins its workers
  return 0;
}

// ---------------------------------------------------------------------------------
// Configuration
// ---------------------------------------------------------------------------------

void HDEncoder::BuildCodeBitTables() {
  const CIDTableEntry& e = *cidEntry_;
  // Entry 0: the end-of-block length for the 8 blocks of a macroblock. Entries k: the
  // level code length, its sign bit and, for the escape codes, the escape field.
  levelCodeBits_[0] = static_cast<uint8_t>((e.acEncode[0] % 32) * 8);
  const uint32_t escapeBits = e.bitDepth >= 4 ? e.bitDepth - 4u : 0u;
  for (int k = 1; k < kLevelCodeBitsSize; ++k) {
    const bool escape = (k >= 65 && k <= 128) || (k >= 193 && k <= 256);
    levelCodeBits_[k] =
        static_cast<uint8_t>((e.acEncode[k] & 0xFFu) + 1u + (escape ? escapeBits : 0u));
  }
  for (int j = 0; j < kRunCodeBitsSize; ++j)
    runCodeBits_[j] = static_cast<uint8_t>(e.runEncode[j] & 15u);
}

int32_t HDEncoder::BuildReciprocalTables() {
  if (quantRecipBlock_.empty() && !quantRecipBlock_.Allocate(kQuantRecipBytes))
    return kErrMemoryAllocation;
  uint16_t* table = reinterpret_cast<uint16_t*>(quantRecipBlock_.data());
  const uint32_t shift = cidEntry_->bitDepth == 8 ? 2 : 0;  // 10 - bit depth
  for (int s = 0; s < kQScaleLevelCount; ++s) {
    const uint32_t q = static_cast<uint32_t>(QScaleLevels[s]);
    for (int k = 0; k < 64; ++k) {
      table[(s * 2 + 0) * 64 + k] = static_cast<uint16_t>(((lumaRecip_[k] >> shift) + q / 2) / q);
      table[(s * 2 + 1) * 64 + k] =
          static_cast<uint16_t>(((chromaRecip_[k] >> shift) + q / 2) / q);
    }
  }
  return 0;
}

void HDEncoder::DeriveRowBytes() {
  if (cidEntry_ == nullptr) return;  // takes effect at Init
  rowBytes_ = static_cast<uint32_t>(
      ::EffectiveRowBytes(requestedRowBytes_, pixelFormat_, componentCode_, width_, 1));
  lsbPlaneSize_ = requestedRowBytes_ != 0 ? height_ * requestedRowBytes_ / 4 : height_ * width_ / 2;
  // The input formatter steps lines with the same pitch the engine steps rows with.
  stage1Params_->rowBytes = rowBytes_;
}

void HDEncoder::FillStage1Params() {
  *stage1Params_ = Stage1Params{};
  stage1Params_->mbColumns = mbColumns_;
  stage1Params_->transformParams = idctParams_;
  stage1Params_->resamplerParams = resamplerParams_;
  stage1Params_->formatterInfo = formatterInfo_;
  stage1Params_->linesPerMBRow = kLinesPerMBRow;
  stage1Params_->mbRows = mbRows_;
  stage1Params_->mbColumns16 = mbColumns_;
  stage1Params_->lumaRecip = lumaRecip_;
  stage1Params_->chromaRecip = chromaRecip_;
  stage1Params_->dcCodes = dcCodes_;
  stage1Params_->entry = cidEntry_;
  stage1Params_->levelCodeBits = levelCodeBits_;
  stage1Params_->runCodeBits = runCodeBits_;
  stage1Params_->fieldGap = fieldGap_;
}

void HDEncoder::FillStage2And3Params() {
  *stage2Base_ = Stage2Params{};
  stage2Base_->mbColumns = mbColumns_;
  stage2Base_->mbRows = mbRows_;
  stage2Base_->mbColumns16 = mbColumns_;
  stage2Base_->lumaRecip = lumaRecip_;
  stage2Base_->chromaRecip = chromaRecip_;
  stage2Base_->dcCodes = dcCodes_;
  stage2Base_->entry = cidEntry_;
  stage2Base_->levelCodeBits = levelCodeBits_;
  stage2Base_->runCodeBits = runCodeBits_;

  *stage3Params_ = Stage3Params{};
  stage3Params_->entry = cidEntry_;
  stage3Params_->mbColumns = mbColumns_;
  stage3Params_->mbRows = mbRows_;
  stage3Params_->lumaRecip = lumaRecip_;
  stage3Params_->chromaRecip = chromaRecip_;
  stage3Params_->dcCodes = dcCodes_;
  stage3Params_->quantRecip = QuantRecip();
  stage3Params_->mbRows16 = mbRows_;
  stage3Params_->mbColumns16 = mbColumns_;
}

int32_t HDEncoder::Init(const EncoderSetupParams* setup) {
  if (setup == nullptr || setup->entry == nullptr || setup->formatterInfo == nullptr ||
      setup->transformParams == nullptr || setup->lumaReciprocals == nullptr ||
      setup->chromaReciprocals == nullptr || setup->dcCodeTable == nullptr)
    return kErrMemoryAllocation;
  // From here on the old plan no longer matches the geometry: frames fail with -1 until
  // the re-planning below has succeeded.
  planValid_ = false;

  setup_ = setup;
  const FormatterInfo_t& info = *setup->formatterInfo;
  mbRows_ = info.mbRows;
  mbColumns_ = info.mbColumns;
  height_ = info.height;
  width_ = info.width;
  fieldLayout_ = info.fieldLayout;
  componentCode_ = info.componentCode;
  // Row bytes and field gap: the record holds the values the core has in force for
  // this configuration, so the core, the engine and the input formatters agree on one
  // pitch and one gap; the setters then change all of them together.
  requestedRowBytes_ = info.encodeRowBytes;
  fieldGap_ = info.fieldGap;

  cidEntry_ = setup->entry;
  lumaRecip_ = setup->lumaReciprocals;
  chromaRecip_ = setup->chromaReciprocals;
  dcCodes_ = setup->dcCodeTable;
  thinRaster_ = setup->thinRaster;
  resamplerParams_ = setup->resamplerParams;
  idctParams_ = setup->transformParams;
  formatterInfo_ = setup->formatterInfo;
  bitDepth_ = static_cast<int16_t>(setup->bitDepth);
  pixelFormat_ = setup->pixelFormat;
  bytesPerPixel_ = setup->bytesPerPixel;
  planarInput_ = idctParams_->planarOutput != 0 ? 1 : 0;
  picturesPerFrame_ = cidEntry_->frameCoded == 1 ? 1 : 2;

  BuildCodeBitTables();
  FillStage1Params();
  if (BuildReciprocalTables() != 0) return kErrMemoryAllocation;
  FillStage2And3Params();
  DeriveRowBytes();

  if (!coefficients_.Allocate(kCoefficientBytes)) return kErrMemoryAllocation;

  if (SetThreadCount(setup->encodeThreads) != 0) return kErrMemoryAllocation;
  return 0;
}

int32_t HDEncoder::SetRowBytes(uint32_t rowBytes) {
  requestedRowBytes_ = rowBytes;
  DeriveRowBytes();
  return 0;
}

int32_t HDEncoder::SetFieldGap(uint32_t gap) {
  fieldGap_ = gap;
  stage1Params_->fieldGap = gap;
  return 0;
}

int32_t HDEncoder::SetFormatterInfo(FormatterInfo_t* info) {
  if (info == nullptr || !plan_) return 0;
  for (auto& handler : plan_->stage1Handlers) {
    stage1Params_->formatterInfo = info;
    handler->BindParameters(stage1Params_.get(), plan_->modeWord);
  }
  return 0;
}

int32_t HDEncoder::ReplanIfConfigured() {
  if (cidEntry_ == nullptr) return 0;  // Init plans with the stored switches
  return SetThreadCount(threadCount_);
}

int32_t HDEncoder::SetModeWord(uint32_t mode) {
  if (mode > 1) return kErrEncodeModeNotSupported;
  if (mode == modeWord_) return 0;
  const uint32_t previous = modeWord_;
  modeWord_ = mode;
  const int32_t rc = ReplanIfConfigured();
  if (rc != 0) modeWord_ = previous;
  return rc;
}

int32_t HDEncoder::SetUseReferenceKernels(bool on) {
  if (on == referenceKernels_) return 0;
  referenceKernels_ = on;
  const int32_t rc = ReplanIfConfigured();
  if (rc != 0) referenceKernels_ = !on;
  return rc;
}

int32_t HDEncoder::StartWorkers(int32_t count) {
  if (!foreman_) return kErrInFile;
  return foreman_->SetThreadCount(count > 0 ? static_cast<uint32_t>(count) : 0u);
}

int32_t HDEncoder::StopWorkers() {
  if (!foreman_) return kErrInFile;
  return foreman_->StopThreads();
}

int32_t HDEncoder::InsertMetadata(uint8_t* frame, const uint8_t* packets) {
  if (cidEntry_ == nullptr) return kErrNoInitialization;
  return InsertAncillaryPackets(frame, packets, *cidEntry_, nullptr);
}

// ---------------------------------------------------------------------------------
// Thread count and job planning
// ---------------------------------------------------------------------------------

int32_t HDEncoder::SetThreadCount(int32_t n) {
  if (n < 0) return kErrMemoryAllocation;
  // The model-based mode's arrays are allocated once, for the largest frame, when that
  // mode is first planned.
  if (modeWord_ == 0 && (!modelArrays_ || modelArrays_->Size() < kMaxFrameMacroblocks)) {
    auto arrays = std::make_unique<enc::ModelArrayStorage>();
    if (!arrays->Allocate(kMaxFrameMacroblocks)) return kErrMemoryAllocation;
    modelArrays_ = std::move(arrays);
  }
  auto plan = std::make_unique<EncoderJobPlan>();
  plan->modeWord = modeWord_;
  plan->referenceKernels = referenceKernels_;

  // Handlers: n for stages 1 and 3, min(n, 8) for stage 2. The pool holds at most 16
  // workers, so no more than 16 handlers of a stage can ever be busy.
  const uint32_t count13 = std::min<uint32_t>(static_cast<uint32_t>(n), kMaxEncodeWorkers);
  const uint32_t count2 = std::min<uint32_t>(static_cast<uint32_t>(n), 8u);

  int32_t rc = PlanJobGroups(n, plan.get());
  if (rc != 0) return kErrMemoryAllocation;

  const bool reference = plan->referenceKernels;
  for (uint32_t i = 0; i < count13; ++i)
    plan->stage1Handlers.push_back(std::make_unique<InputFormatAndFDCTRes>(
        pixelFormat_, componentCode_, bitDepth_, planarInput_, reference));
  for (uint32_t i = 0; i < count2; ++i)
    plan->stage2Handlers.push_back(std::make_unique<HDEncMainBody>(reference));
  if (plan->modeWord != 0)
    for (uint32_t i = 0; i < count13; ++i) plan->countHandlers.push_back(std::make_unique<MBCountRows>(reference));
  for (uint32_t i = 0; i < count13; ++i)
    plan->stage3Handlers.push_back(std::make_unique<HDBitStreamGen>(reference));

  BindStageHandlers(plan.get());
  if (CreateJobLists(plan.get()) != 0) return kErrMemoryAllocation;
  LinkJobLists(plan.get());

  // The new plan is complete: wire the lists to it, then let the old one go. Nothing
  // runs now (the dispatcher returns only when every job has ended).
  if (WireStageManagers(plan.get()) != 0) {
    ClearStageManagers();
    plan_ = std::move(plan);
    planValid_ = false;
    return kErrMemoryAllocation;
  }
  plan_ = std::move(plan);
  planValid_ = true;
  threadCount_ = n;
  return 0;
}

int32_t HDEncoder::PlanJobGroups(int32_t n, EncoderJobPlan* plan) const {
  const EncoderJobPlan* previous = plan_.get();
  // Groups of stage 1 (and jobs of stage 3).
  uint32_t groups = 0;
  if (n == 1)
    groups = picturesPerFrame_ == 1 ? 1 : 2;
  else if (n > 1)
    groups = PowerOfTwoShare(n);
  else
    groups = previous ? previous->groups : 0;

  const uint32_t frameRows = static_cast<uint32_t>(mbRows_) * picturesPerFrame_;
  if ((frameRows != 68 && frameRows != 45) || mbColumns_ == 0 || mbColumns_ > kMaxMBColumns ||
      cidEntry_ == nullptr)
    return kErrNonHdFormat;
  const uint16_t* split = MBRowSplitRow(frameRows, groups);
  if (split == nullptr && n <= 0 && groups != 0 && previous != nullptr && previous->ownSplit.size() == groups) {
    plan->ownSplit = previous->ownSplit;  // 0 keeps a finer plan as it was
    split = plan->ownSplit.data();
  }
  if (split == nullptr && n > 0) return kErrNonHdFormat;
  if (split == nullptr) groups = 0;  // no plan to keep: a frame fails for want of handlers
  // With more than one thread stages 1 and 3 take a few groups per worker: their rows are
  // coded alike whatever group holds them, so only stage 2's stride sets the bytes.
  const uint32_t finer = FinerGroups(n, picturesPerFrame_, mbRows_);
  if (split != nullptr && finer > groups) {
    SplitRowsEvenly(mbRows_, picturesPerFrame_, finer, &plan->ownSplit);
    split = plan->ownSplit.data();
    groups = finer;
  }

  // Stage-2 jobs and the macroblock stride.
  uint32_t jobs2 = 0, jobs3 = 0, stride = 0;
  if (plan->modeWord == 0) {
    // Model-based mode: one stage-2 and one stage-3 job per coded picture, each over the
    // whole picture with the picture's whole target.
    if (groups != 0) jobs2 = jobs3 = picturesPerFrame_;
    stride = jobs2 != 0 ? 1 : 0;
  } else if (n > 0) {
    jobs2 = stride = PowerOfTwoShare(n);
    jobs3 = groups;
  } else if (previous != nullptr && groups != 0) {
    jobs2 = previous->stage2Jobs;
    jobs3 = previous->stage3Jobs;
    stride = jobs2;
  }
  if (plan->modeWord != 0 && picturesPerFrame_ == 2 && jobs2 != 0) {
    if (jobs2 % 2 == 1)
      jobs2 *= 2;  // one job per field at least
    else
      stride = jobs2 / 2;
    if (jobs3 == 1) jobs3 = 2;
  }

  plan->groups = groups;
  plan->stage2Jobs = jobs2;
  plan->stage3Jobs = jobs3;
  plan->mbStride = stride;
  plan->splitRow = split;
  plan->stage2Params = *stage2Base_;
  plan->stage2Params.mbStride = stride;
  plan->stage2Params.mbsPerJob =
      stride != 0 ? static_cast<uint32_t>(mbRows_) * mbColumns_ / stride : 0;
  plan->stage2Params.targetBitsPerJob = stride != 0 ? cidEntry_->targetBits / stride : 0;
  plan->stage2Params.payloadBitsPerJob = PayloadBitsPerJob(PictureBytes(), mbRows_, mbColumns_, stride);

  plan->stage1Descs.assign(groups, Stage1JobDesc{});
  plan->stage2Descs.assign(jobs2, Stage2JobDesc{});
  plan->countDescs.assign(plan->modeWord != 0 ? groups : 0, Stage2CountDesc{});
  if (plan->modeWord != 0) {
    plan->planeMBs = static_cast<uint32_t>(mbRows_) * mbColumns_ * picturesPerFrame_;
    plan->shareLevelPlanes.assign(static_cast<size_t>(jobs2) * plan->planeMBs, 0);
    plan->shareBitPlanes.assign(static_cast<size_t>(jobs2) * plan->planeMBs, 0);
  }
  plan->stage3Descs.assign(jobs3, Stage3JobDesc{});
  return 0;
}

int32_t HDEncoder::BindStageHandlers(EncoderJobPlan* plan) {
  for (auto& h : plan->stage1Handlers) {
    h->SetResamplePath(thinRaster_ != 0 ? 1 : 0);
    h->BindParameters(stage1Params_.get(), plan->modeWord);
  }
  // Stage-2 handler i counts bits with the stage-3 handler of the same index, and forms
  // raw rows for its fallback with a stage-1 handler of its own made like the frame's.
  enc::SourceRows::Config rows;
  rows.pixelFormat = pixelFormat_;
  rows.componentCode = componentCode_;
  rows.bitDepth = bitDepth_;
  rows.planarLines = planarInput_;
  rows.resamplePath = thinRaster_ != 0;
  rows.referenceKernels = plan->referenceKernels;
  rows.params = stage1Params_.get();
  for (size_t i = 0; i < plan->stage2Handlers.size(); ++i) {
    plan->stage2Params.bitStreamGen = plan->stage3Handlers[i].get();
    plan->stage2Handlers[i]->Init(&plan->stage2Params, plan->modeWord);
    plan->stage2Handlers[i]->SetSourceRows(rows);
  }
  for (auto& h : plan->countHandlers) h->Init(&plan->stage2Params);
  // Stage-1 handler i counts the near levels of its rows with the tables of count handler i,
  // when every count handler has its tables (a job runs on one handler at a time, and the
  // two stages never run together).
  bool near = plan->modeWord != 0 && plan->countHandlers.size() == plan->stage1Handlers.size();
  for (const auto& h : plan->countHandlers) near = near && h->Setup() != nullptr;
  plan->nearCounts = near;
  for (size_t i = 0; i < plan->stage1Handlers.size(); ++i)
    plan->stage1Handlers[i]->SetNearCountSetup(near ? plan->countHandlers[i]->Setup() : nullptr);
  for (auto& h : plan->stage3Handlers) {
    h->Init(stage3Params_.get(), plan->modeWord);
    // Model-based mode: a stage-3 job finds its picture's arrays among all pictures'
    // stage-2 descriptors, whichever handler ran that picture's stage-2 job.
    if (plan->modeWord == 0)
      h->SetModelBindings(plan->stage2Descs.data(), static_cast<uint32_t>(plan->stage2Descs.size()));
  }
  return 0;
}

int32_t HDEncoder::CreateJobLists(EncoderJobPlan* plan) const {
  plan->stage1Records.assign(plan->groups, JobParameter{});
  plan->stage2Records.assign(plan->stage2Jobs, JobParameter{});
  plan->countRecords.assign(plan->countDescs.size(), JobParameter{});
  plan->stage3Records.assign(plan->stage3Jobs, JobParameter{});
  return 0;
}

int32_t HDEncoder::LinkJobLists(EncoderJobPlan* plan) const {
  for (size_t j = 0; j < plan->stage1Records.size(); ++j)
    plan->stage1Records[j].SetContext(&plan->stage1Descs[j]);
  const uint32_t jobsPerPicture =
      picturesPerFrame_ != 0 ? plan->stage2Jobs / picturesPerFrame_ : plan->stage2Jobs;
  for (size_t j = 0; j < plan->stage2Records.size(); ++j) {
    plan->stage2Records[j].SetContext(&plan->stage2Descs[j]);
    plan->stage2Records[j].SetIndex(jobsPerPicture != 0 ? static_cast<uint32_t>(j) % jobsPerPicture
                                                        : 0u);
  }
  for (size_t j = 0; j < plan->countRecords.size(); ++j) plan->countRecords[j].SetContext(&plan->countDescs[j]);
  for (size_t j = 0; j < plan->stage3Records.size(); ++j)
    plan->stage3Records[j].SetContext(&plan->stage3Descs[j]);
  return 0;
}

namespace {

template <typename Handler>
int32_t WireList(JobListMgr* list, std::vector<JobParameter>* records,
                 std::vector<std::unique_ptr<Handler>>* handlers) {
  std::vector<JobParameter*> r;
  r.reserve(records->size());
  for (JobParameter& rec : *records) r.push_back(&rec);
  std::vector<IJobHandler*> h;
  h.reserve(handlers->size());
  for (auto& handler : *handlers) h.push_back(handler.get());
  list->ClearAll();
  if (list->AddJobParameters(r.data(), static_cast<uint32_t>(r.size())) != 0) return kErrNoInitialization;
  if (list->AddJobHandlers(h.data(), static_cast<uint32_t>(h.size())) != 0) return kErrNoInitialization;
  list->ResetForRun();  // drop handlers of an earlier set from the queues at once
  return 0;
}

}  // namespace

int32_t HDEncoder::WireStageManagers(EncoderJobPlan* plan) {
  if (!stage1List_ || !stage2List_ || !countList_ || !stage3List_) return kErrNoInitialization;
  int32_t rc = WireList(stage1List_.get(), &plan->stage1Records, &plan->stage1Handlers);
  if (rc == 0) rc = WireList(stage2List_.get(), &plan->stage2Records, &plan->stage2Handlers);
  if (rc == 0 && !plan->countRecords.empty())
    rc = WireList(countList_.get(), &plan->countRecords, &plan->countHandlers);
  if (rc == 0) rc = WireList(stage3List_.get(), &plan->stage3Records, &plan->stage3Handlers);
  return rc;
}

void HDEncoder::ClearStageManagers() {
  for (JobListMgr* list : {stage1List_.get(), stage2List_.get(), countList_.get(), stage3List_.get()}) {
    if (list == nullptr) continue;
    list->ClearAll();
    list->ResetForRun();
  }
}
