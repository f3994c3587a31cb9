// The encoder engine: turns one uncompressed frame into one fixed-size compressed
// frame by running three job stages on a pool of worker threads.
#pragma once

#include <cstdint>

#include "codec/records.h"

class HDEncoder {
 public:
  HDEncoder();
  ~HDEncoder();
  HDEncoder(const HDEncoder&) = delete;
  HDEncoder& operator=(const HDEncoder&) = delete;

  // 0 after construction, -1 when a part of the engine could not be built.
  int32_t status = 0;

  // Configures the engine for one compression ID and pixel format; 0 or -7.
  int32_t Init(const EncoderSetupParams* setup);
  // Encodes one frame; on 0 the destination holds the entry's frame size in bytes.
  int32_t EncodeFrame(const uint8_t* source, uint8_t* destination);
  // Rebuilds handlers, job plan and job lists for count workers; 0 or -7.
  int32_t SetThreadCount(int32_t count);
  // Creates count worker threads / ends every worker thread.
  int32_t StartWorkers(int32_t count);
  int32_t StopWorkers();
  // 0 selects the packed line length of the pixel format.
  int32_t SetRowBytes(uint32_t rowBytes);
  int32_t SetFieldGap(uint32_t gap);
  // Hands the record again to every input-stage job handler.
  int32_t SetFormatterInfo(FormatterInfo_t* info);
  // Copies ancillary-data packets into the header of each coded picture; 0 or -39.
  int32_t InsertMetadata(uint8_t* frame, const uint8_t* packets);
};
