// HDCodecCore construction, Configure, compression-ID selection and the records that
// Configure fills for the kernels and the encoder.
#include "codec/hd_codec_core.h"

#include <cstring>
#include <new>

#include "base/cid_table.h"
#include "codec/cpu_features.h"
#include "codec/decoder_worker.h"
#include "base/geometry.h"
#include "base/served_formats.h"
#include "base/status.h"
#include "codec/signed_value_table.h"
#include "decoder/hd_decoder.h"
#include "decoder/scan_order.h"
#include "encoder/hd_encoder.h"
#include "factory/kernel_factory.h"

namespace {

// Configure turns a host format and a compression descriptor into the state that the frame code
// runs on. It validates both, copies them, selects the table entry of the compression ID, fills
// the transform, resampler and formatter records, and then builds decoders or initialises the
// encoder from those records. The order carries meaning: the records read the selected entry and
// the raster members, and Reset zeroes the row bytes before they are copied. Failures are returned
// and kept in lastError_, while status_ tells whether the codec's parts could be built.
constexpr uint32_t kThinRasterId = 1244;
constexpr uint32_t kBlockLayoutY0Y1Y2Y3Cb0Cb1Cr0Cr1 = 7;

bool IsOneOf(uint32_t v, std::initializer_list<uint32_t> values) {
  for (uint32_t x : values)
    if (v == x) return true;
  return false;
}

// Codes the records can be filled from at all: what a Configure in a mode other than
// encode or decode (records only, no direction prepared) needs.
bool KnownCodes(const UnCompInfo& format) {
  const uint32_t layout = format.fieldLayoutCode;
  return IsOneOf(format.componentCode, {2, 4, 8}) && IsOneOf(format.componentOrderCode, {1, 2, 4, 8}) &&
         IsOneOf(format.resolutionCode, {1, 2, 4}) &&
         IsOneOf(format.pixelFormatCode, {1, 2, 4, 8, 16, 32, 64, 1024}) && IsValidFieldLayout(layout);
}

// Resolution shift r: 1 for half, 2 for quarter resolution.
uint32_t ResolutionShift(uint32_t resolutionCode) {
  return resolutionCode == 2 ? 1u : resolutionCode == 4 ? 2u : 0u;
}

}  // namespace

HDCodecCore::HDCodecCore(bool useReferenceKernels) : useReferenceKernels_(useReferenceKernels) {
  formatCopy_ = std::make_unique<UnCompInfo>();
  descriptorCopy_ = std::make_unique<CompInfo>();
  std::memset(formatCopy_.get(), 0, sizeof(UnCompInfo));
  std::memset(descriptorCopy_.get(), 0, sizeof(CompInfo));
  dcCodeTable_.reset(new uint32_t[kDcCodeTableEntries]());
  // Provisional centre, so that the pointer is valid before an ID is selected; BuildDcCodeTable
  // moves it to suit the bit depth.
  dcCodeCentre_ = dcCodeTable_.get() + kDcCodeTableEntries / 2;
  Reset();
  encoder_.reset(new (std::nothrow) HDEncoder());
  if (!encoder_ || encoder_->status == -1) {
    encoder_.reset();
    status_ = -1;
    lastError_ = kErrMemoryAllocation;
  } else {
    (void)encoder_->SetUseReferenceKernels(CKernelFactory::ReferenceKernelSet(useReferenceKernels_));
  }
  // The encoder's outcome is saved so that a failure on either side leaves status_ at -1. The
  // decoders are created even when the encoder is missing, and the object is constructed in both
  // cases.
  const int32_t encoderStatus = status_;
  if (CreateDecoders() != kStatusOk || encoderStatus != 0) status_ = -1;
}

HDCodecCore::~HDCodecCore() {
  // The decoder workers are joined here, while the members they use still exist.
  DestroyDecoders();
  encoder_.reset();  // its destructor stops the encoder's workers
  DeleteSingleDecoder();
}

void HDCodecCore::Reset() {
  encodeRowBytes_ = 0;
  decodeRowBytes_ = 0;
  decodeFieldGap_ = 0;
  encodeFieldGap_ = 0;
  status_ = 0;
  // BuildReciprocals writes through these two pointers, so a Reset must precede the first
  // SelectCID; the constructor sees to that. Configure calls Reset again after SelectCID, which
  // sets the same addresses and leaves the filled tables intact.
  lumaReciprocals_ = lumaReciprocalStorage_;  // alignas(16) storage
  chromaReciprocals_ = chromaReciprocalStorage_;
  (void)EnsureSignedValueTable();
  EnsureCpuFeaturesDetected();
}

