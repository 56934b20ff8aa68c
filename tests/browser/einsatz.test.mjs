// Operations in a real browser (headless Chromium): a command-post user
// creates an operation at a demo street with "Neuer Einsatz", sees it
// "Erfasst" with post code, coordinates and their source (without
// coordinates their line is left out), edits it and closes it (the page
// says so); the collection point requests the onward transport of a
// patient. Screenshots go to VEK_SCREENSHOTS or a temporary folder.
import { test } from "node:test";
import assert from "node:assert/strict";
import path from "node:path";
import {
  shots, serviceAndBrowser, queryRows, loginOnThePage,
} from "./support/service.mjs";

const run = serviceAndBrowser();

test("an operation is created, edited and closed", async () => {
  const page = await run.context.newPage();
  await loginOnThePage(page, run.base, "einsatzleiter", "vek", "ELW 1");
  await page.goto(`${run.base}/service.html?showsite=einsatzliste`);
  await Promise.all([page.waitForNavigation({ waitUntil: "load" }), page.click("#neuereinsatz")]);
  assert.equal((await page.textContent("h2")).trim(), "Neuer Einsatz");
  await page.selectOption("#stichwort", "B 1");
  await page.fill("#meldung", "Mülltonne brennt an der Hauswand");
  await page.fill("#meldender", "Herr Braun");
  await page.fill("#ort", "Nordheim");
  await page.fill("#ortsteil", "Altstadt");
  await page.fill("#strasse", "Hauptstraße");
  await page.fill("#hausnummer", "14");
  await page.screenshot({ path: path.join(shots, "einsatzform.png"), fullPage: true });
  await Promise.all([page.waitForNavigation({ waitUntil: "load" }), page.click("#einsatzspeichern")]);

  const heading = (await page.textContent("h2")).trim();
  const number = heading.match(/^Einsatz (\d+): B 1 – Kleinbrand$/)?.[1];
  assert.ok(number, heading);
  assert.equal((await page.textContent(".einsatzkopf .status")).trim(), "Erfasst");
  assert.equal((await page.textContent("#plz")).trim(), "65001");
  assert.equal((await page.textContent("#koordquelle")).trim(), "Hausnummerdaten VEK");
  assert.match(await page.textContent("#koordinaten"), /50,1235 N, 8,6514 O|50\.1235 N, 8\.6514 O/);
  await page.screenshot({ path: path.join(shots, "einsatzinfo.png"), fullPage: true });

  // Edit: the form comes filled in, the keyword chosen.
  await Promise.all([page.waitForNavigation({ waitUntil: "load" }), page.click("#einsatzbearbeiten")]);
  assert.equal(await page.inputValue("#stichwort"), "B 1");
  assert.equal(await page.inputValue("#strasse"), "Hauptstraße");
  await page.fill("#meldung", "Mülltonne gelöscht, Nachkontrolle");
  await Promise.all([page.waitForNavigation({ waitUntil: "load" }), page.click("#einsatzspeichern")]);
  assert.deepEqual(queryRows(`SELECT MELDUNG, STICHWORT_KLARTEXT, LASTCHANGE_USER FROM EINSAETZE WHERE EINSATZNUMMER = ${number}`),
    [["Mülltonne gelöscht, Nachkontrolle", "Kleinbrand", "einsatzleiter"]]);

  // Without coordinates the page leaves their line out.
  queryRows(`UPDATE EINSAETZE SET KOORDX = NULL, KOORDY = NULL WHERE EINSATZNUMMER = ${number}`);
  await page.reload();
  assert.equal(await page.$("#koordinaten"), null);
  assert.doesNotMatch(await page.textContent(".einsatzkopf dl"), /Koordinaten| N, {1,2}O/);

  // Close: asked first; without the yes nothing is sent.
  const asked = [];
  page.once("dialog", (d) => { asked.push(d.message()); return d.dismiss(); });
  await page.click("#einsatzschliessen");
  await page.waitForFunction(() => !document.getElementById("einsatzschliessen").disabled);
  assert.deepEqual(asked, [`Einsatz ${number} wirklich schließen?`]);
  assert.equal((await page.textContent("#schliessenantwort")).trim(), "");
  assert.deepEqual(queryRows(`SELECT STATUS FROM EINSAETZE WHERE EINSATZNUMMER = ${number}`), [["Erfasst"]]);
  // With the yes the page says that it was closed and shows the new status; the message stays.
  page.once("dialog", (d) => d.accept());
  await page.click("#einsatzschliessen");
  await page.waitForFunction(() => document.getElementById("schliessenantwort").textContent !== "");
  assert.equal((await page.textContent("#schliessenantwort")).trim(), `Einsatz ${number} wurde geschlossen.`);
  await page.waitForFunction(() => document.querySelector(".einsatzkopf .status").textContent === "Geschlossen");
  assert.equal((await page.textContent("#schliessenantwort")).trim(), `Einsatz ${number} wurde geschlossen.`);
  assert.equal(await page.getAttribute("#schliessenantwort", "class"), "meldung ok");
  await page.screenshot({ path: path.join(shots, "einsatz_geschlossen.png"), fullPage: true });
  page.once("dialog", (d) => d.accept());
  await page.click("#einsatzschliessen");
  await page.waitForFunction(() => document.getElementById("schliessenantwort").textContent === "Einsatz ist bereits geschlossen!");
  assert.deepEqual(queryRows(`SELECT STATUS, ENDE_BENUTZER FROM EINSAETZE WHERE EINSATZNUMMER = ${number}`),
    [["Geschlossen", "einsatzleiter"]]);

  // Operation 1 still has units: the refusal names them.
  const units = queryRows("SELECT RUFNAME FROM EINSATZMITTEL WHERE EINSATZ = 1 ORDER BY RUFNAME").map((r) => r[0]);
  assert.ok(units.length > 0, "the demo's operation 1 has units");
  await page.goto(`${run.base}/service.html?showsite=einsatzinfo&einsatznummer=1`);
  page.once("dialog", (d) => d.accept());
  await page.click("#einsatzschliessen");
  await page.waitForFunction(() => document.getElementById("schliessenantwort").textContent.includes("("));
  assert.equal((await page.textContent("#schliessenantwort")).trim(),
    `In diesem Einsatz sind noch Fahrzeuge aktiv! (${units.join(", ")})`);
  await page.screenshot({ path: path.join(shots, "einsatz_schliessen_aktiv.png"), fullPage: true });
  await page.close();
});

