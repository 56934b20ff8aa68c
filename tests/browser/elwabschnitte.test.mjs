// Sections, journal, crews and events in a real browser (headless Chromium):
// on the ELW page of operation 2 a command-post user applies the template
// "Brand" (three sections with their signs from the symbol delivery), whose
// sections every section choice of the page then offers, adds a section
// below one of them, adds a counted resource to a section, writes a two-line journal entry sent to one
// radio recipient, dispatches a unit, changes its crew in the crew dialog
// and its section in the unit dialog (a section holding it is not deleted,
// an empty one is); on the events page the user saves an event whose coordinates come
// from its street. Screenshots go to VEK_SCREENSHOTS or a temporary folder.
import { test } from "node:test";
import assert from "node:assert/strict";
import path from "node:path";
import { shots, serviceAndBrowser, queryRows, loginOnThePage } from "./support/service.mjs";

const run = serviceAndBrowser();

async function answer(page, id, text) {
  await page.waitForFunction(([i, t]) => document.getElementById(i).textContent === t, [id, text]);
}

test("sections, journal and crew on the ELW page", async () => {
  const page = await run.context.newPage();
  await loginOnThePage(page, run.base, "einsatzleiter", "vek", "ELW 1");
  await page.goto(`${run.base}/service.html?showsite=elweinsatz&einsatznummer=2`);

  // The template "Brand": a main section and two sections below it.
  await page.selectOption("#vorlagenwahl", "Brand");
  await page.click("#abschnittvorlage button[type=submit]");
  await answer(page, "abschnittantwort", "Vorlage \u201eBrand\u201c angewendet.");
  await page.waitForFunction(() => document.querySelectorAll("#abschnitte tr[data-id]").length === 3);
  const names = await page.$$eval("#abschnitte tr[data-id]", (rows) => rows.map((r) => r.dataset.bezeichnung));
  assert.deepEqual(names, ["Einsatzleitung", "Brandbekämpfung", "Wasserversorgung"]);
  assert.match(await page.textContent("#abschnitte tr[data-id]:nth-child(2) .oberabschnitt"), /Einsatzleitung/);
  // The signs come from the symbol delivery as pictures.
  await page.waitForFunction(() => [...document.querySelectorAll("#abschnitte td.zeichen img")]
    .every((img) => img.complete && img.naturalWidth > 0));
  assert.equal(await page.$$eval("#abschnitte td.zeichen img", (imgs) => imgs.length), 3);

  // The three section choices of the page offer the same sections, in
  // their order, after their own first choices.
  const choices = await page.evaluate(() => ["#abschnittparent", "#ressourceabschnitt", "#emdetailabschnitt"]
    .map((sel) => [...document.querySelectorAll(`${sel} option`)].map((o) => `${o.value}:${o.textContent}`)));
  const ids = await page.$$eval("#abschnitte tr[data-id]", (rows) => rows.map((r) => `${r.dataset.id}:${r.dataset.bezeichnung}`));
  assert.deepEqual(choices, [["-1:– Hauptabschnitt –", ...ids], ids, [":– kein Abschnitt –", ...ids]]);

  // A section below the second one: the parent choice sends it, and every
  // choice offers the new section at once.
  const parent = await page.getAttribute("#abschnitte tr[data-id]:nth-child(2)", "data-id");
  await page.selectOption("#abschnittparent", parent);
  await page.fill("#abschnittneu input[name=bezeichnung]", "Angriff Nord");
  await page.click("#abschnittneu button[type=submit]");
  await answer(page, "abschnittantwort", "Abschnitt angelegt.");
  assert.deepEqual(queryRows("SELECT PARENT FROM EINSATZABSCHNITTE WHERE EINSATZNUMMER = 2 AND BEZEICHNUNG = 'Angriff Nord'"),
    [[parent]]);
  await page.waitForFunction(() => ["#abschnittparent", "#ressourceabschnitt", "#emdetailabschnitt"]
    .every((sel) => [...document.querySelectorAll(`${sel} option`)].some((o) => o.textContent === "Angriff Nord")));
  assert.equal(await page.inputValue("#abschnittparent"), "-1");

  // A counted resource for the second section.
  const second = await page.getAttribute("#abschnitte tr[data-id]:nth-child(2)", "data-id");
  await page.selectOption("#ressourceform select[name=abschnitt]", second);
  await page.fill("#ressourceform input[name=typ]", "Atemschutz");
  await page.fill("#ressourceform input[name=anzahl]", "2");
  await page.fill("#ressourceform input[name=bezeichnung]", "Trupps");
  await page.click("#ressourceform button[type=submit]");
  await answer(page, "abschnittantwort", "Ressource gespeichert.");
  await page.waitForSelector(`#abschnitte tr[data-id="${second}"] li[data-bezeichnung="Trupps"]`);
  await page.screenshot({ path: path.join(shots, "elw_abschnitte.png"), fullPage: true });

  // A journal entry of two lines to one radio recipient.
  await page.selectOption("#etbformular select[name=typ]", "Lagemeldung");
  await page.fill("#etbformular input[name=an]", "Leitstelle");
  await page.fill("#etbformular textarea[name=eintrag]", "Erste Zeile\nzweite Zeile");
  await page.check('#sdsempfaenger input[value="6123450101|ELW 1"]');
  await page.click("#etbspeichern");
  await answer(page, "etbantwort", "Eintrag gespeichert.");
  await page.waitForFunction(() => document.querySelector("#einsatzverlauf tbody").textContent.includes("zweite Zeile"));
  assert.deepEqual(queryRows("SELECT HEX(EINTRAG), TYP, AN FROM EINSATZVERLAUF WHERE EINSATZNUMMER = 2"),
    [[Buffer.from("Erste Zeile\nzweite Zeile").toString("hex").toUpperCase(), "Lagemeldung", "Leitstelle"]]);
  assert.deepEqual(queryRows("SELECT TEXT FROM AUFGABEN WHERE EINSATZNUMMER = 2"), [["ETB SDS an ELW 1"]]);
  await page.screenshot({ path: path.join(shots, "elw_einsatztagebuch.png"), fullPage: true });

  // A unit, then its crew in the crew dialog.
  await page.fill("#disporufname", "MTW 1");
  await page.click("#dispozuteilen");
  await page.waitForFunction(() => document.getElementById("emantwort").textContent === "MTW 1 zugeteilt.");
  await page.reload();
  await page.click('#emdetails tr[data-rufname="MTW 1"] .embesatzungoeffnen');
  await page.fill("#embesatzungformular input[name=bes1]", "1");
  await page.fill("#embesatzungformular input[name=bes2]", "2");
  await page.fill("#embesatzungformular input[name=bes3]", "6");
  await page.fill("#embesatzungformular input[name=bespa]", "4");
  await page.screenshot({ path: path.join(shots, "elw_besatzung.png"), fullPage: true });
  await page.click('#embesatzungformular button[value="speichern"]');
  await answer(page, "emdetailantwort", "Besatzung von MTW 1 gespeichert.");
  await page.waitForFunction(() =>
    document.querySelector('#emdetails tr[data-rufname="MTW 1"] .besatzung').textContent === "1/2/6/9");
  assert.deepEqual(queryRows("SELECT BESATZUNG_GES, BESATZUNG_PA FROM EINSATZMITTEL WHERE RUFNAME = 'MTW 1'"),
    [["9", "4"]]);

  // The unit dialog puts the unit into the third section, which then cannot be deleted.
  const third = await page.getAttribute("#abschnitte tr[data-id]:nth-child(3)", "data-id");
  await page.click('#emdetails tr[data-rufname="MTW 1"] .emdetailoeffnen');
  await page.selectOption("#emdetailformular select[name=abschnitt]", third);
  await page.fill("#emdetailformular input[name=auftrag]", "Wasser fördern");
  await page.click('#emdetailformular button[value="speichern"]');
  await answer(page, "emdetailantwort", "MTW 1 gespeichert.");
  await page.waitForFunction(() =>
    document.querySelector('#emdetails tr[data-rufname="MTW 1"]').textContent.includes("Wasserversorgung"));
  page.once("dialog", (d) => d.accept());
  await page.click(`#abschnitte tr[data-id="${third}"] .abschnittloeschen`);
  await answer(page, "abschnittantwort", "Es sind noch Einheiten / Unterabschnitte in diesem Abschnitt aktiv!");
  // Back out of the section: now it goes.
  await page.click('#emdetails tr[data-rufname="MTW 1"] .emdetailoeffnen');
  await page.selectOption("#emdetailformular select[name=abschnitt]", "");
  // The answer of the first save still stands: cleared, the wait is for this one.
  await page.evaluate(() => { document.getElementById("emdetailantwort").textContent = ""; });
  await page.click('#emdetailformular button[value="speichern"]');
  await answer(page, "emdetailantwort", "MTW 1 gespeichert.");
  await page.waitForFunction(() =>
    !document.querySelector('#emdetails tr[data-rufname="MTW 1"]').textContent.includes("Wasserversorgung"));
  page.once("dialog", (d) => d.accept());
  await page.click(`#abschnitte tr[data-id="${third}"] .abschnittloeschen`);
  await answer(page, "abschnittantwort", "Abschnitt gelöscht.");
  await page.waitForFunction(() => document.querySelectorAll("#abschnitte tr[data-id]").length === 3);
  await page.close();
});

