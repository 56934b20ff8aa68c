// Accessibility of the pages of the demo walk: axe-core checks every page in
// headless Chromium against WCAG 2 A and AA (colour contrast, names of links
// and buttons, image texts, labels, ...). A serious or critical violation
// fails, named with the page and the first elements it was found on.
import { test } from "node:test";
import assert from "node:assert/strict";
import { createRequire } from "node:module";
import { serviceAndBrowser, loginOnThePage } from "./support/service.mjs";

const run = serviceAndBrowser();
const axePath = createRequire(import.meta.url).resolve("axe-core/axe.min.js");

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

async function violations(page) {
  await page.addScriptTag({ path: axePath });
  const result = await page.evaluate(() =>
    window.axe.run(document, { runOnly: { type: "tag", values: ["wcag2a", "wcag2aa"] } }));
  return result.violations
    .filter((v) => v.impact === "serious" || v.impact === "critical")
    .map((v) => `${v.id} (${v.impact}): ${v.nodes.slice(0, 3).map((n) => n.target.join(" ")).join(" | ")}`);
}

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