test("the collection point requests a transport", async () => {
  const page = await run.context.newPage();
  await page.goto(`${run.base}/service.html?action=logout`);  // the command post's session ends
  await loginOnThePage(page, run.base, "uhs", "uhs", "*UHS*UHS Nordheim");
  await Promise.all([page.waitForNavigation({ waitUntil: "load" }), page.click("#patientenliste")]);
  const [patient] = queryRows("SELECT ID FROM PATIENTEN WHERE UHS_PATNUMMER = 'U-003'")[0];
  await Promise.all([page.waitForNavigation({ waitUntil: "load" }), page.click(`#transport-${patient}`)]);
  assert.match(await page.textContent("#transportform"), /U-003/);
  await page.selectOption("#stichwort", { label: "RD 2 – Notfall mit Notarzt" });
  await page.fill("#transportmeldung", "Verbrennung Unterarm, Transport in die Klinik");
  await page.fill("#zielort", "Klinikum Nordheim");
  await page.screenshot({ path: path.join(shots, "transportanf.png"), fullPage: true });
  await Promise.all([page.waitForNavigation({ waitUntil: "load" }), page.click("#transportanfordern")]);

  const message = (await page.textContent("#meldung")).trim();
  const number = message.match(/^Einsatz "(\d+)" erstellt\.$/)?.[1];
  assert.ok(number, message);
  assert.match(await page.textContent("#patienten"), new RegExp(`Einsatz ${number}`));
  await page.screenshot({ path: path.join(shots, "patienten.png"), fullPage: true });
  assert.deepEqual(queryRows(`SELECT STICHWORT, STICHWORT_KLARTEXT, OBJEKTNAME FROM EINSAETZE WHERE EINSATZNUMMER = ${number}`),
    [["RD 2", "Notfall mit Notarzt", "Bürgerhaus Nordheim"]]);
  assert.deepEqual(queryRows(`SELECT UHS_TRANSPORT, ZIELORT FROM PATIENTEN WHERE ID = ${patient}`),
    [[number, "Klinikum Nordheim"]]);
  await page.close();
});
