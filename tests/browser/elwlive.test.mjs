// Live pages in two browsers (two workstations on one operation): the ELW
// page of operation 2 is open at both. The first dispatches "DLK 23-1" and
// sees it at once in its crew card too, sets its status 3 and writes a
// journal entry; the second, which has started typing a journal entry of
// its own, sees the new status without a reload while its journal card
// waits, and the entry once its own text is gone; the unit row it read anew
// keeps working status buttons and the call-sign completion. A section template shows
// at once in the unit dialog's sections. The section user's message list
// shows a new message by itself. The lists a command post keeps open all
// night take their changes by themselves in the same round: the storm list
// a report posted by the sync client with the status "Unwetter" (while a
// sighting is being typed there), the operation list and its JSON card the
// same report, the operation page a unit the sync client dispatched, the
// ELW page's operation data a report text changed at the first
// workstation. Two workstations setting a status of one unit at the same
// moment both show the stored status soon after, without waiting for a
// round. Screenshots go to VEK_SCREENSHOTS or a temporary folder.
import { test, after } from "node:test";
import assert from "node:assert/strict";
import path from "node:path";
import { shots, serviceAndBrowser, launchBrowser, closeBrowser, loginOnThePage, queryRows } from "./support/service.mjs";

const run = serviceAndBrowser(["API:Aktiv=1"]);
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
    await Promise.all([page.waitForNavigation({ waitUntil: "load" }), page.click("#lagewahl1")]);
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

// The sync client: posts a JSON array to an /api endpoint with its token.
async function apiPost(endpoint, records) {
  if (!apiPost.token) {
    const login = await fetch(`${run.base}/jwt`, {
      method: "POST", body: JSON.stringify({ action: "login", username: "api_zentrale", password: "vek" }),
    });
    assert.equal(login.status, 200);
    apiPost.token = await login.text();
  }
  const answer = await fetch(`${run.base}/api/${endpoint}`, {
    method: "POST", headers: { Authorization: `Bearer ${apiPost.token}` }, body: JSON.stringify(records),
  });
  assert.equal(answer.status, 200, endpoint);
}

// A page of the first or (started when needed) the second workstation, logged in anew.
async function loggedIn(context, user, password, funktion) {
  if (!context) context = second = await launchBrowser();
  const page = await context.newPage();
  await page.goto(`${run.base}/service.html?action=logout`);
  await loginOnThePage(page, run.base, user, password, funktion);
  return page;
}

test("the lists of a command post show changes by themselves in one round", async () => {
  const one = await loggedIn(run.context, "einsatzleiter", "vek", "ELW 1");
  const reader = await loggedIn(second, "admin", "admin", "Einsatzleitung");
  const [[uid2]] = queryRows("SELECT UNIQUE_ID FROM EINSAETZE WHERE EINSATZNUMMER = 2");
  const [[stormy]] = queryRows("SELECT EINSATZNUMMER FROM EINSAETZE WHERE STATUS = 'Unwetter' ORDER BY EINSATZNUMMER LIMIT 1");
  const text = (sel) => `(document.querySelector(${JSON.stringify(sel)})?.textContent ?? "")`;
  // [name, page of the second workstation, what shows the change]
  const lists = [
    ["unwetterliste", `showsite=unwetterliste&einsatznummer=${stormy}`, `${text("#unwetterliste tbody")}.includes("Keller voll Wasser")`],
    ["einsatzliste", "showsite=einsatzliste", `${text("#einsatzliste tbody")}.includes("Keller voll Wasser")`],
    ["einsatzliste_json", "showsite=einsatzliste", `${text("#jsoneinsaetze tbody")}.includes("Gartenweg 3")`],
    ["einsatzinfo", "showsite=einsatzinfo&einsatznummer=2", `${text("#einsatzmittel tbody")}.includes("MTW 1")`],
    ["elweinsatz_einsatzdaten", "showsite=elweinsatz&einsatznummer=2",
      `${text("#einsatzdaten")}.includes("Baum zersägt, Fahrbahn frei")`],
  ];
  const pages = [];
  for (const [name, query, shows] of lists) {
    // (the JSON card is a card of the operation list's page)
    let page = name === "einsatzliste_json" ? pages[1] : null;
    if (!page) {
      page = await second.newPage();
      await page.goto(`${run.base}/service.html?${query}`);
      await page.evaluate(() => { window.vekOhneNeuladen = true; });
    }
    pages.push(page);
    assert.equal(await page.evaluate(shows), false, `${name} before the change`);
  }
  // The JSON card has its rows before the change: the storm report is not there yet.
  await pages[2].waitForSelector("#jsoneinsaetze tbody tr:not(:has(.keine))");
  const jsonBefore = await pages[2].$$eval("#jsoneinsaetze tbody tr", (r) => r.length);
  // A sighting is being typed on the storm list.
  await pages[0].fill("#uwkommentar", "Pumpe anfordern");
  await pages[4].click("#einsatzdatenumschalten");

  // The changes: the sync client posts a storm report and dispatches a unit,
  // the first workstation changes the report text of operation 2.
  await apiPost("posteinsaetze", [{ UNIQUE_ID: "sturm-live-1", STATUS: "Unwetter", MELDUNG: "Keller voll Wasser",
    ORT: "Nordheim", STRASSE: "Gartenweg", HAUSNUMMER: "3" }]);
  assert.deepEqual(queryRows("SELECT STATUS FROM EINSAETZE WHERE UNIQUE_ID = 'sturm-live-1'"), [["Unwetter"]]);
  await apiPost("dispoem", [{ RUFNAME: "MTW 1", EINSATZ_UNIQUE_ID: uid2 }]);
  await one.goto(`${run.base}/service.html?showsite=einsatzform&einsatznummer=2`);
  await one.fill("#meldung", "Baum zersägt, Fahrbahn frei");
  await Promise.all([one.waitForNavigation({ waitUntil: "load" }), one.click("#einsatzspeichern")]);

  await Promise.all(lists.map(([name, , shows], i) =>
    pages[i].waitForFunction(shows, null, { timeout: ROUND }).catch(() => assert.fail(`${name}: no change within a round`))));
  assert.ok(await pages[2].$$eval("#jsoneinsaetze tbody tr", (r) => r.length) > jsonBefore);
  for (const [i, page] of pages.entries()) assert.equal(await page.evaluate(() => window.vekOhneNeuladen), true, lists[i][0]);
  // The sighting being typed stayed.
  assert.equal(await pages[0].inputValue("#uwkommentar"), "Pumpe anfordern");
  for (const [i, page] of pages.entries()) {
    if (i !== 2) await page.screenshot({ path: path.join(shots, `live_${lists[i][0]}.png`), fullPage: true });
  }
  await pages[2].locator("#jsonkarte").screenshot({ path: path.join(shots, "live_einsatzliste_json.png") });
  for (const page of new Set(pages)) await page.close();
  await one.close();
  await reader.close();
});

