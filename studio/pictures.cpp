/*
 * Turns picture files into RGBA buffers and back. Leading bytes decide the route: WebP and TIFF
 * are decoded by FFmpeg, the rest is offered to stb. picture_size reads only headers, with small
 * parsers here for the two formats stb does not know, while decode_picture produces the pixels
 * that scale_picture and the encoders take. Failures come back as an empty optional or an empty
 * vector. The functions share no state of their own, and input is limited to sizes that fit an
 * int.
 */
#include "studio/pictures.h"

#include <stb/stb_image.h>
#include <stb/stb_image_resize.h>
#include <stb/stb_image_write.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <memory>
#include <string_view>

#include "engine/platform/ffmpeg.h"
#include "engine/util/ascii.h"

namespace studio {

namespace {

// Write callback for stb's encoders. `context` is the output vector; stb may deliver a file in
// several pieces, which are appended in order.
void append_to(void* context, void* data, int size) {
  auto* out = static_cast<std::vector<std::uint8_t>*>(context);
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  out->insert(out->end(), bytes, bytes + size);
}

// stb and AVPacket take the length as an int, so longer input is refused before the casts instead
// of wrapping to a negative size.
bool fits_int(std::span<const std::uint8_t> bytes) { return !bytes.empty() && bytes.size() <= INT_MAX; }

// WebP and TIFF, which stb does not read, go through FFmpeg's still-picture decoders.
enum class Still : std::uint8_t { none, webp, tiff };

Still still_format(std::span<const std::uint8_t> b) {
  // RIFF is also the container of other formats such as WAV, so the tag at byte 8 has to match
  // too. Bytes 4 to 7 hold a length and are skipped.
  if (b.size() >= 12 && std::memcmp(b.data(), "RIFF", 4) == 0 && std::memcmp(b.data() + 8, "WEBP", 4) == 0)
    return Still::webp;
  // The eight bytes demanded here are the whole TIFF header, so tiff_size can rely on its first
  // byte and directory offset being present.
  if (b.size() >= 8 && (std::memcmp(b.data(), "II*\0", 4) == 0 || std::memcmp(b.data(), "MM\0*", 4) == 0))
    return Still::tiff;
  return Still::none;
}

// Reads `count` bytes, at most four, lowest first: 7F 07 00 gives 0x77F, which is 1919. It does
// not check bounds, so the caller must.
std::uint32_t little(std::span<const std::uint8_t> b, std::size_t at, int count) {
  std::uint32_t v = 0;
  for (int i = count - 1; i >= 0; --i) v = (v << 8) | b[at + static_cast<std::size_t>(i)];
  return v;
}

// The canvas of a simple (VP8), lossless (VP8L) or extended (VP8X) WebP file.
std::optional<std::pair<int, int>> webp_size(std::span<const std::uint8_t> b) {
  // Thirty bytes cover the furthest field read below, the extended height in bytes 27 to 29.
  if (b.size() < 30) return std::nullopt;
  const auto chunk = [&](const char* tag) { return std::memcmp(b.data() + 12, tag, 4) == 0; };
  // The extended header stores each side less one in three bytes: a stored 1919 means 1920 pixels.
  if (chunk("VP8X")) return std::make_pair(1 + int(little(b, 24, 3)), 1 + int(little(b, 27, 3)));
  if (chunk("VP8L") && b[20] == 0x2f) {
    // Two 14-bit fields, each a side less one, packed from the lowest bit: width first, then
    // height.
    const std::uint32_t bits = little(b, 21, 4);
    return std::make_pair(1 + int(bits & 0x3fff), 1 + int((bits >> 14) & 0x3fff));
  }
  // The three bytes compared are the start code of a VP8 key frame. The sizes after it are stored
  // as they are, in the low 14 bits; the upper two bits are a scaling hint and are masked off.
  if (chunk("VP8 ") && b[23] == 0x9d && b[24] == 0x01 && b[25] == 0x2a)
    return std::make_pair(int(little(b, 26, 2) & 0x3fff), int(little(b, 28, 2) & 0x3fff));
  return std::nullopt;
}

// ImageWidth and ImageLength of a TIFF file's first image.
std::optional<std::pair<int, int>> tiff_size(std::span<const std::uint8_t> b) {
  const bool le = b[0] == 'I';
  const auto read = [&](std::size_t at, int count) -> std::optional<std::uint32_t> {
    // Offsets come from the file itself, so each read is checked against the buffer and a bad one
    // gives none.
    if (at + static_cast<std::size_t>(count) > b.size()) return std::nullopt;
    std::uint32_t v = 0;
    for (int i = 0; i < count; ++i) {
      // Always builds the number from its highest byte, which is the last one in a little-endian
      // file and the first in a big-endian one.
      const std::uint32_t byte = b[at + static_cast<std::size_t>(le ? count - 1 - i : i)];
      v = (v << 8) | byte;
    }
    return v;
  };
  const std::optional<std::uint32_t> ifd = read(4, 4);
  const std::optional<std::uint32_t> entries = ifd ? read(*ifd, 2) : std::nullopt;
  if (!entries) return std::nullopt;
  std::optional<std::uint32_t> width, height;
  for (std::uint32_t i = 0; i < *entries; ++i) {
    // A directory is a two-byte count followed by 12-byte entries. With the directory at 8, entry
    // 0 starts at 10 and entry 1 at 22.
    const std::size_t e = std::size_t(*ifd) + 2 + 12 * std::size_t(i);
    const std::optional<std::uint32_t> tag = read(e, 2), type = read(e + 2, 2);
    // A directory cut short ends the search, but a width and height found before that point still
    // count.
    if (!tag || !type) break;
    // Type 3 is a 16-bit value and type 4 a 32-bit one. The short value occupies the first two
    // bytes of its field in both byte orders, so the same offset serves. With another type the
    // value is none and the size is not reported.
    const std::optional<std::uint32_t> value = *type == 3   ? read(e + 8, 2)
                                               : *type == 4 ? read(e + 8, 4)
                                                            : std::nullopt;
    if (*tag == 256) width = value;
    if (*tag == 257) height = value;
  }
  if (!width || !height || *width == 0 || *height == 0 || *width > INT_MAX || *height > INT_MAX)
    return std::nullopt;
  return std::make_pair(int(*width), int(*height));
}

// One still picture decoded by FFmpeg and converted to RGBA; none when it cannot be.
std::optional<Picture> decode_still(std::span<const std::uint8_t> bytes, Still format) {
  // The function table from av() is used only after open_av has succeeded; without FFmpeg the
  // picture counts as unreadable.
  if (!platform::open_av().ok()) return std::nullopt;
  const platform::AvFunctions& av = platform::av();
  const AVCodec* codec = av.avcodec_find_decoder(format == Still::webp ? AV_CODEC_ID_WEBP : AV_CODEC_ID_TIFF);
  if (codec == nullptr) return std::nullopt;
  const platform::AvPtr<AVCodecContext> context(av.avcodec_alloc_context3(codec));
  const platform::AvPtr<AVPacket> packet(av.av_packet_alloc());
  const platform::AvPtr<AVFrame> frame(av.av_frame_alloc());
  if (!context || !packet || !frame || av.avcodec_open2(context.get(), codec, nullptr) < 0)
    return std::nullopt;
  // The decoders read a little past the end of their input: it is padded with zeros.
  std::vector<std::uint8_t> padded(bytes.size() + AV_INPUT_BUFFER_PADDING_SIZE, 0);
  std::copy(bytes.begin(), bytes.end(), padded.begin());
  // The packet only points into `padded`, which keeps ownership. Its size leaves out the padding,
  // so the zeros are not taken for picture data.
  packet->data = padded.data();
  packet->size = static_cast<int>(bytes.size());
  if (av.avcodec_send_packet(context.get(), packet.get()) < 0) return std::nullopt;
  (void)av.avcodec_send_packet(context.get(), nullptr);
  // The null packet above told the decoder that no more input follows, so a frame it was holding
  // back comes out here.
  if (av.avcodec_receive_frame(context.get(), frame.get()) < 0) return std::nullopt;
  const int w = frame->width, h = frame->height;
  if (w <= 0 || h <= 0) return std::nullopt;
  // Source and target have the same size, so only the pixel format changes and the cheap point
  // filter is enough.
  const platform::AvPtr<SwsContext> scaler(
      av.sws_getCachedContext(nullptr, w, h, static_cast<AVPixelFormat>(frame->format), w, h, AV_PIX_FMT_RGBA,
                              SWS_POINT, nullptr, nullptr, nullptr));
  if (!scaler) return std::nullopt;
  Picture out{w, h, std::vector<std::uint8_t>(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4)};
  std::uint8_t* planes[4] = {out.rgba.data(), nullptr, nullptr, nullptr};
  const int strides[4] = {w * 4, 0, 0, 0};
  // sws_scale returns the number of rows written; fewer than `h` would leave part of the picture
  // blank.
  if (av.sws_scale(scaler.get(), frame->data, frame->linesize, 0, h, planes, strides) != h)
    return std::nullopt;
  return out;
}

}  // namespace

std::optional<std::pair<int, int>> picture_size(std::span<const std::uint8_t> bytes) {
  if (!fits_int(bytes)) return std::nullopt;
  int w = 0, h = 0, channels = 0;
  // Only the header is parsed here. When stb does not recognise the bytes, the WebP and TIFF
  // readers get their turn.
  if (stbi_info_from_memory(bytes.data(), static_cast<int>(bytes.size()), &w, &h, &channels) != 0)
    return std::make_pair(w, h);
  switch (still_format(bytes)) {
    case Still::webp:
      return webp_size(bytes);
    case Still::tiff:
      return tiff_size(bytes);
    case Still::none:
      break;
  }
  return std::nullopt;
}

std::optional<Picture> decode_picture(std::span<const std::uint8_t> bytes) {
  if (!fits_int(bytes)) return std::nullopt;
  int w = 0, h = 0, channels = 0;
  if (const Still still = still_format(bytes); still != Still::none) return decode_still(bytes, still);
  // The final 4 makes stb deliver RGBA whatever the file holds; `channels` receives the file's own
  // count and is not used.
  stbi_uc* pixels = stbi_load_from_memory(bytes.data(), static_cast<int>(bytes.size()), &w, &h, &channels, 4);
  if (pixels == nullptr) return std::nullopt;
  Picture out{w, h, std::vector<std::uint8_t>(pixels, pixels + static_cast<std::size_t>(w) * h * 4)};
  stbi_image_free(pixels);
  return out;
}

std::optional<PictureFormat> format_of_name(const std::filesystem::path& name) {
  const std::string ext = util::ascii_lower(name.extension().string());
  if (ext == ".png") return PictureFormat::png;
  if (ext == ".jpg" || ext == ".jpeg") return PictureFormat::jpeg;
  if (ext == ".webp") return PictureFormat::webp;
  if (ext == ".tif" || ext == ".tiff") return PictureFormat::tiff;
  return std::nullopt;
}

std::optional<Picture> decode_picture_as(std::span<const std::uint8_t> bytes, PictureFormat format) {
  const auto starts = [bytes](std::string_view magic) {
    return bytes.size() >= magic.size() && std::memcmp(bytes.data(), magic.data(), magic.size()) == 0;
  };
  // The bytes must agree with the claimed format before anything is decoded: a JPEG saved under a
  // .png name gives none, although decode_picture alone would read it.
  bool matches = false;
  switch (format) {
    case PictureFormat::png:
      matches = starts("\x89PNG\r\n\x1a\n");
      break;
    case PictureFormat::jpeg:
      matches = starts("\xff\xd8\xff");
      break;
    case PictureFormat::webp:
      matches = still_format(bytes) == Still::webp;
      break;
    case PictureFormat::tiff:
      matches = still_format(bytes) == Still::tiff;
      break;
  }
  if (!matches) return std::nullopt;
  return decode_picture(bytes);
}

Picture scale_picture(const Picture& picture, int width, int height, Filter filter) {
  width = std::max(width, 1);
  height = std::max(height, 1);
  if (width == picture.width && height == picture.height) return picture;
  Picture out{width, height, std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height * 4)};
  const stbir_filter f = filter == Filter::box ? STBIR_FILTER_BOX : STBIR_FILTER_TRIANGLE;
  // Naming channel 3 as alpha makes stb weight colours by it while filtering, so hidden colours of
  // transparent pixels do not bleed into the edges. Strides of 0 mean tightly packed rows.
  stbir_resize_uint8_generic(picture.rgba.data(), picture.width, picture.height, 0, out.rgba.data(), width,
                             height, 0, 4, 3, 0, STBIR_EDGE_CLAMP, f, STBIR_COLORSPACE_LINEAR, nullptr);
  return out;
}

