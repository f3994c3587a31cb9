// A codec object set up for one direction, the way any host drives the library: through
// the public header and the five exports (or, for --kernels reference only, through the
// library's internal interface with the reference kernels selected).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "orvex_codec.h"
#include "tools/orvex/picture.h"

namespace orvex {

enum class Direction { kEncode = 1, kDecode = 2 };

struct SessionSettings {
  uint32_t cid = 0;
  const PixelFormat* format = nullptr;
  uint32_t resolution = 1;   // 1 full, 2 half, 4 quarter
  uint32_t fieldLayout = 0;  // 0: the lowest layout the library serves for the format
  bool bt601 = false;        // component code 4 for YCbCr
  bool thinRaster = false;   // the thin-raster option (compression ID 1244)
  int threads = 1;
  uint32_t rowBytes = 0;
  bool referenceKernels = false;
  bool chromaFilter = false;  // encode: the codec's parameter 3, the RGB chroma filter
};

// Library status with its message text, as the program prints it.
std::string StatusText(int32_t code);

class Session {
 public:
  ~Session();
  // Creates, configures and sets up a codec. On failure returns null and fills *error
  // with the code and message.
  static std::unique_ptr<Session> Open(const SessionSettings& s, Direction d, std::string* error);

  int32_t Encode(const uint8_t* source, uint8_t* destination, uint32_t* size);
  int32_t Decode(const uint8_t* frame, uint8_t* destination);
  uint32_t CompressedFrameSize() const { return frameSize_; }
  // The field layout Configure took: the one asked for, or the default for the format.
  uint32_t FieldLayout() const { return fieldLayout_; }
  QuorHDCodecSDK* Sdk() { return sdk_; }

 private:
  Session() = default;
  QuorHDCodecSDK* sdk_ = nullptr;
  bool internal_ = false;
  uint32_t frameSize_ = 0;
  uint32_t fieldLayout_ = 0;
};

// Whether a field layout code places one field's lines (16, 32, 512, 1024), and whether
// it stacks the two fields in two areas (4, 8, 128, 256).
bool IsOneFieldLayout(uint32_t layout);
bool IsStackedLayout(uint32_t layout);
// Lines of a host frame of a raster of `lines` lines at `resolution` (1, 2, 4) in a
// field layout: one field's lines in a one-field layout, half of them at full and half
// resolution and a quarter at quarter resolution.
uint32_t HostFrameLines(uint32_t lines, uint32_t resolution, uint32_t layout);

// Initialises the library once for the program (public path).
bool InitializeLibrary(std::string* error);

// Builds an SDK object on the library's internal interface with the reference kernels
// selected; null when this build of orvex has no internal path.
QuorHDCodecSDK* CreateReferenceCodec();
// The same with the SSE2 kernels.
QuorHDCodecSDK* CreateInternalCodec();
// Sets a numbered parameter of an internal-interface object; the library's code.
int32_t SetInternalParameter(QuorHDCodecSDK* sdk, int32_t code, uint32_t value);
// Validates one compressed frame through the internal interface; the library's code.
int32_t ValidateFrame(const uint8_t* frame, uint32_t cid);
void DeleteReferenceCodec(QuorHDCodecSDK* sdk);

}  // namespace orvex
