#include "platform/jpegimage.h"

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <functional>
#include <new>
#include <optional>
#include <string>
#include <utility>

#include <jpeglib.h>
// After jpeglib.h, which it needs.
#include <jerror.h>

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

// For each output position along one axis: the first source index and the
// weights of the source pixels it covers (summing to 1).
struct Span {
  int first = 0;
  std::vector<float> weights;
  int last() const { return first + static_cast<int>(weights.size()) - 1; }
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

// Area averaging on a stream of RGB lines: the source lines are pushed in
// order, each output line is handed on as soon as its last source line is
// in. Only the few source lines an output line covers are kept.
class LineResampler {
 public:
  using Sink = std::function<void(const std::uint8_t* line)>;

  LineResampler(int inWidth, int inHeight, int outWidth, int outHeight, Sink sink)
      : inWidth_(inWidth), outWidth_(outWidth), columns_(Spans(inWidth, outWidth)),
        rows_(Spans(inHeight, outHeight)), sink_(std::move(sink)) {
    std::size_t most = 1;
    for (const Span& r : rows_) most = std::max(most, r.weights.size());
    ring_.assign(most, std::vector<std::uint8_t>(std::size_t(inWidth) * 3));
    sum_.resize(std::size_t(inWidth) * 3);
    out_.resize(std::size_t(outWidth) * 3);
  }

  // The buffer for the next source line, to be filled and then pushed.
  std::uint8_t* Next() { return ring_[std::size_t(pushed_) % ring_.size()].data(); }

  void Push() {
    ++pushed_;
    while (next_ < rows_.size() && rows_[next_].last() < pushed_) Emit(rows_[next_++]);
  }

 private:
  void Emit(const Span& r) {
    const std::size_t stride = std::size_t(inWidth_) * 3;
    std::fill(sum_.begin(), sum_.end(), 0.0f);
    for (std::size_t k = 0; k < r.weights.size(); ++k) {
      const std::uint8_t* src = ring_[(std::size_t(r.first) + k) % ring_.size()].data();
      const float w = r.weights[k];
      for (std::size_t i = 0; i < stride; ++i) sum_[i] += w * src[i];
    }
    for (int x = 0; x < outWidth_; ++x) {
      const Span& c = columns_[static_cast<std::size_t>(x)];
      float px[3] = {0, 0, 0};
      for (std::size_t k = 0; k < c.weights.size(); ++k) {
        const float* s = sum_.data() + (std::size_t(c.first) + k) * 3;
        px[0] += c.weights[k] * s[0];
        px[1] += c.weights[k] * s[1];
        px[2] += c.weights[k] * s[2];
      }
      for (int ch = 0; ch < 3; ++ch)
        out_[std::size_t(x) * 3 + ch] = static_cast<std::uint8_t>(std::clamp(std::lround(px[ch]), 0L, 255L));
    }
    sink_(out_.data());
  }

  int inWidth_, outWidth_;
  std::vector<Span> columns_, rows_;
  Sink sink_;
  std::vector<std::vector<std::uint8_t>> ring_;
  std::vector<float> sum_;
  std::vector<std::uint8_t> out_;
  int pushed_ = 0;
  std::size_t next_ = 0;
};

// The encoder's output: a destination manager of our own that writes into
// a string the codec owns. The library's memory destination would malloc
// the buffer itself and free it when the output grows, leaving the caller a
// pointer to a freed block (and the larger one unowned) when the work stops
// with an error before the end; here the string is the only owner on every
// road out.
struct OutputBuffer {
  jpeg_destination_mgr pub;  // first: the library sees only this part
  std::string bytes;
};

constexpr std::size_t kFirstOutputBlock = 64 * 1024;

void InitOutput(j_compress_ptr cinfo) {
  auto* dest = reinterpret_cast<OutputBuffer*>(cinfo->dest);
  bool failed = false;
  try {
    dest->bytes.resize(kFirstOutputBlock);
  } catch (const std::bad_alloc&) {
    failed = true;
  }
  // The jump leaves no C++ frame with a live exception behind.
  if (failed) ERREXIT1(cinfo, JERR_OUT_OF_MEMORY, 0);
  dest->pub.next_output_byte = reinterpret_cast<JOCTET*>(dest->bytes.data());
  dest->pub.free_in_buffer = dest->bytes.size();
}

// Called when the block is full: doubles it.
boolean GrowOutput(j_compress_ptr cinfo) {
  auto* dest = reinterpret_cast<OutputBuffer*>(cinfo->dest);
  const std::size_t used = dest->bytes.size();
  bool failed = false;
  try {
    dest->bytes.resize(used * 2);
  } catch (const std::bad_alloc&) {
    failed = true;
  }
  if (failed) ERREXIT1(cinfo, JERR_OUT_OF_MEMORY, 0);
  dest->pub.next_output_byte = reinterpret_cast<JOCTET*>(dest->bytes.data()) + used;
  dest->pub.free_in_buffer = dest->bytes.size() - used;
  return TRUE;
}

void TermOutput(j_compress_ptr cinfo) {
  auto* dest = reinterpret_cast<OutputBuffer*>(cinfo->dest);
  dest->bytes.resize(dest->bytes.size() - dest->pub.free_in_buffer);
}

// A decoder and an encoder with one error manager: whichever fails jumps
// back to the routine that set the jump; the caller's codec then destroys
// both. Every buffer the library works on is its own (freed by the destroy
// calls) or one of the codec's members.
struct Codec {
  jpeg_decompress_struct in;
  jpeg_compress_struct out;
  ErrorManager err;
  jpeg_progress_mgr progress;
  OutputBuffer output;
  bool inMade = false, outMade = false;