// Changes no member, so a refused format leaves the previous configuration in force.
int32_t HDCodecCore::ValidateFormat(const UnCompInfo& format, const CompInfo& descriptor,
                                    int32_t mode) const {
  const bool thin = descriptor.compressionID == kThinRasterId && format.thinRasterOption == 1;
  if (mode == kModeEncode || mode == kModeDecode) {
    // Only what the served-formats table lists: everything else would fail on every frame
    // or write nothing, so it is refused here, before anything is built.
    const CodecDirection direction = mode == kModeEncode ? CodecDirection::kEncode : CodecDirection::kDecode;
    if (!IsServed(direction, FormatRequestOf(format, thin))) return kErrUnCompInfoValidation;
  } else if (!KnownCodes(format)) {
    return kErrUnCompInfoValidation;
  }
  // The descriptor must describe the raster of its own compression ID (the library's
  // table always does); an ID outside the table is reported by SelectCID.
  const CIDTableEntry* entry = FindCIDEntry(descriptor.compressionID & 0xFFFFu);
  if (entry != nullptr) {
    // Multiplied in 64 bits so that huge descriptor values cannot wrap round to a matching line
    // count. Two fields of 540 lines give 1080.
    const uint64_t lines = uint64_t(descriptor.linesPerField) * descriptor.fieldsPerFrame;
    // Outside thin raster, option 1 is accepted only when display and coded widths are equal,
    // because Configure takes rasterWidth_ from the display width whenever the option is 1.
    const bool rasterOk = descriptor.codedWidth == entry->frameWidth &&
                          lines == entry->frameHeight &&
                          IsOneOf(descriptor.fieldsPerFrame, {1, 2}) &&
                          descriptor.displayWidth <= uint32_t(kMaxMacroblocksPerRow) * 16 &&
                          (thin || format.thinRasterOption != 1 ||
                           descriptor.displayWidth == descriptor.codedWidth);
    if (!rasterOk) return kErrCompInfoValidation;
  }
  return kStatusOk;
}

int32_t HDCodecCore::Configure(const UnCompInfo* format, const CompInfo* descriptor,
                               int32_t mode) {
  if (descriptor == nullptr) return lastError_ = kErrNonHdFormat;
  if (format == nullptr) return lastError_ = kErrUnCompInfoValidation;
  const int32_t check = ValidateFormat(*format, *descriptor, mode);
  if (check != kStatusOk) return lastError_ = check;

  // Cleared before any state changes, so if a later step fails, DecodeFrame answers
  // kErrNoInitialization and does not run on a half-updated configuration.
  configuredMode_ = 0;
  *formatCopy_ = *format;
  *descriptorCopy_ = *descriptor;
  descriptorCopy_->name[255] = '\0';  // names are kept as at most 255 characters
  descriptorCopy_->familyName[255] = '\0';
  // The calling thread's decoder was built for the previous format. Within Configure only decode
  // mode builds a new one.
  DeleteSingleDecoder();

  const int32_t selected = SelectCID(static_cast<uint16_t>(descriptor->compressionID & 0xFFFFu));
  if (selected != kStatusOk) return lastError_ = selected;

  thinRaster_ = descriptor->compressionID == kThinRasterId && format->thinRasterOption == 1;
  componentCode_ = format->componentCode;
  resolutionCode_ = format->resolutionCode;
  bytesPerPixel_ = BytesPerPixelForFormat(format->pixelFormatCode, format->componentCode);
  pixelFormat_ = format->pixelFormatCode;
  rasterLines_ = descriptor->linesPerField * descriptor->fieldsPerFrame;
  rasterWidth_ = format->thinRasterOption == 1 ? descriptor->displayWidth : descriptor->codedWidth;

  // Row bytes and field gaps go back to 0 before the records are filled, so every record
  // and every kernel built from them agrees with the core's own words.
  Reset();
  FillTransformParams();
  // Starting from a default record keeps the values of an earlier thin-raster configuration out of
  // a format that needs no resampler.
  resamplerParams_ = ResamplerParams();
  if (thinRaster_) SetupResampler(mode);
  FillFormatterInfo();

  if (mode == kModeDecode) {
    // CreateDecoders appends to the worker list without emptying it, so the old workers must be
    // joined and removed first.
    DestroyDecoders();
    if (CreateDecoders() != kStatusOk) return lastError_ = kErrMemoryAllocation;
  } else if (mode == kModeEncode) {
    FillEncoderSetup();
    status_ = encoder_ ? encoder_->Init(&encoderSetup_) : -1;
    if (status_ != 0) return lastError_ = kErrMemoryAllocation;
    encoderInitialised_ = true;
    // A count the host stored before its first encode Configure takes effect now.
    if (encodeCountSetByHost_ && encodeThreadCount_ > 0 && encodeWorkersRunning_ == 0) {
      const int32_t started = encoder_->StartWorkers(encodeThreadCount_);
      if (started != 0) {
        status_ = started;
        return lastError_ = kErrMemoryAllocation;
      }
      encodeWorkersRunning_ = encodeThreadCount_;
    }
  }
  // Any other mode succeeds with its records filled but stays at 0 here, so frames are not decoded
  // in it.
  configuredMode_ = (mode == kModeDecode || mode == kModeEncode) ? mode : 0;
  return lastError_ = kStatusOk;
}