std::pair<int, int> fit_size(int width, int height, int side, bool grow) {
  if (width <= 0 || height <= 0) return {1, 1};
  if (!grow && std::max(width, height) <= side) return {width, height};
  // The tighter side decides: 1000 x 500 into a side of 400 gives min(0.4, 0.8) = 0.4, so 400 x
  // 200.
  const double ratio = std::min(double(side) / width, double(side) / height);
  // A very thin picture would round to nothing: 3000 x 2 at ratio 0.1 gives a height of 0.2, which
  // is raised to 1.
  const auto scaled = [ratio](int v) { return std::max(1, static_cast<int>(std::lround(v * ratio))); };
  return {scaled(width), scaled(height)};
}

std::vector<std::uint8_t> encode_png(const Picture& picture, int channels) {
  std::vector<std::uint8_t> out;
  if (picture.width <= 0 || picture.height <= 0) return out;
  std::vector<std::uint8_t> rgb;
  const std::uint8_t* data = picture.rgba.data();
  // stb expects the pixels packed at the given channel count, so dropping alpha needs a compacted
  // copy.
  if (channels == 3) {
    rgb.reserve(static_cast<std::size_t>(picture.width) * picture.height * 3);
    for (std::size_t i = 0; i + 3 < picture.rgba.size(); i += 4)
      rgb.insert(rgb.end(), &picture.rgba[i], &picture.rgba[i] + 3);
    data = rgb.data();
  }
  // A failed write may leave some bytes behind; clearing them lets callers treat an empty result
  // as failure.
  if (stbi_write_png_to_func(&append_to, &out, picture.width, picture.height, channels, data,
                             picture.width * channels) == 0)
    out.clear();
  return out;
}

std::vector<std::uint8_t> encode_jpeg_on_grey(const Picture& picture, int quality) {
  std::vector<std::uint8_t> out;
  if (picture.width <= 0 || picture.height <= 0) return out;
  std::vector<std::uint8_t> rgb;
  rgb.reserve(static_cast<std::size_t>(picture.width) * picture.height * 3);
  for (std::size_t i = 0; i + 3 < picture.rgba.size(); i += 4) {
    // Blends with whole numbers: a channel of 200 at alpha 128 gives (200 * 128 + 96 * 127) / 255
    // = 148. Alpha 0 gives exactly 96, and alpha 255 keeps the colour.
    const unsigned a = picture.rgba[i + 3];
    for (int c = 0; c < 3; ++c)
      rgb.push_back(static_cast<std::uint8_t>((picture.rgba[i + c] * a + 96u * (255u - a)) / 255u));
  }
  if (stbi_write_jpg_to_func(&append_to, &out, picture.width, picture.height, 3, rgb.data(), quality) == 0)
    out.clear();
  return out;
}

}  // namespace studio
