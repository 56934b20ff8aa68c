// The request parameter reader: its matching rule, the word filter and the
// UTF-8 and line-break variants, on parameter texts as the HTTP layer builds
// them.
#include <gtest/gtest.h>

#include <string>

#include "core/params.h"
#include "platform/http_request.h"
#include "platform/urlencoded.h"

namespace vek {
namespace {

struct ParamCase {
  const char* name;
  const char* params;
  const char* value;
};

TEST(GetParam, MatchingRuleTable) {
  const ParamCase cases[] = {
      // the first occurrence of "name=" counts, wherever it stands
      {"id", "lageid=5\r\nid=7\r\n", "5"},
      {"id", "id=7\r\nlageid=5\r\n", "7"},
      {"einsatznummer", "fieldEINSATZNUMMER=12\r\n", "12"},
      {"EinsatzNummer", "einsatznummer=12\r\n", "12"},
      {"target", "x=target=evil\r\ntarget=good\r\n", "evil"},
      {"a", "a=1\r\na=2\r\n", "1"},
      // empty and missing look the same
      {"a", "a=\r\nb=2\r\n", ""},
      {"c", "a=1\r\nb=2\r\n", ""},
      {"a", "", ""},
      // the value keeps its case and ends at CR LF only
      {"name", "NAME=MiXeD Case\r\n", "MiXeD Case"},
      {"b", "a=1\r\nb=2", "2"},
      {"t", "t=eins\nzwei\r\nu=1\r\n", "eins\nzwei"},
      {"t", "t=a=b\r\n", "a=b"},
      // only A-Z change case
      {"straße", "STRAßE=Hauptstraße\r\n", "Hauptstraße"},
      {"ä", "Ä=1\r\n", ""},
  };
  for (const ParamCase& c : cases) EXPECT_EQ(GetParam(c.name, c.params), c.value) << c.name << " in " << c.params;
}

TEST(GetParam, WordFilterTable) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"Bitte update senden", "Bitte Update_ senden"},
      {"UPDATE einsaetze", "Update_ einsaetze"},
      {"x delete y", "x  y"},
      {"DeLeTe from", " from"},
      {"insert into", "into"},
      {"insert update delete x", "Update_  x"},
      {"update", "update"},            // no blank after the word
      {"updates sind da", "updates sind da"},
      {"Ausgelöst: Insert Taste", "Ausgelöst: Taste"},
  };
  for (const auto& c : cases) {
    const std::string params = std::string("text=") + c.in + "\r\n";
    EXPECT_EQ(GetParam("text", params), c.out) << c.in;
  }
}

TEST(GetParam, ReadsTheDecodedRequestText) {
  // query pairs first, then form pairs, "+" as blank, UTF-8 when valid,
  // otherwise Windows-1252
  const std::string params =
      urlencoded::ParamText("name=M%C3%BCller&ort=K%F6ln&a=1", "a=2&text=Bitte+update+senden&euro=%80");
  EXPECT_EQ(GetParam("name", params), "Müller");
  EXPECT_EQ(GetParam("ort", params), "Köln");
  EXPECT_EQ(GetParam("a", params), "1");
  EXPECT_EQ(GetParam("text", params), "Bitte Update_ senden");
  EXPECT_EQ(GetParam("euro", params), "€");
}

TEST(GetParam, RequestOverloadsSeeAppendedLinesOnlyWithoutEarlierMatch) {
  http::HttpRequest request("POST", "/service.html?showsite=start&x=1",
                            {{"Content-Type", "application/x-www-form-urlencoded"}},
                            "fieldEINSATZNUMMER=12&leer=", "127.0.0.1", 50000, false);
  EXPECT_EQ(GetParam("showsite", request), "start");
  EXPECT_EQ(GetParam("einsatznummer", request), "12");
  request.AppendParam("showsite", "other");
  request.AppendParam("neu", "da");
  EXPECT_EQ(GetParam("showsite", request), "start");
  EXPECT_EQ(GetParam("neu", request), "da");
  EXPECT_EQ(GetParamDef("leer", request, "1"), "1");
  EXPECT_EQ(GetParamUTF8("x", request), "1");
}

