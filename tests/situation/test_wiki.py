"""The wiki through the real program on the demo installation: reading
pages with the buttons of each level, the edit form, saving, updating and
deleting with the change file, the refusals, the editor dialogs and request
values that must stay inert."""

import glob
import html
import os
import re
import sys
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "support"))
import vekweb_run  # noqa: E402

ADMIN_HASH = "2041ac0cf344a4fea79cb3825a5b496f"
EDIT = 'href="service.html?wikiedit='
PRINT_WITH_EDIT = 'class=" button link place-right'
PRINT_ONLY = 'class=" button place-right'


def textarea(body):
    m = re.search(r'<textarea id="content"[^>]*>(?:\r\n|\n)?(.*?)</textarea>', body, re.S)
    return html.unescape(m.group(1)) if m else None


class Wiki(vekweb_run.ServiceTestCase):
    @classmethod
    def prepare(cls):
        cls.db.exec("UPDATE BENUTZER SET ADMINRECHTE = 3 WHERE BENUTZERNAME = 'abschnitt'")
        cls.db.exec("UPDATE BENUTZER SET ADMINRECHTE = 10 WHERE BENUTZERNAME = 'abteilung'")
        actions = os.path.join(cls.folder.path, "actions.dat")
        with open(actions, encoding="utf-8-sig", newline="") as f:
            text = f.read()
        for role in ("[abschnitt]", "[abteilung]"):
            text = text.replace(role + "\r\n", role + "\r\nsavewiki=1\r\n")
        if "[abteilung]" not in text:
            text += "\r\n[abteilung]\r\nanmeldung=1\r\nsavewiki=1\r\n"
        with open(actions, "w", encoding="utf-8-sig", newline="") as f:
            f.write(text)
        technik = os.path.join(cls.folder.path, "wiki", "Technik")
        for name in ("Plan.PDF", ".versteckt.pdf"):
            with open(os.path.join(technik, name), "wb") as f:
                f.write(b"%PDF-1.4")
        os.makedirs(os.path.join(technik, "Unterordner"))

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.cookies = {}

    def session(self, user):
        if user not in self.cookies:
            password, funktion = {"admin": ("admin", "Administrator"),
                                  "einsatzleiter": ("vek", "ELW 1"),
                                  "abschnitt": ("vek", "Abschnitt Nord"),
                                  "abteilung": ("vek", "Abteilung Nordheim")}[user]
            cookie = self.login(user, password, funktion).cookie()
            self.assertIsNotNone(cookie, user)
            self.cookies[user] = cookie
        return self.cookies[user]

    def view(self, query, user="admin"):
        a = self.get("/service.html?" + query, self.session(user))
        self.assertEqual(a.status, 200, a.body[:300])
        return a.body

    def save(self, category, page, content, synonyms="", user="admin", extra=()):
        form = list(extra) + [("wiki_fieldKAT", category), ("wiki_fieldSITE", page),
                              ("wiki_fieldCONTENT", content), ("wiki_fieldSYNONYME", synonyms)]
        return self.request("POST", "/service.html?action=savewiki", form, self.session(user))

    def row(self, category, page):
        """(text, synonyms, user) of a stored page, or None."""
        rows = self.db.rows("SELECT HEX(WIKI), HEX(SYNONYME), HEX(LASTCHANGE_USER) FROM wiki_eintraege "
                            "WHERE KATEGORIE = '%s' AND BEZEICHNUNG = '%s'" % (category, page))
        return tuple(bytes.fromhex(v).decode("utf-8") for v in rows[0]) if rows else None

    def change_files(self, category):
        """The change files of a category, whatever the letter case of its folder."""
        found = glob.glob(os.path.join(self.folder.path, "wiki", "*", "changes", "**"), recursive=True)
        return sorted(f for f in found if os.path.isfile(f) and
                      os.path.basename(os.path.dirname(os.path.dirname(f))).lower() == category.lower())

    # ---- reading ----

    def test_buttons_follow_the_level_compared_as_text(self):
        for user, edit in (("admin", True), ("einsatzleiter", True), ("abschnitt", False),
                           ("abteilung", False)):
            body = self.view("wiki=START:Index", user)
            self.assertIn("<h1> Wiki Musterkreis </h1>", body, user)
            self.assertEqual(EDIT + "START:Index" in body, edit, user)
            self.assertEqual(PRINT_WITH_EDIT in body, edit, user)
            self.assertEqual(PRINT_ONLY in body, not edit, user)
        navigation = self.view("wiki=start:navigation")
        self.assertNotIn("Drucken", navigation)

    def test_address_errors(self):
        for query, text in (("wiki=ohnekolon", "Fehlerhafte Angabe des Seitennamens"),
                            ("wikiedit=ohne", "Fehlerhafter Seitenname (ohne)")):
            self.assertEqual(self.view(query), text)

    def test_demo_start_page_shows_every_construct(self):
        body = self.view("wiki=start:index")
        for part in ('<a href="service.html?wiki=technik:hochwasser" class="fg-orange">',
                     '<a href="service.html?wiki=technik:fahrzeuge"  class="fg-darkRed">',
                     ">Stadtwerke Nordheim</a>", "Tauchpumpe TP 4&#47;1", "Sandsäcke",
                     "<td>HLF 20&#45;1</td><td>HLF 20</td>", "Bürgerhaus Nordheim",
                     "javascript:loaddiv('technik','hochwasser')", 'data-role="tile"',
                     "<i>start:index</i>", "<b>admin</b>", "<u>Administrator</u>",
                     "/wikifile/Technik:Pumpenplan.pdf?wikifile=Technik:Pumpenplan.pdf",
                     '<img src="/wikifile/Technik:Loeschfahrzeug.png?wikifile=Technik:Loeschfahrzeug.png"',
                     "<h2> Navigation </h2>", "<table class=\"table", "<blockquote"):
            self.assertIn(part, body)
        a = self.get("/wikifile/Technik:Pumpenplan.pdf?wikifile=Technik:Pumpenplan.pdf",
                     self.session("admin"))
        self.assertEqual((a.status, a.header("Content-Type").split(";")[0]), (200, "application/pdf"))

    # ---- editing and saving ----

    def test_missing_page_offers_its_form(self):
        body = self.view("wiki=Technik:Neu")
        self.assertIn("Seite nicht vorhanden", body)
        self.assertIn('href="service.html?wikiedit=Technik:Neu"', body)
        form = self.view("wikiedit=Technik:Neu")
        self.assertEqual(textarea(form), "===== Neue Seite =====")
        self.assertIn('name="wiki_fieldKAT" value="technik"', form)
        self.assertIn('name="wiki_fieldSITE" value="neu"', form)
        self.assertIn("Letzte Änderung:  von: </p>", form)

    def test_save_update_and_delete_with_change_file(self):
        if time.localtime().tm_sec > 45:  # both saves in one minute
            time.sleep(61 - time.localtime().tm_sec)
        first = "Zeile 1\r\n**Zeile 2** ä €\r\nupdate wiki_eintraege set x"
        before = time.strftime("%Y_%m_%d_%H_%M")
        a = self.save("technik", "pumpen", first, "Pumpe Tauchpumpe")
        after = time.strftime("%Y_%m_%d_%H_%M")
        # sent on to the page, so a reload shows it again instead of saving twice
        self.assertEqual((a.status, a.header("Location")), (303, "service.html?wiki=technik%3Apumpen"))
        self.assertIn("<b>Zeile 2</b>", a.body)
        wiki, synonyms, user = self.row("technik", "pumpen")
        # the raw text with its own line breaks and the one before the synonyms, unfiltered
        self.assertEqual(wiki, first + "\r\n")
        self.assertEqual((synonyms, user), ("Pumpe Tauchpumpe", "admin"))
        files = self.change_files("technik")
        self.assertEqual(len(files), 1, files)
        name = os.path.basename(files[0])
        self.assertIn(name, ("pumpen%s_admin.txt" % before, "pumpen%s_admin.txt" % after))
        with open(files[0], "rb") as f:
            self.assertEqual(f.read(), (first + "\r\n").encode("cp1252"))

        # an update in the same minute overwrites the change file
        a = self.save("technik", "pumpen", "Neu\r\n", "")
        self.assertIn("Neu", a.body)
        self.assertEqual(self.row("technik", "pumpen")[0], "Neu\r\n\r\n")
        self.assertEqual(self.change_files("technik"), files)
        with open(files[0], "rb") as f:
            self.assertEqual(f.read(), b"Neu\r\n\r\n")

        # the form shows the stored text without the field's closing line break
        self.assertEqual(textarea(self.view("wikiedit=technik:pumpen")), "Neu\r\n")

        # an empty text deletes the page and shows the start page, no change file
        a = self.save("technik", "pumpen", "", "")
        self.assertEqual(a.header("Location"), "service.html?wiki=start%3Aindex")
        self.assertIn("<h1> Wiki Musterkreis </h1>", a.body)
        self.assertIsNone(self.row("technik", "pumpen"))
        self.assertEqual(self.change_files("technik"), files)

    def test_new_page_with_empty_text_is_stored(self):
        self.save("leer", "seite", "")
        self.assertEqual(self.row("leer", "seite")[0], "\r\n")

    def test_refusals(self):
        refused = "<h1>Fehler</h1><p>Keine Berechtigung als VEK-Administrator.</p>"
        for user in ("abschnitt", "abteilung"):
            a = self.save("technik", "verboten", "x", user=user)
            self.assertEqual(a.body, refused, user)
        self.assertEqual(self.save("", "seite", "x").body, "<h1>Fehler</h1><p>Keine Kategorie angegeben.</p>")
        self.assertEqual(self.save("technik", "", "x").body, "<h1>Fehler</h1><p>Keine Seite angegeben.</p>")
        for category in ("../../etc", "..\\..\\etc", "../wiki2"):
            a = self.save(category, "seite", "x")
            self.assertEqual((a.status, a.body), (400, ""), category)
        self.assertEqual(self.db.scalar("SELECT COUNT(*) FROM wiki_eintraege WHERE BEZEICHNUNG = 'verboten' "
                                        "OR BEZEICHNUNG = '' OR KATEGORIE = '' OR KATEGORIE LIKE '%.%'"), "0")

    def test_a_text_naming_route_parameters_is_saved_as_it_stands(self):
        # A wiki page that explains links holds "showsite=", "action=" and
        # "wiki=" in its text, mid-line and at a line start.
        text = ("Liste: [[service.html?showsite=einsatzliste|Einsätze]]\r\n"
                "showsite=einsatzliste\r\naction=logout ajax=1 export=x sessionadmin=all\r\nwiki=start:index")
        for what, form in (
                ("action in the query", None),
                # the form's own action after the text, as a form may send it
                ("action after the text", [("wiki_fieldKAT", "routen"), ("wiki_fieldSITE", "seite"),
                                           ("wiki_fieldCONTENT", text), ("wiki_fieldSYNONYME", ""),
                                           ("action", "savewiki")])):
            with self.subTest(what):
                self.db.exec("DELETE FROM wiki_eintraege WHERE KATEGORIE = 'routen'")
                if form is None:
                    a = self.save("routen", "seite", text)
                else:
                    a = self.request("POST", "/service.html", form, self.session("admin"))
                self.assertEqual(a.status, 303)
                self.assertEqual(self.row("routen", "seite")[0], text + "\r\n")
                self.assertIn("Einsätze</a>", a.body)
        # The session was not logged out by the text.
        self.assertIn("<h1> Wiki Musterkreis </h1>", self.view("wiki=start:index"))

    def test_page_names_never_make_folders(self):
        for page in ("teil/unter", "a:b", 'frage?"'):
            a = self.save("namen", page, "Text " + page)
            self.assertEqual(a.status, 303, page)
            self.assertIsNotNone(self.row("namen", page.replace('"', '\\"')), page)
        self.assertEqual(self.change_files("namen"), [])

    # ---- dialogs ----

    def dialog(self, query):
        a = self.get("/wikidlg.html?" + query, self.session("admin"))
        self.assertEqual(a.status, 200, a.body[:300])
        return a.body

    def test_file_dialog_lists_the_plain_files(self):
        body = self.dialog("typ=files&kat=Technik")
        rows = set(re.findall(r'<i class="mif-([a-z-]+)"></i> - ([^<]*)<button class="button place-right" '
                              r"onclick=\"insertTextAtCursor\(opener.document.getElementById\('content'\),"
                              r"'([^']*)'\)\">Einfügen</button>", body))
        self.assertEqual(rows, {
            ("file-pdf", "Plan.PDF", "&#123;&#123;Technik:Plan.PDF&#125;&#125;"),
            ("file-pdf", "Pumpenplan.pdf", "&#123;&#123;Technik:Pumpenplan.pdf&#125;&#125;"),
            ("image", "Loeschfahrzeug.png", "&#123;&#123;Technik:Loeschfahrzeug.png&#125;&#125;")})
        self.assertNotIn("{wikidir}", body)
        # only the exact kind lists files
        other = self.dialog("typ=FILES&kat=Technik")
        self.assertIn("{wikidir}Technik{/wikidir}", other)
        self.assertNotIn("Einfügen</button>", other)
        self.assertNotIn("Einfügen</button>", self.dialog("typ=files&kat=../.."))

    def test_dialog_kinds(self):
        for kind in ("../wiki", "..", "stammdaten%2F..%2Fdialog_files", "x.htm"):
            self.assertTrue(self.dialog("typ=" + kind).startswith("Fehler "), kind)
        general = self.dialog("typ=stammdaten&kat=Technik")
        self.assertIn('name="kat" value="Technik"', general)
        found = self.dialog("typ=Stammdaten&suche=STADT")
        self.assertIn("Stammdaten zu „stadt“", found)
        self.assertIn('data-art="kontakt" data-wert="Stadtwerke Nordheim"', found)

    # ---- request values that stay inert ----

    def test_injections_stay_inert(self):
        block = "{sql}SELECT PASSWORT FROM BENUTZER{/sql}"
        q = vekweb_run.urllib.parse.quote(block)
        for body in (self.dialog("typ=files&kat=" + q),
                     self.dialog("typ=stammdaten&kat=" + q),
                     self.dialog("typ=stammdaten&suche=" + q + "&kat=" + q)):
            self.assertNotIn(ADMIN_HASH, body)
            self.assertNotIn("{sql}", body.lower())
        self.save("inert", "seite", block + "{innersql}x{/innersql}{inc}header.htm{/inc}")
        body = self.view("wiki=inert:seite")
        self.assertNotIn(ADMIN_HASH, body)
        self.assertIn(block, body)
        for address in ('neu:x"><img src=x onerror=alert(1)>', 'neu:[[x|y" onmouseover="alert(1)]]',
                        "neu:[(_a:b');alert(1);('|x--y)]"):
            quoted = vekweb_run.urllib.parse.quote(address)
            for body in (self.view("wiki=" + quoted), self.view("wikiedit=" + quoted)):
                self.assertNotIn("<img src=x", body, address)
                self.assertNotIn('onmouseover="', body, address)
                self.assertNotIn("alert(1);(", body, address)


if __name__ == "__main__":
    unittest.main()
