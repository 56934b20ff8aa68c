"""No dead ends: for every role of the demo the walker logs in and follows,
breadth first, every link, tile and button of every page it reaches (same
origin, GET only; the logout and links that run an action are left out, so
the walk changes nothing), and fails on a page that says "Keine Seite
hinterlegt", an error or refusal page, or a 4xx/5xx answer. Each failure
names the page that led there, so a fault report says where the link is.
The parts a page fills from addresses of its own (data-quelle, data-ajax)
are walked as well. Every page it reaches is also read for what a render
must not leave behind: tags of the page engine ({if}, {then}, {endif},
{inc}, {sql}, ...), row fields (%NAME%), text that is not the UTF-8 (or,
for the ISO-8859-1 fragments, Latin-1) it says it is or that was encoded
twice, and, for a whole page, a number of h1 headings other than one."""

import html.parser
import os
import re
import sys
import unittest
import urllib.parse

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "support"))
import vekweb_run  # noqa: E402

ROLES = [
    # (user, password, function)
    ("admin", "admin", "Administrator"),
    ("einsatzleiter", "vek", "ELW 1"),
    ("abschnitt", "vek", "Abschnitt Nord"),
    ("abteilung", "vek", "Abteilung Nordheim"),
    ("uhsleitung", "vek", "*UHS*UHS Nordheim"),
]
# A bound on the pages of one role: the demo has far fewer, so reaching it
# means the walk runs in circles through ever new addresses.
MAX_PAGES = 600
DEAD_ENDS = ["Keine Seite hinterlegt", 'id="fehlertext"', "Keine Berechtigung"]
# What the page engine leaves in a page when a block does not fit its
# grammar (a condition split by an include, a block never closed).
LEFTOVERS = re.compile(
    r"\{/?(?:if|then|endif|iflage|endiflage|inc|master|sql|innersql|sqlnavigation|nobr|stop|tableau)\}"
    r"|\{\$[A-Za-z_]"
    # a row field; not a percent-encoded byte (%C3%A4)
    r"|%(?![0-9A-F]{2}%)[A-Z_][A-Z0-9_]+%",
    re.IGNORECASE)
# UTF-8 read as Latin-1 or Windows-1252 and encoded again ("Ã¤" for "ä",
# "ÃŸ" for "ß"); the replacement character.
_CONTINUATIONS = "".join(sorted(set(bytes(range(0x80, 0xC0)).decode("latin-1") +
                                    bytes(range(0x80, 0xC0)).decode("cp1252", "ignore"))))
TWICE_ENCODED = re.compile("[\u00c2\u00c3][%s]|\ufffd" % re.escape(_CONTINUATIONS))


def page_faults(answer, headings=True):
    """What is wrong with the text of one HTML answer, as short texts;
    headings: whether a whole page must have one h1 (not a wiki article,
    whose headings are its authors' text)."""
    faults = []
    latin1 = "ISO-8859-1" in (answer.header("Content-Type") or "").upper()
    try:
        text = answer.raw.decode("iso-8859-1" if latin1 else "utf-8")
    except UnicodeDecodeError as e:
        return ["no UTF-8 at byte %d" % e.start]
    for found in sorted({m.group(0) for m in LEFTOVERS.finditer(text)}):
        faults.append("engine syntax %s" % found)
    for found in sorted({m.group(0) for m in TWICE_ENCODED.finditer(text)}):
        faults.append("broken text %r" % found)
    if headings and re.search(r"<html[\s>]", text, re.IGNORECASE):
        headings = len(re.findall(r"<h1[\s>]", text, re.IGNORECASE))
        if headings != 1:
            faults.append("%d h1 headings" % headings)
    return faults