TEST(GetRouteParam, ReadsTheRequestsOwnPairsNeverAValue) {
  const struct {
    const char* name;
    const char* query;
    const char* form;  // an urlencoded body
    const char* value;
  } cases[] = {
      // a text that holds "name=" chooses nothing, wherever it stands
      {"showsite", "action=savewiki", "text=siehe+service.html%3Fshowsite%3Dliste", ""},
      {"showsite", "", "text=Zeile%0D%0Ashowsite%3Dliste%0D%0A", ""},
      {"action", "", "text=x+action%3Dlogout&action=savewiki", "savewiki"},
      {"action", "", "text=Zeile%0D%0Aaction=logout&action=savewiki", "savewiki"},
      // the pair's name as GetParam matches it: case ignored, a longer name ending in it
      {"einsatznummer", "", "fieldEINSATZNUMMER=12", "12"},
      {"ACTION", "Action=SaveWiki", "", "SaveWiki"},
      {"wiki", "", "wiki_fieldKAT=technik", ""},
      // the query first, then the form; the first pair of that name counts
      {"showsite", "showsite=start", "showsite=andere", "start"},
      {"showsite", "x=1", "showsite=andere&showsite=dritte", "andere"},
      // decoded as the parameter text is: "+", "%hh", Windows-1252 when not UTF-8
      {"ajax", "ajax=Stra%DFe+1", "", "Straße 1"},
      {"action", "action=save%0D%0Aother", "", "save"},
      {"a", "a=Bitte+update+senden", "", "Bitte Update_ senden"},
      // no pair, no value: a name without "=", an empty value, nothing
      {"showsite", "showsite", "", ""},
      {"showsite", "showsite=&showsite=start", "", ""},
      {"showsite", "", "", ""},
  };
  for (const auto& c : cases) {
    http::HttpRequest request("POST", std::string("/service.html?") + c.query,
                              {{"Content-Type", "application/x-www-form-urlencoded; charset=UTF-8"}},
                              c.form, "127.0.0.1", 50000, false);
    EXPECT_EQ(GetRouteParam(c.name, request), c.value) << c.name << " in " << c.query << " / " << c.form;
  }
  // Only an urlencoded body holds pairs.
  http::HttpRequest multipart("POST", "/service.html", {{"Content-Type", "multipart/form-data; boundary=x"}},
                              "action=savewiki", "127.0.0.1", 50000, false);
  EXPECT_EQ(GetRouteParam("action", multipart), "");
}

TEST(GetParamDef, DefaultForMissingOrEmpty) {
  const std::string params = "a=\r\nb=0\r\n";
  EXPECT_EQ(GetParamDef("a", params, "1"), "1");
  EXPECT_EQ(GetParamDef("z", params, "1"), "1");
  EXPECT_EQ(GetParamDef("b", params, "1"), "0");
}

TEST(GetParamUTF8, RepairsUtf8ReadAsSingleBytes) {
  const struct {
    const char* value;
    const char* out;
  } cases[] = {
      {"FÃ¼r", "Für"},       // UTF-8 of "Für" read as Windows-1252
      {"Ã©tÃ©", "été"},
      {"Für", "Für"},         // proper text: its single bytes are no UTF-8
      {"plain", "plain"},
      {"€", "€"},
      {"Łódź", "Łódź"},       // Windows-1252 cannot hold it: left alone, not turned into "?"
      {"", ""},
  };
  for (const auto& c : cases) {
    const std::string params = std::string("v=") + c.value + "\r\n";
    EXPECT_EQ(GetParamUTF8("v", params), c.out) << c.value;
  }
  // the word filter has run before
  EXPECT_EQ(GetParamUTF8("v", "v=Ã¼ber update \r\n"), "über Update_ ");
}

TEST(RestoreLineBreaks, TurnsTheWordIntoLineFeeds) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"a~~zeilenumbruchb", "a\nb"},
      {"~~ZEILENUMBRUCH", "\n"},
      {"eins~~ZeilenUmbruch~~zeilenumbruchzwei", "eins\n\nzwei"},
      {"~zeilenumbruch", "~zeilenumbruch"},
      {"kein Umbruch", "kein Umbruch"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(RestoreLineBreaks(c.in), c.out) << c.in;
}

TEST(HasParam, PresenceByTheNameRuleOfGetParam) {
  const struct {
    const char* name;
    const char* params;
    bool present;
  } cases[] = {
      {"wert1_7", "wert1_7=\r\n", true},           // an empty value counts
      {"wert1_7", "WERT1_7=HLF\r\n", true},        // case ignored
      {"wert1_7", "wert1_70=HLF\r\n", false},      // a longer name is another one
      {"wert1_7", "wert1_77=1\r\nwert1_7=\r\n", true},
      {"wert2_7", "wert1_7=x\r\n", false},
      {"wert1_7", "", false},
      {"einsatznummer", "fieldEINSATZNUMMER=3\r\n", true},  // GetParam finds it there too
  };
  for (const auto& c : cases) {
    EXPECT_EQ(HasParam(c.name, c.params), c.present) << c.name << " in " << c.params;
    // Present exactly when GetParam would read a value there (or the empty one).
    if (!c.present) EXPECT_EQ(GetParam(c.name, c.params), "");
  }
}

}  // namespace
}  // namespace vek
