// The encoder engine: turns one uncompressed frame into one fixed-size compressed
// frame by running three job stages on a pool of worker threads.
//
// Stage 1 formats the source into DCT blocks, transforms them and estimates every
// macroblock's bits; stage 2 chooses every macroblock's quantiser level so that each
// coded picture fits its budget; stage 3 quantises and writes the macroblock rows. The
// engine writes the picture headers, fixes every row's offset between stages 2 and 3,
// and pads each picture with zeros and the end-of-field bytes 60 0D C0 DE. In the
// model-based mode (mode word 0) stages 2 and 3 run one job per coded picture instead,
// and each picture's stage-3 job writes its own rows and row table.
//
// One host thread drives an engine at a time; nothing here is called concurrently.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "base/records.h"
#include "platform/aligned_buffer.h"

// The engine's inner records stay out of this header, which the codec core includes.
class ThreadForeman;
class JobListMgr;
class JobParameter;
class FrameHeaderWriter;
struct EncoderJobPlan;
struct Stage1Params;
struct Stage2Params;
struct Stage2JobDesc;
struct Stage3Params;
namespace enc {
class ModelArrayStorage;
}

class HDEncoder {
 public:
  HDEncoder();
  ~HDEncoder();
  HDEncoder(const HDEncoder&) = delete;
  HDEncoder& operator=(const HDEncoder&) = delete;

  // 0 after construction, -1 when a part of the engine could not be built.
  int32_t status = 0;

  // Configures the engine for one compression ID and pixel format: 0, -7 (a null
  // record, a failed allocation or a failed re-planning).
  int32_t Init(const EncoderSetupParams* setup);
  // Encodes one frame; on 0 the destination holds the entry's frame size in bytes.
  // -7 null source or destination, -8 not configured, -18 bad frame-coding flag,
  // -1 no usable handlers/plan or a job that did not run, -19/-20 a source/destination
  // not 16-byte aligned, -17 a picture that does not fit, or the first job's code.
  // Every check that can fail before the stages runs before anything is written.
  int32_t EncodeFrame(const uint8_t* source, uint8_t* destination);
  // Rebuilds handlers, job plan and job lists for count workers; 0 or -7. The workers
  // themselves are not touched.
  int32_t SetThreadCount(int32_t count);
  // Creates count worker threads (at most 16) / ends every worker thread.
  int32_t StartWorkers(int32_t count);
  int32_t StopWorkers();
  // 0 selects the packed line length of the pixel format.
  int32_t SetRowBytes(uint32_t rowBytes);
  int32_t SetFieldGap(uint32_t gap);
  // Hands the record again to every input-stage job handler.
  int32_t SetFormatterInfo(FormatterInfo_t* info);
  // Rate-control mode: 1 (the default) chooses one of eight power-of-two levels per
  // macroblock from table estimates, with every row's offset fixed before the rows are
  // written; 0 codes each picture in one sequential model-based pass (one stage-2 and
  // one stage-3 job per picture). The word is kept across thread-count changes and
  // configurations; before the first Init it is only stored. 0, -18 for any other
  // value, -7 when the re-planning fails (the word then stays as it was, and frames
  // fail until a re-planning succeeds, as after any failed SetThreadCount).
  int32_t SetModeWord(uint32_t mode);
  // true: every stage handler is built with the plain reference kernels; false (the
  // default): SSE2 kernels. Both give the same bytes. Kept like the mode word; re-plans
  // a configured engine: 0, or -7 with the flag left as it was.
  int32_t SetUseReferenceKernels(bool on);
  // Copies ancillary-data packets into the header of each coded picture; 0, -39, or -8
  // when the engine was never configured.
  int32_t InsertMetadata(uint8_t* frame, const uint8_t* packets);

  // Read-only views for the codec core and tests.
  int32_t ThreadCount() const { return threadCount_; }
  uint32_t ModeWord() const { return modeWord_; }
  bool UsesReferenceKernels() const { return referenceKernels_; }
  uint32_t PicturesPerFrame() const { return picturesPerFrame_; }
  uint32_t EffectiveRowBytes() const { return rowBytes_; }
  uint32_t FieldGap() const { return fieldGap_; }
  uint32_t LsbPlaneSize() const { return lsbPlaneSize_; }
  bool PlanUsable() const { return planValid_; }
  const EncoderJobPlan* Plan() const { return plan_.get(); }
  const uint8_t* LevelCodeBits() const { return levelCodeBits_; }
  const uint8_t* RunCodeBits() const { return runCodeBits_; }
  const uint16_t* QuantRecip() const {
    return reinterpret_cast<const uint16_t*>(quantRecipBlock_.data());
  }
  const uint32_t* MBRowOffsets() const { return mbRowOffsets_; }
  const uint16_t* MBBits() const { return reinterpret_cast<const uint16_t*>(mbBits_.data()); }
  const uint16_t* MBLevelIndex() const {
    return reinterpret_cast<const uint16_t*>(mbLevelIndex_.data());
  }
  const ThreadForeman* Foreman() const { return foreman_.get(); }

 private:
  friend class HDEncoderTestAccess;

  int32_t AllocateWorkBuffers();
  int32_t CreateStageManagers();
  int32_t DeleteStageManagers();
  int32_t BuildReciprocalTables();
  void BuildCodeBitTables();
  void FillStage1Params();
  void FillStage2And3Params();
  void DeriveRowBytes();

