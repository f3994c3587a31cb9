// Version of the codec object (QuorHDCodec::GetVersion): constants, so codec objects
// built on several threads at once share them without writing anything. Packaging and
// install steps read the same two values. The SDK object reports a version of its own.
#pragma once

#include <cstdint>

constexpr uint32_t kVersionMajor = 1;
constexpr uint32_t kVersionMinor = 0;
