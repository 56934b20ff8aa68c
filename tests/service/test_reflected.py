"""Every route and every action of every role, with a marker value in every
request parameter the service reads: no answer that a browser would render
as a page (text/html) holds the marker as markup, only escaped. The
parameter names are gathered from the sources (every name a handler reads)
and the templates (request placeholders), the routes from the role files of
the default installation, so a new action, page or parameter is walked too."""

import os
import re
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "support"))
import vekweb_run  # noqa: E402

# Opens an element and breaks out of a quoted attribute value.
MARKER = "<vekmarke>\"'vekquote"
RAW = ("<vekmarke", "\"'vekquote")

# The parameters that choose the road: set one at a time, never all at once.
ROUTE_PARAMS = {"showsite", "ajax", "action", "export", "showlagesite", "ajaxlage", "wiki", "wikiedit",
                "sessionadmin", "showmyeinsatz", "showfile"}

SOURCE_FOLDERS = ("core", "operations", "situation", "service", "documents")


def parameter_names():
    names = set()
    pattern = re.compile(r'Get(?:Route|Checked)?Param(?:UTF8|Def|DB)?\("([A-Za-z0-9_]+)"')
    for folder in SOURCE_FOLDERS:
        for root, _, files in os.walk(os.path.join(vekweb_run.SOURCE_DIR, folder)):
            for f in files:
                if f.endswith(".cpp"):
                    with open(os.path.join(root, f), encoding="utf-8", errors="replace") as src:
                        names.update(pattern.findall(src.read()))
    placeholder = re.compile(r"\{\$([A-Za-z0-9_]+)\}")
    for root, _, files in os.walk(os.path.join(vekweb_run.SOURCE_DIR, "install", "html")):
        for f in files:
            if f.endswith((".htm", ".html", ".rep")):
                with open(os.path.join(root, f), encoding="utf-8", errors="replace") as src:
                    names.update(placeholder.findall(src.read()))
    return sorted(names - ROUTE_PARAMS)


def ini_sections(path):
    """{section (lower case): {key (lower case): value}} of a role file."""
    sections, current = {}, None
    with open(path, encoding="utf-8-sig") as f:
        for line in f:
            line = line.strip()
            if not line or line.startswith(";"):
                continue
            if line.startswith("[") and line.endswith("]"):
                current = sections.setdefault(line[1:-1].lower(), {})
            elif "=" in line and current is not None:
                k, v = line.split("=", 1)
                current[k.strip().lower()] = v.strip()
    return sections


# (user, password, function, role section)
ROLES = [
    ("admin", "admin", "Administrator", "admin"),
    ("einsatzleiter", "vek", "ELW 1", "elw"),
    ("abschnitt", "vek", "Abschnitt Nord", "abschnitt"),
    ("abteilung", "vek", "Abteilung Nordheim", "default"),
    ("uhsleitung", "vek", "*UHS*UHS Nordheim", "uhs"),
]


