/*
 * Keeps one process-wide source function behind a mutex and asks it for a context on request. A
 * fixed context is stored as a source too, so readers have a single path.
 */
#include "core/webcontext.h"

#include <mutex>

#include "platform/ini.h"
#include "platform/paths.h"

namespace vek {

namespace {

std::mutex g_mutex;
std::function<WebContext()> g_source;

}  // namespace

std::filesystem::path WebContext::ProgramFolder() const {
  return programFolder.empty() ? paths::ProgramFolder() : programFolder;
}

std::filesystem::path WebContext::IniPath() const {
  return iniFile.empty() ? ProgramFolder() / "vekweb.ini" : iniFile;
}

IniFile WebContext::Ini() const { return IniFile(IniPath()); }

bool WebContext::Tls() const { return tls || (readTls && readTls()); }

void SetWebContext(WebContext context) {
  auto fixed = std::make_shared<const WebContext>(std::move(context));
  std::lock_guard lock(g_mutex);
  // Each call copies the shared constant context, so a caller's changes stay its own.
  g_source = [fixed] { return *fixed; };
}

void SetWebContextSource(std::function<WebContext()> source) {
  std::lock_guard lock(g_mutex);
  g_source = std::move(source);
}

void ResetWebContext() {
  std::lock_guard lock(g_mutex);
  g_source = nullptr;
}

WebContext CurrentWebContext() {
  std::function<WebContext()> source;
  {
    // The lock covers only the copying; the source runs after it, so it may call these routines
    // without a deadlock.
    std::lock_guard lock(g_mutex);
    source = g_source;
  }
  return source ? source() : WebContext{};
}

}  // namespace vek