  // Planning steps: the plan is built aside and swapped in only when complete.
  int32_t PlanJobGroups(int32_t n, EncoderJobPlan* plan) const;
  int32_t BindStageHandlers(EncoderJobPlan* plan);
  int32_t CreateJobLists(EncoderJobPlan* plan) const;
  int32_t LinkJobLists(EncoderJobPlan* plan) const;
  int32_t WireStageManagers(EncoderJobPlan* plan);
  void ClearStageManagers();

  // Frame driver steps.
  void WriteFrameHeader(uint8_t* picture, uint32_t pictureCode);
  void PictureSources(uint32_t f, const uint8_t** pictureSource,
                      const uint8_t** pictureLsbPlane) const;
  uint32_t SourceBytesPerMBRow() const;
  void LayoutStage1(const uint8_t* source, uint8_t* destination);
  void LayoutStage2();
  void LayoutCountJobs();
  void MergeSharePlanes();
  // The levels stage 1 counts for the next frame, from this frame's first choices.
  void ChooseNearLevels();
  // The stage-2 arrays of picture f, at its first macroblock.
  void PictureArrays(uint32_t f, Stage2JobDesc* d);
  // Stage 2 of the table-driven mode: the first passes, the row counts, the second passes.
  int32_t RunTableStage2();
  int32_t ComputeRowOffsets(uint8_t* destination);
  void LayoutStage3();
  void LayoutModelStage2();
  void LayoutModelStage3(uint8_t* destination);
  // Re-plans a configured engine for the stored thread count (0 before the first Init).
  int32_t ReplanIfConfigured();
  int32_t RunStage(JobListMgr* list, std::vector<JobParameter>* records);
  uint32_t PictureBytes() const;

  // Rate-control mode: 1 table-driven, 0 model-based (SetModeWord).
  uint32_t modeWord_ = 1;
  bool referenceKernels_ = false;
  uint32_t pixelFormat_ = 0;
  int16_t bitDepth_ = 0;
  uint32_t componentCode_ = 0;
  uint8_t planarInput_ = 0;

  std::unique_ptr<ThreadForeman> foreman_;
  std::unique_ptr<JobListMgr> stage1List_;
  std::unique_ptr<JobListMgr> stage2List_;
  std::unique_ptr<JobListMgr> countList_;  // stage 2's row counts (table-driven mode)
  std::unique_ptr<JobListMgr> stage3List_;
  std::unique_ptr<EncoderJobPlan> plan_;
  bool planValid_ = false;

  std::unique_ptr<Stage1Params> stage1Params_;
  std::unique_ptr<Stage3Params> stage3Params_;
  std::unique_ptr<Stage2Params> stage2Base_;  // what Init fills; each plan adds its job numbers

  const EncoderSetupParams* setup_ = nullptr;
  const CIDTableEntry* cidEntry_ = nullptr;
  const uint32_t* lumaRecip_ = nullptr;
  const uint32_t* chromaRecip_ = nullptr;
  const uint32_t* dcCodes_ = nullptr;
  uint8_t thinRaster_ = 0;
  ResamplerParams* resamplerParams_ = nullptr;
  IDCTParams* idctParams_ = nullptr;
  FormatterInfo_t* formatterInfo_ = nullptr;
  uint16_t bytesPerPixel_ = 0;

  std::unique_ptr<FrameHeaderWriter> headerWriter_;

  uint32_t fieldLayout_ = 0;
  uint16_t mbRows_ = 0;        // per coded picture
  uint16_t mbColumns_ = 0;
  uint32_t requestedRowBytes_ = 0;
  uint32_t rowBytes_ = 0;      // effective source row bytes
  uint32_t fieldGap_ = 0;
  uint32_t height_ = 0;        // lines of the whole frame
  uint32_t width_ = 0;         // pixels per host line
  int32_t threadCount_ = 1;
  uint32_t picturesPerFrame_ = 0;
  uint32_t lsbPlaneSize_ = 0;
  uint32_t pictureTotals_[2] = {0, 0};
  const uint8_t* setupSource_ = nullptr;  // the frame being encoded

  plat::AlignedBuffer coefficients_;   // FrameCoefficients
  plat::AlignedBuffer mbLevelIndex_;
  plat::AlignedBuffer mbBits_;
  plat::AlignedBuffer mbLastNonZero_;
  plat::AlignedBuffer mbBitEstimates_;
  plat::AlignedBuffer mbDCBits_;
  plat::AlignedBuffer mbClassCounts_;
  plat::AlignedBuffer mbLevelRange_;
  plat::AlignedBuffer mbWrapMasks_;
  plat::AlignedBuffer mbNearCounts_;   // NearLevelCounts, table-driven mode
  uint8_t nearLevels_ = 3;             // levels stage 1 counts there (ChooseNearLevels)
  plat::AlignedBuffer quantRecipBlock_;
  // Arrays of the model-based mode, allocated when that mode is first planned.
  std::unique_ptr<enc::ModelArrayStorage> modelArrays_;
  uint8_t levelCodeBits_[257] = {};  // LevelCodeBits
  uint8_t runCodeBits_[63] = {};      // RunCodeBits
  uint32_t mbRowOffsets_[68] = {};    // MBRowOffsets, one per macroblock row of the frame
};
