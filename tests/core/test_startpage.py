"""The start page of the default installation through the real program: the
start box of a function whose call sign is a resource on an operation, and
the vehicle status board in the configured colours."""

import os
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "support"))
import vekweb_run  # noqa: E402


def css(color):
    """#rrggbb of a colour number stored as $00BBGGRR."""
    return "#%02x%02x%02x" % (color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF)


class StartPage(vekweb_run.ServiceTestCase):
    colors = {"DISPONIERTCOLOR": 0x123456, "EINSATZKLARCOLOR": 0x0A0B0C, "STATUS3FARBE": 0x00FF00}
    options = dict((name, str(value)) for name, value in colors.items())

    def start_page(self, user, password, funktion):
        cookie = self.login(user, password, funktion).cookie()
        self.assertIsNotNone(cookie)
        page = self.get("/service.html?showsite=start", cookie)
        self.assertEqual(page.status, 200)
        return page.body

    def test_operation_box_and_status_board(self):
        body = self.start_page("einsatzleiter", "vek", "ELW 1")
        # The start page's replacement list puts the box's heading under the card's h2.
        self.assertIn('<h3 class="m-0 mt-2">Ihr Einsatz</h3>', body)
        self.assertNotIn("<h5", body)
        self.assertIn('href="service.html?showsite=einsatzinfo&einsatznummer=1"', body)
        self.assertNotIn("{START}", body)
        self.assertNotIn("{sql}", body)
        # ELW 1 has status 3 and an assigned operation.
        self.assertIn('<td style="width: 165px; background: %s">ELW 1</td><td style="background:%s;'
                      % (css(self.colors["DISPONIERTCOLOR"]), css(self.colors["STATUS3FARBE"])), body)
        self.assertIn('style="width: 800px"', body)
        self.assertNotIn("{tableau}", body)


if __name__ == "__main__":
    unittest.main()
