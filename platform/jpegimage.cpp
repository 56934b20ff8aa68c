#include "platform/jpegimage.h"

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>

#include <jpeglib.h>

namespace vek::jpeg {

namespace {

// Decoding stops with an error after this many scans of a progressive
// picture (a crafted stream can carry thousands of tiny ones) and when the
// library needs more working memory than this.
constexpr int kMaxScans = 1000;
constexpr long kMaxWorkingMemory = 768L * 1024 * 1024;

// The library reports errors through error_exit, which must not return:
// it jumps back to the routine that started the work, across the
// library's own frames only (no object with a destructor lives there).
struct ErrorManager {
  jpeg_error_mgr pub;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

[[noreturn]] void ErrorExit(j_common_ptr cinfo) {
  auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
  (*cinfo->err->format_message)(cinfo, err->message);
  std::longjmp(err->jump, 1);
}

// Warnings (corrupt data the library can step over) are not printed.
void OutputMessage(j_common_ptr) {}

void StopAtTooManyScans(j_common_ptr cinfo) {
  if (!cinfo->is_decompressor) return;
  auto* d = reinterpret_cast<j_decompress_ptr>(cinfo);
  if (d->input_scan_number <= kMaxScans) return;
  auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
  std::snprintf(err->message, sizeof err->message, "Mehr als %d Scans im progressiven JPEG", kMaxScans);
  std::longjmp(err->jump, 1);
}

void InitErrors(ErrorManager& err) {
  jpeg_std_error(&err.pub);
  err.pub.error_exit = ErrorExit;
  err.pub.output_message = OutputMessage;
  err.message[0] = '\0';
}

struct Decoder {
  jpeg_decompress_struct cinfo;
  ErrorManager err;
  jpeg_progress_mgr progress;
};

bool TooLarge(const jpeg_decompress_struct& cinfo, ErrorManager& err) {
  const std::uint64_t pixels = std::uint64_t(cinfo.image_width) * cinfo.image_height;
  if (pixels <= kMaxPixels) return false;
  std::snprintf(err.message, sizeof err.message, "Das Bild hat %u x %u Pixel, erlaubt sind höchstens %llu Megapixel",
                cinfo.image_width, cinfo.image_height,
                static_cast<unsigned long long>(kMaxPixels / 1'000'000));
  return true;
}

// One CMYK line to RGB. Adobe's writers store the inks inverted (0 = full
// ink), which the Adobe marker tells.
void CmykToRgb(const std::uint8_t* cmyk, std::uint8_t* rgb, unsigned width, bool inverted) {
  for (unsigned x = 0; x < width; ++x, cmyk += 4, rgb += 3) {
    unsigned c = cmyk[0], m = cmyk[1], y = cmyk[2], k = cmyk[3];
    if (!inverted) c = 255 - c, m = 255 - m, y = 255 - y, k = 255 - k;
    rgb[0] = static_cast<std::uint8_t>((c * k + 127) / 255);
    rgb[1] = static_cast<std::uint8_t>((m * k + 127) / 255);
    rgb[2] = static_cast<std::uint8_t>((y * k + 127) / 255);
  }
}

// Returns false with the message in d.err.message. Only d's state is read
// after a jump back here.
bool DecodeInto(Decoder& d, std::string_view jpeg, int minWidth, int minHeight, bool headerOnly, RgbImage& out,
                std::vector<std::uint8_t>& line) {
  jpeg_decompress_struct& cinfo = d.cinfo;
  InitErrors(d.err);
  cinfo.err = &d.err.pub;
  if (setjmp(d.err.jump)) {
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  jpeg_create_decompress(&cinfo);
  cinfo.mem->max_memory_to_use = kMaxWorkingMemory;
  d.progress.progress_monitor = StopAtTooManyScans;
  cinfo.progress = &d.progress;
  jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char*>(jpeg.data()), static_cast<unsigned long>(jpeg.size()));
  jpeg_read_header(&cinfo, TRUE);
  if (TooLarge(cinfo, d.err)) {
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  out.width = static_cast<int>(cinfo.image_width);
  out.height = static_cast<int>(cinfo.image_height);
  if (headerOnly) {
    jpeg_destroy_decompress(&cinfo);
    return true;
  }

  // The smallest scale n/8 that still covers the wanted size.
  cinfo.scale_denom = 8;
  for (unsigned n = 1; n <= 8; ++n) {
    cinfo.scale_num = n;
    jpeg_calc_output_dimensions(&cinfo);
    if (cinfo.output_width >= unsigned(std::max(minWidth, 1)) && cinfo.output_height >= unsigned(std::max(minHeight, 1)))
      break;
  }
  const bool cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
  cinfo.out_color_space = cmyk ? JCS_CMYK : JCS_RGB;
  jpeg_start_decompress(&cinfo);
  const unsigned width = cinfo.output_width;
  out.width = static_cast<int>(width);
  out.height = static_cast<int>(cinfo.output_height);
  out.pixels.resize(std::size_t(width) * cinfo.output_height * 3);
  if (cmyk) line.resize(std::size_t(width) * 4);
  const bool inverted = cinfo.saw_Adobe_marker;
  while (cinfo.output_scanline < cinfo.output_height) {
    std::uint8_t* row = out.pixels.data() + std::size_t(cinfo.output_scanline) * width * 3;
    JSAMPROW target = cmyk ? line.data() : row;
    jpeg_read_scanlines(&cinfo, &target, 1);
    if (cmyk) CmykToRgb(line.data(), row, width, inverted);
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  return true;
}

RgbImage Decode(std::string_view jpeg, int minWidth, int minHeight, bool headerOnly) {
  RgbImage out;
  std::vector<std::uint8_t> line;
  Decoder d{};
  if (!DecodeInto(d, jpeg, minWidth, minHeight, headerOnly, out, line)) throw JpegError(d.err.message);
  return out;
}

struct Encoder {
  jpeg_compress_struct cinfo;
  ErrorManager err;
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
};

bool EncodeInto(Encoder& e, const RgbImage& image, int quality) {
  jpeg_compress_struct& cinfo = e.cinfo;
  InitErrors(e.err);
  cinfo.err = &e.err.pub;
  if (setjmp(e.err.jump)) {
    jpeg_destroy_compress(&cinfo);
    return false;
  }
  jpeg_create_compress(&cinfo);
  jpeg_mem_dest(&cinfo, &e.buffer, &e.size);
  cinfo.image_width = static_cast<JDIMENSION>(image.width);
  cinfo.image_height = static_cast<JDIMENSION>(image.height);
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_RGB;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, std::clamp(quality, 1, 100), TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  const std::size_t stride = std::size_t(image.width) * 3;
  while (cinfo.next_scanline < cinfo.image_height) {
    JSAMPROW row = const_cast<std::uint8_t*>(image.pixels.data() + cinfo.next_scanline * stride);
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  return true;
}

// For each output position along one axis: the first source index and the
// weights of the source pixels it covers (summing to 1).
struct Span {
  int first = 0;
  std::vector<float> weights;
};

std::vector<Span> Spans(int from, int to) {
  std::vector<Span> spans(static_cast<std::size_t>(to));
  const double scale = double(from) / to;
  for (int i = 0; i < to; ++i) {
    const double start = i * scale, end = std::min(double(from), (i + 1) * scale);
    Span& s = spans[static_cast<std::size_t>(i)];
    s.first = std::min(from - 1, static_cast<int>(std::floor(start)));
    const int last = std::max(s.first, std::min(from - 1, static_cast<int>(std::ceil(end)) - 1));
    for (int j = s.first; j <= last; ++j) {
      const double covered = std::min(end, j + 1.0) - std::max(start, double(j));
      s.weights.push_back(static_cast<float>(std::max(0.0, covered) / (end - start)));
    }
  }
  return spans;
}

}  // namespace

JpegSize ReadSize(std::string_view jpeg) {
  const RgbImage header = Decode(jpeg, 0, 0, true);
  return {header.width, header.height};
}

RgbImage DecodeScaled(std::string_view jpeg, int minWidth, int minHeight) {
  return Decode(jpeg, minWidth, minHeight, false);
}

RgbImage Resample(const RgbImage& image, int width, int height) {
  if (width <= 0 || height <= 0 || image.width <= 0 || image.height <= 0)
    throw JpegError("Ungültige Bildgröße");
  if (width == image.width && height == image.height) return image;
  const std::vector<Span> columns = Spans(image.width, width);
  const std::vector<Span> rows = Spans(image.height, height);
  RgbImage out;
  out.width = width;
  out.height = height;
  out.pixels.resize(std::size_t(width) * height * 3);
  const std::size_t inStride = std::size_t(image.width) * 3;
  std::vector<float> sum(inStride);
  for (int y = 0; y < height; ++y) {
    // The source lines this output line covers, weighted, then each output
    // pixel from the columns it covers.
    std::fill(sum.begin(), sum.end(), 0.0f);
    const Span& r = rows[static_cast<std::size_t>(y)];
    for (std::size_t k = 0; k < r.weights.size(); ++k) {
      const std::uint8_t* src = image.pixels.data() + (r.first + k) * inStride;
      const float w = r.weights[k];
      for (std::size_t i = 0; i < inStride; ++i) sum[i] += w * src[i];
    }
    std::uint8_t* dst = out.pixels.data() + std::size_t(y) * width * 3;
    for (int x = 0; x < width; ++x) {
      const Span& c = columns[static_cast<std::size_t>(x)];
      float px[3] = {0, 0, 0};
      for (std::size_t k = 0; k < c.weights.size(); ++k) {
        const float* s = sum.data() + (c.first + k) * 3;
        px[0] += c.weights[k] * s[0];
        px[1] += c.weights[k] * s[1];
        px[2] += c.weights[k] * s[2];
      }
      for (int ch = 0; ch < 3; ++ch)
        dst[x * 3 + ch] = static_cast<std::uint8_t>(std::clamp(std::lround(px[ch]), 0L, 255L));
    }
  }
  return out;
}

std::string Encode(const RgbImage& image, int quality) {
  if (image.width <= 0 || image.height <= 0 ||
      image.pixels.size() != std::size_t(image.width) * image.height * 3)
    throw JpegError("Ungültige Bildgröße");
  Encoder e{};
  const bool ok = EncodeInto(e, image, quality);
  std::string bytes;
  if (ok) bytes.assign(reinterpret_cast<const char*>(e.buffer), e.size);
  std::free(e.buffer);
  if (!ok) throw JpegError(e.err.message);
  return bytes;
}

}  // namespace vek::jpeg