test("an event is saved on the events page", async () => {
  // The browser's session of the test before.
  const page = await run.context.newPage();
  await page.goto(`${run.base}/service.html?showsite=start`);
  await page.click('.menue a[href="service.html?showsite=ereignisse"]');
  await page.waitForSelector("#ereignisformular");
  await page.fill("input[name=beginn_date]", "01.05.2027");
  await page.fill("input[name=beginn_time]", "10:00");
  await page.fill("input[name=ende_date]", "01.05.2027");
  await page.fill("input[name=ende_time]", "18:00");
  await page.fill("input[name=fieldBEZEICHNUNG]", "Maifest Nordheim");
  await page.fill("input[name=fieldORT]", "Nordheim");
  await page.fill("input[name=fieldORTSTEIL]", "Altstadt");
  await page.fill("input[name=fieldSTRASSE]", "Marktplatz");
  await page.fill("textarea[name=fieldBESCHREIBUNG]", "Bühne am Brunnen\nAusschank");
  await Promise.all([page.waitForNavigation({ waitUntil: "load" }), page.click("#ereignisspeichern")]);
  await page.waitForSelector("#ereignisliste tr[data-id]");
  assert.match(await page.textContent("#ereignisliste"), /Maifest Nordheim/);
  assert.deepEqual(queryRows("SELECT BEGINN, ENDE, KOORDX, KOORDY, HEX(BESCHREIBUNG), LASTUSER FROM EREIGNISSE"
    + " WHERE BEZEICHNUNG = 'Maifest Nordheim'"),
  [["2027-05-01 10:00:00", "2027-05-01 18:00:00", "8.65", "50.1225",
    Buffer.from("Bühne am Brunnen\nAusschank").toString("hex").toUpperCase(), "einsatzleiter"]]);
  await page.screenshot({ path: path.join(shots, "ereignisse.png"), fullPage: true });

  // Edited again: the form holds the stored values and keeps the event.
  const id = queryRows("SELECT ID FROM EREIGNISSE WHERE BEZEICHNUNG = 'Maifest Nordheim'")[0][0];
  await Promise.all([page.waitForNavigation({ waitUntil: "load" }),
    page.click(`#ereignisliste tr[data-id="${id}"] a.button`)]);
  assert.equal(await page.inputValue("input[name=keyvalue]"), id);
  assert.equal(await page.inputValue("input[name=beginn_date]"), "01.05.2027");
  assert.match(await page.inputValue("input[name=ende_time]"), /^18:00/);
  assert.equal(await page.inputValue("textarea[name=fieldBESCHREIBUNG]"), "Bühne am Brunnen\nAusschank");
  await page.fill("input[name=ende_time]", "23:30");
  await Promise.all([page.waitForNavigation({ waitUntil: "load" }), page.click("#ereignisspeichern")]);
  assert.deepEqual(queryRows(`SELECT ENDE, HEX(BESCHREIBUNG) FROM EREIGNISSE WHERE ID = ${id}`),
    [["2027-05-01 23:30:00", Buffer.from("Bühne am Brunnen\nAusschank").toString("hex").toUpperCase()]]);
  await page.close();
});
