// The automatic tasks of a dispatched unit on the ELW page (headless
// Chromium): the interface's dispatch is played for "HLF 20-1" in status 3
// on operation 1 by tests/peers' aufgabe_dispo on the service's database;
// the page then shows the closed and the open task rows, the pending one,
// the reminder due in 15 minutes and the measure "Ausgeführt: Lagemeldung
// anfordern". Screenshots go to VEK_SCREENSHOTS or a temporary folder.
import { test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import path from "node:path";
import { shots, serviceAndBrowser, queryRows, loginOnThePage } from "./support/service.mjs";

const run = serviceAndBrowser();
const binaryDir = process.env.VEK_BINARY_DIR || path.resolve("..", "..", "build");

const cells = (page, table) =>
  page.$$eval(`#${table} tbody tr`, (rows) => rows.map((r) => [...r.cells].map((c) => c.textContent.trim())));

test("the tasks of a dispatched unit appear on the ELW page", async () => {
  const out = execFileSync(path.join(binaryDir, "tests", "aufgabe_dispo"),
    ["--dir", run.folder, "HLF 20-1", "3", "1"], { encoding: "utf8" });
  // Operation 1 is released to "Nordheim" already: the task is carried out,
  // but neither a second release row nor its telegram follows.
  assert.deepEqual(queryRows(
    "SELECT COUNT(*) FROM einsatz_freigabe WHERE EINSATZNUMMER = 1 AND BENUTZERROLLE = 'Nordheim'"), [["1"]]);
  assert.deepEqual(out.trim().split("\n"), ["UPDATE|ANZEIGE", "EINSATZ|AUFGABEN|1", "ALARM|AUSLOESEN"]);
  assert.deepEqual(queryRows("SELECT WERT, VISIBLE FROM OPTIONEN WHERE NAME = 'EINSATZANZEIGELeitstelle'"),
    [["1", "0"]]);

  const page = await run.context.newPage();
  await loginOnThePage(page, run.base, "einsatzleiter", "vek", "ELW 1");
  await page.goto(`${run.base}/service.html?showsite=elweinsatz&einsatznummer=1`);
  const tasks = (await cells(page, "aufgaben")).map((r) => r.slice(1));
  for (const expected of [
    ["HLF 20-1", "Lagemeldung anfordern", "15", "erledigt"],
    ["HLF 20-1", "Einsatz für Nordheim freigeben", "Nordheim", "erledigt"],
    ["HLF 20-1", "Alarm-SDS an HLF", "49|6123450201|Einsatz übernehmen", "offen (Einsatzserver)"],
    ["HLF 20-1", "Rückmeldung der Einsatzstelle", "", "ausstehend"],
  ]) assert.ok(tasks.some((r) => JSON.stringify(r) === JSON.stringify(expected)), JSON.stringify(expected));

  const reminder = (await cells(page, "erinnerungen")).find((r) => r[1] === "Lagemeldung anfordern");
  assert.ok(reminder, "reminder listed");
  assert.equal(reminder[2], "");
  // Due 15 minutes after now (dd.mm.yyyy hh:nn:ss, the database's clock).
  const [[due]] = queryRows("SELECT DATE_FORMAT(FAELLIGKEIT, '%d.%m.%Y %H:%i:%s') FROM ERINNERUNGEN"
    + " WHERE BETREFF = 'Lagemeldung anfordern' AND FAELLIGKEIT BETWEEN NOW() + INTERVAL 14 MINUTE"
    + " AND NOW() + INTERVAL 15 MINUTE");
  assert.equal(reminder[0], due);

  const measures = (await cells(page, "massnahmen")).map((r) => [r[1], r[2]]);
  assert.ok(measures.some((m) => m[0] === "Ausgeführt: Lagemeldung anfordern" && m[1] === "AAO-Thread"));
  await page.locator("section", { has: page.locator("#aufgaben") })
    .screenshot({ path: path.join(shots, "elw_aufgaben.png") });
  await page.locator("section", { has: page.locator("#erinnerungen") })
    .screenshot({ path: path.join(shots, "elw_erinnerungen.png") });
});
