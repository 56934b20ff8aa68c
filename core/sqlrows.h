// Row templates of SQL blocks, cut once per query. A row is made by
// replacing, column after column, every "%NAME%" of the template (case
// ignored) by the row's value in its context (HTML-escaped, or for a place
// inside query text as an SQL literal or number), and after a column named
// STATUS every "%STATUSFARBE%" by its colour. Each replacement works on the
// text the earlier ones left, so a value can take part in a later match.
// A plan finds, once, the places that replacement order gives in the
// template itself; it refuses templates where an inserted value could
// matter to a later step (a value joined to a "%" on each side by name
// characters, a value after an open "{", a colour inside query text, an
// "{innersql}" to run), and a row whose values hold a "%" (or a colour a
// "{") is refused too. Refused rows are made the
// long way, with the same result.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vek::sqlrows {

class RowPlan {
 public:
  // tags: "%NAME%" of each column in column order; status: whether the
  // column is named exactly STATUS. Nothing when the template needs the
  // long way.
  static std::optional<RowPlan> Make(std::string_view rowTemplate,
                                     const std::vector<std::string>& tags,
                                     const std::vector<bool>& status);

  // The same, kept: a plan depends on its template and columns alone, so
  // plans made before are handed out again (bounded in number and size).
  // nullptr when the template needs the long way.
  static std::shared_ptr<const RowPlan> For(std::string_view rowTemplate,
                                            const std::vector<std::string>& tags,
                                            const std::vector<bool>& status);

  // Whether the plan asks for the colour of a STATUS column.
  bool needsColors() const { return needsColors_; }

  // Appends the row made of the values (and of the colours of the STATUS
  // columns, indexed like the values); false, and nothing appended, when
  // these values need the long way.
  bool Append(std::string& out, const std::vector<std::string>& values,
              const std::vector<std::string>& colors) const;

 private:
  enum class Place { kText, kHtml, kLiteral, kCode, kColor };
  struct Piece {
    Place place;
    std::size_t begin;  // kText: the template's characters [begin, end)
    std::size_t end;
    std::size_t column; // others: the column whose value goes here
  };
  std::string template_;
  std::vector<Piece> pieces_;
  std::size_t textBytes_ = 0;  // of the template's pieces of text together
  bool needsColors_ = false;
};

}  // namespace vek::sqlrows
