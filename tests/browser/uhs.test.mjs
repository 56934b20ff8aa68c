// The casualty collection point in a real browser (headless Chromium): the
// collection point's own login records a patient on its start page with the
// shortcut birth date "+" (tomorrow), opens its page, writes a history
// entry, discharges it with a resource and destination, finds it among the
// discharged patients and reinstates it; a minor case is recorded from the
// start page. Screenshots go to VEK_SCREENSHOTS or a temporary folder.
import { test } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { shots, serviceAndBrowser, queryRows, loginOnThePage } from "./support/service.mjs";

const run = serviceAndBrowser();

const dotted = (d) =>
  `${String(d.getDate()).padStart(2, "0")}.${String(d.getMonth() + 1).padStart(2, "0")}.${d.getFullYear()}`;

test("a collection point records, discharges and reinstates a patient", async () => {
  const page = await run.context.newPage();
  await loginOnThePage(page, run.base, "uhs", "uhs", "*UHS*UHS Nordheim");
  await page.goto(`${run.base}/service.html?showsite=start`);

  // The new-patient form has the arrival time filled in.
  const arrival = await page.inputValue("#neuerpatient #eingang");
  assert.match(arrival, /^\d\d\.\d\d\.\d{4} \d\d:\d\d:\d\d$/);
  await page.fill("#neuerpatient #name", "Vogel");
  await page.fill("#neuerpatient #vorname", "Mia");
  await page.fill("#neuerpatient #gebdatum", "+");
  await page.selectOption("#neuerpatient #kategorie", "GELB");
  await page.fill("#neuerpatient #platz", "Liege 5");
  await page.fill("#neuerpatient #diagnose", "Kreislaufschwäche");
  await page.screenshot({ path: path.join(shots, "uhs_neuer_patient.png"), fullPage: true });
  // The start page already stands at showsite=start, so wait for the form's
  // own navigation rather than for the address.
  await Promise.all([page.waitForNavigation({ waitUntil: "load" }), page.click("#neuerpatient #patientspeichern")]);

  const [[id, birth, prio, uhs]] = queryRows(
    "SELECT ID, GEBDATUM, UHS_PRIO, UHS_NAME FROM PATIENTEN WHERE NAME = 'Vogel'");
  const tomorrow = new Date();
  tomorrow.setDate(tomorrow.getDate() + 1);
  assert.deepEqual([birth, prio, uhs], [dotted(tomorrow), "GELB", "UHS Nordheim"]);

  // The patient stands in the occupancy list and opens its page.
  await page.click(`a[href="service.html?showsite=editpatuhs&id=${id}"]`);
  await page.waitForSelector("#patient");
  assert.equal(await page.inputValue("#gebdatum"), dotted(tomorrow));
  assert.equal(await page.inputValue("#kategorie"), "GELB");
  // The other active collection points are offered for a transfer.
  const places = await page.$$eval("#verlegenziel option", (o) => o.map((x) => x.value));
  assert.deepEqual(places, ["UHS Südheim"]);
  assert.match(await page.textContent("#verlauf"), /Patient mit der Kategorie "GELB" erfasst\./);

  await page.fill("#verlaufeintrag", "Infusion angelegt");
  await Promise.all([page.waitForNavigation({ waitUntil: "load" }), page.click("#verlaufform button")]);
  await page.waitForSelector("#verlauf");
  assert.match(await page.textContent("#verlauf"), /Infusion angelegt/);

  // Discharge with the transporting resource and the destination.
  await page.selectOption("#ziel", "Transport");
  await page.fill("#entlassem", "RTW 1");
  await page.fill("#entlasszielort", "Klinikum Nordheim");
  await page.screenshot({ path: path.join(shots, "uhs_patient.png"), fullPage: true });
  await Promise.all([page.waitForURL(/showsite=start/), page.click("#entlassform #entlassen")]);
  assert.deepEqual(queryRows(`SELECT UHS_VERBLEIB, ZIELORT, UHS_AUSGANG IS NULL FROM PATIENTEN WHERE ID = ${id}`),
    [["Transport", "Klinikum Nordheim / EM: RTW 1", "0"]]);
  assert.equal(await page.$(`a[href="service.html?showsite=editpatuhs&id=${id}"]`), null);
  const protocol = fs.readFileSync(path.join(run.folder, "protokolle", `protokoll_${id}.htm`), "latin1");
  assert.match(protocol, /Vogel, Mia/);
  assert.match(protocol, /Kreislaufschw\u00e4che/);

  // Among the discharged patients: reinstate it.
  await page.click("#gesamtsuche");
  await page.waitForSelector(`#storno-${id}`);
  await page.screenshot({ path: path.join(shots, "uhs_gesamtsuche.png"), fullPage: true });
  await Promise.all([page.waitForNavigation({ waitUntil: "load" }), page.click(`#storno-${id}`)]);
  await page.waitForSelector(`#bearbeiten-${id}`);
  assert.deepEqual(queryRows(`SELECT UHS_AUSGANG IS NULL, ZIELORT FROM PATIENTEN WHERE ID = ${id}`),
    [["1", "Klinikum Nordheim / EM: RTW 1"]]);

  // A minor case from the start page.
  await page.goto(`${run.base}/service.html?showsite=start`);
  await page.fill("#bagatellediagnose", "Pflaster Finger");
  await page.click("#bagatelleerfassen");
  await page.waitForFunction(() => document.getElementById("bagatellemeldung").textContent === "Erfassung gespeichert.");
  assert.equal(await page.inputValue("#bagatellediagnose"), "");
  assert.deepEqual(queryRows("SELECT NAME, VORNAME, UHS_VERBLEIB FROM PATIENTEN WHERE UHS_DIAGNOSE = 'Pflaster Finger'"),
    [["Unbekannt", "Bagatelle", "Zurück in Veranstaltung"]]);
  await page.screenshot({ path: path.join(shots, "uhs_start.png"), fullPage: true });
  await page.close();
});
