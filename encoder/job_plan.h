// The job plan of the encoder engine: everything that depends on the encode thread
// count (handlers, job numbers, descriptors and job records). The engine builds a new
// plan completely before it replaces the old one.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "encoder/bitstream_gen.h"
#include "encoder/encoder_records.h"
#include "encoder/input_stage.h"
#include "encoder/job_framework.h"
#include "encoder/main_body.h"

struct EncoderJobPlan {
  EncoderJobPlan();
  ~EncoderJobPlan();
  EncoderJobPlan(const EncoderJobPlan&) = delete;
  EncoderJobPlan& operator=(const EncoderJobPlan&) = delete;

  std::vector<std::unique_ptr<InputFormatAndFDCTRes>> stage1Handlers;
  std::vector<std::unique_ptr<HDEncMainBody>> stage2Handlers;
  std::vector<std::unique_ptr<MBCountRows>> countHandlers;  // table-driven mode only
  std::vector<std::unique_ptr<HDBitStreamGen>> stage3Handlers;
  uint32_t modeWord = 1;        // rate-control mode the handlers were bound with
  bool referenceKernels = false;  // the handlers' kernel set
  // Table-driven mode: stage 1 counts the near levels of every row (NearLevelCounts),
  // which the count jobs take for first choices of 0 and 1.
  bool nearCounts = false;
  uint32_t groups = 0;          // G: stage-1 row groups (= stage-3 jobs in mode 1)
  uint32_t stage2Jobs = 0;      // J
  uint32_t stage3Jobs = 0;      // K (= G in mode 1, one per picture in mode 0)
  uint32_t mbStride = 0;        // s
  const uint16_t* splitRow = nullptr;  // rows of each group, G entries
  std::vector<uint16_t> ownSplit;      // splitRow's rows when no table row fits G
  Stage2Params stage2Params;    // stride, macroblocks and target bits per job
  std::vector<Stage1JobDesc> stage1Descs;
  std::vector<Stage2JobDesc> stage2Descs;
  std::vector<Stage2CountDesc> countDescs;  // one per stage-1 group (table-driven mode)
  // Table-driven mode: each stage-2 job's levels and bits, in a frame-sized plane of its
  // own (job j at j x planeMBs), so that no two jobs write one cache line; the frame
  // arrays take them after the second pass.
  std::vector<uint16_t> shareLevelPlanes;
  std::vector<uint16_t> shareBitPlanes;
  uint32_t planeMBs = 0;
  std::vector<Stage3JobDesc> stage3Descs;
  std::vector<JobParameter> stage1Records;
  std::vector<JobParameter> stage2Records;
  std::vector<JobParameter> countRecords;
  std::vector<JobParameter> stage3Records;
};

// Rows per group for G = 1, 2, 4 and 8 groups of a 68-row and a 45-row frame; null for
// any other total or group count.
const uint16_t* MBRowSplitRow(uint32_t frameMBRows, uint32_t groups);