test("two workstations setting a unit's status at one moment both show the stored status", async () => {
  const rufname = "DLK 23-1";
  // (the first test has dispatched it; on its own this test does so through the sync client)
  if (queryRows(`SELECT EINSATZ FROM EINSATZMITTEL WHERE RUFNAME = '${rufname}'`)[0][0] !== "2") {
    const [[uid2]] = queryRows("SELECT UNIQUE_ID FROM EINSAETZE WHERE EINSATZNUMMER = 2");
    await apiPost("dispoem", [{ RUFNAME: rufname, EINSATZ_UNIQUE_ID: uid2 }]);
  }
  const a = await loggedIn(run.context, "einsatzleiter", "vek", "ELW 1");
  const b = await loggedIn(second, "admin", "admin", "Einsatzleitung");
  // Without the 30-s round: what the rows show comes from the status action alone.
  for (const page of [a, b]) {
    await page.addInitScript(() => {
      const every = window.setInterval;
      window.setInterval = (f, ms, ...rest) => (ms === 30_000 ? 0 : every(f, ms, ...rest));
    });
    await page.goto(elw(run.base));
  }
  for (const [mine, theirs] of [["4", "7"], ["8", "3"], ["7", "4"], ["3", "8"]]) {
    for (const page of [a, b]) await page.evaluate(() => { document.getElementById("emantwort").textContent = ""; });
    await Promise.all([
      a.click(`#einsatzmittel tr[data-rufname="${rufname}"] .statusknopf[data-status="${mine}"]`),
      b.click(`#einsatzmittel tr[data-rufname="${rufname}"] .statusknopf[data-status="${theirs}"]`),
    ]);
    for (const page of [a, b]) await page.waitForFunction(() => /: OK$/.test(document.getElementById("emantwort").textContent));
    const [[stored]] = queryRows(`SELECT STATUS FROM EINSATZMITTEL WHERE RUFNAME = '${rufname}'`);
    assert.ok([mine, theirs].includes(stored), stored);
    for (const [name, page] of [["a", a], ["b", b]]) {
      const settled = await page.waitForFunction(([sel, s]) => document.querySelector(sel)?.textContent === s,
        [unitStatus(rufname), stored], { timeout: 20_000 }).then(() => true, () => false);
      assert.ok(settled, `${name} shows ${await page.textContent(unitStatus(rufname))} while ${stored} is stored`);
    }
  }
  await a.screenshot({ path: path.join(shots, "status_gleichzeitig.png"), fullPage: true });
  await a.close();
  await b.close();
});
