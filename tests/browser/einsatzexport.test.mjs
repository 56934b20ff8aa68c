// Downloads of an operation from its info page in a real browser (headless
// Chromium): the link "IEF-Datei" saves the operation as vek.json, the
// document of the operation shown. Screenshots go to VEK_SCREENSHOTS or a
// temporary folder.
import { test } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { shots, serviceAndBrowser, queryRows, loginOnThePage } from "./support/service.mjs";

const run = serviceAndBrowser();

test("the info page's IEF link downloads the operation as vek.json", async () => {
  const page = await run.context.newPage();
  await loginOnThePage(page, run.base, "einsatzleiter", "vek", "ELW 1");
  await page.goto(`${run.base}/service.html?showsite=einsatzinfo&einsatznummer=1`);
  await page.screenshot({ path: path.join(shots, "einsatzinfo_downloads.png"), fullPage: true });
  assert.equal(await page.getAttribute("#xmlexport", "href"), "einsatzexport?format=xml&einsatznummer=1");

  const [download] = await Promise.all([page.waitForEvent("download"), page.click("#iefexport")]);
  assert.equal(download.suggestedFilename(), "vek.json");
  const text = fs.readFileSync(await download.path(), "utf8");
  assert.ok(text.startsWith('{"versEinsatzion": "0.2",  "basicData": {'), text.slice(0, 80));
  const doc = JSON.parse(text);
  const [[keyword, situation, units]] = queryRows(
    "SELECT STICHWORT_KLARTEXT, MELDUNG, (SELECT COUNT(*) FROM EINSATZMITTEL WHERE EINSATZNUMMER = 1)" +
    " FROM EINSAETZE WHERE EINSATZNUMMER = 1");
  assert.equal(doc.basicData.externalId, "1");
  assert.equal(doc.basicData.keyword, keyword.replaceAll("<", "&lt;").replaceAll(">", "&gt;"));
  assert.equal(doc.basicData.situation, situation.replaceAll("<", "&lt;").replaceAll(">", "&gt;"));
  assert.equal(doc.units.length, Number(units));
  await page.close();
});