void HDCodecCore::SetUseReferenceKernels(bool on) {
  const bool changed = on != useReferenceKernels_;
  useReferenceKernels_ = on;
  if (encoder_) (void)encoder_->SetUseReferenceKernels(CKernelFactory::ReferenceKernelSet(on));
  // Decoders built before hold the other set's kernels; they are rebuilt with this one, so
  // no kernel of the other set outlives the switch.
  if (changed && decodersReady_) {
    // If the rebuild fails, decodersReady_ stays false and DecodeFrame refuses frames until a
    // later Configure for decoding succeeds.
    DestroyDecoders();
    (void)CreateDecoders();
  }
}

// An unknown ID returns before any selection member changes. Otherwise the entry's geometry is
// copied and the tables that depend on its weights and DC codes are rebuilt.
int32_t HDCodecCore::SelectCID(uint16_t compressionId) {
  const CIDTableEntry* entry = FindCIDEntry(compressionId);
  if (entry == nullptr) return lastError_ = kErrNonHdFormat;
  selectedEntry_ = entry;
  currentEntry_ = entry;
  width_ = entry->frameWidth;
  height_ = entry->frameHeight;
  bitDepth_ = entry->bitDepth;
  targetBits_ = entry->targetBits;
  frameCoding_ = entry->frameCoded;
  BuildReciprocals(*entry);
  BuildDcCodeTable(*entry);
  bitDepthCode_ = bitDepth_ == 10 ? 2 : 1;
  mbColumns_ = static_cast<uint16_t>((width_ + 15) / 16);
  // Rows are counted per coded picture, which is one field when the entry is not frame coded. With
  // 1080 lines, a frame gives (1080 + 15) / 16 = 68 rows and a field of 540 lines gives 34.
  const uint32_t pictureLines = entry->frameCoded == 1 ? height_ : height_ / 2u;
  mbRows_ = static_cast<uint16_t>((pictureLines + 15) / 16);
  return lastError_ = kStatusOk;
}

// Each entry is 65536 / weight, rounded to nearest by adding half the weight first, then scaled by
// the depth's shift. Weight 33 at 8 bits gives (16 + 65536) / 33 = 1986, and 1986 << 5 = 63552.
// Weights are read in raster order and stored in zigzag order; a zero weight yields 0 instead of a
// division by zero.
void HDCodecCore::BuildReciprocals(const CIDTableEntry& entry) {
  const uint32_t shift = entry.bitDepth == 10 ? 3 : 5;
  for (int i = 0; i < 64; ++i) {
    const uint32_t wl = entry.lumaWeights[i];
    const uint32_t wc = entry.chromaWeights[i];
    const int z = kRasterToZigzag[i];
    lumaReciprocals_[z] = wl != 0 ? ((wl / 2 + 65536u) / wl) << shift : 0;
    chromaReciprocals_[z] = wc != 0 ? ((wc / 2 + 65536u) / wc) << shift : 0;
  }
}

