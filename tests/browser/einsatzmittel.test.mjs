// Units of an operation in a real browser (headless Chromium): on the ELW
// page of operation 2 a command-post user dispatches "DLK 23-1", sets its
// statuses 3 and 4 (the operation turns "Alarmiert"), dispatches an unknown
// call sign through the confirmation, brings both units through 1 and 2
// until they leave the list and the operation ends; the start page's status
// board shows the new statuses. Screenshots go to VEK_SCREENSHOTS or a
// temporary folder.
import { test } from "node:test";
import assert from "node:assert/strict";
import path from "node:path";
import { shots, serviceAndBrowser, queryRows, loginOnThePage } from "./support/service.mjs";

const run = serviceAndBrowser();

const row = (rufname) => `#einsatzmittel tr[data-rufname="${rufname}"]`;

async function answer(page, text) {
  await page.waitForFunction((t) => document.getElementById("emantwort").textContent === t, text);
}

async function dispatch(page, rufname) {
  await page.fill("#disporufname", rufname);
  await page.click("#dispozuteilen");
}

async function setStatus(page, rufname, status) {
  await page.click(`${row(rufname)} .statusknopf[data-status="${status}"]`);
  await answer(page, `Status ${status} für ${rufname}: OK`);
  // The card is read anew after the answer.
  await page.waitForFunction(
    ([sel, s]) => {
      const r = document.querySelector(sel);
      return s === null ? r === null : r && r.querySelector(".statuszahl").textContent === s;
    },
    [row(rufname), status === "2" ? null : status],
  );
}

async function boardStatus(page, rufname) {
  return page.evaluate((name) => {
    for (const cell of document.querySelectorAll("td")) {
      if (cell.textContent.trim() === name && cell.nextElementSibling) {
        return cell.nextElementSibling.querySelector("b").textContent.trim();
      }
    }
    return null;
  }, rufname);
}

test("units are dispatched and their statuses set on the ELW page", async () => {
  const page = await run.context.newPage();
  await loginOnThePage(page, run.base, "einsatzleiter", "vek", "ELW 1");
  await page.goto(`${run.base}/service.html?showsite=elweinsatz&einsatznummer=2`);
  assert.equal((await page.textContent(".einsatzkopf .status")).trim(), "Erfasst");
  // Free and released call signs are offered, units that are bound or not ready are not.
  // (asked for in the background: at most 20, those that begin with the field's text)
  await page.waitForSelector("#freieeinsatzmittel option", { state: "attached" });
  const offered = await page.$$eval("#freieeinsatzmittel option", (o) => o.map((x) => x.value));
  for (const free of ["DLK 23-1", "MTW 1", "RTW 1"]) assert.ok(offered.includes(free), free);
  for (const bound of ["ELW 1", "KTW 1"]) assert.ok(!offered.includes(bound), bound);
  assert.ok(offered.length <= 20, String(offered.length));
  await page.fill("#disporufname", "mt");
  await page.waitForFunction(() => {
    const o = [...document.querySelectorAll("#freieeinsatzmittel option")].map((x) => x.value);
    return o.length > 0 && o.every((v) => v.toLowerCase().startsWith("mt"));
  });
  await page.fill("#disporufname", "");
  await page.screenshot({ path: path.join(shots, "elw_einsatzmittel_leer.png"), fullPage: true });

  await dispatch(page, "DLK 23-1");
  await answer(page, "DLK 23-1 zugeteilt.");
  await page.waitForSelector(row("DLK 23-1"));
  assert.equal(await page.getAttribute(`${row("DLK 23-1")} .statusknopf[data-status="3"]`, "title"),
    "Einsatz übernommen");

  await setStatus(page, "DLK 23-1", "3");
  await page.waitForFunction(() => document.querySelector(".einsatzkopf .status").textContent === "Alarmiert");
  await setStatus(page, "DLK 23-1", "4");
  // The status colour of the options: status 4 is #ff8080.
  assert.equal(await page.$eval(`${row("DLK 23-1")} .statuszahl`, (e) => e.style.background),
    "rgb(255, 128, 128)");

  // An unknown call sign: the confirmation, then the foreign vehicle.
  await dispatch(page, "Florian Gast 1");
  await page.waitForSelector("#dispodlg");
  assert.match(await page.textContent("#dispodlg"), /Florian Gast 1.*ist nicht vorhanden/s);
  await page.screenshot({ path: path.join(shots, "elw_dispodialog.png"), fullPage: true });
  await page.click("#dispoanlegen");
  await answer(page, "Florian Gast 1 zugeteilt.");
  await page.waitForSelector(row("Florian Gast 1"));
  assert.equal(await page.$("#dispodlg"), null);
  assert.deepEqual(queryRows("SELECT FREMDFAHRZEUG, EINSATZ FROM EINSATZMITTEL WHERE RUFNAME = 'Florian Gast 1'"),
    [["1", "2"]]);
  await page.screenshot({ path: path.join(shots, "elw_einsatzmittel.png"), fullPage: true });

  // The start page's status board shows the new status.
  const board = await run.context.newPage();
  await board.goto(`${run.base}/service.html?showsite=start`);
  assert.equal(await boardStatus(board, "DLK 23-1"), "4");
  await board.screenshot({ path: path.join(shots, "elw_tableau.png"), fullPage: true });

  // 1 releases, 2 ends: the unit leaves the list; the other one keeps the operation open.
  await setStatus(page, "DLK 23-1", "1");
  await setStatus(page, "DLK 23-1", "2");
  assert.equal((await page.textContent(".einsatzkopf .status")).trim(), "Alarmiert");
  await setStatus(page, "Florian Gast 1", "1");
  await setStatus(page, "Florian Gast 1", "2");
  await page.waitForFunction(() => document.querySelector(".einsatzkopf .status").textContent === "Beendet");
  assert.match(await page.textContent("#einsatzmittel tbody"), /Keine Einträge/);
  await page.screenshot({ path: path.join(shots, "elw_einsatz_beendet.png"), fullPage: true });

  assert.deepEqual(queryRows(
    "SELECT STATUS1 IS NOT NULL, STATUS2 IS NOT NULL, STATUS5 IS NOT NULL, STATUS6 IS NOT NULL, AKTIV"
    + " FROM EM_EINSAETZE WHERE RUFNAME = 'DLK 23-1'"), [["1", "1", "1", "1", "0"]]);
  await board.reload();
  assert.equal(await boardStatus(board, "DLK 23-1"), "2");
  await board.close();
  await page.close();
});
