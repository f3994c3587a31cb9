// The core's macroblock-row decoders: one on the calling thread for a single decode
// thread, otherwise one per worker thread, each with its own buffers and three events.
#include <new>

#include "platform/spin.h"
#include "codec/decoder_worker.h"
#include "base/status.h"
#include "decoder/hd_decoder.h"
#include "factory/kernel_factory.h"
#include "formatters/output/output_formatter.h"
#include "resampler/resampler.h"

FormatterInfo_t HDCodecCore::DecoderFormatterInfo() const {
  FormatterInfo_t info = formatterInfo_;
  info.encodeRowBytes = decodeRowBytes_;
  info.decodeRowBytes = decodeRowBytes_;
  info.fieldGap = decodeFieldGap_;
  return info;
}

ResamplerParams HDCodecCore::DecoderResamplerParams() const {
  ResamplerParams params = resamplerParams_;
  params.rowBytes = decodeRowBytes_;
  params.fieldGap = decodeFieldGap_;
  return params;
}

std::unique_ptr<HDDecoder> HDCodecCore::BuildDecoder() {
  std::unique_ptr<HDDecoder> decoder;
  const int16_t depth = static_cast<int16_t>(bitDepth_);
  // The row decoder class follows the one kernel-set decision, as its factory does.
  if (CKernelFactory::ReferenceKernelSet(useReferenceKernels_))
    decoder.reset(new (std::nothrow) HDDecoder(resolutionCode_, pixelFormat_, depth,
                                               componentCode_, thinRaster_, true));
  else
    decoder.reset(new (std::nothrow) HDDecoder_IntelSSE2(resolutionCode_, pixelFormat_, depth,
                                                         componentCode_, thinRaster_, false));
  if (!decoder) return nullptr;
  ++decodersBuilt_;
  const FormatterInfo_t info = DecoderFormatterInfo();
  const ResamplerParams resampler = DecoderResamplerParams();
  // InitKernels fails when the inverse DCT or (outside thin raster) the formatter is missing.
  if (decoder->InitKernels(&idctParams_, &info, thinRaster_ ? &resampler : nullptr) != kStatusOk)
    return nullptr;
  if (decoder->OutputFormatter() == nullptr) return nullptr;
  return decoder;
}

int32_t HDCodecCore::CreateDecoders() {
  int32_t result = kErrMemoryAllocation;
  try {
    result = CreateDecodersUnchecked();
  } catch (...) {  // std::bad_alloc from a container or a kernel constructor
    result = kErrMemoryAllocation;
  }
  if (result != kStatusOk) {
    // A partial set is never left behind: the frame driver would meet missing parts.
    DestroyDecoders();
    status_ = -1;
    return kErrMemoryAllocation;
  }
  decodersReady_ = true;
  return kStatusOk;
}

// The calling thread always has a decoder of its own: alone for one decode thread, and
// beside count - 1 workers for more, since it takes rows of every picture too (it would
// otherwise only wait while the workers run).
int32_t HDCodecCore::CreateDecodersUnchecked() {
  decodersReady_ = false;
  if (!singleCoefficients_.Allocate(kRowBufferBytes) ||
      !singleSecondBuffer_.Allocate(kRowBufferBytes))
    return kErrMemoryAllocation;
  singleDecoder_ = BuildDecoder();
  if (!singleDecoder_) return kErrMemoryAllocation;
  singleDecoder_->SetBuffers(reinterpret_cast<MBBlockRecord*>(singleCoefficients_.data()),
                             singleSecondBuffer_.data());
  if (decodeThreadCount_ <= 1) return kStatusOk;
  const uint32_t workerCount = decodeThreadCount_ - 1;
  doneGroup_ = std::make_shared<plat::WaitGroup>();
  workers_.reserve(workerCount);
  doneEvents_.reserve(workerCount);
  for (uint32_t i = 0; i < workerCount; ++i) {
    auto worker = std::make_unique<DecoderWorker>();
    auto ownGroup = std::make_shared<plat::WaitGroup>();
    worker->quit = std::make_unique<plat::Event>(plat::Event::Mode::kAutoReset, ownGroup);
    worker->start = std::make_unique<plat::Event>(plat::Event::Mode::kAutoReset, ownGroup);
    worker->done = std::make_unique<plat::Event>(plat::Event::Mode::kManualReset, doneGroup_);
    worker->context.startEvent = worker->start.get();
    worker->context.doneEvent = worker->done.get();
    worker->context.quitEvent = worker->quit.get();
    worker->context.index = static_cast<int32_t>(i);
    worker->context.result = 0;
    worker->decoder = BuildDecoder();
    if (!worker->decoder) return kErrMemoryAllocation;
    worker->context.decoder = worker->decoder.get();
    if (!worker->coefficients.Allocate(kRowBufferBytes) ||
        !worker->secondBuffer.Allocate(kRowBufferBytes))
      return kErrMemoryAllocation;
    worker->decoder->SetBuffers(reinterpret_cast<MBBlockRecord*>(worker->coefficients.data()),
                                worker->secondBuffer.data());
    DecoderWorker* raw = worker.get();
    workers_.push_back(std::move(worker));
    doneEvents_.push_back(raw->done.get());
    if (!raw->thread.Start([raw] { (void)DecoderThreadProc(&raw->context); }))
      return kErrMemoryAllocation;
  }
  return kStatusOk;
}

