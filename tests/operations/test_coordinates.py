"""Coordinates of an operation through the real program: the object and
house-number tables, the stand-in geocoder over HTTPS (with a certificate
made for this run) through a stand-in proxy or directly, and the street
table. Each case saves an operation form with an address and reads the
position and its source back."""

import base64
import os
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "support"))
import outside_peers  # noqa: E402

KEY = "0f1e2d3c4b5a69788796a5b4c3d2e1f0"
STREET = ("8.647", "50.121", "Straßendaten VEK")   # Bahnhofstraße, Altstadt
USER_AGENT = "Mozilla/5.0 (compatible; MSIE 9.0; Windows NT 6.1; WOW64; Trident/5.0; MAAU)"


class Coordinates(outside_peers.ServiceWithCentral):
    NUMBER = 70

    @classmethod
    def peers(cls):
        cls.tmp = tempfile.mkdtemp(prefix="vek_geo_")
        cls.cert, key = outside_peers.make_certificate(cls.tmp)
        cls.other_cert, _ = outside_peers.make_certificate(cls.tmp, "fremd")
        cls.geocoder = outside_peers.Geocoder(cls.cert, key)
        cls.proxy = outside_peers.ConnectProxy()
        cls.proxy_user = outside_peers.ConnectProxy(user="leitstelle:Geh eim!")
        cls.url = ("https://127.0.0.1:%d/%s/search?q=%%STRASSE%%+%%HAUSNUMMER%%+,%%PLZ%%+%%ORT%%&format=json"
                   % (cls.geocoder.port, KEY))
        cls.set_ini("Koordinaten", "URL", cls.url)
        cls.set_ini("Koordinaten", "CAFile", cls.cert)
        # A proxy named by the environment must not be used.
        cls.env = {"https_proxy": "http://127.0.0.1:%d" % cls.proxy.port,
                   "HTTPS_PROXY": "http://127.0.0.1:%d" % cls.proxy.port,
                   "ALL_PROXY": "http://127.0.0.1:%d" % cls.proxy.port}
        cls.db.exec("INSERT INTO EINSAETZE (EINSATZNUMMER, STATUS) VALUES (%d, 'Erfasst')" % cls.NUMBER)

    def setUp(self):
        self.elw = self.session("einsatzleiter", "vek", "ELW 1")
        self.db.exec("UPDATE EINSAETZE SET KOORDX = NULL, KOORDY = NULL, KOORD_SOURCE = NULL"
                     " WHERE EINSATZNUMMER = %d" % self.NUMBER)
        self.db.exec("DELETE FROM OPTIONEN WHERE NAME LIKE 'PROXY%'")
        self.set_ini("Koordinaten", "URL", self.url)
        self.set_ini("Koordinaten", "CAFile", self.cert)
        self.geocoder.answer("[]")

    def locate(self, strasse="Bahnhofstraße", hausnummer="99", ort="Nordheim", ortsteil="Altstadt", objekt=""):
        """Saves the test operation with the address; the position, the
        geocoder requests it caused and the seconds it took."""
        mark = self.geocoder.mark()
        start = time.monotonic()
        page = self.action(self.elw, "createeinsatz", einsatznummer=str(self.NUMBER), target="einsatzinfo",
                           fieldORT=ort, fieldORTSTEIL=ortsteil, fieldSTRASSE=strasse,
                           fieldHAUSNUMMER=hausnummer, fieldOBJEKTNAME=objekt)
        took = time.monotonic() - start
        self.assertEqual(page.status, 303)
        row = self.db.rows("SELECT COALESCE(KOORDX, ''), COALESCE(KOORDY, ''), COALESCE(KOORD_SOURCE, '')"
                           " FROM EINSAETZE WHERE EINSATZNUMMER = %d" % self.NUMBER)[0]
        return tuple(row), self.geocoder.requests(mark), took

    def test_local_sources_come_first(self):
        cases = [
            (dict(strasse="Marktplatz", hausnummer="1", objekt="Bürgerhaus Nordheim"),
             ("8.65", "50.1225", "Objektdaten VEK")),
            (dict(strasse="Hauptstr.", hausnummer="12"), ("8.6512", "50.1234", "Hausnummerdaten VEK")),
            (dict(strasse="HAUPTSTRASSE.", hausnummer="14", ort="nordheim"),
             ("8.6514", "50.1235", "Hausnummerdaten VEK")),
        ]
        for address, expected in cases:
            with self.subTest(**address):
                position, requests, _ = self.locate(**address)
                self.assertEqual(position, expected)
                self.assertEqual(requests, [])

    def test_geocoder_answers(self):
        cases = [
            ('[{"place_id":1,"lat":"50.1","lon":"8.6"},{"lat":"1","lon":"2"}]', ("8.6", "50.1", "OSM")),
            ('[{"lat":"8.6","lon":"50.1"}]', ("8.6", "50.1", "OSM")),           # taken as swapped
            ('[{"lat":"50,25","lon":"8,75"}]', ("8.75", "50.25", "OSM")),        # decimal commas
            ('[{"lat":50.1,"lon":8.6}]', STREET),                               # numbers are no answer
            ('[]', STREET),
        ]
        for body, expected in cases:
            with self.subTest(body=body):
                self.geocoder.answer(body)
                position, requests, _ = self.locate()
                self.assertEqual(position, expected)
                self.assertEqual(len(requests), 1)
        request = requests[0]
        self.assertEqual(request["path"], "/%s/search?q=Bahnhofstrasse+99+,65001+Nordheim&format=json" % KEY)
        self.assertEqual(request["headers"].get("User-Agent"), USER_AGENT)
        self.assertEqual(request["tls"], "TLSv1.2")
        log = self.service.log()
        self.assertNotIn(KEY, log)

    def test_unreadable_latitude_ends_without_the_street(self):
        self.geocoder.answer('[{"lat":"nördlich","lon":"8.6"}]')
        position, _, _ = self.locate()
        self.assertEqual(position, ("", "", ""))
        self.assertIn("Fehler bei Koordinatenermittlung: 'nördlich' ist kein gültiger Gleitkommawert",
                      self.service.log())

    def test_failed_requests_fall_back_to_the_street(self):
        self.geocoder.answer('[{"lat":"50.1","lon":"8.6"}]', status=500)
        self.assertEqual(self.locate()[0], STREET)
        # No byte for 1.4 s ends the request long before the answer comes.
        self.geocoder.answer('[{"lat":"50.1","lon":"8.6"}]', delay=2.5)
        position, requests, took = self.locate()
        self.assertEqual(position, STREET)
        self.assertEqual(len(requests), 1)
        self.assertLess(took, 2.3)
        # A refused connection, and a certificate no trusted CA signed.
        closed = outside_peers.vekweb_run.free_port()
        self.set_ini("Koordinaten", "URL", self.url.replace(str(self.geocoder.port), str(closed)))
        self.assertEqual(self.locate()[0], STREET)
        self.set_ini("Koordinaten", "URL", self.url)
        self.set_ini("Koordinaten", "CAFile", self.other_cert)
        self.geocoder.answer('[{"lat":"50.1","lon":"8.6"}]')
        position, requests, _ = self.locate()
        self.assertEqual(position, STREET)
        self.assertEqual(requests, [])
        # Without a URL no address leaves the installation.
        self.set_ini("Koordinaten", "URL", "")
        self.set_ini("Koordinaten", "CAFile", self.cert)
        position, requests, _ = self.locate()
        self.assertEqual((position, requests), (STREET, []))
        # No source knows the address: nothing is written.
        self.set_ini("Koordinaten", "URL", self.url)
        self.geocoder.answer("[]")
        self.db.exec("UPDATE EINSAETZE SET KOORDX = NULL, KOORDY = NULL, KOORD_SOURCE = NULL"
                     " WHERE EINSATZNUMMER = %d" % self.NUMBER)
        self.assertEqual(self.locate(strasse="Unbekannter Weg")[0], ("", "", ""))

    def test_address_values_encoded(self):
        cases = [
            ("A & B", "A+%26+B"),
            ("Weg #5", "Weg+%235"),
            ("C+D", "C%2BD"),
            ("Ärztehaus Öl Übergang ß", "aerztehaus+oel+uebergang+ss"),
            ("Café", "Caf%C3%A9"),
            ("50%=?/", "50%25%3D%3F%2F"),
        ]
        for strasse, encoded in cases:
            with self.subTest(strasse=strasse):
                _, requests, _ = self.locate(strasse=strasse, hausnummer="1")
                self.assertEqual(len(requests), 1)
                query = requests[0]["path"].split("?q=", 1)[1]
                self.assertTrue(query.lower().startswith(encoded.lower() + "+1+,+nordheim&"), query)

    def test_proxies(self):
        self.geocoder.answer('[{"lat":"50.3","lon":"8.3"}]')
        target = "CONNECT 127.0.0.1:%d HTTP/1.1" % self.geocoder.port
        # The proxy the environment names is ignored without PROXY_SERVER.
        mark = self.proxy.mark()
        self.assertEqual(self.locate()[0], ("8.3", "50.3", "OSM"))
        self.assertEqual(self.proxy.connects(mark), [])
        cases = [
            (self.proxy, {"PROXY_SERVER": "127.0.0.1", "PROXY_PORT": str(self.proxy.port)}, None),
            (self.proxy_user, {"PROXY_SERVER": "127.0.0.1", "PROXY_PORT": str(self.proxy_user.port),
                               "PROXY_USERNAME": "leitstelle", "PROXY_PASSWORD": "Geh eim!"},
             "Basic " + base64.b64encode(b"leitstelle:Geh eim!").decode()),
        ]
        for proxy, options, authorization in cases:
            with self.subTest(port=proxy.port):
                self.db.exec("DELETE FROM OPTIONEN WHERE NAME LIKE 'PROXY%'")
                for name, value in options.items():
                    self.db.exec("INSERT INTO OPTIONEN (NAME, WERT) VALUES ('%s', '%s')" % (name, value))
                self.db.exec("UPDATE EINSAETZE SET KOORD_SOURCE = NULL WHERE EINSATZNUMMER = %d" % self.NUMBER)
                mark = proxy.mark()
                position, requests, _ = self.locate()
                self.assertEqual(position, ("8.3", "50.3", "OSM"))
                # Basic goes with the first CONNECT: one request, no retry.
                self.assertEqual(proxy.connects(mark), [{"line": target, "authorization": authorization}])
                self.assertEqual(len(requests), 1)
        self.assertNotIn("Geh eim", self.service.log())
        # A port that is not a number stays unset: libcurl's default port
        # of the proxy, where nothing listens here.
        self.db.exec("UPDATE OPTIONEN SET WERT = '%dx' WHERE NAME = 'PROXY_PORT'" % self.proxy_user.port)
        mark = self.proxy_user.mark()
        self.assertEqual(self.locate()[0], STREET)
        self.assertEqual(self.proxy_user.connects(mark), [])


if __name__ == "__main__":
    unittest.main()
