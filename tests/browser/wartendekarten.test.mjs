// Live cards that wait only while someone types, in real browsers (two
// workstations on operation 2). A journal entry sent with another kind and
// recipient than the default does not hold the journal card; a card whose
// field is being typed in shows "wartet auf Eingabe" and takes its round
// as soon as the field is left, keeping the typed text; a dispatch by
// Enter clears the field and shows the unit at once, and the units take
// later rounds while the cursor stays in that field. The MANV page's
// casualties and the collection point's patient list show what another
// workstation recorded without a reload. A new patient's arrival and a
// discharge are the time of the save, not of the page's load, unless typed.
// Screenshots go to VEK_SCREENSHOTS or a temporary folder.
import { test, after } from "node:test";
import assert from "node:assert/strict";
import path from "node:path";
import { shots, serviceAndBrowser, launchBrowser, closeBrowser, logInAnew, seriousAccessibilityFaults, queryRows } from "./support/service.mjs";

const run = serviceAndBrowser();
const others = [];

after(async () => {
  for (const context of others) await closeBrowser(context);
});

async function otherBrowser() {
  const context = await launchBrowser();
  others.push(context);
  return context;
}

// The live round is every 30 s; a change must show within it (a hang guard
// with room for a loaded machine).
const ROUND = 45_000;
const elw = `service.html?showsite=elweinsatz&einsatznummer=2`;
const journalHas = (page, text) => page.$eval("#einsatzverlauf", (t, x) => t.textContent.includes(x), text);

async function journalEntry(page, text) {
  await page.fill("#etbformular textarea[name=eintrag]", text);
  await page.click("#etbspeichern");
  await page.waitForFunction(() => document.getElementById("etbantwort").textContent === "Eintrag gespeichert.");
}

test("cards wait only while someone types, and say so", async () => {
  const one = await run.context.newPage();
  await logInAnew(one, run.base, "einsatzleiter", "vek", "ELW 1");
  await one.goto(`${run.base}/${elw}`);
  const two = await (await otherBrowser()).newPage();
  await logInAnew(two, run.base, "admin", "admin", "Einsatzleitung");
  await two.goto(`${run.base}/${elw}`);
  await two.evaluate(() => { window.vekOhneNeuladen = true; });

  // An entry with another kind and recipient than the form's defaults.
  const kinds = await two.$$eval("#etbformular select[name=typ] option", (o) => o.map((x) => x.value));
  assert.ok(kinds.length > 1, kinds.join(", "));
  await two.selectOption("#etbformular select[name=typ]", kinds[1]);
  await two.fill("#etbformular input[name=an]", "Abschnitt Süd");
  await journalEntry(two, "Erste Meldung");
  assert.deepEqual(queryRows("SELECT TYP, AN FROM EINSATZVERLAUF WHERE EINTRAG = 'Erste Meldung'"), [[kinds[1], "Abschnitt Süd"]]);
  // The other workstation's next entry comes with the round all the same.
  await journalEntry(one, "Zweite Meldung");
  await two.evaluate(() => vekLiveNeuLaden([]));
  assert.equal(await journalHas(two, "Zweite Meldung"), true);
  assert.equal(await two.$(".wartemarke"), null);
  // The kind and recipient stay chosen for the next entry.
  assert.equal(await two.inputValue("#etbformular select[name=typ]"), kinds[1]);
  assert.equal(await two.inputValue("#etbformular input[name=an]"), "Abschnitt Süd");

  // Typing: the journal card waits and says so, the units card does not.
  await two.fill("#etbformular textarea[name=eintrag]", "Lagemeldung in Arbeit");
  await journalEntry(one, "Dritte Meldung");
  await two.evaluate(() => vekLiveNeuLaden([]));
  assert.equal(await journalHas(two, "Dritte Meldung"), false);
  const journalCard = "section.karte:has(#einsatzverlauf)";
  assert.equal(await two.textContent(`${journalCard} .wartemarke`), "wartet auf Eingabe");
  assert.equal(await two.$("#emkarte .wartemarke"), null);
  await two.screenshot({ path: path.join(shots, "karten_wartet_auf_eingabe.png"), fullPage: true });
  assert.deepEqual(await seriousAccessibilityFaults(two), []);
  // Leaving the field: the card takes the round at once, the text stays.
  await two.evaluate(() => document.activeElement.blur());
  await two.waitForFunction(() => document.getElementById("einsatzverlauf").textContent.includes("Dritte Meldung"));
  assert.equal(await two.$(`${journalCard} .wartemarke`), null);
  assert.equal(await two.inputValue("#etbformular textarea[name=eintrag]"), "Lagemeldung in Arbeit");
  await two.fill("#etbformular textarea[name=eintrag]", "");

  // Dispatch by Enter: the field is cleared and the unit shows at once.
  await two.fill("#disporufname", "DLK 23-1");
  await two.press("#disporufname", "Enter");
  await two.waitForSelector('#einsatzmittel tr[data-rufname="DLK 23-1"]');
  assert.equal(await two.inputValue("#disporufname"), "");
  assert.equal(await two.evaluate(() => document.activeElement.id), "disporufname");
  // With the cursor still there, the units take the next round.
  await one.goto(`${run.base}/${elw}`);
  await one.click('#einsatzmittel tr[data-rufname="DLK 23-1"] .statusknopf[data-status="3"]');
  await one.waitForFunction(() =>
    document.querySelector('#einsatzmittel tr[data-rufname="DLK 23-1"] .statuszahl')?.textContent === "3");
  await two.evaluate(() => vekLiveNeuLaden([]));
  assert.equal(await two.textContent('#einsatzmittel tr[data-rufname="DLK 23-1"] .statuszahl'), "3");
  assert.equal(await two.evaluate(() => document.activeElement.id), "disporufname");
  assert.equal(await two.$("#emkarte .wartemarke"), null);
  assert.equal(await two.evaluate(() => window.vekOhneNeuladen), true);
  await two.screenshot({ path: path.join(shots, "karten_nach_zuteilung.png"), fullPage: true });
  await one.close();
  await two.close();
});

