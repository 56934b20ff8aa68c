// Operation reports, report data, station roster and storm sighting in a
// real browser (headless Chromium) on the demo database:
// - the command post opens the report of operation 2 from its info page,
//   saves it with a text of two lines, closes it and opens the stored PDF
//   from the link of the closed report (rendered to PNG beside the shots);
// - the department Nordheim fills its part of operation 1 and closes it:
//   the stored document is listed with its hash;
// - the command post sights the storm operation 3 from the storm list;
// - the command post changes a position of the station roster.
// Screenshots go to VEK_SCREENSHOTS or a temporary folder.
import { test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import {
  shots, serviceAndBrowser, queryRows, loginOnThePage,
} from "./support/service.mjs";

const run = serviceAndBrowser();

async function click(page, selector) {
  await Promise.all([page.waitForNavigation({ waitUntil: "load" }), page.click(selector)]);
}

test("a report is opened, saved, closed and its PDF opened from the link", async () => {
  await run.context.clearCookies();
  const page = await run.context.newPage();
  await loginOnThePage(page, run.base, "einsatzleiter", "vek", "ELW 1");
  // Operation 4 has an open report already: the info page links it.
  await page.goto(`${run.base}/service.html?showsite=einsatzinfo&einsatznummer=4`);
  assert.equal(await page.locator("#ebneu").count(), 0);
  assert.equal(await page.locator("#ebedit").count(), 1);

  await page.goto(`${run.base}/service.html?showsite=einsatzinfo&einsatznummer=2`);
  await page.screenshot({ path: path.join(shots, "einsatzinfo-ebneu.png"), fullPage: true });
  await click(page, "#ebneu");
  assert.equal((await page.textContent("h2")).trim(), "Einsatzbericht zu Einsatz 2: H 1 – Baum auf Straße");
  assert.equal((await page.textContent("#ebstatus")).trim(), "offen");
  await page.fill("#einsatzleiter", "BI Weber");
  await page.fill("#lage", "Baum quer über beide Fahrspuren");
  await page.fill("#bericht", "Baum mit der Motorsäge zerlegt.\nFahrbahn gereinigt und freigegeben.");
  await click(page, "#ebspeichern");
  assert.equal((await page.textContent("#meldung")).trim(), "Daten gespeichert.");
  assert.equal(await page.inputValue("#bericht"),
    "Baum mit der Motorsäge zerlegt.\nFahrbahn gereinigt und freigegeben.", "the line break comes back");
  await page.screenshot({ path: path.join(shots, "ebedit.png"), fullPage: true });

  // The info page now links the record instead of creating one.
  await page.goto(`${run.base}/service.html?showsite=einsatzinfo&einsatznummer=2`);
  await click(page, "#ebedit");
  await click(page, "#ebabschliessen");
  assert.equal((await page.textContent("#ebstatus")).trim(), "abgeschlossen");
  await page.screenshot({ path: path.join(shots, "ebabschluss.png"), fullPage: true });
  assert.deepEqual(queryRows("SELECT EBSTATUS, ADDUser, EINSATZLEITER, BERICHT FROM EINSATZBERICHT WHERE EINSATZNUMMER = 2"),
    [["abgeschlossen", "einsatzleiter", "BI Weber", "Baum mit der Motorsäge zerlegt.\\nFahrbahn gereinigt und freigegeben."]]);

  const link = page.locator("#berichtdatei a");
  assert.equal(await link.count(), 1);
  const today = new Date();
  const name = `${today.getFullYear()}_${String(today.getMonth() + 1).padStart(2, "0")}_${String(today.getDate()).padStart(2, "0")}_2.pdf`;
  assert.equal((await link.textContent()).trim(), name);
  const answer = await run.context.request.get(await link.evaluate((a) => a.href));
  assert.equal(answer.status(), 200);
  const pdf = Buffer.from(await answer.body());
  assert.deepEqual(pdf, fs.readFileSync(path.join(run.folder, "dokumente", name)));
  const file = path.join(shots, "einsatzbericht-abgeschlossen.pdf");
  fs.writeFileSync(file, pdf);
  const info = execFileSync("pdfinfo", [file], { encoding: "utf-8" });
  assert.match(info, /Page size:\s+841\.8\d* x 595\.\d+ pts|Page size:\s+842 x 595 pts/);
  assert.match(info, /Title:\s+Einsatzbericht - Nummer 2/);
  assert.match(execFileSync("pdftotext", [file, "-"], { encoding: "utf-8" }), /Fahrbahn gereinigt und freigegeben/);
  execFileSync("pdftoppm", ["-r", "60", "-png", "-f", "1", "-l", "1", file,
    path.join(shots, "einsatzbericht-abgeschlossen-seite")]);

  // The documents page lists the stored report.
  await page.goto(`${run.base}/service.html?showsite=dokumente`);
  assert.ok((await page.$$eval("#dokumente a", (as) => as.map((a) => a.textContent))).includes(name));

  // Closed for good: the editor shows no form any more.
  await page.goto(`${run.base}/service.html?showsite=ebedit&einsatznummer=2`);
  assert.equal(await page.locator("#ebform").count(), 0);
  assert.equal(await page.locator("#zumabschluss").count(), 1);
  await page.close();
});

test("a department saves and closes its part of the report", async () => {
  await run.context.clearCookies();
  const page = await run.context.newPage();
  await loginOnThePage(page, run.base, "abteilung", "vek", "Abteilung Nordheim");
  await click(page, "#zuebersicht_eb");
  await click(page, "#eb-1");
  // The demo's values of the department fill the form, line breaks too.
  assert.equal(await page.inputValue("#kraefte"), "18");
  assert.equal(await page.inputValue("#taetigkeiten"),
    "Menschenrettung aus dem Obergeschoss\nBrandbekämpfung im Innenangriff mit zwei Trupps");
  await page.fill("#kraefte", "22");
  await page.fill("#bemerkung", "Nachalarmierung <DLK>\nBrandwache bis 18 Uhr");
  await click(page, "#ebdatenspeichern");
  assert.equal(await page.inputValue("#bemerkung"), "Nachalarmierung <DLK>\nBrandwache bis 18 Uhr");
  assert.equal((await page.textContent("#ebdokumente tbody")).trim(), "Keine Einträge.");
  await click(page, "#ebdatenabschliessen");
  const hashes = await page.$$eval("#ebdokumente td.pruefwert", (tds) => tds.map((td) => td.textContent.trim()));
  assert.equal(hashes.length, 1);
  assert.match(hashes[0], /^[0-9A-F]{64}$/);
  assert.deepEqual(queryRows("SELECT hash, add_user FROM ebericht_dokumente WHERE enr = 1"), [[hashes[0], "abteilung"]]);
  assert.deepEqual(queryRows("SELECT FELDID, DATEN FROM EBERICHT_DATEN WHERE ENR = 1 AND ABTEILUNG = 'Nordheim' AND FELDID IN ('KRAEFTE', 'BEMERKUNG') ORDER BY FELDID"),
    [["BEMERKUNG", "Nachalarmierung <DLK>\\nBrandwache bis 18 Uhr"], ["KRAEFTE", "22"]]);
  await page.screenshot({ path: path.join(shots, "uebersicht_eb.png"), fullPage: true });
  await page.close();
});

test("a storm operation is sighted from the storm list", async () => {
  await run.context.clearCookies();
  const page = await run.context.newPage();
  await loginOnThePage(page, run.base, "einsatzleiter", "vek", "ELW 1");
  await click(page, 'a.kachel[href$="showsite=unwetterliste"]');
  assert.equal((await page.textContent("h2")).trim(), "Unwetter-Sichtung");
  await click(page, "#sichten-3");
  await page.selectOption("#uwprio", "1");
  await page.fill("#uwdauer", "ca. 3 Stunden");
  await page.check("#technik2");
  await page.check("#technik4");
  await page.fill("#uwkommentar", "Wasser steigt\nStromversorgung abschalten");
  await page.screenshot({ path: path.join(shots, "unwetter-sichtung.png"), fullPage: true });
  await click(page, "#sichtungspeichern");
  assert.match(page.url(), /service\.html\?showsite=unwetterliste$/);
  const row = (await page.$$eval("#unwetterliste tbody tr", (trs) => trs.map((tr) =>
    [...tr.querySelectorAll("td")].map((td) => td.textContent.trim()))))
    .find((cells) => cells[0] === "3");
  assert.deepEqual(row.slice(3, 6), ["Hoch", "ca. 3 Stunden", "Tauchpumpe, Drehleiter"]);
  assert.deepEqual(queryRows("SELECT MELDEWEG, MELDUNG FROM RUECKMELDUNGEN WHERE EINSATZNUMMER = 3"),
    [["VEKweb", "Unwettereinsatz gesichtet ## Priorität: Hoch ## Erwartete Dauer: ca. 3 Stunden ## Benötigte Ausrüstung: Tauchpumpe, Drehleiter,  ## Kommentar: Wasser steigt\\nStromversorgung abschalten"]]);
  await page.screenshot({ path: path.join(shots, "unwetterliste.png"), fullPage: true });
  await page.close();
});

test("a position of the station roster is changed", async () => {
  await run.context.clearCookies();
  const page = await run.context.newPage();
  await loginOnThePage(page, run.base, "einsatzleiter", "vek", "ELW 1");
  await click(page, 'a.kachel[href$="showsite=wacheinteilung"]');
  assert.equal(await page.locator("#wacheinteilung tbody tr").count(), 200);
  assert.equal(await page.inputValue("#wert2_3"), "BI Weber");
  await page.fill("#wert2_3", "BI Neumann");
  await page.fill("#wert1_7", "MTW 1");
  await page.fill("#wert2_7", "HFM Roth");
  await click(page, "#wacheinteilungspeichern");
  assert.equal(await page.inputValue("#wert2_3"), "BI Neumann");
  assert.deepEqual(queryRows("SELECT POS, WERT1, WERT2 FROM WACHEINTEILUNG_AKTUELL WHERE POS IN (3, 7) ORDER BY POS"),
    [["3", "ELW 1", "BI Neumann"], ["7", "MTW 1", "HFM Roth"]]);
  await page.screenshot({ path: path.join(shots, "wacheinteilung.png") });
  await page.close();
});
