// The watch-book form in a real browser (headless Chromium): a logged-in
// user of the command post writes an entry with umlauts and markup; the
// page after saving lists it with the markup shown as text, and the stored
// row carries the user of the session and a checksum of the database.
//
// The service is build/bin/vekweb (VEKWEB_BIN overrides) on a copy of
// install/ and a fresh demo database (tests/support/vekweb_run.py); the row
// is read back with the mariadb command line client. The screenshot goes to
// VEK_SCREENSHOTS or a temporary folder.
import { test } from "node:test";
import assert from "node:assert/strict";
import path from "node:path";
import {
  shots, serviceAndBrowser, queryRows,
} from "./support/service.mjs";

const run = serviceAndBrowser();

test("an entry of the watch book is saved, listed as text and signed", async () => {
  const entry = "Übergabe an Schicht B: Pumpe läuft, Straße gesperrt – <b>Öl</b> auf der Fahrbahn";
  const page = await run.context.newPage();
  await page.goto(`${run.base}/`);
  await page.fill("#benutzer", "einsatzleiter");
  await page.fill("#passwort", "vek");
  await page.fill("#funktion", "ELW 1");
  await Promise.all([page.waitForURL(/showsite=start$/), page.click("button[type=submit]")]);

  await page.goto(`${run.base}/service.html?showsite=wachbuch`);
  assert.equal(await page.textContent("h2"), "Wachbuch");
  assert.equal((await page.textContent("#wachbuchliste tbody")).trim(), "Keine Einträge.",
    "the fresh database has no entries");
  await page.selectOption("#wachbuchtyp", "Meldung");
  await page.fill("#wachbucheintrag", entry);
  await Promise.all([page.waitForNavigation({ waitUntil: "load" }), page.click("#wachbuchspeichern")]);

  // The page after saving: the message and the new row, markup as text.
  assert.equal((await page.textContent("#meldung")).trim(), "Daten gespeichert.");
  const rows = await page.$$eval("#wachbuchliste tbody tr", (r) =>
    r.map((tr) => [...tr.querySelectorAll("td")].map((td) => td.textContent)));
  assert.equal(rows.length, 1, JSON.stringify(rows));
  const [zeit, benutzer, funktion, typ, eintrag] = rows[0];
  assert.match(zeit, /^\d\d\.\d\d\.\d{4} \d\d:\d\d:\d\d$/);
  assert.deepEqual([benutzer, funktion, typ, eintrag], ["einsatzleiter", "ELW 1", "Meldung", entry]);
  assert.equal(await page.$$eval("#wachbuchliste td.eintrag b", (b) => b.length), 0,
    "the <b> of the entry is not markup");
  await page.screenshot({ path: path.join(shots, "wachbuch.png"), fullPage: true });

  // The stored row: author from the session, checksum by the database.
  const stored = queryRows("SELECT BENUTZER, FUNKTION, TYP, EINTRAG, CHECKSUM FROM WACHBUCH");
  assert.equal(stored.length, 1, JSON.stringify(stored));
  assert.deepEqual(stored[0].slice(0, 4), ["einsatzleiter", "ELW 1", "Meldung", entry]);
  assert.match(stored[0][4], /^[0-9a-f]{64}$/);
  await page.close();
});

test("the author cannot be chosen by the form", async () => {
  const page = await run.context.newPage();
  await page.goto(`${run.base}/service.html?showsite=wachbuch`);
  // A tampered form that names another author.
  await page.evaluate(() => {
    const input = document.createElement("input");
    input.type = "hidden";
    input.name = "fieldBENUTZER";
    input.value = "admin";
    document.getElementById("wachbuchform").appendChild(input);
  });
  await page.fill("#wachbucheintrag", "Funkprobe mit Leitstelle durchgeführt");
  await Promise.all([page.waitForNavigation({ waitUntil: "load" }), page.click("#wachbuchspeichern")]);
  assert.equal((await page.textContent("#meldung")).trim(), "Daten gespeichert.");
  const stored = queryRows("SELECT BENUTZER FROM WACHBUCH WHERE EINTRAG = 'Funkprobe mit Leitstelle durchgeführt'");
  assert.deepEqual(stored, [["einsatzleiter"]]);
  await page.close();
});

test("the menu leads to the watch book; reloading after a save stores nothing twice", async () => {
  const page = await run.context.newPage();
  await page.goto(`${run.base}/service.html?showsite=start`);
  await Promise.all([page.waitForNavigation({ waitUntil: "load" }), page.click("nav.menue a:text-is('Wachbuch')")]);
  assert.equal(await page.textContent("h2"), "Wachbuch");
  const before = Number(queryRows("SELECT COUNT(*) FROM WACHBUCH")[0][0]);

  // Blanks only are no entry: the form is not sent.
  await page.fill("#wachbucheintrag", "   ");
  await page.click("#wachbuchspeichern");
  await page.waitForTimeout(300);
  assert.equal(Number(queryRows("SELECT COUNT(*) FROM WACHBUCH")[0][0]), before);
  assert.notEqual(await page.$eval("#wachbucheintrag", (t) => t.validationMessage), "");

  await page.fill("#wachbucheintrag", "Lagebesprechung 14 Uhr");
  await Promise.all([page.waitForURL(/showsite=wachbuch&gespeichert=1$/), page.click("#wachbuchspeichern")]);
  assert.equal((await page.textContent("#meldung")).trim(), "Daten gespeichert.");
  // The page was reached by GET: a reload asks for nothing to be stored again.
  await page.reload();
  await page.reload();
  assert.equal(Number(queryRows("SELECT COUNT(*) FROM WACHBUCH")[0][0]), before + 1);
  assert.equal(await page.$$eval("#wachbuchliste td.eintrag",
    (tds) => tds.filter((td) => td.textContent === "Lagebesprechung 14 Uhr").length), 1);
  await page.screenshot({ path: path.join(shots, "wachbuch-neu-geladen.png"), fullPage: true });
  await page.close();
});
