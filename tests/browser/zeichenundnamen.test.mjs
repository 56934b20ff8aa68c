// Characters and names in a real browser: a fragment in ISO-8859-1 carries
// what the charset lacks ("–", "€") as numeric character references, so the
// start page's running operations read the same after a reload of the
// fragment as in the page; the collection point's transport request names
// every field and menu, and axe-core finds nothing serious or critical
// there; a wiki page has a heading of the first level; a closed operation's
// ELW page offers no dispatch, an open one does. Screenshots go to
// VEK_SCREENSHOTS or a temporary folder.
import { test } from "node:test";
import assert from "node:assert/strict";
import path from "node:path";
import { shots, serviceAndBrowser, loginOnThePage, queryRows } from "./support/service.mjs";
import { axeViolations } from "./support/axe.mjs";

const run = serviceAndBrowser();

test("a fragment shows every character the page shows", async () => {
  const meldung = "Baum – Straße gesperrt, Schaden ~ 5 € „dringend“ <sofort>";
  const [[number]] = queryRows("SELECT COALESCE(MAX(EINSATZNUMMER), 0) + 1 FROM EINSAETZE");
  queryRows(`INSERT INTO EINSAETZE (EINSATZNUMMER, STATUS, MELDUNG, ORT) VALUES (${number}, 'Erfasst', '${meldung}', 'Nordheim')`);
  await run.context.clearCookies();
  const page = await run.context.newPage();
  await loginOnThePage(page, run.base, "einsatzleiter", "vek", "ELW 1");
  await page.goto(`${run.base}/service.html?showsite=start`);
  const cell = `#laufende-einsaetze-zeilen tr:has(td:text-is("${number}")) td:nth-child(3)`;
  assert.equal(await page.textContent(cell), meldung);
  const rows = (await page.innerHTML("#laufende-einsaetze-zeilen")).trim();

  // The fragment itself: ISO-8859-1, what it lacks as references.
  const answer = await page.request.get(`${run.base}/service.html?ajax=laufendeeinsaetze`);
  assert.equal(answer.headers()["content-type"], "text/html; charset=ISO-8859-1");
  const bytes = (await answer.body()).toString("latin1");
  assert.ok(bytes.includes("Baum &#8211; Stra\u00dfe gesperrt, Schaden ~ 5 &#8364; &#8222;dringend&#8220; &lt;sofort&gt;"), bytes);

  // Reloaded as the page does every 30 s: the same text, the same rows.
  await page.evaluate(() => loaddiv("laufende-einsaetze-zeilen", "laufendeeinsaetze"));
  assert.equal(await page.textContent(cell), meldung);
  assert.equal((await page.innerHTML("#laufende-einsaetze-zeilen")).trim(), rows);
  await page.locator("#laufende-einsaetze").screenshot({ path: path.join(shots, "laufende-einsaetze-zeichen.png") });
  await page.close();
});

test("the transport request names its fields and menus", async () => {
  await run.context.clearCookies();
  const page = await run.context.newPage();
  await loginOnThePage(page, run.base, "uhs", "uhs", "*UHS*UHS Nordheim");
  const [[id]] = queryRows("SELECT ID FROM PATIENTEN WHERE UHS_NAME = 'UHS Nordheim' AND UHS_AUSGANG IS NULL ORDER BY ID LIMIT 1");
  await page.goto(`${run.base}/service.html?showsite=transportanf&ID=${id}`);
  // Each field and menu of the form by the name its label gives it.
  for (const [name, id] of [["Stichwort", "stichwort"], ["Transportart", "transportart"], ["Ziel", "zielort"],
    ["Meldung", "transportmeldung"]]) {
    assert.equal(await page.getByLabel(name, { exact: true }).getAttribute("id"), id, name);
  }
  // Every label names a field of the page.
  const orphans = await page.$$eval("label[for]", (labels) =>
    labels.filter((l) => !(document.getElementById(l.htmlFor) instanceof HTMLElement &&
      document.getElementById(l.htmlFor).matches("input, select, textarea"))).map((l) => l.htmlFor));
  assert.deepEqual(orphans, []);
  await page.screenshot({ path: path.join(shots, "transportanforderung.png"), fullPage: true });
  assert.deepEqual(await axeViolations(page), []);
  await page.close();
});

test("a wiki page has its heading of the first level", async () => {
  await run.context.clearCookies();
  const page = await run.context.newPage();
  await loginOnThePage(page, run.base, "einsatzleiter", "vek", "ELW 1");
  for (const address of ["Technik:Hochwasser", "start:index"]) {
    await page.goto(`${run.base}/service.html?wiki=${address}`);
    const first = page.locator("h1").first();
    assert.equal((await first.textContent()).trim(), `Wiki ${address}`, address);
    assert.equal(await first.getAttribute("class"), "unsichtbar", address);
    assert.deepEqual(await axeViolations(page, ["serious", "critical"], null), [], address);
  }
  // The edit page too, with its own heading below it.
  await page.goto(`${run.base}/service.html?wikiedit=Technik:Hochwasser`);
  assert.deepEqual(await page.$$eval("h1", (hs) => hs.map((h) => h.textContent.trim())), ["Wiki Technik:Hochwasser"]);
  assert.match(await page.textContent("main h2"), /^Seite .*bearbeiten$/);
  assert.deepEqual(await axeViolations(page, ["serious", "critical"], null), []);
  // The heading escapes the address it names.
  await page.goto(`${run.base}/service.html?wiki=${encodeURIComponent("x:<b>fett</b>")}`);
  assert.equal(await page.locator("h1 b").count(), 0);
  assert.equal((await page.locator("h1").first().textContent()).trim(), "Wiki x:<b>fett</b>");
  await page.close();
});

test("a closed operation's ELW page offers no dispatch", async () => {
  await run.context.clearCookies();
  const page = await run.context.newPage();
  await loginOnThePage(page, run.base, "einsatzleiter", "vek", "ELW 1");
  const [[closed]] = queryRows("SELECT EINSATZNUMMER FROM EINSAETZE WHERE STATUS = 'Geschlossen' ORDER BY EINSATZNUMMER LIMIT 1");
  await page.goto(`${run.base}/service.html?showsite=elweinsatz&einsatznummer=${closed}`);
  assert.equal(await page.locator("#dispoformular, #dispozuteilen, #disporufname").count(), 0);
  assert.equal((await page.textContent("#dispogeschlossen")).trim(), `Der Einsatz #${closed} ist bereits abgeschlossen!`);
  await page.locator("#emkarte").screenshot({ path: path.join(shots, "elw-abgeschlossen.png") });
  assert.deepEqual(await axeViolations(page), []);
  // An open one keeps its dispatch.
  await page.goto(`${run.base}/service.html?showsite=elweinsatz&einsatznummer=1`);
  assert.equal(await page.locator("#dispozuteilen").count(), 1);
  assert.equal(await page.locator("#dispogeschlossen").count(), 0);
  await page.close();
});