class Links(html.parser.HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.found = []

    def handle_starttag(self, tag, attrs):
        attrs = dict(attrs)
        if tag == "a" and attrs.get("href"):
            self.found.append(attrs["href"])
        # parts of the page filled from an address of their own
        if "data-live" in attrs and attrs.get("data-quelle"):
            self.found.append(attrs["data-quelle"])
        if attrs.get("data-ajax"):
            self.found.append("service.html?ajax=" + urllib.parse.quote(attrs["data-ajax"]))


def followed(base, href):
    """The path and query to walk for a link of the page base, or None."""
    if href.startswith(("javascript:", "mailto:", "tel:", "data:", "#")):
        return None
    url = urllib.parse.urljoin(base, href)
    parts = urllib.parse.urlsplit(url)
    if parts.scheme != "http" or parts.netloc != urllib.parse.urlsplit(base).netloc:
        return None
    query = urllib.parse.parse_qs(parts.query)
    if "action" in query:  # the logout and links that change something
        return None
    return parts.path + ("?" + parts.query if parts.query else "")


class PageScan(unittest.TestCase):
    """The scan itself, on small answers: it finds what it is for and
    passes what pages legitimately hold."""

    class Answer:
        def __init__(self, raw, kind="text/html; charset=utf-8"):
            self.raw = raw if isinstance(raw, bytes) else raw.encode("utf-8")
            self.kind = kind

        def header(self, name):
            return self.kind

    def test_cases(self):
        whole = "<html><body><h1 class=\"unsichtbar\">T</h1>%s</body></html>"
        cases = [
            # (name, answer, faults)
            ("a whole page", whole % "<h2>Einsatz 3</h2><p>Hühner 100% · <a href=\"?x=%C3%A4\">ä</a></p>", []),
            ("a bare endif", whole % "<p>Einsatzbericht</p>\r\n{endif}", ["engine syntax {endif}"]),
            ("a condition in capitals", whole % "{IF}\"a\"==\"b\"{THEN}x", ["engine syntax {IF}", "engine syntax {THEN}"]),
            ("an include and a request value", whole % "{inc}x.htm{/inc} {$einsatznummer}",
             ["engine syntax {$e", "engine syntax {/inc}", "engine syntax {inc}"]),
            ("row fields", whole % "<td>%RUFNAME%</td><td>%ID%</td>", ["engine syntax %ID%", "engine syntax %RUFNAME%"]),
            ("UTF-8 encoded twice", whole % "Stra\u00c3\u0178e", ["broken text '\u00c3\u0178'"]),
            ("no UTF-8", b"<p>Stra\xdfe</p>", ["no UTF-8 at byte 7"]),
            ("a Latin-1 fragment", self.Answer(b"<p>Stra\xdfe</p>", "text/html; charset=ISO-8859-1"), []),
            ("a whole page without h1", "<html><body><h2>x</h2></body></html>", ["0 h1 headings"]),
            ("a whole page with two", whole % "<h1>Zweite</h1>", ["2 h1 headings"]),
            ("a fragment needs none", "<tr><td>1</td></tr>", []),
            ("a wiki article's headings are its own", self.Answer("<html><body><h2>x</h2></body></html>"), []),
        ]
        for name, answer, faults in cases:
            with self.subTest(name):
                article = isinstance(answer, self.Answer) and name.startswith("a wiki")
                if not isinstance(answer, self.Answer):
                    answer = self.Answer(answer)
                self.assertEqual(page_faults(answer, headings=not article), faults)


class LinkWalk(vekweb_run.ServiceTestCase):
    def walk(self, cookie):
        start = "/service.html?showsite=start"
        queue, seen, faults = [(start, "(Anmeldung)")], {start}, []
        while queue:
            target, source = queue.pop(0)
            answer = self.get(target, cookie)
            kind = answer.header("Content-Type") or ""
            if answer.status >= 400:
                faults.append("%s -> %s: %d" % (source, target, answer.status))
                continue
            if "text/html" not in kind:
                continue
            for mark in DEAD_ENDS:
                if mark in answer.body:
                    faults.append("%s -> %s: %s" % (source, target, mark))
            article = "wiki" in urllib.parse.parse_qs(urllib.parse.urlsplit(target).query)
            for fault in page_faults(answer, headings=not article):
                faults.append("%s: %s" % (target, fault))
            self.assertNotIn('id="anmeldeformular"', answer.body, "the session ended at " + target)
            parser = Links()
            parser.feed(answer.body)
            base = "http://127.0.0.1:%d%s" % (self.folder.port, target)
            for href in parser.found:
                link = followed(base, href)
                if link and link not in seen:
                    seen.add(link)
                    queue.append((link, target))
            self.assertLess(len(seen), MAX_PAGES, "the walk does not end")
        return seen, faults

    def test_every_link_of_every_role_leads_to_a_page(self):
        for user, password, function in ROLES:
            with self.subTest(user=user):
                cookie = self.login(user, password, function).cookie()
                self.assertTrue(cookie, user)
                seen, faults = self.walk(cookie)
                self.assertGreater(len(seen), 5, "the start page of %s links to its pages" % user)
                self.assertEqual(faults, [])


if __name__ == "__main__":
    unittest.main()