  Codec() : in{}, out{}, err{}, progress{}, output{} {}
  Codec(const Codec&) = delete;
  Codec& operator=(const Codec&) = delete;
  ~Codec() {
    if (inMade) jpeg_destroy_decompress(&in);
    if (outMade) jpeg_destroy_compress(&out);
  }
};

bool TooLarge(const jpeg_decompress_struct& cinfo, ErrorManager& err) {
  const std::uint64_t pixels = std::uint64_t(cinfo.image_width) * cinfo.image_height;
  if (pixels <= kMaxPixels) return false;
  std::snprintf(err.message, sizeof err.message, "Das Bild hat %u x %u Pixel, erlaubt sind höchstens %llu Megapixel",
                cinfo.image_width, cinfo.image_height,
                static_cast<unsigned long long>(kMaxPixels / 1'000'000));
  return true;
}

// Reads the header, refuses pictures above the limit and, unless only the
// header is wanted, starts decoding to RGB or CMYK at the smallest DCT
// scale n/8 that covers minWidth x minHeight. Must run after the jump is
// set; false with the message in c.err when the picture is too large.
bool StartDecode(Codec& c, std::string_view jpeg, int minWidth, int minHeight, bool headerOnly) {
  jpeg_decompress_struct& cinfo = c.in;
  cinfo.err = &c.err.pub;
  jpeg_create_decompress(&cinfo);
  c.inMade = true;
  cinfo.mem->max_memory_to_use = kMaxWorkingMemory;
  c.progress.progress_monitor = StopAtTooManyScans;
  cinfo.progress = &c.progress;
  jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char*>(jpeg.data()), static_cast<unsigned long>(jpeg.size()));
  jpeg_read_header(&cinfo, TRUE);
  if (TooLarge(cinfo, c.err)) return false;
  if (headerOnly) return true;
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
  return true;
}

// The next decoded line as RGB into rgb (line: room for a CMYK line).
void ReadLine(jpeg_decompress_struct& cinfo, std::uint8_t* rgb, std::vector<std::uint8_t>& line) {
  if (cinfo.out_color_space != JCS_CMYK) {
    JSAMPROW row = rgb;
    jpeg_read_scanlines(&cinfo, &row, 1);
    return;
  }
  JSAMPROW row = line.data();
  jpeg_read_scanlines(&cinfo, &row, 1);
  CmykToRgb(line.data(), rgb, cinfo.output_width, cinfo.saw_Adobe_marker);
}

void StartEncode(Codec& c, int width, int height, int quality) {
  jpeg_compress_struct& cinfo = c.out;
  cinfo.err = &c.err.pub;
  jpeg_create_compress(&cinfo);
  c.outMade = true;
  c.output.pub.init_destination = InitOutput;
  c.output.pub.empty_output_buffer = GrowOutput;
  c.output.pub.term_destination = TermOutput;
  cinfo.dest = &c.output.pub;
  cinfo.image_width = static_cast<JDIMENSION>(width);
  cinfo.image_height = static_cast<JDIMENSION>(height);
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_RGB;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, std::clamp(quality, 1, 100), TRUE);
  jpeg_start_compress(&cinfo, TRUE);
}

