"""No dead ends: for every role of the demo the walker logs in and follows,
breadth first, every link, tile and button of every page it reaches (same
origin, GET only; the logout and links that run an action are left out, so
the walk changes nothing), and fails on a page that says "Keine Seite
hinterlegt", an error or refusal page, or a 4xx/5xx answer. Each failure
names the page that led there, so a fault report says where the link is."""

import html.parser
import os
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


class Links(html.parser.HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.found = []

    def handle_starttag(self, tag, attrs):
        if tag == "a":
            href = dict(attrs).get("href")
            if href:
                self.found.append(href)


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