class MarkerEverywhere(vekweb_run.ServiceTestCase):
    pages = 0  # answers looked at that a browser renders

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.names = parameter_names()
        cls.actions = ini_sections(os.path.join(cls.folder.path, "actions.dat"))
        cls.sites = ini_sections(os.path.join(cls.folder.path, "showsite.dat"))
        lagesites = os.path.join(cls.folder.path, "showlagesite.dat")
        cls.lagesites = ini_sections(lagesites) if os.path.exists(lagesites) else {}

    def values(self, real):
        """Every parameter the marker; with real, the numbers a handler needs
        to go on name rows of the demo data."""
        form = {name: MARKER for name in self.names}
        if real:
            for name in ("einsatznummer", "param1", "id", "keyvalue", "ID", "lageid", "layerid", "seite",
                         "skip", "records", "abschnitt", "parent", "nummer", "manv_id", "patient_id",
                         "featureid", "anzahl", "bes1", "bes2", "bes3", "bespa"):
                if name in form:
                    form[name] = "1"
            form["rufname"] = "MTW 1"
            form["status"] = "2"
        return form

    def check(self, what, answer):
        kind = (answer.header("Content-Type") or "text/html").lower()
        if not kind.startswith("text/html"):
            return  # shown as text or read by a script, never rendered
        if answer.body:
            MarkerEverywhere.pages += 1
        for raw in RAW:
            at = answer.body.find(raw)
            self.assertEqual(at, -1, "%s: %r unescaped in ...%s..." % (what, raw, answer.body[max(0, at - 120):at + 40]))

    def walk(self, cookie, what, extra, real, method="GET"):
        form = self.values(real)
        form.update(extra)
        path = form.pop("__path", "/service.html")
        own = {"Sec-Fetch-Site": "same-origin"}
        if method == "GET":
            a = self.get(path + "?" + vekweb_run.urllib.parse.urlencode(form), cookie, headers=own)
        else:
            a = self.request("POST", path, form, cookie, headers=own)
        self.check(what, a)
        return a

    def session(self, user, password, funktion):
        a = self.login(user, password, funktion)
        cookie = a.cookie()
        self.assertIsNotNone(cookie, "login %s/%s" % (user, funktion))
        return cookie

    def setUp(self):
        MarkerEverywhere.pages = 0

    def test_every_action_of_every_role(self):
        for user, password, funktion, role in ROLES:
            actions = self.actions.get(role, self.actions["default"])
            words = sorted(w for w, v in actions.items() if v != "0" and w != "logout")
            cookie = self.session(user, password, funktion)
            for word in words + ["logout"]:
                for real in (False, True):
                    for method in ("GET", "POST"):
                        with self.subTest(role=role, action=word, real=real, method=method):
                            self.walk(cookie, "%s action=%s" % (role, word), {"action": word}, real, method)
                        # An action may end or change the session: go on with a new one.
                        cookie = self.session(user, password, funktion)
            # A word no file names, and the marker as the action word.
            for word in ("gibtsnicht", MARKER):
                with self.subTest(role=role, action=word):
                    self.walk(cookie, "%s action=%r" % (role, word), {"action": word}, True)
        # The walk saw pages, not only refusals and short texts.
        self.assertGreater(MarkerEverywhere.pages, 100)

    def test_every_page_and_road_of_every_role(self):
        for user, password, funktion, role in ROLES:
            cookie = self.session(user, password, funktion)
            sites = set(self.sites.get(role, self.sites["default"])) | {MARKER}
            roads = [{"showsite": s} for s in sorted(sites)]
            lagesites = set(self.lagesites.get(role, self.lagesites.get("default", {}))) | {MARKER, "command"}
            roads += [{"showlagesite": s} for s in sorted(lagesites)]
            roads += [{"ajax": a} for a in ("commandinfo", "statusboard", MARKER)]
            roads += [{"ajaxlage": MARKER}, {"wiki": MARKER}, {"wiki": "start:index"}, {"wikiedit": MARKER},
                      {"sessionadmin": "all"}, {"sessionadmin": MARKER}, {"showmyeinsatz": MARKER}]
            for path in ("/wikidlg.html", "/report.pdf", "/openfile", "/einsatzexport", "/wikifile",
                         "/" + vekweb_run.urllib.parse.quote(MARKER), "/service.html"):
                roads.append({"__path": path})
            roads.append({"__path": "/wikidlg.html", "typ": "files"})
            roads.append({"__path": "/wikidlg.html", "typ": "stammdaten"})
            for typ in ("json", "ief", "xml", MARKER):
                roads.append({"__path": "/einsatzexport", "format": typ})
            for road in roads:
                for real in (False, True):
                    with self.subTest(role=role, road=road, real=real):
                        self.walk(cookie, "%s %r" % (role, road), dict(road), real)
        self.assertGreater(MarkerEverywhere.pages, 200)

    def test_the_roads_without_a_session(self):
        roads = [{"export": MARKER}, {"export": "einsatzliste"}, {"ajax": MARKER}, {"ajaxlage": MARKER},
                 {"action": "anmelden"}, {"action": "auth"}, {"action": MARKER}, {"showsite": MARKER},
                 {"__path": "/" + vekweb_run.urllib.parse.quote(MARKER)}, {"__path": "/wikidlg.html"}]
        for road in roads:
            for real in (False, True):
                for method in ("GET", "POST"):
                    with self.subTest(road=road, real=real, method=method):
                        self.walk(None, "anonymous %r" % road, dict(road), real, method)

    def test_the_dialog_kind_of_the_wiki_is_shown_as_text(self):
        cookie = self.session("admin", "admin", "Administrator")
        a = self.get("/wikidlg.html?typ=" + vekweb_run.urllib.parse.quote("<svg onload=alert(1)>"), cookie)
        self.assertIn("Ung\u00fcltige Dialogart", a.body)
        self.assertIn("&lt;svg onload=alert(1)&gt;", a.body)
        self.assertNotIn("<svg", a.body)


if __name__ == "__main__":
    unittest.main()
