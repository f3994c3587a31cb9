// The compression descriptors of the 12 production compression IDs.
#pragma once

#include <cstdint>

#include "orvex_descriptors.h"

constexpr int kCompInfoTableSize = 12;

// The 12 records in table order: 1235 1237 1238 1250 1251 1252 1241 1242 1243 1244 1253 1254.
extern const CompInfo (&g_compInfoTable)[kCompInfoTableSize];

// The record whose compressionID equals `id`, or null (test IDs have none).
const CompInfo* FindCompInfo(uint32_t id);
