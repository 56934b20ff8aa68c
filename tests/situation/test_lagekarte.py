"""The situation map through the real program on the demo database: a layer
as a FeatureCollection on the export road (by session id, by credentials,
refused), the element actions with their answers, rows and telegrams at the
stand-in central server, new layers, and rows written by another program."""

import json
import os
import sys
import unittest
import urllib.parse

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "support"))
import outside_peers  # noqa: E402

OPENING = '  {"type":"FeatureCollection", "features": ['
OK = "<result>ok</result>"
CHANGED = "UPDATE|LAGEKARTE"


def collection(geometry, **properties):
    return json.dumps({"type": "FeatureCollection", "features": [
        {"type": "Feature", "geometry": geometry, "properties": properties}]})


def point(lon, lat):
    return {"type": "Point", "coordinates": [lon, lat]}


SQUARE = {"type": "Polygon", "coordinates": [[[8.64, 50.11], [8.64, 50.12], [8.65, 50.12], [8.64, 50.11]]]}
TEXT = '<text lon="8.65" lat="50.12">Hinweis</text>'
KREIS = '<kreis fill="255"><radius value="40"/><point lon="8.651" lat="50.123"/></kreis>'
HAZARD = ('<ausbreitungSIMPLE><point lon="7" lat="50"/><wind richtung="270"/>'
          '<gefahrenbereich quellradius="20" keuleradius="500" keulewinkel="30"/>'
          '<absperrbereich quellradius="50" keuleradius="1000" keulewinkel="90"/></ausbreitungSIMPLE>')


def vekmap(*elements):
    return "<vekmap>\r" + "\r".join(elements) + "\r</vekmap>"


