// The situation pages in real browsers (headless Chromium): the command post
// selects the standing situation, sees the first page of its message list
// and writes a message assigned to "Abschnitt Nord"; a second browser logged
// in with that function sees the message and the header badge, marks the
// message read (its span turns yellow) and done (green, the badge drops by
// one). The administration page lists the situations.
//
// The service is build/bin/vekweb (VEKWEB_BIN overrides) on a copy of
// install/ and a fresh demo database (tests/support/vekweb_run.py).
// Screenshots go to VEK_SCREENSHOTS or a temporary folder.
import { test, after } from "node:test";
import assert from "node:assert/strict";
import path from "node:path";
import { chromium } from "playwright-core";
import {
  shots, serviceAndBrowser, loginOnThePage, queryRows,
} from "./support/service.mjs";

const run = serviceAndBrowser();
let second;

after(async () => {
  if (second) await second.close();
});

async function selectStandingSituation(page) {
  await page.goto(`${run.base}/service.html?showlagesite=lageselect`);
  assert.equal(await page.textContent("h2"), "Lage auswählen");
  await Promise.all([page.waitForNavigation({ waitUntil: "load" }), page.click("#lagewahl1")]);
  assert.equal((await page.textContent("#lagetitel")).trim(), "Unwetter Musterkreis Musterkreis");
}

function badge(page) {
  return page.$eval("#commandinfo", (e) => e.textContent.replace(/\D/g, ""));
}

test("a message to Abschnitt Nord is read and done there", async () => {
  const post = await run.context.newPage();
  await loginOnThePage(post, run.base, "einsatzleiter", "vek", "ELW 1");
  await selectStandingSituation(post);
  // The first page of the standing situation: 25 of its 30 messages, older ones behind a link.
  assert.equal(await post.$$eval("#nachrichtenliste tbody tr", (r) => r.length), 25);
  assert.ok(await post.$("#aeltere"), "a link to the older messages");
  // An operation reference of the automatic tasks is a link to the operation page.
  assert.equal(await post.textContent("#nachrichtenliste a[href='service.html?showsite=einsatz&einsatznummer=2026000005']"),
    "Einsatz 2026000005");

  await post.selectOption("#betrefftyp", "Auftrag");
  await post.fill("#betreff", "Deich kontrollieren");
  await post.fill("#inhalt", "Deich am Nordbach kontrollieren <b>sofort</b>\nRückmeldung an ELW 1");
  await post.check("#zugewiesenauswahl input[value='Abschnitt Nord']");
  await post.click("#nachrichtsenden");
  await post.waitForSelector("#nachrichtmeldung.ok");
  const [[id, nummer, betreff]] = queryRows(
    "SELECT ID, NUMMER, BETREFF FROM LF_NACHRICHTEN WHERE ADD_USER = 'einsatzleiter' AND BETREFF LIKE 'Auftrag:%' ORDER BY ID DESC LIMIT 1");
  assert.equal(nummer, "31");
  assert.equal(betreff, "Auftrag: Deich kontrollieren");
  // Line breaks of the text survive the form; the checksum covers the stored text.
  assert.deepEqual(queryRows(`SELECT REPLACE(INHALT, '\n', '|'), CHECKSUM = SHA2(CONCAT(ADD_TIME, ADD_USER, 'VEK', INHALT), 256) FROM LF_NACHRICHTEN WHERE ID = ${id}`),
    [["Deich am Nordbach kontrollieren <b>sofort</b>|Rückmeldung an ELW 1", "1"]]);
  const span = `#nachrichtenliste span[id='I${id}Abschnitt Nord']`;
  await post.waitForSelector(`${span}.bg-red`);
  assert.equal(await post.$eval("#nachrichtenliste tbody tr", (r) => r.id), `eintrag${id}`);
  assert.equal(await post.$$eval("#nachrichtenliste tbody b", (b) => b.filter((x) => x.textContent === "sofort").length), 0,
    "the markup of the text is shown as text");
  assert.match(await post.textContent(`#eintrag${id}`), /<b>sofort<\/b>Rückmeldung an ELW 1/);
  await post.screenshot({ path: path.join(shots, "lagefuehrung-elw.png"), fullPage: true });

  second = await chromium.launch({
    executablePath: "/usr/bin/chromium", headless: true,
    args: ["--headless", "--no-sandbox", "--disable-gpu", "--no-first-run"],
  });
  const section = await (await second.newContext({ viewport: { width: 1280, height: 800 } })).newPage();
  await loginOnThePage(section, run.base, "abschnitt", "vek", "Abschnitt Nord");
  await selectStandingSituation(section);
  const before = Number(await badge(section));
  assert.equal(before, 5, "four open rows of the demo and the new message");
  await section.click(`#B${id}Abschnitt\\ Nord`);
  await section.waitForSelector(`${span}.bg-yellow`);
  assert.equal(Number(await badge(section)), before, "a read message is still open");
  await section.screenshot({ path: path.join(shots, "lagefuehrung-abschnitt-gelesen.png"), fullPage: true });
  assert.equal((await section.textContent(`button[id='B${id}Abschnitt Nord']`)).trim(), "Als erledigt markieren");
  await section.click(`button[id='B${id}Abschnitt Nord']`);
  await section.waitForSelector(`${span}.bg-green`);
  await section.waitForFunction((n) => document.querySelector("#commandinfo").textContent.replace(/\D/g, "") === String(n),
    before - 1);
  assert.deepEqual(queryRows(`SELECT STATUS, GELESEN_USER, ERLEDIGT_USER FROM LF_NACHRICHTEN_EMPF WHERE NACHRICHT = ${id}`),
    [["Erledigt", "abschnitt", "abschnitt"]]);

  // The message's details: its recipients; a tag is set there.
  await section.click(`#eintrag${id} a.fg-dark`);
  await section.waitForSelector("#eintrag h3");
  assert.equal((await section.textContent("#eintrag h3 button")).trim(), "Schließen");
  await section.fill("#eintragdetail input[name=tag]", "Deich");
  await section.click("#eintragdetail form:has(input[name=tag]) button");
  await section.waitForSelector("#eintragtags .label");
  assert.match(await section.textContent("#eintragempfaenger"), /Abschnitt Nord \(zugewiesen\): Erledigt/);
  await section.screenshot({ path: path.join(shots, "lagefuehrung-abschnitt-erledigt.png"), fullPage: true });
});

test("the administration page lists the situations with their functions", async () => {
  const page = await run.context.newPage();
  await page.goto(`${run.base}/service.html?showsite=lagen`);
  assert.equal(await page.$$eval(".lageverwaltung details", (d) => d.length), 2);
  await page.fill("#lagename", "Hochwasser Nordbach");
  await page.fill("#lageort", "Nordheim");
  await page.check("#neuelage input[name='FunktionAbschnitt Nord']");
  await Promise.all([page.waitForNavigation({ waitUntil: "load" }), page.click("#lageanlegen")]);
  assert.equal(await page.$$eval(".lageverwaltung details", (d) => d.length), 3);
  const rows = queryRows("SELECT L.ADD_USER, F.FUNKTION FROM LF_LAGEN L JOIN LF_FUNKTIONEN_LAGE F ON F.LAGE = L.ID WHERE L.NAME = 'Hochwasser Nordbach'");
  assert.deepEqual(rows, [["einsatzleiter", "Abschnitt Nord"]]);
  await page.click(".lageverwaltung details summary");
  await page.screenshot({ path: path.join(shots, "lagen.png"), fullPage: true });
  await page.close();
});
