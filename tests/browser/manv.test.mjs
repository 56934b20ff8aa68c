// The MANV page of operation 1 in a real browser (headless Chromium), with
// the stand-in central server on the service's telegram link and the
// stand-in IVENA side joined to it: from the ELW page a command-post user
// opens the MANV page, records a casualty with the allocation data, saves
// the board of the section "Rettungsdienst", asks for the casualty's
// hospital allocation (the stand-in's allocation page opens) and is told
// that a casualty without allocation data cannot be allocated. Screenshots
// go to VEK_SCREENSHOTS or a temporary folder.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import path from "node:path";
import {
  shots, startService, stopService, launchBrowser, closeBrowser, queryRows, loginOnThePage, startPeer,
} from "./support/service.mjs";

const binaryDir = process.env.VEK_BINARY_DIR || path.resolve("..", "..", "build");
const run = {};

before(async () => {
  run.central = await startPeer([path.join(binaryDir, "tests", "vekserver_standin"), "--port", "0",
    "--max-seconds", "600"]);
  Object.assign(run, await startService([`VEK-Server:Port=${run.central.port}`]));
  run.ivena = await startPeer([path.join(binaryDir, "tests", "ivena_standin"), "--dir", run.folder,
    "--delay-ms", "200", "--max-seconds", "600"]);
  const end = Date.now() + 30000;
  while (!run.ivena.lines.includes("CONNECT")) {
    if (Date.now() > end) throw new Error("the IVENA stand-in does not reach the central server");
    await new Promise((r) => setTimeout(r, 100));
  }
  run.context = await launchBrowser();
});

after(async () => {
  await closeBrowser(run.context);
  if (run.ivena) await run.ivena.stop();
  await stopService();
  if (run.central) await run.central.stop();
});

async function answer(page, pattern) {
  await page.waitForFunction((p) => new RegExp(p).test(document.getElementById("manvantwort").textContent),
    pattern.source);
}

const casualty = (name) => `#verletzte tr[data-name="${name}"]`;

test("a casualty is recorded, a board saved and the casualty allocated", async () => {
  const page = await run.context.newPage();
  await loginOnThePage(page, run.base, "einsatzleiter", "vek", "ELW 1");
  await page.goto(`${run.base}/service.html?showsite=elweinsatz&einsatznummer=1`);
  await page.screenshot({ path: path.join(shots, "manv_elwlink.png"), clip: { x: 0, y: 0, width: 1280, height: 360 } });
  await Promise.all([page.waitForNavigation({ waitUntil: "load" }), page.click("#manvlink")]);
  assert.match(await page.textContent("#manvkopf h2"), /MANV – Einsatz 1/);
  // The demo's casualty and board line, and the operation's IVENA incident.
  await page.waitForSelector(casualty("Hoffmann"));
  const rescue = '#manvtafel tr[data-abschnitt="107"]';
  assert.equal(await page.inputValue(`${rescue} input[name=fieldGEMELDET_GELB]`), "1");
  assert.equal(await page.inputValue(`${rescue} input[name=fieldGEMELDET_RTW]`), "2");
  assert.match(await page.textContent("#ivenastand"), /MANV-MUSTERKREIS-0815/);
  await page.screenshot({ path: path.join(shots, "manv_seite.png"), fullPage: true });

  // A new casualty.
  await page.fill("#v_name", "Brandt");
  await page.fill("#v_vorname", "Ole");
  await page.selectOption("#v_sichtung", "I");
  await page.fill("#v_rmi", "353");
  await page.fill("#v_alter", "61");
  await page.fill("#v_prio", "1");
  await page.fill("#v_verletzung", "Inhalationstrauma");
  await page.click("#verletztspeichern");
  await answer(page, /^Verletzter gespeichert\.$/);
  await page.waitForSelector(casualty("Brandt"));
  const [[id, number, category]] = queryRows(
    "SELECT ID, EINSATZNUMMER, SICHTUNGSKATEGORIE FROM PATIENTEN WHERE NAME = 'Brandt'");
  assert.deepEqual([number, category], ["1", "I"]);
  assert.deepEqual(queryRows(`SELECT ADD_USER, EINTRAG FROM PATIENTENVERLAUF WHERE PATID = ${id}`),
    [["einsatzleiter", 'Sichtung mit der Kategorie "I" gespeichert.']]);

  // The board of the section: two red, five green, three RTW, the yellow line cleared.
  await page.fill(`${rescue} input[name=fieldGEMELDET_ROT]`, "2");
  await page.fill(`${rescue} input[name=fieldGEMELDET_GRUEN]`, "5");
  await page.fill(`${rescue} input[name=fieldGEMELDET_GELB]`, "0");
  await page.fill(`${rescue} input[name=fieldGEMELDET_RTW]`, "3");
  await page.click(`${rescue} .tafelspeichern`);
  await answer(page, /^Tafel Rettungsdienst gespeichert\.$/);
  assert.deepEqual(queryRows("SELECT BESCHREIBUNG, ANZAHL FROM EA_SCHAEDEN WHERE EA_ID = 107 ORDER BY ID"),
    [["Patient ROT", "2"], ["Patient GRÜN", "5"]]);
  assert.deepEqual(queryRows("SELECT BEZEICHNUNG, ANZAHL FROM RESSOURCEN_EINSATZ WHERE ABSCHNITT_ID = 107"),
    [["RTW", "3"]]);
  assert.equal(await page.inputValue(`${rescue} input[name=fieldGEMELDET_GELB]`), "");
  await page.locator("section", { has: page.locator("#manvtafel") })
    .screenshot({ path: path.join(shots, "manv_tafel.png") });

  // The allocation: the stand-in's page opens in a new window.
  const [popup] = await Promise.all([
    run.context.waitForEvent("page"),
    page.click(`${casualty("Brandt")} .zuweisen`),
  ]);
  await popup.waitForLoadState("load");
  assert.match(await popup.textContent("body"), new RegExp(`Patient ${id} Brandt`));
  assert.match(await popup.textContent("#ziel"), /Klinikum Nordheim/);
  await popup.screenshot({ path: path.join(shots, "manv_ivena_zuweisung.png") });
  await popup.close();
  await answer(page, new RegExp(`^Zuweisung für Verletzten Nr\\. ${id}: IVENA-Zuweisung öffnen$`));
  assert.deepEqual(queryRows(
    `SELECT ANST_ID, CLOSE_TIME IS NOT NULL FROM AUFGABEN WHERE WERT = '3|${id}' AND TEXT = 'IVENA MANV Zuweisung'`),
    [["1", "1"]]);

  // A casualty without allocation data is refused with the reason phrase.
  await page.click(`${casualty("k.A.")} .zuweisen`);
  await answer(page, /^Patient benötigt einen PZC$/);
  assert.match(await page.getAttribute("#manvantwort", "class"), /\bfehler\b/);
  await page.screenshot({ path: path.join(shots, "manv_ohne_pzc.png"), fullPage: true });
  await page.close();
});
