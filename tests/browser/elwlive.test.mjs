// Live pages in two browsers (two workstations on one operation): the ELW
// page of operation 2 is open at both. The first dispatches "DLK 23-1" and
// sees it at once in its crew card too, sets its status 3 and writes a
// journal entry; the second, which has started typing a journal entry of
// its own, sees the new status without a reload while its journal card
// waits, and the entry once its own text is gone; the unit row it read anew
// keeps working status buttons and the call-sign completion. A section template shows
// at once in the unit dialog's sections. The section user's message list
// shows a new message by itself. Screenshots go to VEK_SCREENSHOTS or a
// temporary folder.
import { test, after } from "node:test";
import assert from "node:assert/strict";
import path from "node:path";
import { shots, serviceAndBrowser, launchBrowser, closeBrowser, loginOnThePage } from "./support/service.mjs";

const run = serviceAndBrowser();
let second;

after(async () => {
  await closeBrowser(second);
});

// The live round is every 30 s; a change must show within it (a hang guard
// with room for a loaded machine).
const ROUND = 45_000;
const elw = (base) => `${base}/service.html?showsite=elweinsatz&einsatznummer=2`;
const unitStatus = (rufname) => `#einsatzmittel tr[data-rufname="${rufname}"] .statuszahl`;

async function journalHas(page, text) {
  return page.$eval("#einsatzverlauf", (t, x) => t.textContent.includes(x), text);
}

test("two workstations on one operation see each other's changes without a reload", async () => {
  second = await launchBrowser();
  const one = await run.context.newPage();
  await loginOnThePage(one, run.base, "einsatzleiter", "vek", "ELW 1");
  await one.goto(elw(run.base));
  const two = await second.newPage();
  await loginOnThePage(two, run.base, "admin", "admin", "Einsatzleitung");
  await two.goto(elw(run.base));
  await two.evaluate(() => { window.vekOhneNeuladen = true; });

  // The second workstation has begun an entry of its own.
  await two.fill("#etbformular textarea[name=eintrag]", "Lagemeldung in Arbeit");

  // Dispatch: the crew card lists the unit at once.
  await one.fill("#disporufname", "DLK 23-1");
  await one.click("#dispozuteilen");
  await one.waitForSelector('#emdetails tr[data-rufname="DLK 23-1"]');
  await one.click(`#einsatzmittel tr[data-rufname="DLK 23-1"] .statusknopf[data-status="3"]`);
  await one.waitForFunction((sel) => document.querySelector(sel)?.textContent === "3", unitStatus("DLK 23-1"));
  await one.fill("#etbformular textarea[name=eintrag]", "Drehleiter in Stellung");
  await one.click("#etbspeichern");
  await one.waitForFunction(() => document.getElementById("einsatzverlauf").textContent.includes("Drehleiter in Stellung"));

  // The other workstation: the status by itself, the page never reloaded.
  await two.waitForFunction((sel) => document.querySelector(sel)?.textContent === "3", unitStatus("DLK 23-1"),
    { timeout: ROUND });
  assert.equal(await two.evaluate(() => window.vekOhneNeuladen), true);
  assert.ok(await two.$('#emdetails tr[data-rufname="DLK 23-1"]'), "the crew card of the other workstation");
  // Its journal card holds the text being typed and waited.
  assert.equal(await two.inputValue("#etbformular textarea[name=eintrag]"), "Lagemeldung in Arbeit");
  assert.equal(await journalHas(two, "Drehleiter in Stellung"), false);
  // The unit list it read anew has its status buttons again; a round that
  // brings nothing new leaves them as they are (the focus stays on one).
  const buttons = `#einsatzmittel tr[data-rufname="DLK 23-1"] .statusknopf`;
  assert.equal((await two.$$(buttons)).length, await two.$$eval("#statusknoepfe", (t) =>
    t[0].content.querySelectorAll(".statusknopf").length));
  assert.ok((await two.$$(buttons)).length > 0);
  assert.equal(await two.evaluate(async (sel) => {
    const button = document.querySelector(`${sel}[data-status="4"]`);
    button.focus();
    await vekLiveNeuLaden([]);
    return document.activeElement === button;
  }, buttons), true);
  await two.screenshot({ path: path.join(shots, "elw_live_zweiter_platz.png"), fullPage: true });
  // Without the text the card takes the next round (run here at once).
  await two.fill("#etbformular textarea[name=eintrag]", "");
  await two.evaluate(() => document.activeElement.blur());
  await two.evaluate(() => vekLiveNeuLaden([]));
  assert.equal(await journalHas(two, "Drehleiter in Stellung"), true);
  // After the rounds its status buttons and the call-sign completion work.
  await two.click(`${buttons}[data-status="4"]`);
  await two.waitForFunction((sel) => document.querySelector(sel)?.textContent === "4", unitStatus("DLK 23-1"));
  await two.fill("#disporufname", "mt");
  await two.waitForFunction(() => {
    const o = [...document.querySelectorAll("#freieeinsatzmittel option")].map((x) => x.value);
    return o.length > 0 && o.every((v) => v.toLowerCase().startsWith("mt"));
  });
  await two.fill("#disporufname", "");

  // A section template: the unit dialog offers the new sections at once.
  const before = await one.$$eval("#emdetailabschnitt option", (o) => o.length);
  await one.selectOption("#vorlagenwahl", "Brand");
  await one.click('#abschnittvorlage button[type=submit]');
  await one.waitForFunction((n) => document.querySelectorAll("#emdetailabschnitt option").length > n, before);
  await one.click('#emdetails tr[data-rufname="DLK 23-1"] .emdetailoeffnen');
  const offered = await one.$$eval("#emdetailabschnitt option", (o) => o.map((x) => x.textContent));
  assert.ok(offered.includes("Brandbekämpfung"), offered.join(", "));
  await one.screenshot({ path: path.join(shots, "elw_live_abschnitte_im_dialog.png"), fullPage: true });
  await one.keyboard.press("Escape");
  await one.close();
  await two.close();
});

test("the section user's message list shows a new message by itself", async () => {
  const post = await run.context.newPage();
  const reader = await second.newPage();
  // The sessions of the first test end; both log in anew.
  for (const page of [post, reader]) await page.goto(`${run.base}/service.html?action=logout`);
  await loginOnThePage(post, run.base, "einsatzleiter", "vek", "ELW 1");
  await loginOnThePage(reader, run.base, "abschnitt", "vek", "Abschnitt Nord");
  for (const page of [post, reader]) {
    await page.goto(`${run.base}/service.html?showlagesite=lageselect`);
    await Promise.all([page.waitForLoadState("load"), page.click("#lagewahl1")]);
  }
  // The choice was answered with a redirect: a reload shows the page again.
  assert.match(reader.url(), /showlagesite=lagefuehrung/);
  await reader.evaluate(() => { window.vekOhneNeuladen = true; });

  await post.selectOption("#betrefftyp", "Auftrag");
  await post.fill("#betreff", "Pegel melden");
  await post.fill("#inhalt", "Pegel am Nordbach stündlich melden");
  await post.check("#zugewiesenauswahl input[value='Abschnitt Nord']");
  await post.click("#nachrichtsenden");
  await post.waitForSelector("#nachrichtmeldung.ok");

  await reader.waitForFunction(() => document.getElementById("nachrichtenliste").textContent.includes("Pegel melden"),
    null, { timeout: ROUND });
  assert.equal(await reader.evaluate(() => window.vekOhneNeuladen), true);
  await reader.screenshot({ path: path.join(shots, "lage_live_nachrichten.png"), fullPage: true });
  await post.close();
  await reader.close();
});
