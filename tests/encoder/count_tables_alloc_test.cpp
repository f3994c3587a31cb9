// Stage-2 count tables the allocator cannot supply: the row-count handler's Init fails with
// the memory code (no job could count without them), and with memory to be had it
// initialises.
#include <gtest/gtest.h>

#include <vector>

#include "base/cid_table.h"
#include "base/status.h"
#include "encoder/bit_model.h"
#include "encoder/encoder_records.h"
#include "encoder/main_body.h"
#include "support/failing_alloc.h"
#include "vlc_fixture.h"

namespace {

TEST(CountTablesMemory, RowCountHandlerWithoutTablesFailsItsInit) {
  for (uint32_t cid : {1237u, 1235u}) {
    for (bool reference : {false, true}) {
      SCOPED_TRACE(::testing::Message() << "ID " << cid << (reference ? ", reference" : ", SSE2"));
      const CIDTableEntry* entry = FindCIDEntry(cid);
      ASSERT_NE(entry, nullptr);
      const std::vector<uint32_t> lumaR = vlcfix::Reciprocals(*entry, false);
      const std::vector<uint32_t> chromaR = vlcfix::Reciprocals(*entry, true);
      const vlcfix::DCTable dc = vlcfix::BuildDCTable(*entry);
      uint8_t lcb[257], rcb[63];
      enc::BuildLevelCodeBits(*entry, lcb);
      enc::BuildRunCodeBits(*entry, rcb);
      Stage2Params params;
      params.entry = entry;
      params.mbColumns = 120;
      params.mbRows = 34;
      params.mbColumns16 = 120;
      params.lumaRecip = lumaR.data();
      params.chromaRecip = chromaR.data();
      params.dcCodes = dc.centre;
      params.levelCodeBits = lcb;
      params.runCodeBits = rcb;
      {
        MBCountRows handler(reference);
        testsupport::FailingAllocations failing;
        EXPECT_EQ(kErrMemoryAllocation, handler.Init(&params));
      }
      MBCountRows handler(reference);
      EXPECT_EQ(0, handler.Init(&params));
    }
  }
}

}  // namespace
