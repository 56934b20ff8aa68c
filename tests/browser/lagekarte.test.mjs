// The situation map in a real browser (headless Chromium, no network: the
// base map comes from the stand-in tile server of tests/peers). The command
// post opens the map from the start page and sees the demo layer's elements
// of every kind; it draws a polygon with the toolbar, which is stored and
// shown again after a reload, restyles it and deletes it; it sets a label;
// it adds a layer and draws a circle on it; the interface's layer is shown
// read-only.
import { test, after } from "node:test";
import assert from "node:assert/strict";
import path from "node:path";
import {
  shots, sourceDir, serviceAndBrowser, loginOnThePage, queryRows, startPeer,
} from "./support/service.mjs";

const run = serviceAndBrowser();
let tiles;

after(async () => {
  if (tiles) await tiles.stop();
});

const LAYER = "#lagekarte";

// The number of Leaflet layers drawn, once the layer shown was loaded.
async function drawnAfterLoad(page, previous) {
  await page.waitForFunction(
    ([sel, before]) => {
      const e = document.querySelector(sel);
      return e && e.dataset.elemente !== undefined && e.dataset.elemente !== before;
    },
    [LAYER, previous === undefined ? null : String(previous)],
  );
  return Number(await page.$eval(LAYER, (e) => e.dataset.elemente));
}

function paths(page) {
  return page.$$eval(`${LAYER} .leaflet-overlay-pane path`, (p) => p.length);
}

// A point of the map's area, by fractions of its width and height.
async function at(page, fx, fy) {
  const box = await page.locator(LAYER).boundingBox();
  return { x: box.x + box.width * fx, y: box.y + box.height * fy };
}

async function clickAt(page, fx, fy) {
  const p = await at(page, fx, fy);
  await page.mouse.click(p.x, p.y);
}

// The map moved to an empty place north of the demo elements, and still
// there once any move or zoom in progress has ended.
async function toEmptyPlace(page) {
  await page.evaluate(() => lagekarte.map().setView([50.1335, 8.6525], 17, { animate: false }));
  await page.waitForTimeout(300);
  await page.waitForFunction(() => {
    const m = lagekarte.map(), c = m.getCenter();
    return m.getZoom() === 17 && Math.abs(c.lat - 50.1335) < 1e-6 && Math.abs(c.lng - 8.6525) < 1e-6;
  });
}

function rows(sql) {
  return queryRows(sql);
}

async function saved(page, text) {
  await page.waitForFunction((t) => {
    const m = document.getElementById("kartenmeldung");
    return m && m.textContent === t;
  }, text);
}

