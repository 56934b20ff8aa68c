// The single sign-on in a real browser (headless Chromium): the address that
// scripts/demo-sso prints (as scripts/demo --sso does) opens the ELW start
// page without a password, through the real token program jwt.exe with the
// random demo key; the operation list's card "Einsätze (JSON)" then lists
// the demo's open operations from data.json.
//
// The service is build/bin/vekweb on a copy of install/ and a fresh demo
// database (tests/support/vekweb_run.py). Screenshots go to VEK_SCREENSHOTS
// or a temporary folder.
import { test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import path from "node:path";
import { shots, serviceAndBrowser, sourceDir } from "./support/service.mjs";

const run = serviceAndBrowser();

test("the printed sign-on address opens the ELW start page, the JSON card lists open operations", async () => {
  const printed = execFileSync("bash", [path.join(sourceDir, "scripts", "demo-sso"), run.folder, run.base],
    { encoding: "utf8" });
  const address = /(http:\/\/\S+action=auth&auth=\S+)/.exec(printed);
  assert.ok(address, printed);

  await run.context.clearCookies();
  const page = await run.context.newPage();
  await page.goto(address[1]);
  assert.match(page.url(), /showsite=start$/, "the token is gone from the address bar");
  assert.equal(await page.textContent("h2"), "Willkommen, einsatzleiter");
  assert.equal(await page.textContent(".nutzerfunktion"), "ELW 1");
  await page.screenshot({ path: path.join(shots, "sso_start.png"), fullPage: true });

  await Promise.all([page.waitForURL(/showsite=einsatzliste/), page.click("nav >> text=Einsätze")]);
  await page.waitForSelector("#jsoneinsaetze tbody tr:not(:has(.keine))");
  const rows = await page.$$eval("#jsoneinsaetze tbody tr",
    (r) => r.map((x) => [...x.cells].map((c) => c.textContent)));
  const numbers = rows.map((r) => r[0]);
  assert.deepEqual(numbers.slice(-3), ["3", "2", "1"], JSON.stringify(rows));
  assert.ok(!numbers.includes("4"), "the closed operation is not listed");
  assert.deepEqual(rows.at(-1).slice(1), ["Alarmiert", rows.at(-1)[2], "B 2 Brand Wohngebäude",
    "Hauptstraße 12, Nordheim"]);
  assert.match(rows.at(-1)[2], /^\d\d\.\d\d\.\d{4} \d\d:\d\d:\d\d$/);
  await page.locator("#jsonkarte").screenshot({ path: path.join(shots, "einsaetze_json.png") });

  // A forged token signs nobody on.
  await run.context.clearCookies();
  const forged = address[1].replace(/\.([\w-])([\w-]*)$/, (m, first, rest) => `.${first === "A" ? "B" : "A"}${rest}`);
  assert.notEqual(forged, address[1]);
  await page.goto(forged);
  assert.equal((await page.textContent("#meldung")).trim(), "Auth fehlgeschlagen.");
  await page.close();
});
