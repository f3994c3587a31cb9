// CDCTInputFormatter::Init.
#include "formatters/input/input_formatter.h"

#include "base/status.h"

int32_t CDCTInputFormatter::Init(const FormatterInfo_t* info) {
  if (info == nullptr) return kKernelNullPointer;
  SetInfo(info);
  initialised = 1;
  return kKernelOk;
}
