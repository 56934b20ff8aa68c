// The storm sighting in a real browser: the form opened again shows what is
// stored (priority, equipment, duration, comment, quotes and angle brackets
// too), so that a save or "Als Einsatz eröffnen" keeps what was not changed;
// the storm list names the equipment. The sighting's feedback list takes a
// second workstation's sighting within one live round while the first is
// typing in the form, which keeps what was typed. axe-core finds nothing
// serious or critical on the form. Screenshots go to VEK_SCREENSHOTS or a
// temporary folder.
import { test, after } from "node:test";
import assert from "node:assert/strict";
import path from "node:path";
import { shots, serviceAndBrowser, launchBrowser, closeBrowser, loginOnThePage, queryRows } from "./support/service.mjs";
import { axeViolations } from "./support/axe.mjs";

const run = serviceAndBrowser();
let second;

after(async () => {
  await closeBrowser(second);
});

// The live round is every 30 s; a hang guard with room for a loaded machine.
const ROUND = 45_000;
const EQUIPMENT = ["Industriesauger", "Tauchpumpe", "Kettensäge", "Drehleiter", "Seilwinde", "Größerer Kräftebedarf"];

async function click(page, selector) {
  await Promise.all([page.waitForNavigation({ waitUntil: "load" }), page.click(selector)]);
}

// What the form of the open page shows.
async function formShows(page) {
  return {
    prio: await page.inputValue("#uwprio"),
    dauer: await page.inputValue("#uwdauer"),
    kommentar: await page.inputValue("#uwkommentar"),
    technik: await page.$$eval("#uwtechnik input[type=checkbox]", (boxes) =>
      boxes.filter((b) => b.checked).map((b) => b.id)),
  };
}

function stored(number) {
  const [row] = queryRows(`SELECT STATUS, UWPRIO, UWDAUER, REPLACE(REPLACE(UWKOMMENTAR, CHAR(13), ''), CHAR(10), '|'), UWTECHNIK FROM EINSAETZE WHERE EINSATZNUMMER = ${number}`);
  return row;
}

function listRow(page, number) {
  return page.$$eval("#unwetterliste tbody tr", (trs, n) => trs.map((tr) =>
    [...tr.querySelectorAll("td")].map((td) => td.textContent.trim())).find((cells) => cells[0] === n), String(number));
}

test("a sighting opened again shows what is stored and a save keeps it", async () => {
  await run.context.clearCookies();
  const page = await run.context.newPage();
  await loginOnThePage(page, run.base, "einsatzleiter", "vek", "ELW 1");
  await page.goto(`${run.base}/service.html?showsite=unwetterliste`);
  // The demo's stored sighting: "Mittel", a diving pump.
  assert.deepEqual((await listRow(page, 3)).slice(3, 6), ["Mittel", "ca. 2 Stunden", "Tauchpumpe"]);
  await click(page, "#sichten-3");
  assert.deepEqual(await formShows(page),
    { prio: "2", dauer: "ca. 2 Stunden", kommentar: "Tauchpumpe erforderlich", technik: ["technik2"] });

  // A sighting of its own: "Hoch", pump and winch, texts with quotes and angle brackets.
  const dauer = 'ca. 3 "Std." <bis Mitternacht>';
  const kommentar = 'Keller "Süd" & Garage\n<Strom abschalten>';
  await page.selectOption("#uwprio", "1");
  await page.fill("#uwdauer", dauer);
  await page.check("#technik5");
  await page.fill("#uwkommentar", kommentar);
  await click(page, "#sichtungspeichern");
  assert.deepEqual(stored(3), ["Unwetter", "1", dauer, 'Keller "Süd" & Garage|<Strom abschalten>', "14"]);
  assert.deepEqual((await listRow(page, 3)).slice(3, 6), ["Hoch", dauer, "Tauchpumpe, Seilwinde"]);
  await page.screenshot({ path: path.join(shots, "unwetterliste-namen.png"), fullPage: true });

  // Opened again: the form holds what was saved.
  await click(page, "#sichten-3");
  assert.deepEqual(await formShows(page), { prio: "1", dauer, kommentar, technik: ["technik2", "technik5"] });
  await page.screenshot({ path: path.join(shots, "unwetter-sichtung-wieder.png"), fullPage: true });
  assert.deepEqual(await axeViolations(page), []);

  // Only "Als Einsatz eröffnen" chosen: everything else stays as stored.
  await page.selectOption("#uwstatus", "Erfasst");
  await click(page, "#sichtungspeichern");
  assert.deepEqual(stored(3), ["Erfasst", "1", dauer, 'Keller "Süd" & Garage|<Strom abschalten>', "14"]);
  assert.deepEqual(queryRows("SELECT MELDUNG FROM RUECKMELDUNGEN WHERE EINSATZNUMMER = 3 ORDER BY ID DESC LIMIT 1"),
    [["Unwettereinsatz aus Sichtungsmodul eröffnet"]]);
  assert.equal(await listRow(page, 3), undefined);
  await page.close();
});

