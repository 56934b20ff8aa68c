#include "core/sqlrows.h"

#include <cstring>
#include <mutex>
#include <unordered_map>

#include "core/htmlescape.h"
#include "core/pagetext.h"
#include "core/sqlcontext.h"
#include "platform/text.h"

namespace vek::sqlrows {

namespace {

constexpr std::string_view kColorTag = "%STATUSFARBE%";

// Characters of a column name that no step reads anything into: they can
// neither change how query text is read nor hold a "%".
bool PlainNameChar(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
         c >= 0x80;
}

}  // namespace

std::optional<RowPlan> RowPlan::Make(std::string_view rowTemplate,
                                     const std::vector<std::string>& tags,
                                     const std::vector<bool>& status) {
  RowPlan plan;
  plan.template_ = std::string(rowTemplate);
  const std::string_view t = plan.template_;
  if (ContainsText(t, "{innersql}") || tags.size() != status.size()) return std::nullopt;
  for (const std::string& tag : tags) {
    if (tag.size() < 2 || tag.front() != '%' || tag.back() != '%') return std::nullopt;
    for (std::size_t i = 1; i + 1 < tag.size(); ++i)
      if (!PlainNameChar(static_cast<unsigned char>(tag[i]))) return std::nullopt;
  }
  // Query text in the template: each place has one region to be read in.
  const std::vector<sqlctx::Range> regions = sqlctx::QueryRegions(t);
  for (std::size_t i = 1; i < regions.size(); ++i)
    if (regions[i].begin < regions[i - 1].end) return std::nullopt;
  auto regionOf = [&](std::size_t pos) -> const sqlctx::Range* {
    for (const auto& r : regions)
      if (pos >= r.begin && pos < r.end) return &r;
    return nullptr;
  };

  // Whether from the value at piece k a "%" is reached in that direction
  // over nothing but characters of a name (other values counted as such):
  // only then can the value be part of a tag a later step finds. A tag is
  // "%", a name, "%", and the row's values hold no "%" (Append).
  auto percentReached = [&](const std::vector<Piece>& pieces, std::size_t k, bool left) {
    for (std::size_t j = k; left ? j-- > 0 : ++j < pieces.size();) {
      const Piece& p = pieces[j];
      if (p.place != Place::kText) continue;
      for (std::size_t n = 0; n < p.end - p.begin; ++n) {
        const auto c = static_cast<unsigned char>(t[left ? p.end - 1 - n : p.begin + n]);
        if (c == '%') return true;
        if (!PlainNameChar(c)) return false;
      }
    }
    return false;
  };
  // Whether a value could take part in what a later step finds: one
  // with a "%" on either side over name characters could complete a tag,
  // one after an open "{" could complete a block word.
  auto valueMatters = [&](const std::vector<Piece>& pieces) {
    char brace = 0;
    for (std::size_t k = 0; k < pieces.size(); ++k) {
      const Piece& p = pieces[k];
      if (p.place == Place::kText) {
        for (std::size_t i = p.begin; i < p.end; ++i)
          if (t[i] == '{' || t[i] == '}') brace = t[i];
      } else if (brace == '{' || (percentReached(pieces, k, true) && percentReached(pieces, k, false))) {
        return true;
      }
    }
    return false;
  };

  std::vector<Piece> pieces{{Place::kText, 0, t.size(), 0}};
  auto step = [&](std::string_view tag, std::size_t column, bool color) {
    std::vector<Piece> next;
    next.reserve(pieces.size() + 4);
    for (const Piece& p : pieces) {
      if (p.place != Place::kText) {
        next.push_back(p);
        continue;
      }
      const std::string_view text = t.substr(p.begin, p.end - p.begin);
      std::size_t from = 0;
      for (std::size_t at; (at = text::FindNoCase(text, tag, from)) != std::string_view::npos;
           from = at + tag.size()) {
        const std::size_t pos = p.begin + at;
        const sqlctx::Range* region = regionOf(pos);
        Place place;
        if (color) {
          if (region) return false;  // a colour could change how the query text reads
          place = Place::kColor;
        } else if (!region) {
          place = Place::kHtml;
        } else {
          place = sqlctx::InsideLiteral(t.substr(region->begin), pos - region->begin)
                      ? Place::kLiteral
                      : Place::kCode;
        }
        if (at > from) next.push_back({Place::kText, p.begin + from, pos, 0});
        next.push_back({place, 0, 0, column});
      }
      if (from < text.size()) next.push_back({Place::kText, p.begin + from, p.end, 0});
    }
    pieces = std::move(next);
    return !valueMatters(pieces);
  };
  for (std::size_t c = 0; c < tags.size(); ++c) {
    if (!step(tags[c], c, false)) return std::nullopt;
    if (status[c] && !step(kColorTag, c, true)) return std::nullopt;
  }
  for (const Piece& p : pieces) {
    plan.needsColors_ = plan.needsColors_ || p.place == Place::kColor;
    if (p.place == Place::kText) plan.textBytes_ += p.end - p.begin;
  }
  plan.pieces_ = std::move(pieces);
  return plan;
}

std::shared_ptr<const RowPlan> RowPlan::For(std::string_view rowTemplate,
                                            const std::vector<std::string>& tags,
                                            const std::vector<bool>& status) {
  constexpr std::size_t kMaxPlans = 512;
  constexpr std::size_t kMaxBytes = 4u << 20;
  static std::mutex mutex;
  static std::unordered_map<std::string, std::shared_ptr<const RowPlan>> plans;
  static std::size_t bytes = 0;
  std::string key(rowTemplate);
  for (std::size_t c = 0; c < tags.size(); ++c) {
    key += '\0';
    key += c < status.size() && status[c] ? '1' : '0';
    key += tags[c];
  }
  {
    std::lock_guard lock(mutex);
    auto it = plans.find(key);
    if (it != plans.end()) return it->second;
  }
  std::shared_ptr<const RowPlan> plan;
  if (auto made = Make(rowTemplate, tags, status)) plan = std::make_shared<const RowPlan>(std::move(*made));
  const std::size_t size = key.size() * 2 + (plan ? plan->pieces_.size() * sizeof(Piece) : 0) + 64;
  std::lock_guard lock(mutex);
  if (size > kMaxBytes) return plan;
  if (plans.size() >= kMaxPlans || bytes + size > kMaxBytes) {
    plans.clear();  // simple and rare: a site has few row templates
    bytes = 0;
  }
  if (plans.emplace(std::move(key), plan).second) bytes += size;
  return plan;
}

bool RowPlan::Append(std::string& out, const std::vector<std::string>& values,
                     const std::vector<std::string>& colors) const {
  // Mostly every value goes in as it stands: each is looked at once, then
  // the row is made room for once and copied in piece by piece. A value to
  // be escaped or written for query text has the row written piece by piece
  // below, where a value that needs the long way takes back what was written.
  std::size_t length = textBytes_;
  bool asTheyStand = true;
  for (const Piece& p : pieces_) {
    if (p.place == Place::kText) continue;
    const std::vector<std::string>& from = p.place == Place::kColor ? colors : values;
    if (p.column >= from.size()) return false;
    const std::string& v = from[p.column];
    const unsigned classes = HtmlValueClasses(v);
    if ((classes & kHtmlPercent) != 0) return false;
    if (p.place == Place::kColor && (classes & kHtmlOpenBrace) != 0) return false;
    if (p.place == Place::kLiteral || p.place == Place::kCode ||
        (p.place == Place::kHtml && (classes & (kHtmlEscapes | kHtmlLineFeed)) != 0)) {
      asTheyStand = false;
      break;
    }
    length += v.size();
  }
  if (asTheyStand) {
    const std::size_t at = out.size();
    out.resize(at + length);
    char* to = out.data() + at;
    const char* const text = template_.data();
    for (const Piece& p : pieces_) {
      if (p.place == Place::kText) {
        std::memcpy(to, text + p.begin, p.end - p.begin);
        to += p.end - p.begin;
      } else {
        const std::string& v = (p.place == Place::kColor ? colors : values)[p.column];
        std::memcpy(to, v.data(), v.size());
        to += v.size();
      }
    }
    return true;
  }
  const std::size_t before = out.size();
  const auto refuse = [&out, before] {
    out.resize(before);
    return false;
  };
  for (const Piece& p : pieces_) {
    if (p.place == Place::kText) {
      out.append(template_, p.begin, p.end - p.begin);
      continue;
    }
    const std::vector<std::string>& from = p.place == Place::kColor ? colors : values;
    if (p.column >= from.size()) return refuse();
    const std::string& v = from[p.column];
    const unsigned classes = HtmlValueClasses(v);
    if ((classes & kHtmlPercent) != 0) return refuse();
    switch (p.place) {
      case Place::kText:
        break;
      case Place::kHtml:
        if ((classes & (kHtmlEscapes | kHtmlLineFeed)) == 0) out += v;
        else out += HtmlEscape(v, true);
        break;
      case Place::kLiteral:
        out += sqlctx::LiteralValue(v);
        break;
      case Place::kCode:
        out += sqlctx::CodeValue(v);
        break;
      case Place::kColor:
        if ((classes & kHtmlOpenBrace) != 0) return refuse();
        out += v;
        break;
    }
  }
  return true;
}

}  // namespace vek::sqlrows