test("the MANV page and the collection point's list show what others recorded", async () => {
  const manv = `service.html?showsite=manveinsatz&einsatznummer=2`;
  const watchManv = await run.context.newPage();
  await logInAnew(watchManv, run.base, "einsatzleiter", "vek", "ELW 1");
  await watchManv.goto(`${run.base}/${manv}`);
  const watchUhs = await (await otherBrowser()).newPage();
  await logInAnew(watchUhs, run.base, "uhs", "uhs", "*UHS*UHS Nordheim");
  await watchUhs.goto(`${run.base}/service.html?showsite=start`);
  for (const page of [watchManv, watchUhs]) await page.evaluate(() => { window.vekOhneNeuladen = true; });

  const writer = await (await otherBrowser()).newPage();
  await logInAnew(writer, run.base, "admin", "admin", "Einsatzleitung");
  await writer.goto(`${run.base}/${manv}`);
  await writer.fill("#v_name", "Neumann");
  await writer.selectOption("#v_sichtung", "I");
  await writer.click("#verletztspeichern");
  await writer.waitForFunction(() => document.getElementById("manvantwort").textContent === "Verletzter gespeichert.");
  await logInAnew(writer, run.base, "uhs", "uhs", "*UHS*UHS Nordheim");
  await writer.goto(`${run.base}/service.html?showsite=start`);
  await writer.fill("#neuerpatient #name", "Kranz");
  await writer.selectOption("#neuerpatient #kategorie", "GELB");
  await Promise.all([writer.waitForNavigation({ waitUntil: "load" }), writer.click("#neuerpatient #patientspeichern")]);
  assert.deepEqual(queryRows("SELECT COUNT(*) FROM PATIENTEN WHERE NAME = 'Kranz'"), [["1"]]);

  // Both lists by themselves, within one round, the pages never reloaded.
  await Promise.all([
    watchManv.waitForFunction(() => document.getElementById("verletzte").textContent.includes("Neumann"), null, { timeout: ROUND }),
    watchUhs.waitForFunction(() => /Kranz/.test(document.querySelector("#patienten, #belegung").textContent), null, { timeout: ROUND }),
  ]);
  for (const page of [watchManv, watchUhs]) assert.equal(await page.evaluate(() => window.vekOhneNeuladen), true);
  await watchManv.screenshot({ path: path.join(shots, "manv_live.png"), fullPage: true });
  await watchUhs.screenshot({ path: path.join(shots, "uhs_liste_live.png"), fullPage: true });
  for (const page of [watchManv, watchUhs, writer]) await page.close();
});

test("a patient arrives and leaves at the time of the save unless the time was typed", async () => {
  const page = await run.context.newPage();
  await logInAnew(page, run.base, "uhs", "uhs", "*UHS*UHS Nordheim");
  const cases = [
    { name: "Spaet", typed: null },
    { name: "Getippt", typed: "01.02.2026 10:20:30" },
  ];
  for (const c of cases) {
    await page.goto(`${run.base}/service.html?showsite=start`);
    const drawn = await page.inputValue("#neuerpatient #eingang");
    // The page stands open a while before the save.
    await page.waitForTimeout(4000);
    const [[saveStarted]] = queryRows("SELECT DATE_FORMAT(NOW(), '%Y-%m-%d %H:%i:%s')");
    await page.fill("#neuerpatient #name", c.name);
    if (c.typed) await page.fill("#neuerpatient #eingang", c.typed);
    await Promise.all([page.waitForNavigation({ waitUntil: "load" }), page.click("#neuerpatient #patientspeichern")]);
    const [[arrival, late]] = queryRows(`SELECT DATE_FORMAT(UHS_EINGANG, '%d.%m.%Y %H:%i:%s'), ` +
      `UHS_EINGANG >= '${saveStarted}' - INTERVAL 1 SECOND FROM PATIENTEN WHERE NAME = '${c.name}'`);
    if (c.typed) {
      assert.equal(arrival, c.typed);
    } else {
      assert.notEqual(arrival, drawn, "not the time the page was drawn");
      assert.equal(late, "1", `arrival ${arrival}, save begun ${saveStarted}`);
    }
  }
  // The discharge time alike.
  const [[id]] = queryRows("SELECT ID FROM PATIENTEN WHERE NAME = 'Spaet'");
  await page.goto(`${run.base}/service.html?showsite=editpatuhs&id=${id}`);
  const drawn = await page.inputValue("#entlasszeit");
  await page.waitForTimeout(4000);
  const [[saveStarted]] = queryRows("SELECT DATE_FORMAT(NOW(), '%Y-%m-%d %H:%i:%s')");
  await Promise.all([page.waitForURL(/showsite=start/), page.click("#entlassform #entlassen")]);
  const [[left, late]] = queryRows(`SELECT DATE_FORMAT(UHS_AUSGANG, '%d.%m.%Y %H:%i:%s'), ` +
    `UHS_AUSGANG >= '${saveStarted}' - INTERVAL 1 SECOND FROM PATIENTEN WHERE ID = ${id}`);
  assert.notEqual(left, drawn, "not the time the page was drawn");
  assert.equal(late, "1", `discharge ${left}, save begun ${saveStarted}`);
  await page.close();
});
