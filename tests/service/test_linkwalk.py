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
twice, and, for a whole page, a number of h1 headings other than one.

As a program, `test_linkwalk.py --dump DIR` writes every answer of the walk
per role into DIR, masked (see dump; scripts/page-compare compares two)."""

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


def walk_pages(get, port, cookie, max_pages=MAX_PAGES):
    """Breadth first from the start page: (target, source, answer) of every
    page reached; get(target, cookie) answers an Answer. Stops with
    RuntimeError when it reaches max_pages addresses."""
    start = "/service.html?showsite=start"
    queue, seen = [(start, "(Anmeldung)")], {start}
    while queue:
        target, source = queue.pop(0)
        answer = get(target, cookie)
        yield target, source, answer
        if answer.status >= 400 or "text/html" not in (answer.header("Content-Type") or ""):
            continue
        parser = Links()
        parser.feed(answer.body)
        base = "http://127.0.0.1:%d%s" % (port, target)
        for href in parser.found:
            link = followed(base, href)
            if link and link not in seen:
                seen.add(link)
                queue.append((link, target))
        if len(seen) >= max_pages:
            raise RuntimeError("the walk does not end")


class LinkWalk(vekweb_run.ServiceTestCase):
    def walk(self, cookie):
        seen, faults = set(), []
        for target, source, answer in walk_pages(self.get, self.folder.port, cookie):
            seen.add(target)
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
        return seen, faults

    def test_every_link_of_every_role_leads_to_a_page(self):
        for user, password, function in ROLES:
            with self.subTest(user=user):
                cookie = self.login(user, password, function).cookie()
                self.assertTrue(cookie, user)
                seen, faults = self.walk(cookie)
                self.assertGreater(len(seen), 5, "the start page of %s links to its pages" % user)
                self.assertEqual(faults, [])


# What differs from one run to the next anyway, masked alike in every dump:
# session ids and tokens (long hex or base64url runs), ids made by the
# database (UUIDs), the clock's dates and times (also as Unix time and in a
# PDF's dates), and the port of the run.
DUMP_MASKS = [
    (re.compile(rb"(showfile=)[^\"'&\s<>]+"), b"\\1<TOKEN>"),
    (re.compile(rb"\b[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}\b", re.I), b"<UUID>"),
    (re.compile(rb"\(D:\d{14}[^)]*\)"), b"(<PDFZEIT>)"),
    (re.compile(rb"\b1[6-9]\d{8}(?:\d{3})?\b"), b"<UNIXZEIT>"),
    (re.compile(rb"\b\d{2}\.\d{2}\.\d{4}\b"), b"<DATUM>"),
    (re.compile(rb"\b\d{4}-\d{2}-\d{2}(?:[T ]\d{2}:\d{2}(?::\d{2})?)?\b"), b"<DATUM>"),
    (re.compile(rb"\b\d{1,2}:\d{2}(?::\d{2})?\b"), b"<ZEIT>"),
    (re.compile(rb"\b[0-9a-fA-F]{16,}\b"), b"<HEX>"),
    (re.compile(rb"\beyJ[A-Za-z0-9_.-]+"), b"<TOKEN>"),
]


def masked(raw, port):
    """raw (bytes) with what differs from run to run masked."""
    raw = raw.replace(b"127.0.0.1:%d" % port, b"127.0.0.1:<PORT>")
    for pattern, mask in DUMP_MASKS:
        raw = pattern.sub(mask, raw)
    return raw


def dump_file_name(target, port):
    """A file name for an address: the address masked and quoted, cut with a
    digest of the whole where it is too long for a file name."""
    import hashlib
    target = masked(target.encode(), port)
    name = urllib.parse.quote(target, safe="")
    if len(name) > 180:
        name = name[:140] + "~" + hashlib.sha256(target).hexdigest()[:32]
    return name


def pdf_text(raw):
    """A PDF's text as pdftotext reads it (its streams are compressed, so
    its bytes differ with every time stamp in it)."""
    import subprocess
    done = subprocess.run(["pdftotext", "-layout", "-", "-"], input=raw, capture_output=True)
    return b"PDF, text:\n" + done.stdout if done.returncode == 0 else b"PDF not readable\n"


def dump(folder_out):
    """Every answer the walk reaches, per role, written masked into
    folder_out/<user>/<address>: the status and Content-Type line, then the
    body. The program and the install/ and db/ it runs on come from
    VEKWEB_BIN and VEK_SOURCE_DIR (see vekweb_run). With PAGEDUMP_TIMESTAMP
    (Unix time) the schema and demo data are loaded at that time of the
    database's clock, so that two dumps hold the same data (the demo's times
    are counted back from now, and a time at midnight is shown as the date
    alone)."""
    fixed = os.environ.get("PAGEDUMP_TIMESTAMP")
    if fixed:
        import tempfile
        plain_load = vekweb_run.TestDatabase.load

        def load_at_fixed_time(db, path):
            with open(path, "rb") as f, tempfile.TemporaryFile() as at:
                at.write(b"SET timestamp = %d;\n" % int(fixed) + f.read())
                at.seek(0)
                db._client([], stdin=at)

        vekweb_run.TestDatabase.load = load_at_fixed_time
    case = vekweb_run.ServiceTestCase
    case.setUpClass()
    count = 0
    try:
        for user, password, function in ROLES:
            cookie = case.login(user, password, function).cookie()
            if not cookie:
                raise SystemExit("login of %s failed" % user)
            into = os.path.join(folder_out, user)
            os.makedirs(into, exist_ok=True)
            for target, _, answer in walk_pages(case.get, case.folder.port, cookie):
                kind = answer.header("Content-Type") or ""
                body = pdf_text(answer.raw) if "application/pdf" in kind else answer.raw
                name = os.path.join(into, dump_file_name(target, case.folder.port))
                # addresses that are one once masked: numbered in the walk's order
                path, n = name, 1
                while os.path.exists(path):
                    n += 1
                    path = "%s~%d" % (name, n)
                with open(path, "wb") as f:
                    f.write(masked(b"%d %s\n" % (answer.status, kind.encode()) + body, case.folder.port))
                count += 1
    finally:
        case.tearDownClass()
        if fixed:
            vekweb_run.TestDatabase.load = plain_load
    print("%d answers written to %s" % (count, folder_out))


if __name__ == "__main__":
    if len(sys.argv) == 3 and sys.argv[1] == "--dump":
        dump(sys.argv[2])
    else:
        unittest.main()
