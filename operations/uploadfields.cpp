/*
 * Turns the parts of an upload into parameter lines of the request and derives the name a file is
 * stored under. AddFormField joins a cleaned name with the text from FormFieldValue. File names
 * take a separate road: CleanUploadFileName can still leave "" or "..", so CheckStoredName has to
 * accept its result before it serves as a file name. The functions share no state.
 */
#include "operations/uploadfields.h"

#include <stdexcept>

#include "core/pagetext.h"
#include "platform/text.h"

namespace vek {

namespace {

// Bytes that would end or split a parameter line.
std::string WithoutLineBytes(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (char c : s)
    if (c != '\r' && c != '\n' && c != '\0') out += c;
  return out;
}

// The name as the log shows it: control characters as \xNN, so a name
// cannot write lines of its own.
std::string Shown(std::string_view name) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  // Unsigned bytes matter here: as negative values, UTF-8 bytes would pass the test below 0x20 and
  // index hex out of range. Example: a line feed, 10, becomes \x0A.
  for (unsigned char c : name) {
    if (c < 0x20 || c == 0x7F) {
      out += "\\x";
      out += hex[c >> 4];
      out += hex[c & 15];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

}  // namespace

std::string FormFieldValue(const multipart::Part& part) {
  if (part.fileName) return WithoutLineBytes(text::DecodeBytes(*part.fileName));
  // The length 3 keeps the NUL in the set. The cut comes before "<br>" is replaced, so the
  // carriage returns made below survive.
  const std::size_t end = part.body.find_first_of(std::string_view("\r\n\0", 3));
  std::string value = text::DecodeBytes(part.body.substr(0, end));
  value = ReplaceAllExact(value, "<br>", "\r");
  static const std::pair<std::string_view, std::string_view> kLetters[] = {
      {"#ae", "ä"}, {"#AE", "Ä"}, {"#oe", "ö"}, {"#OE", "Ö"},
      {"#ue", "ü"}, {"#UE", "Ü"}, {"#ss", "ß"}};
  // The codes are matched by case: "Stra#sse" gives "Straße", while "#Ae" stays.
  for (const auto& [code, letter] : kLetters) value = ReplaceAllExact(value, code, letter);
  return value;
}

void AddFormField(http::HttpRequest& request, const multipart::Part& part) {
  if (!part.formData) return;
  request.AppendParam(WithoutLineBytes(text::DecodeBytes(part.name)), FormFieldValue(part));
}

std::string CleanUploadFileName(std::string_view uploaded) {
  // Example: "C:\tmp\bild.jpg" gives "bild.jpg".
  const std::size_t sep = uploaded.find_last_of("\\/:");
  const std::string name =
      text::DecodeBytes(sep == std::string_view::npos ? uploaded : uploaded.substr(sep + 1));
  std::string out;
  out.reserve(name.size());
  for (char c : name)
    if (c != '?') out += c;
  return out;
}

void CheckStoredName(std::string_view name) {
  if (name.empty() || name == "." || name == "..")
    throw std::runtime_error("Ungültiger Dateiname \"" + Shown(name) + "\"");
  for (unsigned char c : name)
    if (c < 0x20 || c == 0x7F)
      throw std::runtime_error("Ungültiger Dateiname mit Steuerzeichen \"" + Shown(name) + "\"");
}

std::string UploadExtension(std::string_view name) {
  // The last dot counts: "plan.tar.GZ" gives ".gz".
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return {};
  return text::AsciiLower(name.substr(dot));
}

}  // namespace vek