void HDCodecCore::DestroyDecoders() {
  decodersReady_ = false;
  // Workers are idle between frames: each ends on its quit event and is joined; none is
  // ever abandoned while it could still touch its decoder or buffers.
  for (auto& worker : workers_) {
    if (worker->thread.Running()) {
      worker->quit->Set();
      worker->thread.Join();
    }
  }
  workers_.clear();
  doneEvents_.clear();
  doneGroup_.reset();
  singleDecoder_.reset();
  singleCoefficients_.Release();
  singleSecondBuffer_.Release();
}

void HDCodecCore::DeleteSingleDecoder() {
  singleDecoder_.reset();
  if (workers_.empty()) decodersReady_ = false;
}

// Decoder 0 is the calling thread's (while it exists), then one per worker.
size_t HDCodecCore::DecoderCount() const { return (singleDecoder_ ? 1 : 0) + workers_.size(); }

HDDecoder* HDCodecCore::Decoder(size_t index) const {
  if (singleDecoder_) {
    if (index == 0) return singleDecoder_.get();
    --index;
  }
  return index < workers_.size() ? workers_[index]->decoder.get() : nullptr;
}

bool HDCodecCore::WorkerDoneSet(size_t index) const {
  return index < workers_.size() && workers_[index]->done->IsSet();
}

void DecodeSharedRows(DecoderThreadContext* context) {
  HDDecoder* decoder = context->decoder;
  for (;;) {
    const uint32_t k = context->nextRow->fetch_add(1, std::memory_order_relaxed);
    if (k >= context->rowLimit) break;
    const uint32_t row = context->rowOrder != nullptr ? context->rowOrder[k] : k;
    int32_t status = kErrFatalException;
    try {
      status = decoder->DecodeRowAt(static_cast<int>(row));
    } catch (...) {
      status = kErrFatalException;
    }
    context->rowStatus[row] = status;
    if (status != kStatusOk && context->result == kStatusOk) context->result = status;
    if (status == kErrFatalException) break;
  }
}

uint32_t DecoderThreadProc(DecoderThreadContext* context) {
  plat::LowerCurrentThreadPriority();
  plat::Event* waits[2] = {context->startEvent, context->quitEvent};
  uint32_t ran = context->ended.load(std::memory_order_relaxed);
  for (;;) {
    // Frames follow one another closely: poll for the next start a little while first.
    plat::SpinUntil([&] { return context->starts.load(std::memory_order_acquire) != ran; }, plat::kSpinMicroseconds);
    // Start is index 0, so it wins when both are set. A failed wait (impossible with
    // the core's events) ends the worker like quit.
    if (plat::WaitAny(waits, 2) != 0) return 0;
    ran = context->starts.load(std::memory_order_acquire);
    HDDecoder* decoder = context->decoder;
    if (context->nextRow != nullptr) {
      DecodeSharedRows(context);
      context->ended.store(ran, std::memory_order_release);
      context->doneEvent->Set();
      continue;
    }
    try {
      int row = decoder->CurrentRow();
      for (uint32_t k = 0; k < context->rowCount; ++k, ++row) {
        const int32_t status = decoder->DecodeRowAt(row);
        // Later rows are still decoded; the range reports its first failure.
        if (status != kStatusOk && context->result == kStatusOk) context->result = status;
      }
    } catch (...) {
      context->result = kErrFatalException;
    }
    context->ended.store(ran, std::memory_order_release);
    context->doneEvent->Set();
  }
}
