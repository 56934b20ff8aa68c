// Accessibility of the pages of the demo walk: axe-core checks every page in
// headless Chromium against WCAG 2 A and AA (colour contrast, names of links
// and buttons, image texts, labels, ...). A serious or critical violation
// fails, named with the page and the first elements it was found on. The
// five pages a command post works from (start page, operation list, ELW
// page, operation page, situation page) pass every rule of axe-core, its
// best practices too (one h1, headings in order, no empty table header), at
// moderate and above. A status button pressed with Enter or Space keeps the
// focus in the redrawn row.
import { test } from "node:test";
import assert from "node:assert/strict";
import path from "node:path";
import { shots, serviceAndBrowser, loginOnThePage, queryRows } from "./support/service.mjs";
import { axeViolations as violations } from "./support/axe.mjs";

const run = serviceAndBrowser();

const WALK = [
  // [user, password, function, pages (service.html?…)]
  ["einsatzleiter", "vek", "ELW 1", [
    "showsite=start", "showsite=einsatzliste", "showsite=einsatzinfo&einsatznummer=1",
    "showsite=elweinsatz&einsatznummer=1", "showsite=manveinsatz&einsatznummer=1", "showsite=einsatzform",
    "showsite=ereignisse", "showsite=wachbuch", "showsite=dokumente", "showsite=wacheinteilung",
    "showsite=unwetterliste", "showsite=kontakte", "showsite=objekte", "showsite=passwort",
    "showlagesite=lageselect", "showsite=lagekarte", "wiki=start:index"]],
  ["abschnitt", "vek", "Abschnitt Nord", ["showsite=start", "showsite=einsatzliste"]],
  ["abteilung", "vek", "Abteilung Nordheim", ["showsite=start"]],
  ["uhsleitung", "vek", "*UHS*UHS Nordheim", ["showsite=start", "showsite=uhs_gesamtsuche"]],
  ["admin", "admin", "Administrator", ["showsite=verwaltung", "showsite=lagen"]],
];

test("the pages of the demo walk have no serious accessibility faults", async () => {
  const found = [];
  const login = await run.context.newPage();
  await login.goto(`${run.base}/`);
  for (const v of await violations(login)) found.push(`Anmeldung: ${v}`);
  await login.close();
  for (const [user, password, funktion, pages] of WALK) {
    const page = await run.context.newPage();
    await loginOnThePage(page, run.base, user, password, funktion);
    for (const query of pages) {
      await page.goto(`${run.base}/service.html?${query}`);
      for (const v of await violations(page)) found.push(`${user} ${query}: ${v}`);
    }
    await page.goto(`${run.base}/service.html?action=logout`);
    await page.close();
  }
  assert.deepEqual(found, []);
});

test("the five pages of a command post have no moderate finding of any axe rule", async () => {
  const page = await run.context.newPage();
  await loginOnThePage(page, run.base, "einsatzleiter", "vek", "ELW 1");
  // The situation page needs a chosen situation.
  await page.goto(`${run.base}/service.html?showlagesite=lageselect`);
  await Promise.all([page.waitForLoadState("load"), page.click("#lagewahl1")]);
  const situation = page.url();
  assert.match(situation, /showlagesite=lagefuehrung/);
  const found = [];
  for (const [name, url] of [
    ["start", `${run.base}/service.html?showsite=start`],
    ["einsatzliste", `${run.base}/service.html?showsite=einsatzliste`],
    ["elweinsatz", `${run.base}/service.html?showsite=elweinsatz&einsatznummer=1`],
    ["einsatzinfo", `${run.base}/service.html?showsite=einsatzinfo&einsatznummer=1`],
    ["lagefuehrung", situation],
  ]) {
    await page.goto(url);
    // (the parts that load themselves are there, so they are checked too)
    await page.waitForLoadState("networkidle");
    assert.equal(await page.$$eval("h1", (h) => h.length), 1, `${name}: one h1`);
    for (const v of await violations(page, ["moderate", "serious", "critical"], null)) found.push(`${name}: ${v}`);
    await page.screenshot({ path: path.join(shots, `axe_${name}.png`), fullPage: true });
  }
  assert.deepEqual(found, []);
  await page.close();
});

test("a status button pressed with Enter or Space keeps the focus in the redrawn row", async () => {
  const page = await run.context.newPage();
  await page.goto(`${run.base}/service.html?action=logout`);
  await loginOnThePage(page, run.base, "einsatzleiter", "vek", "ELW 1");
  await page.goto(`${run.base}/service.html?showsite=elweinsatz&einsatznummer=1`);
  const [[rufname]] = queryRows("SELECT E.RUFNAME FROM EM_EINSAETZE E WHERE E.EINSATZNUMMER = 1 AND E.AKTIV = 1 " +
    "ORDER BY E.ID LIMIT 1");
  const row = `#einsatzmittel tr[data-rufname="${rufname}"]`;
  const focusOn = ([r, s]) => {
    const a = document.activeElement;
    return !!a && a.isConnected && a.matches(`${r} .statusknopf[data-status="${s}"]`) && !a.disabled;
  };
  for (const [key, status] of [["Enter", "4"], ["Space", "3"], ["Enter", "7"]]) {
    await page.focus(`${row} .statusknopf[data-status="${status}"]`);
    await page.keyboard.press(key);
    // the row drawn anew with the stored status, and the focus back on its button
    await page.waitForFunction(([r, s]) => document.querySelector(`${r} .statuszahl`)?.textContent === s,
      [row, status]);
    const settled = await page.waitForFunction(focusOn, [row, status], { timeout: 15_000 }).then(() => true, () => false);
    const where = await page.evaluate(() => document.activeElement?.outerHTML.slice(0, 80));
    assert.ok(settled, `${key} on status ${status}: the focus is on ${where}`);
    assert.deepEqual(queryRows(`SELECT STATUS FROM EINSATZMITTEL WHERE RUFNAME = '${rufname}'`), [[status]]);
  }
  await page.locator("#emkarte").screenshot({ path: path.join(shots, "statusknopf_fokus.png") });
  await page.close();
});
