// Helpers of the symbol and report tests: the drawing environment, line
// splitting, PNG decoding, running a program as a child process and the
// pages of a PDF as poppler paints them.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QImage>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "support/tempdir.h"

namespace tztest {

// The project's fonts and the offscreen platform, set before anything draws.
inline bool PrepareEnvironment() {
  setenv("FONTCONFIG_FILE", VEK_SOURCE_DIR "/install/fonts/fonts.conf", 0);
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  return true;
}

// The lines of a document whose lines end with CR LF; false when a line
// break is not CR LF or the text does not end with one.
inline bool SplitCrLf(std::string_view text, std::vector<std::string>& lines) {
  lines.clear();
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t end = text.find("\r\n", pos);
    if (end == std::string_view::npos) return false;
    const std::string_view line = text.substr(pos, end - pos);
    if (line.find('\n') != std::string_view::npos || line.find('\r') != std::string_view::npos) return false;
    lines.emplace_back(line);
    pos = end + 2;
  }
  return true;
}

inline std::vector<std::string> Lines(std::string_view text) {
  std::vector<std::string> lines;
  SplitCrLf(text, lines);
  return lines;
}

inline QImage DecodePng(const std::string& bytes) {
  QImage image;
  image.loadFromData(reinterpret_cast<const uchar*>(bytes.data()), static_cast<int>(bytes.size()), "PNG");
  return image.convertToFormat(QImage::Format_ARGB32);
}

struct ChildResult {
  int exitCode = -1;
  std::string output;  // stdout and stderr together
};

// Runs program with args (no shell) and collects its output.
inline ChildResult RunChild(const std::string& program, const std::vector<std::string>& args) {
  ChildResult result;
  int fds[2];
  if (pipe(fds) != 0) return result;
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(fds[1], 1);
    dup2(fds[1], 2);
    close(fds[0]);
    close(fds[1]);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execvp(program.c_str(), argv.data());
    _exit(127);
  }
  close(fds[1]);
  char buffer[4096];
  ssize_t n;
  while ((n = read(fds[0], buffer, sizeof buffer)) > 0) result.output.append(buffer, static_cast<std::size_t>(n));
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

// The pages of a PDF as poppler paints them at 96 dpi, one pixel a unit.
inline std::vector<QImage> PdfPages(const std::string& pdf) {
  vektest::TempDir dir;
  const std::filesystem::path file = dir.Write("r.pdf", pdf);
  const ChildResult run = RunChild("pdftoppm", {"-r", "96", "-png", file.string(), (dir.path() / "p").string()});
  EXPECT_EQ(run.exitCode, 0) << run.output;
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
    if (entry.path().extension() == ".png") files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  std::vector<QImage> pages;
  for (const auto& path : files)
    pages.push_back(QImage(QString::fromStdString(path.string())).convertToFormat(QImage::Format_RGB32));
  return pages;
}

}  // namespace tztest
