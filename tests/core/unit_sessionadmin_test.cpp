// Session administration page: every value escaped, sessions named by a
// handle and never by their id, ending a session by its handle.
#include <gtest/gtest.h>

#include <string>

#include "core/sessionadmin.h"
#include "core/sessionlist.h"
#include "platform/http_request.h"
#include "platform/http_response.h"

namespace {

// Calls ShowSessions and DeleteSession directly with hand-made requests and a SessionList built in
// the test, and compares the HTML left in the response. Get makes the request and Body takes the
// document frame off, so the tests look at what stands between the body tags. DeleteSession
// answers with the list too, so its tests read there what is left or the error line. The handle
// from SessionHandle ties the two together: the links of the list carry it, and the delete request
// brings it back.
vek::http::HttpRequest Get(const std::string& target) {
  return vek::http::HttpRequest("GET", target, {}, "", "10.0.0.9", 4000, false);
}

// What the page shows: the body of a whole document that names its
// language and title (a page of its own, for screen readers too).
std::string Body(const std::string& page) {
  // rfind with position 0 can match at the very start and nowhere else, so this is a test of the
  // prefix.
  EXPECT_EQ(page.rfind("<!DOCTYPE html><html lang=\"de\"><head>", 0), 0u) << page;
  EXPECT_NE(page.find("<title>Übersicht Sessions</title></head><body>"), std::string::npos) << page;
  const std::size_t from = page.find("<body>");
  const std::string foot = "</body></html>";
  // The size comes first: for a page shorter than the foot the subtraction would wrap around to a
  // huge position.
  const bool closed = page.size() >= foot.size() && page.compare(page.size() - foot.size(), foot.size(), foot) == 0;
  EXPECT_TRUE(closed) << page;
  // EXPECT does not leave the function, so a page without its frame goes back whole; the substr
  // below would otherwise count from npos.
  if (from == std::string::npos || !closed) return page;
  return page.substr(from + 6, page.size() - foot.size() - from - 6);
}

std::string Page(vek::SessionList& list, vek::http::HttpResponse& res) {
  vek::ShowSessions(Get("/service.html?sessionadmin=all"), res, list);
  return Body(res.text());
}

TEST(SessionHandle, StableCaseFreeAndNotTheId) {
  const std::string id = vek::SessionList::NewId();
  std::string upper = id;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  EXPECT_EQ(vek::SessionHandle(id), vek::SessionHandle(upper));
  EXPECT_EQ(vek::SessionHandle(id).size(), 32u);
  EXPECT_EQ(id.find(vek::SessionHandle(id)), std::string::npos);
  EXPECT_NE(vek::SessionHandle(id), vek::SessionHandle(vek::SessionList::NewId()));
}

TEST(ShowSessions, EmptyListIsOnlyTheHeading) {
  vek::SessionList list(true);
  vek::http::HttpResponse res;
  // Text already in the response has to give way to the page; if it stayed in front, the prefix
  // test in Body would fail.
  res.SetText("alt");
  EXPECT_EQ(Page(list, res), "<h1>Übersicht Sessions</h1>");
}

TEST(ShowSessions, ListsEscapedValuesWithHandleLinks) {
  vek::SessionList list(true);
  auto s = list.Create("192.168.1.5");
  s->SetValue("benutzer", "<script>x</script>");
  s->SetValue("funktion", "ELW \"1\"");
  s->SetValue("lastmessage", "15.12.2026 10:00:00");
  vek::http::HttpResponse res;
  const std::string page = Page(list, res);
  EXPECT_EQ(page,
            "<h1>Übersicht Sessions</h1><p><b>&lt;script&gt;x&lt;/script&gt; (ELW &quot;1&quot;)</b>"
            "  -  IP: 192.168.1.5  -   Zuletzt aktiv: 15.12.2026 10:00:00  -  "
            "<a href=\"service.html?sessionadmin=delete&nummer=" +
                vek::SessionHandle(s->id()) + "\">Löschen</a>");
  // The handle in the link must not give the id away, since the id is what the cookie carries.
  EXPECT_EQ(page.find(s->id()), std::string::npos);
}

TEST(DeleteSession, EndsTheSessionByHandleInAnyCase) {
  // Without the IP check the addresses given to Find play no part, so a nullptr below comes from
  // the removal and not from a wrong address.
  vek::SessionList list(false);
  auto admin = list.Create("10.0.0.9");
  auto other = list.Create("10.0.0.7");
  other->SetValue("benutzer", "meier");
  const std::string id = other->id();
  std::string handle = vek::SessionHandle(id);
  for (char& c : handle) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));

  vek::http::HttpResponse res;
  vek::DeleteSession(Get("/service.html?sessionadmin=delete&nummer=" + handle), res, list);
  EXPECT_EQ(list.Find(id, "10.0.0.7"), nullptr);  // the cookie finds nothing any more
  EXPECT_NE(list.Find(admin->id(), "10.0.0.9"), nullptr);
  EXPECT_EQ(res.text().find("meier"), std::string::npos);
  EXPECT_EQ(res.text().find("Fehler"), std::string::npos);
  EXPECT_EQ(other->Value("benutzer"), "meier");  // a holder keeps a valid object
}

TEST(DeleteSession, UnknownEmptyOrRawIdGivesTheErrorAboveTheList) {
  vek::SessionList list(false);
  auto s = list.Create("10.0.0.9");
  // The raw id has 128 digits and a handle 32; knowing the id must not be enough to end a session
  // here.
  for (const std::string& nummer : {std::string(), std::string("0000"), s->id()}) {
    vek::http::HttpResponse res;
    vek::DeleteSession(Get("/service.html?sessionadmin=delete&nummer=" + nummer), res, list);
    // The "<p>" at the end of the expected text shows that the session is still listed below the
    // error.
    EXPECT_EQ(Body(res.text()).rfind("Fehler: Keine Session mit dieser ID aktiv.<br><br>"
                               "<h1>Übersicht Sessions</h1><p>",
                               0),
              0u)
        << nummer;
    EXPECT_EQ(list.size(), 1u);
  }
}

}  // namespace