void WriteLine(jpeg_compress_struct& cinfo, const std::uint8_t* rgb) {
  JSAMPROW row = const_cast<std::uint8_t*>(rgb);
  jpeg_write_scanlines(&cinfo, &row, 1);
}

// The whole picture into out (only its size with headerOnly). Returns false
// with the message in c.err; only c's state is read after a jump back here.
bool DecodeInto(Codec& c, std::string_view jpeg, int minWidth, int minHeight, bool headerOnly, RgbImage& out,
                std::vector<std::uint8_t>& line) {
  InitErrors(c.err);
  if (setjmp(c.err.jump)) return false;
  if (!StartDecode(c, jpeg, minWidth, minHeight, headerOnly)) return false;
  jpeg_decompress_struct& cinfo = c.in;
  if (headerOnly) {
    out.width = static_cast<int>(cinfo.image_width);
    out.height = static_cast<int>(cinfo.image_height);
    return true;
  }
  out.width = static_cast<int>(cinfo.output_width);
  out.height = static_cast<int>(cinfo.output_height);
  out.pixels.resize(std::size_t(cinfo.output_width) * cinfo.output_height * 3);
  line.resize(std::size_t(cinfo.output_width) * 4);
  while (cinfo.output_scanline < cinfo.output_height)
    ReadLine(cinfo, out.pixels.data() + std::size_t(cinfo.output_scanline) * cinfo.output_width * 3, line);
  jpeg_finish_decompress(&cinfo);
  return true;
}

RgbImage Decode(std::string_view jpeg, int minWidth, int minHeight, bool headerOnly) {
  RgbImage out;
  std::vector<std::uint8_t> line;
  Codec c;
  if (!DecodeInto(c, jpeg, minWidth, minHeight, headerOnly, out, line)) throw JpegError(c.err.message);
  return out;
}

// Decodes, resamples and encodes line by line. The objects with
// destructors (the resampler, the line buffer) live in the caller.
bool ScaleInto(Codec& c, std::string_view jpeg, int width, int height, int quality,
               std::optional<LineResampler>& resampler, std::vector<std::uint8_t>& line,
               std::vector<std::uint8_t>& rgb) {
  InitErrors(c.err);
  if (setjmp(c.err.jump)) return false;
  if (!StartDecode(c, jpeg, width, height, false)) return false;
  jpeg_decompress_struct& in = c.in;
  StartEncode(c, width, height, quality);
  line.resize(std::size_t(in.output_width) * 4);
  const bool same = int(in.output_width) == width && int(in.output_height) == height;
  if (same) {
    rgb.resize(std::size_t(width) * 3);
    while (in.output_scanline < in.output_height) {
      ReadLine(in, rgb.data(), line);
      WriteLine(c.out, rgb.data());
    }
  } else {
    jpeg_compress_struct* out = &c.out;
    resampler.emplace(int(in.output_width), int(in.output_height), width, height,
                      [out](const std::uint8_t* l) { WriteLine(*out, l); });
    while (in.output_scanline < in.output_height) {
      ReadLine(in, resampler->Next(), line);
      resampler->Push();
    }
  }
  jpeg_finish_decompress(&in);
  jpeg_finish_compress(&c.out);
  return true;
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
  if (width <= 0 || height <= 0 || image.width <= 0 || image.height <= 0 ||
      image.pixels.size() != std::size_t(image.width) * image.height * 3)
    throw JpegError("Ungültige Bildgröße");
  if (width == image.width && height == image.height) return image;
  RgbImage out;
  out.width = width;
  out.height = height;
  out.pixels.reserve(std::size_t(width) * height * 3);
  LineResampler resampler(image.width, image.height, width, height, [&](const std::uint8_t* line) {
    out.pixels.insert(out.pixels.end(), line, line + std::size_t(width) * 3);
  });
  const std::size_t stride = std::size_t(image.width) * 3;
  for (int y = 0; y < image.height; ++y) {
    std::copy_n(image.pixels.data() + y * stride, stride, resampler.Next());
    resampler.Push();
  }
  return out;
}

std::string Scale(std::string_view jpeg, int width, int height, int quality) {
  if (width <= 0 || height <= 0) throw JpegError("Ungültige Bildgröße");
  std::optional<LineResampler> resampler;
  std::vector<std::uint8_t> line, rgb;
  Codec c;
  if (!ScaleInto(c, jpeg, width, height, quality, resampler, line, rgb)) throw JpegError(c.err.message);
  return std::move(c.output.bytes);
}

}  // namespace vek::jpeg
