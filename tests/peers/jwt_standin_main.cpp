// Stand-in of the single sign-on's token program jwt.exe, copied into a run
// folder under that name (a program of its own so that it starts at once,
// well within the service's waiting time, on a loaded machine too). Each
// call appends {"argv": [...], "pid": n} as one JSON line to
// jwt_calls.jsonl beside it, then answers its token as jwt_standin.json
// beside it says:
//   {"<token>": {"out": text printed at once,
//                "late": text printed "after" seconds later,
//                "hold": seconds to stay before ending}}
// A token without an entry gets no output and the program ends.
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace {

void Write(const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(STDOUT_FILENO, text.data() + done, text.size() - done);
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

void Sleep(const rapidjson::Value& entry, const char* name) {
  const auto it = entry.FindMember(name);
  if (it != entry.MemberEnd() && it->value.IsNumber())
    std::this_thread::sleep_for(std::chrono::duration<double>(it->value.GetDouble()));
}

std::string Text(const rapidjson::Value& entry, const char* name) {
  const auto it = entry.FindMember(name);
  return it != entry.MemberEnd() && it->value.IsString() ? it->value.GetString() : "";
}

}  // namespace

int main(int argc, char** argv) {
  const std::filesystem::path here = std::filesystem::absolute(argv[0]).parent_path();
  {
    rapidjson::StringBuffer buf;
    rapidjson::Writer<rapidjson::StringBuffer> w(buf);
    w.StartObject();
    w.Key("argv");
    w.StartArray();
    for (int i = 0; i < argc; ++i) w.String(argv[i]);
    w.EndArray();
    w.Key("pid");
    w.Int(static_cast<int>(::getpid()));
    w.EndObject();
    std::ofstream(here / "jwt_calls.jsonl", std::ios::app) << buf.GetString() << "\n";
  }
  std::stringstream table;
  table << std::ifstream(here / "jwt_standin.json").rdbuf();
  rapidjson::Document doc;
  doc.Parse(table.str().c_str());
  if (doc.HasParseError() || !doc.IsObject() || argc < 2) return 0;
  const auto it = doc.FindMember(argv[1]);
  if (it == doc.MemberEnd() || !it->value.IsObject()) return 0;
  const rapidjson::Value& entry = it->value;
  Write(Text(entry, "out"));
  if (entry.HasMember("late")) {
    Sleep(entry, "after");
    Write(Text(entry, "late"));
  }
  Sleep(entry, "hold");
  return 0;
}
