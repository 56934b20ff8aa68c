// The einsatzdaten download of an operation from its info page in a real
// browser (headless Chromium): the link "Einsatzdaten (XML)" saves the
// operation as vek.xml, one plain-ASCII line holding the operation's rows.
import { test } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { shots, serviceAndBrowser, queryRows, loginOnThePage } from "./support/service.mjs";

const run = serviceAndBrowser();

test("the info page's XML link downloads the operation as vek.xml", async () => {
  const page = await run.context.newPage();
  await loginOnThePage(page, run.base, "einsatzleiter", "vek", "ELW 1");
  await page.goto(`${run.base}/service.html?showsite=einsatzinfo&einsatznummer=1`);
  await page.screenshot({ path: path.join(shots, "einsatzinfo_xml_download.png"), fullPage: true });

  const [download] = await Promise.all([page.waitForEvent("download"), page.click("#xmlexport")]);
  assert.equal(download.suggestedFilename(), "vek.xml");
  const text = fs.readFileSync(await download.path(), "latin1");
  assert.ok(text.startsWith("<einsatzdaten><einsatzkopf><EINSATZNUMMER>1</EINSATZNUMMER>"), text.slice(0, 80));
  assert.ok(text.endsWith("</einsatzdaten>"), text.slice(-40));
  assert.ok(!/[^\t\n\r\x20-\x7e]/.test(text.replace(/\n|\r/g, "")), "plain ASCII");
  const [[journal, units, sections]] = queryRows(
    "SELECT (SELECT COUNT(*) FROM EINSATZVERLAUF WHERE EINSATZNUMMER = 1)," +
    " (SELECT COUNT(*) FROM EM_EINSAETZE WHERE EINSATZNUMMER = 1)," +
    " (SELECT COUNT(*) FROM EINSATZABSCHNITTE WHERE EINSATZNUMMER = 1)");
  const count = (name) => text.split(`<${name}>`).length - 1;
  assert.equal(count("einsatzverlauf"), Number(journal));
  assert.equal(count("einsatzmittel"), Number(units));
  assert.equal(count("einsatzabschnitte"), Number(sections));
  assert.ok(Number(journal) > 0, "the demo operation has a journal");
  await page.close();
});