class MapLayers(outside_peers.ServiceWithCentral):

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.elw = cls.login("einsatzleiter", "vek", "ELW 1").cookie()

    def layer(self, name="Testebene", kind=1):
        return self.db.scalar("INSERT INTO MAP_USERLAYER (LAYERNAME, LAGEKARTE) VALUES ('%s', %d) "
                              "RETURNING LAYERID" % (name, kind))

    def element(self, layer, document):
        return self.db.scalar("INSERT INTO MAP_LAGEKARTE (LAYERID, DATEN) VALUES (%s, '%s') RETURNING ID"
                              % (layer, document.replace("\\", "\\\\").replace("'", "''")))

    def export(self, query, cookie=None):
        a = self.get("/service.html?export=map_lagekarte&" + query, cookie)
        self.assertEqual(a.status, 200)
        return a

    def features(self, layer):
        a = self.export("id=%s&ssid=%s" % (layer, self.elw))
        self.assertTrue(a.body.startswith(OPENING), a.body[:200])
        self.assertEqual(a.header("Content-Type"), "application/json; charset=utf-8")
        return json.loads(a.body)["features"]

    def act(self, name, cookie=None, **form):
        """The answer text and the telegrams the action sent."""
        form["action"] = name
        mark = self.central.mark()
        a = self.request("POST", "/service.html", form, cookie or self.elw)
        self.assertEqual(a.status, 200, a.body)
        return a.body, self.central.settle(mark)

    def document(self, element_id):
        """[LAYERID, DATEN] of a row (the document read as hex: it holds CRs)."""
        rows = self.db.rows("SELECT LAYERID, HEX(DATEN) FROM MAP_LAGEKARTE WHERE ID = %s" % element_id)
        return [rows[0][0], bytes.fromhex(rows[0][1]).decode("utf-8")] if rows else None

    # ---- the export road ----

    def test_export_by_session_by_credentials_and_refused(self):
        layer = self.layer()
        self.element(layer, vekmap(TEXT))
        cases = [
            ("id=%s&ssid=%s" % (layer, self.elw), "features"),
            ("id=%s&benutzer=einsatzleiter&passwort=vek" % layer, "features"),
            ("id=%s&ssid=%s" % (layer, "x" * 128), "Fehler: Falsche Session-ID"),
            ("id=%s&benutzer=einsatzleiter&passwort=falsch" % layer, "Kein korrekter Login!"),
            ("ssid=%s" % self.elw, ""),  # no layer: an empty answer
            ("id=&ssid=%s" % self.elw, ""),
        ]
        for query, expected in cases:
            body = self.export(query).body
            if expected == "features":
                self.assertEqual([f["properties"]["text"] for f in json.loads(body)["features"]], ["Hinweis"], query)
            else:
                self.assertEqual(body, expected, query)

    def test_collection_joins_rows_with_one_comma(self):
        empty = self.layer("Leer")
        self.assertEqual(self.export("id=%s&ssid=%s" % (empty, self.elw)).body, OPENING + "]}")

        # Rows giving features, none, features, none: the rows without
        # features leave no comma behind, the hazard row gives four.
        layer = self.layer("Gemischt")
        first = self.element(layer, vekmap(TEXT))
        self.element(layer, vekmap('<stern lon="1" lat="2"/>'))
        hazard = self.element(layer, vekmap(HAZARD))
        self.element(layer, "")
        body = self.export("id=%s&ssid=%s" % (layer, self.elw)).body
        self.assertNotIn(",,", body)
        self.assertTrue(body.endswith("}]}"), body[-40:])
        features = json.loads(body)["features"]
        self.assertEqual([(f["geometry"]["type"], f["properties"]["id"]) for f in features],
                         [("Text", first)] + [("Polygon", hazard), ("Circle", hazard)] * 2)
        self.assertEqual([f["properties"]["stroke"] for f in features[1:]], ["yellow"] * 2 + ["red"] * 2)

    def test_collection_is_the_rows_answers_joined(self):
        # Byte for byte: the layer's answer is the features of its rows, each
        # as a layer of its own answers them, joined by single commas.
        documents = [vekmap(TEXT), "", vekmap(HAZARD), vekmap('<stern lon="1" lat="2"/>'),
                     "<vekmap><text lon=", vekmap(KREIS, TEXT)] * 6
        alone, elements = [], []
        for document in documents:
            single = self.layer("Einzeln")
            elements.append(self.element(single, document))
            body = self.export("id=%s&ssid=%s" % (single, self.elw)).body
            self.assertTrue(body.startswith(OPENING) and body.endswith("]}"), body[:80])
            alone.append(body[len(OPENING):-2])
        layer = self.layer("Viele")
        self.db.exec("UPDATE MAP_LAGEKARTE SET LAYERID = %s WHERE ID IN (%s)" % (layer, ",".join(elements)))
        body = self.export("id=%s&ssid=%s" % (layer, self.elw)).body
        inner = [a for a in alone if a]
        self.assertGreater(len(inner), 15)
        self.assertEqual(body, OPENING + ",".join(inner) + "]}")

    def test_rows_of_another_program_and_a_broken_row(self):
        # The interface stores a whole layer in one row; a row that is not
        # a document keeps neither the rows before nor after it from showing.
        layer = self.layer("Lagekarte_api (VEKsync)", kind=2)
        many = self.element(layer, "<vekmap>" + TEXT + "\r\n" + KREIS + "\r\n"
                            '<linie arrow="true"><point lon="8.6" lat="50.1"/><point lon="8.7" lat="50.2"/></linie>'
                            "</vekmap>")
        self.element(layer, "<vekmap><text lon=")
        hostile = self.element(layer, vekmap('<text lon="1" lat="2" font="A&quot;}]" fontsize="9\\">'
                                             'x &lt;script&gt;&quot;\\\x01</text>'))
        features = self.features(layer)
        self.assertEqual([(f["geometry"]["type"], f["properties"]["id"]) for f in features],
                         [("Text", many), ("Circle", many), ("LineString", many), ("Text", hostile)])
        self.assertEqual(features[1]["properties"]["radius"], "40")
        self.assertIs(features[2]["properties"]["arrow"], True)
        label = features[3]["properties"]
        self.assertEqual((label["font"], label["fontsize"]), ('A"}]', "9\\"))
        self.assertNotIn("<", label["text"])
        self.assertIn("Fehler bei XML2JSON: ", self.service.log())

    # ---- element actions ----

    def test_add_change_and_delete_an_element(self):
        layer = self.layer("Zeichnen")
        answer, telegrams = self.act("addlkelement", layerid=layer,
                                     json=collection(SQUARE, stroke="#ff0000", strokewidth=3, fill="#00ff00"))
        self.assertTrue(answer.isdigit(), answer)
        self.assertEqual(telegrams, [CHANGED])
        stored_layer, document = self.document(answer)
        self.assertEqual(stored_layer, layer)
        self.assertTrue(document.startswith("<vekmap>\r<polygon  draw=\"255\"  penwidth=\"3\"  penmode=\"pmmask\" "),
                        document)
        [feature] = self.features(layer)
        self.assertEqual((feature["properties"]["id"], feature["properties"]["fill"]), (answer, "#00ff00"))

        # A label with a quotation mark, an apostrophe, a backslash and
        # markup is stored as it was sent and comes back in display form.
        label = 'Zufahrt "Nord" über Hof\'s Tor \\ <b>frei</b>'
        answer2, telegrams = self.act("changelkelement", featureid=answer,
                                      json=collection(point(8.645, 50.115), text=label))
        self.assertEqual((answer2, telegrams), (OK, [CHANGED]))
        self.assertEqual(self.document(answer)[1],
                         '<vekmap>\r<text lat="50.115" lon="8.645" >Zufahrt &quot;Nord&quot; über Hof\'s Tor \\ '
                         '&lt;b&gt;frei&lt;/b&gt;</text>\r</vekmap>')
        [feature] = self.features(layer)
        self.assertEqual(feature["geometry"], {"type": "Text", "coordinates": [8.645, 50.115]})
        self.assertEqual(feature["properties"]["text"],
                         "Zufahrt&nbsp;\u00b4\u00b4Nord\u00b4\u00b4&nbsp;&uuml;ber&nbsp;Hof's&nbsp;Tor&nbsp;\\&nbsp;"
                         "&lt;b&gt;frei&lt;/b&gt;")

        answer3, telegrams = self.act("deletelkelement", featureid=answer)
        self.assertEqual((answer3, telegrams), (OK, [CHANGED]))
        self.assertIsNone(self.document(answer))
        self.assertEqual(self.features(layer), [])

    def test_element_actions_that_store_nothing(self):
        layer = self.layer("Nichts")
        circle = collection({"type": "Circle", "coordinates": [8.6, 50.1]}, radius=5)
        before = self.db.scalar("SELECT COUNT(*) FROM MAP_LAGEKARTE")
        cases = [
            ("addlkelement", {"json": collection(point(8.6, 50.1), text="x")}),  # no layerid
            ("addlkelement", {"layerid": layer, "json": ""}),
            ("addlkelement", {"layerid": "1 OR 1=1", "json": collection(point(8.6, 50.1), text="x")}),
            ("changelkelement", {"json": collection(point(8.6, 50.1), text="x")}),  # no featureid
            ("changelkelement", {"featureid": "1", "json": ""}),
            ("deletelkelement", {}),
            ("deletelkelement", {"featureid": "0 OR 1=1"}),
        ]
        for action, form in cases:
            self.assertEqual(self.act(action, **form), ("", []), (action, form))
        self.assertEqual(self.db.scalar("SELECT COUNT(*) FROM MAP_LAGEKARTE"), before)

        # A failed insert (a layer number beyond the column's range) answers
        # nothing and stores nothing, and the change is announced all the same.
        self.assertEqual(self.act("addlkelement", layerid="99999999999", json=collection(point(8.6, 50.1), text="x")),
                         ("", [CHANGED]))
        self.assertEqual(self.db.scalar("SELECT COUNT(*) FROM MAP_LAGEKARTE"), before)

        # A feature the conversion does not take is stored as an empty
        # document; changing an element to one keeps its row, which shows nothing.
        answer, telegrams = self.act("addlkelement", layerid=layer, json=circle)
        self.assertEqual((self.document(answer), telegrams), ([layer, ""], [CHANGED]))
        kept = self.element(layer, vekmap(TEXT))
        self.assertEqual(self.act("changelkelement", featureid=kept, json="kein JSON"), (OK, [CHANGED]))
        self.assertEqual(self.document(kept), [layer, ""])
        self.assertEqual(self.features(layer), [])
        # Deleting an element that does not exist still answers ok and announces it.
        self.assertEqual(self.act("deletelkelement", featureid="999999"), (OK, [CHANGED]))

    # ---- layers ----

    def test_new_layer(self):
        for name in ("", "Brandabschnitt \"Süd\" 'B'"):
            before = self.db.scalar("SELECT COUNT(*) FROM MAP_USERLAYER")
            answer, telegrams = self.act("newlayer", layername=name)
            self.assertEqual(telegrams, [])
            if not name:
                self.assertEqual(answer, "Layer konnte nicht hinzugefügt werden.")
                self.assertEqual(self.db.scalar("SELECT COUNT(*) FROM MAP_USERLAYER"), before)
                continue
            self.assertEqual(answer, "OK")
            self.assertEqual(self.db.rows("SELECT LAGEKARTE, ENABLED, COALESCE(ADD_USER, 'NULL') FROM MAP_USERLAYER "
                                          "WHERE LAYERNAME = '%s'" % name.replace("'", "''")),
                             [["1", "1", "NULL"]])

    def test_roles_without_the_actions_are_refused(self):
        abteilung = self.login("abteilung", "vek", "Abteilung Nordheim").cookie()
        layer = self.layer("Gesperrt")
        before = self.db.scalar("SELECT COUNT(*) FROM MAP_USERLAYER")
        for action, form in (("newlayer", {"layername": "fremd"}),
                             ("addlkelement", {"layerid": layer, "json": collection(point(8.6, 50.1), text="x")})):
            answer, telegrams = self.act(action, abteilung, **form)
            self.assertIn("Keine Berechtigung!", answer)
            self.assertEqual(telegrams, [])
        self.assertEqual(self.db.scalar("SELECT COUNT(*) FROM MAP_USERLAYER"), before)
        self.assertEqual(self.db.scalar("SELECT COUNT(*) FROM MAP_LAGEKARTE WHERE LAYERID = %s" % layer), "0")


if __name__ == "__main__":
    unittest.main()
