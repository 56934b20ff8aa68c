// Throughput of the symbol generator on one thread: SVG documents per second
// and PNG pictures 60 pixels high per second, over a mix of every base
// shape, overlay and icon.
//
//   symbol_bench [seconds per figure, default 2]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "documents/tz_canvas.h"
#include "documents/tz_description.h"
#include "documents/tz_reference.h"
#include "documents/tz_render.h"

namespace {

// Makes one description per icon and takes shape and overlay by the same index modulo their own
// list lengths, so the shorter lists start over: with 10 shapes, icon 23 gets shape 3. Shapes and
// overlays must not be empty, as a modulo by zero is undefined.
std::vector<std::string> Mix() {
  std::vector<std::string> mix;
  const auto& shapes = vek::tz::BaseShapeTypes();
  const auto& overlays = vek::tz::SchadenKeywords();
  const auto& icons = vek::tz::IconKeywords();
  for (std::size_t k = 0; k < icons.size(); ++k) {
    mix.push_back("<" + std::string(shapes[k % shapes.size()]) + " iconbig=\"" + std::string(icons[k]) +
                  "\" schaden=\"" + std::string(overlays[k % overlays.size()]) +
                  "\" text=\"FW 1/42\" fztyp=\"land\" bgcolor=\"#ff0000\">");
  }
  return mix;
}

// Runs whole passes over the mix and reads the clock only between passes, so each description
// weighs the same. The rate divides by the time really taken: 300 descriptions at 0.3 s a pass
// with 2 s asked make 7 passes, 2100 / 2.1 = 1000 per second.
template <typename Fn>
double PerSecond(double seconds, const std::vector<std::string>& mix, Fn fn) {
  using Clock = std::chrono::steady_clock;
  const auto start = Clock::now();
  long long n = 0;
  double elapsed = 0;
  do {
    for (const auto& d : mix) fn(d);
    n += static_cast<long long>(mix.size());
    elapsed = std::chrono::duration<double>(Clock::now() - start).count();
  } while (elapsed < seconds);
  return static_cast<double>(n) / elapsed;
}

}  // namespace

int main(int argc, char** argv) {
  // A text that is no number gives 0, which still makes one full pass per figure.
  const double seconds = argc > 1 ? std::atof(argv[1]) : 2.0;
  vek::EnsureDrawingToolkit();
  const std::vector<std::string> mix = Mix();
  // Made before the clock starts, so the second figure holds only the drawing from a reference.
  std::vector<std::string> references;
  for (const auto& d : mix) references.push_back(vek::tz::MakeStoredReference(d));

  // Adding up the output sizes keeps the results in use, so the drawing cannot be optimized away.
  std::size_t sink = 0;
  const double svg = PerSecond(seconds, mix, [&](const std::string& d) {
    vek::TVekTaktZeichen sign(d, 100);
    sink += sign.getSVGText().size();
  });
  const double svgRef = PerSecond(seconds, references, [&](const std::string& r) {
    vek::TVEKTZGen gen;
    sink += gen.GetSVGfromString(r).size();
  });
  const double png = PerSecond(seconds, mix, [&](const std::string& d) {
    vek::TVEKTZGen gen;
    sink += gen.GetPNGfromString(d, 60).data.size();
  });
  std::printf("symbols: %zu descriptions in the mix, one thread\n", mix.size());
  std::printf("svg text (description):      %10.0f symbols/s\n", svg);
  std::printf("svg text (stored reference): %10.0f symbols/s\n", svgRef);
  std::printf("png 60 px:                   %10.0f symbols/s\n", png);
  return sink == 0 ? 1 : 0;
}
