// The late passes of the page engine over a page of rows as the collection
// point's patient list makes it (two conditions per row), without database
// or service: the condition pass, and the tags of the passes that follow it
// looked for one by one and in one scan.
//
//   pagepasses_bench [--runs R] [--page FILE] [rows ...]   (default 2000 20000, R 5)
//
// --page takes a page from a file (a patient list as the service sent it)
// in place of the one made here, for the tag scans.
//
// Prints per size the best of R runs in ms for each, the page's size, and
// the growth of the time per row against the first size.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "core/pageproducer.h"
#include "core/pagetext.h"
#include "platform/text.h"

namespace {

std::string PatientPage(int rows) {
  std::string page = "<html><head><title>Patienten</title></head><body><table>\r\n";
  for (int i = 0; i < rows; ++i) {
    const bool open = i % 3 != 0;
    const std::string id = std::to_string(1000 + i);
    page += "<tr><td>" + std::to_string(i % 500) + "</td><td>Mustermann</td><td>Erika</td><td><span class=\"prio prio-2\">2</span></td>"
            "<td>Platz " + std::to_string(i % 40) + "</td><td>Schnittwunde Unterarm</td><td>{if}\"" + (open ? "1" : "0") +
            "\"==\"1\"{then}<a class=\"button\" id=\"transport-" + id +
            "\" href=\"service.html?showsite=transportanf&amp;ID=" + id + "\">Transport anfordern</a>{endif}{if}\"" +
            (open ? "1" : "0") + "\"==\"0\"{then}Einsatz " + std::to_string(i % 97) + "{endif}</td></tr>\r\n";
  }
  page += "</table></body></html>\r\n";
  return page;
}

using Clock = std::chrono::steady_clock;

template <typename F>
double BestMs(int runs, F f) {
  double best = 1e30;
  for (int r = 0; r < runs; ++r) {
    const auto t0 = Clock::now();
    f();
    best = std::min(best, std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 5;
  std::vector<int> sizes;
  std::string fromFile;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--runs" && i + 1 < argc) {
      runs = std::atoi(argv[++i]);
    } else if (a == "--page" && i + 1 < argc) {
      std::ifstream in(argv[++i], std::ios::binary);
      fromFile.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    } else {
      sizes.push_back(std::atoi(a.c_str()));
    }
  }
  if (sizes.empty()) sizes = {2000, 20000};
  const char* const lateTags[] = {"{$", "{commandlist}", "{SEITENTITEL}", "{file", "{laufkarte", "{iflage}",
                                  "{----HIDE##}", "{tableau}", "{nobr}", "{stop}", "###"};
  const vek::text::TagScan oneScanTags{{"{$", false}, {"{commandlist}"}, {"{SEITENTITEL}"}, {"{file"}, {"{laufkarte"},
                                       {"{iflage}"}, {"{----HIDE##}", false}, {"{tableau}"}, {"{nobr}"},
                                       {"{stop}"}, {"###"}};
  double firstConditions = 0, firstScans = 0;
  std::printf("%8s %10s %14s %14s %14s %10s %10s\n", "rows", "page MB", "conditions ms", "tag scans ms",
              "one scan ms", "growth c", "growth s");
  for (const int n : sizes) {
    const std::string page = fromFile.empty() ? PatientPage(n) : fromFile;
    std::size_t sink = 0;
    // the page handed over as BuildPage hands it (its copy made untimed)
    double conditions = 1e30;
    for (int r = 0; r < runs; ++r) {
      std::string copy = page;
      conditions = std::min(conditions, BestMs(1, [&] { sink += vek::ExpandConditions(std::move(copy)).size(); }));
    }
    const double scans = BestMs(runs, [&] {
      for (const char* tag : lateTags) sink += vek::ContainsText(page, tag);
    });
    const double oneScan = BestMs(runs, [&] { sink += oneScanTags.Scan(page); });
    if (firstConditions == 0) {
      firstConditions = conditions / n;
      firstScans = scans / n;
    }
    std::printf("%8d %10.2f %14.2f %14.2f %14.2f %10.2f %10.2f%s\n", n, page.size() / 1e6, conditions, scans, oneScan,
                conditions / n / firstConditions, scans / n / firstScans, sink == 0 ? " " : "");
  }
  return 0;
}