// Entry of difference d: the size code of s = bit length of |d|, then s bits (d itself,
// or its ones' complement for negative d), in the high 24 bits; total length in the low 8.
void HDCodecCore::BuildDcCodeTable(const CIDTableEntry& entry) {
  const int n = entry.bitDepth == 10 ? 14 : 12;
  // The centre sits this many entries into the table, so differences from -half to +half can index
  // it directly, negative ones included.
  const int half = (1 << (n - 1)) - 1;  // 2047 or 8191
  // The centre moves when the bit depth changes, so entries left from the previous depth would
  // otherwise sit at wrong differences.
  std::memset(dcCodeTable_.get(), 0, sizeof(uint32_t) * kDcCodeTableEntries);
  dcCodeCentre_ = dcCodeTable_.get() + half;
  dcCodeCentre_[0] = entry.dcEncode[0];
  for (int s = 1; s < n; ++s) {
    const uint32_t code = entry.dcEncode[s] >> 8;
    const uint32_t length = entry.dcEncode[s] & 0xFFu;
    const uint32_t maxValue = (1u << s) - 1;
    for (uint32_t v = 1u << (s - 1); v <= maxValue; ++v) {
      dcCodeCentre_[v] = ((((code << s) + v) << 8) + length + s);
      // Suppose the code for size 2 is binary 101, length 3. Difference -3 has v = 3 and maxValue
      // = 3, so its extra bits are 00: the code becomes 10100 with total length 5. Difference 3
      // gets 10111.
      dcCodeCentre_[-static_cast<int>(v)] = ((((code << s) + (maxValue - v)) << 8) + length + s);
    }
  }
}

// Reads selectedEntry_ without a check, so it must follow a successful SelectCID.
void HDCodecCore::FillTransformParams() {
  idctParams_ = IDCTParams();
  idctParams_.zigzagFlag = 1;
  idctParams_.spareFlag = 1;
  idctParams_.fieldLayout = formatCopy_->fieldLayoutCode;
  idctParams_.resolution = formatCopy_->resolutionCode;
  idctParams_.frameCoded = selectedEntry_->frameCoded;
  idctParams_.planarOutput = thinRaster_;
  idctParams_.planarLines = 16;
  idctParams_.planarPitch = static_cast<int16_t>(selectedEntry_->frameWidth);
  idctParams_.dequantise = 0;
  idctParams_.blocksPerMacroblock = 8;
  idctParams_.mismatchControl = 0;
  idctParams_.reorderInput = 0;
  idctParams_.clampInput = 1;
  idctParams_.signedOutput = 0;
  idctParams_.rasterInput = 0;
}

void HDCodecCore::FillFormatterInfo() {
  const CIDTableEntry& entry = *selectedEntry_;
  const UnCompInfo& format = *formatCopy_;
  FormatterInfo_t& info = formatterInfo_;
  info.componentCode = format.componentCode;
  info.chromaMode = descriptorCopy_->chromaMode;
  info.fieldLayout = format.fieldLayoutCode;
  info.thinRasterOption = format.thinRasterOption;
  info.componentOrder = format.componentOrderCode;
  info.encodeRowBytes = encodeRowBytes_;
  info.decodeRowBytes = decodeRowBytes_;
  // The shared record carries the encode gap. DecoderFormatterInfo puts the decode row bytes and
  // gap into its own copy for the decoders.
  info.fieldGap = encodeFieldGap_;
  info.bitDepth = static_cast<uint8_t>(entry.bitDepth);
  bitDepth_ = entry.bitDepth;
  info.height = entry.frameHeight;
  info.width = entry.frameWidth;
  info.chromaFilterFlag = parameter3_;
  // Lines that fill up the last macroblock row: 68 * 16 - 1080 = 8 for a frame of 1080 lines, 34 *
  // 16 - 540 = 4 for one of its fields.
  if (entry.frameCoded == 1)
    info.padLines = static_cast<uint16_t>(mbRows_ * 16 - entry.frameHeight);
  else
    info.padLines = thinRaster_ ? 0 : static_cast<uint16_t>(mbRows_ * 16 - entry.frameHeight / 2);
  info.mbRows = mbRows_;
  info.mbColumns = mbColumns_;
  info.resolution = format.resolutionCode;
  info.blockLayout = kBlockLayoutY0Y1Y2Y3Cb0Cb1Cr0Cr1;
  info.frameCoded = entry.frameCoded;
  info.rgbMatrixSelect = 0;
  const uint16_t maxValue = static_cast<uint16_t>((1u << entry.bitDepth) - 1);
  info.lumaMax = maxValue;
  info.chromaMax = maxValue;
  info.lumaMin = 0;
  info.chromaMin = 0;
  info.rematrixFlag = format.componentCode == kComponentYcbcr601 ? 1 : 0;
  info.planarSampleCode = 2;
  // Must come after the general values, which it overrides. In thin raster the formatter sees the
  // host's raster at the reduced resolution, in 10-bit samples, and not the coded picture: 1080
  // raster lines at quarter resolution become 1080 >> 2 = 270.
  if (thinRaster_) {
    const uint32_t r = ResolutionShift(format.resolutionCode);
    info.bitDepth = 10;
    info.height = static_cast<uint16_t>(rasterLines_ >> r);
    info.width = static_cast<uint16_t>(rasterWidth_ >> r);
    info.lumaMin = 0;
    info.chromaMin = 0;
    info.lumaMax = 1023;
    info.chromaMax = 1023;
  }
}