test("the command post draws, changes and deletes elements and adds a layer", async () => {
  tiles = await startPeer(["/usr/bin/python3", path.join(sourceDir, "tests", "peers", "tile_standin.py")]);
  queryRows(`UPDATE MAP_SRC_MAPS SET URL = 'http://127.0.0.1:${tiles.port}/{z}/{x}/{y}.png'`);
  const page = await run.context.newPage();
  const failed = [];
  // Leaflet cancels the tiles it no longer needs when the view moves.
  page.on("requestfailed", (r) => {
    if (r.failure()?.errorText !== "net::ERR_ABORTED") failed.push(`${r.url()} ${r.failure()?.errorText}`);
  });
  await loginOnThePage(page, run.base, "einsatzleiter", "vek", "ELW 1");
  await Promise.all([page.waitForNavigation({ waitUntil: "load" }), page.click("a.kachel[href='service.html?showsite=lagekarte']")]);
  assert.equal(await page.textContent("h2"), "Lagekarte");

  // The demo layer: a label, two icons, a line with its arrow head, a
  // circle, a rectangle, a polygon, a polyline and a hazard area of four parts.
  assert.equal(await page.$eval("#ebene", (s) => s.selectedOptions[0].textContent), "Unwetter Musterkreis");
  assert.equal(await drawnAfterLoad(page), 12);
  assert.equal(await paths(page), 9);
  assert.equal(await page.textContent(".kartentext"), "Bereitstellungsraum Süd – Schützenplatz");
  assert.equal(await page.$$eval(".kartenpfeil", (a) => a.length), 1);
  await page.waitForFunction(() => Array.from(document.querySelectorAll(".kartensymbol img")).every((i) => i.complete));
  const symbols = await page.$$eval(".kartensymbol img", (imgs) => imgs.map((i) => [i.getAttribute("src"), i.naturalWidth > 0]));
  assert.deepEqual(symbols.map(([src]) => src).sort(),
    ["/VEKTZ_PGJlZmVobHNzdGVsbGUgYmdjb2xvcj0ieWVsbG93IiB0ZXh0PSJFQUwiLz4=.svg", "img/karte/gefahr.png"]);
  assert.ok(symbols.every(([, shown]) => shown), `every symbol picture loads: ${JSON.stringify(symbols)}`);
  assert.ok(tiles.lines.some((l) => /^TILE \/\d+\/\d+\/\d+\.png$/.test(l)), "the base map's tiles are asked for");
  await page.screenshot({ path: path.join(shots, "lagekarte-demo.png"), fullPage: true });

  // Draw a polygon with the toolbar.
  const before = Number(rows("SELECT COUNT(*) FROM MAP_LAGEKARTE WHERE LAYERID = 1")[0][0]);
  await toEmptyPlace(page);
  await page.click("#werkzeug-polygon");
  await clickAt(page, 0.40, 0.35);
  await clickAt(page, 0.60, 0.35);
  await clickAt(page, 0.50, 0.65);
  await page.click("#zeichnenfertig");
  await saved(page, "Fläche gespeichert.");
  const [[id, document]] = rows("SELECT ID, DATEN FROM MAP_LAGEKARTE WHERE LAYERID = 1 ORDER BY ID DESC LIMIT 1");
  assert.equal(Number(rows("SELECT COUNT(*) FROM MAP_LAGEKARTE WHERE LAYERID = 1")[0][0]), before + 1);
  assert.match(document, /^<vekmap>\r?<polygon {2}draw="4007639" {2}penwidth="3" {2}penmode="pmmask" {2}fill="50421" >/);
  assert.equal((document.match(/<point /g) || []).length, 4, "three corners and the closing point");

  // Shown again after a reload.
  await page.reload();
  assert.equal(await drawnAfterLoad(page), 13);
  assert.equal(await paths(page), 10);
  assert.match(page.url(), /ebene=1/);
  await toEmptyPlace(page);
  await page.screenshot({ path: path.join(shots, "lagekarte-polygon.png") });

  // Restyle it: pick it, another line colour, apply. The ring keeps its
  // four points, however often it is changed.
  await clickAt(page, 0.50, 0.45);
  await page.waitForFunction(() => !document.getElementById("elementaendern").disabled);
  await page.fill("#linienfarbe", "#0000ff");
  for (let round = 0; round < 2; round++) {
    await page.click("#elementaendern");
    await saved(page, "Element geändert.");
    await page.evaluate(() => { document.getElementById("kartenmeldung").textContent = ""; });
    await clickAt(page, 0.50, 0.45);
    await page.waitForFunction(() => !document.getElementById("elementaendern").disabled);
  }
  const [[changed]] = rows(`SELECT DATEN FROM MAP_LAGEKARTE WHERE ID = ${id}`);
  assert.match(changed, /draw="16711680"/);
  assert.equal((changed.match(/<point /g) || []).length, 4);

  // Delete it.
  await page.click("#elementloeschen");
  await saved(page, "Element gelöscht.");
  assert.deepEqual(rows(`SELECT ID FROM MAP_LAGEKARTE WHERE ID = ${id}`), []);
  assert.equal(await paths(page), 9);

  // A label with markup is stored as sent and shown as text.
  await page.click("#werkzeug-text");
  await page.fill("#beschriftung", "Atemschutz <Sammelplatz> \"Nord\"");
  await clickAt(page, 0.30, 0.30);
  await saved(page, "Text gespeichert.");
  const [[label]] = rows("SELECT DATEN FROM MAP_LAGEKARTE WHERE LAYERID = 1 ORDER BY ID DESC LIMIT 1");
  assert.match(label, /<text lat="[\d.]+" lon="[\d.]+" >Atemschutz &lt;Sammelplatz&gt; &quot;Nord&quot;<\/text>/);
  await page.waitForFunction(() => Array.from(document.querySelectorAll(".kartentext"))
    .some((e) => e.textContent === "Atemschutz <Sammelplatz> \"Nord\""));

  // An icon of the installation's set with a caption, then dragged to
  // another place: it keeps its icon.
  await page.click("#werkzeug-symbol");
  await page.selectOption("#symbol", "hydrant");
  await page.fill("#beschriftung", "H 3");
  await clickAt(page, 0.70, 0.30);
  await saved(page, "Symbol gespeichert.");
  const [[iconId, icon]] = rows("SELECT ID, DATEN FROM MAP_LAGEKARTE WHERE LAYERID = 1 ORDER BY ID DESC LIMIT 1");
  assert.match(icon, /<image lat="[\d.]+" lon="[\d.]+" typ="RESOURCE" {2}text="H 3" >hydrant<\/image>/);
  const hydrant = page.locator(".kartensymbol img[src='img/karte/hydrant.png']");
  await hydrant.waitFor();
  assert.ok(await hydrant.evaluate((i) => i.complete && i.naturalWidth === 32));
  await page.click("#werkzeug-auswahl");
  const from = await at(page, 0.70, 0.30), to = await at(page, 0.80, 0.45);
  await page.mouse.move(from.x, from.y);
  await page.mouse.down();
  await page.mouse.move(to.x, to.y, { steps: 8 });
  await page.mouse.up();
  await saved(page, "Element verschoben.");
  const [[moved]] = rows(`SELECT DATEN FROM MAP_LAGEKARTE WHERE ID = ${iconId}`);
  assert.notEqual(moved, icon);
  assert.match(moved, /typ="RESOURCE" {2}text="H 3" >hydrant<\/image>/);
  assert.ok(Number(/lat="([\d.]+)"/.exec(moved)[1]) < Number(/lat="([\d.]+)"/.exec(icon)[1]), "moved south");
  await page.screenshot({ path: path.join(shots, "lagekarte-symbol.png") });

  // A new layer, chosen at once and editable; a circle on it.
  await page.fill("#ebenenname", "Einsatzabschnitt Ost");
  await page.click("#ebeneanlegen");
  await saved(page, "Ebene \u201eEinsatzabschnitt Ost\u201c angelegt.");
  const [[layer, kind]] = rows("SELECT LAYERID, LAGEKARTE FROM MAP_USERLAYER WHERE LAYERNAME = 'Einsatzabschnitt Ost'");
  assert.equal(kind, "1");
  assert.equal(await page.$eval("#ebene", (s) => s.value), layer);
  await page.click("#werkzeug-kreis");
  await clickAt(page, 0.5, 0.5);
  await clickAt(page, 0.6, 0.5);
  await saved(page, "Kreis gespeichert.");
  const [[circle]] = rows(`SELECT DATEN FROM MAP_LAGEKARTE WHERE LAYERID = ${layer}`);
  assert.match(circle, /^<vekmap>\r?<kreis .*<radius value="\d+"\/><point lat="[\d.]+" lon="[\d.]+" \/>\r?<\/kreis>/s);
  assert.equal(await paths(page), 1);
  await page.screenshot({ path: path.join(shots, "lagekarte-neue-ebene.png") });

  // The interface's layer: shown, not editable.
  await page.selectOption("#ebene", { label: "Lagekarte_api_nordheim (VEKsync)" });
  assert.equal(await drawnAfterLoad(page, 1), 3);
  assert.equal(await page.textContent("#ebenenhinweis"), "nur Anzeige");
  assert.ok(await page.$eval("#werkzeug-polygon", (b) => b.disabled));
  await page.screenshot({ path: path.join(shots, "lagekarte-schnittstelle.png") });

  assert.deepEqual(failed, [], "no request of the page failed");
});
