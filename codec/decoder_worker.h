// One decoder worker of HDCodecCore: its thread record, events, decoder and buffers.
#pragma once

#include <memory>

#include "codec/hd_codec_core.h"
#include "decoder/hd_decoder.h"

struct HDCodecCore::DecoderWorker {
  DecoderThreadContext context;
  std::unique_ptr<plat::Event> quit;   // auto-reset, shares the group of start
  std::unique_ptr<plat::Event> start;  // auto-reset
  std::unique_ptr<plat::Event> done;   // manual-reset, in the core's done group
  std::unique_ptr<HDDecoder> decoder;
  plat::AlignedBuffer coefficients;
  plat::AlignedBuffer secondBuffer;
  plat::Thread thread;  // last member: joined before anything it uses is released
};
