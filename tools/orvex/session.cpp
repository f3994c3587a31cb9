// Codec sessions of orvex: create, configure and drive one SDK object per direction.
#include "tools/orvex/session.h"

#include <cstdio>
#include <cstring>

#include "base/served_formats.h"
#include "tools/orvex/commands.h"
#include "tools/orvex/internal_path.h"
#include "tools/orvex/served_table.h"

namespace orvex {

std::string StatusText(int32_t code) {
  // Only 60 of the 64 zeroed bytes are offered to the library, and strnlen stops at the same
  // bound, so a text that fills all 60 without a terminator is still read correctly.
  char text[64] = {0};
  // The texts come from the library's table directly: building a codec object only to
  // read one would construct SSE2 kernels even when orvex runs the reference set.
  OrvexInternalStatusText(code, text, 60);
  std::string s(text, strnlen(text, 60));
  while (!s.empty() && (s.back() == '\t' || s.back() == ' ')) s.pop_back();
  // Tested after the trimming, so a text of only blanks or tabs also gets the placeholder.
  if (s.empty()) s = "(no message text)";
  return "code " + std::to_string(code) + ": " + s;
}

namespace {

constexpr int32_t kParameterChromaFilter = 3;  // the codec's numbered parameter of the RGB chroma filter

// The lowest field layout the library serves for the format in that direction: fields
// interleaved at full resolution, the first field's lines at half and quarter resolution.
// 1 when the format is not served at all (Configure then reports it).
uint32_t DefaultFieldLayout(const UnCompInfo& u, Direction d, bool thinRaster) {
  // The caller must have filled the component, order, resolution and pixel format codes of u by
  // now; its field layout is still 0.
  const FormatRequest r = FormatRequestOf(u, thinRaster);
  const uint32_t layout =
      FirstServedFieldLayout(d == Direction::kEncode ? CodecDirection::kEncode : CodecDirection::kDecode, r);
  return layout != 0 ? layout : kLayoutInterleaved;
}

// The rule row bytes follow, with the least value for the frames of the settings.
std::string RowBytesRule(const SessionSettings& s, bool encode) {
  const Raster* r = FindRaster(s.cid);
  // Without a raster for the compression ID there is no width to compute from, so only the general
  // rule is given.
  if (!r) return "Row bytes are 0 (packed) or a multiple of 16 of at least the packed row";
  // Encoding takes full-size frames, so only decoding divides: a host width of 1920 at resolution
  // 2 gives 960.
  const uint32_t width = HostWidth(*r, s.thinRaster) / (encode ? 1 : s.resolution);
  const uint64_t packed = HostRowBytes(*s.format, width);
  // Rounds up to the next multiple of 16: a packed row of 5100 bytes gives 5104.
  return "Row bytes are 0 (packed) or a multiple of 16 of at least " + std::to_string((packed + 15) / 16 * 16) +
         " here, the packed row of " + std::to_string(width) + " " + s.format->name + " pixels (" +
         std::to_string(packed) + " bytes)";
}

}  // namespace

bool InitializeLibrary(std::string* error) {
  // The static initialiser runs on the first call only; later calls reuse its result, so a failure
  // lasts for the whole process.
  static int32_t result = InitializeQuorOptimizedOrvexCodec();
  if (result != 0) {
    *error = "cannot initialise the library: " + StatusText(result);
    return false;
  }
  return true;
}

Session::~Session() {
  // Null when Open failed to create the object. Otherwise internal_ picks the delete function that
  // matches the interface the object came from.
  if (!sdk_) return;
  if (internal_) {
    DeleteReferenceCodec(sdk_);
  } else {
    DeleteQuorOptimizedOrvexCodec(sdk_);
  }
}

std::unique_ptr<Session> Session::Open(const SessionSettings& s, Direction d, std::string* error) {
  if (!InitializeLibrary(error)) return nullptr;
  // The session owns the codec object as soon as it is created, so every early return below
  // releases it through the destructor.
  std::unique_ptr<Session> session(new Session());
  const bool encode = (d == Direction::kEncode);
  const bool chromaFilter = encode && s.chromaFilter;
  // The chroma filter is set through the internal interface, so it needs an internal object even
  // with the normal kernels. When both options are given, the reference object is created and the
  // filter is set on it.
  if (s.referenceKernels || chromaFilter) {
    session->sdk_ = s.referenceKernels ? CreateReferenceCodec() : CreateInternalCodec();
    session->internal_ = true;
    if (!session->sdk_) {
      *error = "this build of orvex has no internal path (reference kernels, parameter 3)";
      return nullptr;
    }
  } else {
    session->sdk_ = CreateQuorOptimizedOrvexCodec();
    if (!session->sdk_) {
      *error = "the library could not create a codec object";
      return nullptr;
    }
  }
  QuorHDCodecSDK* sdk = session->sdk_;
  sdk->SetCompressionID(static_cast<uint16_t>(s.cid));
  // Read as soon as the ID is set, but a size of 0 is reported only at the end, so that a more
  // specific error from the steps between comes first.
  session->frameSize_ = sdk->GetCompressedFrameSize();
  if (chromaFilter) {
    const int32_t p = SetInternalParameter(sdk, kParameterChromaFilter, 1);
    if (p != 0) {
      *error = "setting the chroma filter (parameter 3): " + StatusText(p);
      return nullptr;
    }
  }
  int32_t rc = encode ? sdk->SetEncodeThreadCount(s.threads) : sdk->SetDecodeThreadCount(s.threads);
  if (rc != 0) {
    *error = "setting " + std::to_string(s.threads) + " thread(s): " + StatusText(rc);
    return nullptr;
  }
  UnCompInfo u;
  // Fields not assigned below must reach Configure as zero.
  std::memset(&u, 0, sizeof u);
  // bt601 only turns code 8 into 4; formats with another component code ignore it.
  u.componentCode = (s.bt601 && s.format->componentCode == 8) ? 4 : s.format->componentCode;
  u.componentOrderCode = s.format->componentOrder;
  u.resolutionCode = encode ? 1 : s.resolution;
  u.pixelFormatCode = s.format->pixelFormat;
  u.thinRasterOption = s.thinRaster ? 1 : 0;
  // Must follow the assignments above, because the default layout is looked up from them.
  u.fieldLayoutCode = s.fieldLayout != 0 ? s.fieldLayout : DefaultFieldLayout(u, d, s.thinRaster);
  session->fieldLayout_ = u.fieldLayoutCode;
  rc = sdk->Configure(&u, encode ? 1 : 2);
  if (rc != 0) {
    const std::string advice = ServedAdvice(FormatRequestOf(u, s.thinRaster), encode);
    *error = "configuring compression ID " + std::to_string(s.cid) + " for format " + s.format->name + ": " +
             StatusText(rc) + (advice.empty() ? "" : ". " + advice) + " (orvex info lists what the library serves)";
    return nullptr;
  }
  // 0 leaves the row bytes unset, which means packed rows.
  if (s.rowBytes != 0) {
    if (encode) {
      sdk->SetEncodeRowBytes(s.rowBytes);
    } else {
      sdk->SetDecodeRowBytes(s.rowBytes);
    }
    // The result of either setter is taken from GetLastError, before any further call on the
    // object.
    rc = sdk->GetLastError();
    if (rc != 0) {
      *error = "row bytes " + std::to_string(s.rowBytes) + ": " + StatusText(rc) + ". " + RowBytesRule(s, encode);
      return nullptr;
    }
  }
  if (session->frameSize_ == 0) {
    *error = "the library reports no frame size for compression ID " + std::to_string(s.cid);
    return nullptr;
  }
  return session;
}

// sdk_ needs no null check, as Open is the only way to get a session and returns one only with the
// object set. The session must have been opened for encoding.
int32_t Session::Encode(const uint8_t* source, uint8_t* destination, uint32_t* size) {
  return sdk_->EncodeFrame(source, destination, 0, 0, size);
}

int32_t Session::Decode(const uint8_t* frame, uint8_t* destination) {
  return sdk_->DecodeFrame(frame, destination, 0, 0);
}

bool IsOneFieldLayout(uint32_t layout) {
  return layout == kLayoutFirstFieldOnly || layout == kLayoutFirstFieldOnly512 || layout == kLayoutSecondFieldOnly ||
         layout == kLayoutSecondFieldOnly1024;
}

bool IsStackedLayout(uint32_t layout) {
  return layout == kLayoutStackedUpperFirst || layout == kLayoutStackedUpperFirst128 ||
         layout == kLayoutStackedLowerFirst || layout == kLayoutStackedLowerFirst256;
}

// resolution must not be 0. With 1080 lines, a one-field layout gives 540, 540 and 270 lines at
// resolutions 1, 2 and 4; the other layouts hold both fields and give 1080, 540 and 270.
uint32_t HostFrameLines(uint32_t lines, uint32_t resolution, uint32_t layout) {
  if (IsOneFieldLayout(layout)) return resolution == 4 ? lines / 4 : lines / 2;
  return lines / resolution;
}

QuorHDCodecSDK* CreateReferenceCodec() { return OrvexInternalCreateReferenceCodec(); }
QuorHDCodecSDK* CreateInternalCodec() { return OrvexInternalCreateCodec(); }
int32_t SetInternalParameter(QuorHDCodecSDK* sdk, int32_t code, uint32_t value) {
  return OrvexInternalSetParameter(sdk, code, value);
}
// Also deletes the objects of CreateInternalCodec; the Session destructor relies on this.
void DeleteReferenceCodec(QuorHDCodecSDK* sdk) { OrvexInternalDeleteCodec(sdk); }
int32_t ValidateFrame(const uint8_t* frame, uint32_t cid) { return OrvexInternalValidateFrame(frame, cid); }

}  // namespace orvex