void HDCodecCore::SetupResampler(int32_t mode) {
  const CompInfo& d = *descriptorCopy_;
  const UnCompInfo& format = *formatCopy_;
  const uint32_t r = ResolutionShift(format.resolutionCode);
  const uint32_t fields = d.fieldsPerFrame != 0 ? d.fieldsPerFrame : 1;
  // Integer division makes the vertical shift depend on the field count. Half resolution gives 1
  // for one field and 0 for two; quarter gives 2 and 1. The decode branch's 16 >> k is therefore 8
  // or 16 lines at half, and 4 or 8 at quarter.
  const uint32_t k = format.resolutionCode == 2 ? 1 / fields : format.resolutionCode == 4 ? 2 / fields : 0;
  ResamplerParams& p = resamplerParams_;
  p.resolution = format.resolutionCode;
  p.pixelFormat = format.pixelFormatCode;
  p.componentCode = format.componentCode;
  p.rowBytes = decodeRowBytes_;
  p.fieldLayout = format.fieldLayoutCode;
  // Decoding goes from coded to display width, one macroblock row at a time. The other direction
  // goes from display to coded width over the whole raster, without the resolution shift.
  if (mode == kModeDecode) {
    p.direction = 1;
    p.sourceWidth = static_cast<int32_t>(d.codedWidth >> r);
    p.lines = 16u >> k;
    p.destinationWidth = d.displayWidth >> r;
    p.blockLines = 16;
    p.fieldGap = decodeFieldGap_;
  } else {
    p.direction = 0;
    p.sourceWidth = static_cast<int32_t>(d.displayWidth);
    p.lines = d.linesPerField * d.fieldsPerFrame;
    p.destinationWidth = d.codedWidth;
  }
  p.filterMode = 1;
  p.outputsPerGroup = 4;
  p.inputsPerGroup = 3;
  p.normaliser = 2048;
  p.frameCoded = selectedEntry_->frameCoded;
  p.offsetBinary = 1;
  p.tapCount = 8;
}

// Mostly pointers into this core, so the encoder sees later changes to the records and tables, and
// the core must outlive its use of them. The DC table pointer is the moving centre, so this has to
// run after SelectCID.
void HDCodecCore::FillEncoderSetup() {
  encoderSetup_.entry = selectedEntry_;
  encoderSetup_.lumaReciprocals = lumaReciprocals_;
  encoderSetup_.chromaReciprocals = chromaReciprocals_;
  encoderSetup_.dcCodeTable = dcCodeCentre_;
  encoderSetup_.thinRaster = thinRaster_;
  encoderSetup_.resamplerParams = &resamplerParams_;
  encoderSetup_.transformParams = &idctParams_;
  encoderSetup_.formatterInfo = &formatterInfo_;
  encoderSetup_.bytesPerPixel = bytesPerPixel_;
  encoderSetup_.encodeThreads = encodeThreadCount_;
  encoderSetup_.pixelFormat = pixelFormat_;
  encoderSetup_.bitDepth = bitDepth_;
}