test("every item of equipment is named in the storm list", async () => {
  // One storm report per item, and one with all of them.
  const numbers = [];
  for (let i = 0; i <= EQUIPMENT.length; ++i) {
    const codes = i < EQUIPMENT.length ? String(i) : "012345";
    const [[next]] = queryRows("SELECT COALESCE(MAX(EINSATZNUMMER), 0) + 1 FROM EINSAETZE");
    queryRows(`INSERT INTO EINSAETZE (EINSATZNUMMER, STATUS, MELDUNG, ORT, UWPRIO, UWTECHNIK) VALUES (${next}, 'Unwetter', 'Ausrüstung ${codes}', 'Nordheim', '3', '${codes}')`);
    numbers.push(next);
  }
  await run.context.clearCookies();
  const page = await run.context.newPage();
  await loginOnThePage(page, run.base, "einsatzleiter", "vek", "ELW 1");
  await page.goto(`${run.base}/service.html?showsite=unwetterliste`);
  for (const [i, number] of numbers.entries()) {
    const row = await listRow(page, number);
    assert.equal(row[5], i < EQUIPMENT.length ? EQUIPMENT[i] : EQUIPMENT.join(", "), `codes of ${number}`);
    assert.equal(row[3], "Niedrig");
  }
  // The form of the one with all of them has every box ticked.
  await click(page, `#sichten-${numbers.at(-1)}`);
  assert.deepEqual((await formShows(page)).technik, EQUIPMENT.map((_, i) => `technik${i + 1}`));
  await page.close();
});

test("the feedback list of a sighting takes another workstation's sighting while the form is being typed in", async () => {
  const [[number]] = queryRows("SELECT COALESCE(MAX(EINSATZNUMMER), 0) + 1 FROM EINSAETZE");
  queryRows(`INSERT INTO EINSAETZE (EINSATZNUMMER, STATUS, MELDUNG, ORT) VALUES (${number}, 'Unwetter', 'Dach abgedeckt', 'Südheim')`);
  await run.context.clearCookies();
  const one = await run.context.newPage();
  await loginOnThePage(one, run.base, "einsatzleiter", "vek", "ELW 1");
  await one.goto(`${run.base}/service.html?showsite=unwetterliste&einsatznummer=${number}`);
  await one.evaluate(() => { window.vekOhneNeuladen = true; });
  // Never sighted: "Mittel" is offered, nothing ticked.
  assert.deepEqual(await formShows(one), { prio: "2", dauer: "", kommentar: "", technik: [] });
  assert.equal(await one.locator("#rueckmeldungen tbody tr:has(td:not(.keine))").count(), 0);
  await one.fill("#uwkommentar", "Noch in Arbeit");

  second = await launchBrowser();
  const two = await second.newPage();
  await loginOnThePage(two, run.base, "admin", "admin", "Einsatzleitung");
  await two.goto(`${run.base}/service.html?showsite=unwetterliste&einsatznummer=${number}`);
  await two.selectOption("#uwprio", "1");
  await two.check("#technik3");
  await two.fill("#uwdauer", "1 Stunde");
  await click(two, "#sichtungspeichern");

  const message = "Unwettereinsatz gesichtet ## Priorität: Hoch ## Erwartete Dauer: 1 Stunde ## Benötigte Ausrüstung: Kettensäge,  ## Kommentar: ";
  await one.waitForFunction((m) => document.querySelector("#rueckmeldungen tbody")?.textContent.includes(m),
    message, { timeout: ROUND }).catch(() => assert.fail("the feedback list did not change within a round"));
  const cells = await one.$$eval("#rueckmeldungen tbody tr", (trs) => trs.map((tr) =>
    [...tr.querySelectorAll("td")].map((td) => td.textContent.trim())));
  assert.deepEqual(cells.map((c) => c.slice(1)), [["admin", "Einsatzleitung", message.trim()]]);
  // No reload, and what was typed is still there.
  assert.equal(await one.evaluate(() => window.vekOhneNeuladen), true);
  assert.equal(await one.inputValue("#uwkommentar"), "Noch in Arbeit");
  await one.screenshot({ path: path.join(shots, "unwetter-rueckmeldungen-live.png"), fullPage: true });
  await one.close();
  await two.close();
});
