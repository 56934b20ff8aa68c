// Uploads in a real browser (headless Chromium): the command post attaches
// a file to a message of the standing situation and sees it among the
// message's file links; an administrator uploads a file in the wiki's file
// dialog and sees it in the category's list; the command post uploads a
// vek.json on the operation list and sees the new operation there.
import { test } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { shots, serviceAndBrowser, loginOnThePage, queryRows } from "./support/service.mjs";

const run = serviceAndBrowser();

test("a message gets an attachment in its view", async () => {
  const page = await run.context.newPage();
  await loginOnThePage(page, run.base, "einsatzleiter", "vek", "ELW 1");
  await page.goto(`${run.base}/service.html?showlagesite=lageselect`);
  await Promise.all([page.waitForNavigation({ waitUntil: "load" }), page.click("#lagewahl1")]);
  await page.click("#eintrag10 a.fg-dark");
  await page.waitForSelector("#eintrag h3");
  assert.match(await page.textContent("#eintraganlagen"), /Keine Anlagen\./);
  const pdf = Buffer.from("%PDF-1.4\r\n%\xe2\xe3\r\n1 0 obj\r\n", "latin1");
  await page.setInputFiles("#eintragdetail input[name=anlage]",
    { name: "Pegelstände.pdf", mimeType: "application/pdf", buffer: pdf });
  await page.click("#eintragdetail .anlageform button");
  const link = page.locator("#eintraganlagen a", { hasText: "Pegelstände.pdf" });
  await link.waitFor();
  await page.screenshot({ path: path.join(shots, "uploads-anlage.png"), fullPage: true });
  // The stored bytes, the row and the link that delivers them.
  const stored = path.join(run.folder, "uploads", "nachrichten", "1", "10", "Pegelstände.pdf");
  assert.deepEqual(fs.readFileSync(stored), pdf);
  assert.deepEqual(queryRows("SELECT FILENAME, LAGE, NACHRICHT FROM LF_NACHRICHTEN_ANLAGEN WHERE NACHRICHT = 10"),
    [["Pegelstände.pdf", "1", "10"]]);
  const answer = await page.request.get(`${run.base}/${await link.getAttribute("href")}`);
  assert.equal(answer.status(), 200);
  assert.deepEqual(Buffer.from(await answer.body()), pdf);
  // The message list marks the message with the attachment sign.
  await page.locator("#eintrag10 .mif-attachment").waitFor();
  // The demo's message 7 lists its attachment from the installation's folder.
  await page.click("#eintrag7 a.fg-dark");
  await page.locator("#eintraganlagen a", { hasText: "Lagekarte.pdf" }).waitFor();
  await page.close();
});

test("a file uploaded in the wiki's file dialog is listed there", async () => {
  await run.context.clearCookies();
  const page = await run.context.newPage();
  await loginOnThePage(page, run.base, "admin", "admin", "Administrator");
  await page.goto(`${run.base}/wikidlg.html?typ=files&kat=technik`);
  await page.setInputFiles("#wikiupload input[name=datei]",
    { name: "Schaltplan Pumpe.png", mimeType: "image/png", buffer: Buffer.from("\x89PNG\r\n\x1a\n", "latin1") });
  await Promise.all([page.waitForNavigation({ waitUntil: "load" }), page.click("#wikiupload button")]);
  assert.match(page.url(), /action=wikiupload&typ=files&kat=technik$/);
  const row = page.locator("#wikidateien tr", { hasText: "Schaltplan Pumpe.png" });
  await row.waitFor();
  assert.ok(await page.locator("#wikidateien tr", { hasText: "Pumpenplan.pdf" }).count(), "the files before stay");
  await page.screenshot({ path: path.join(shots, "uploads-wiki.png"), fullPage: true });
  await page.close();
});

test("an ELW user uploads a vek.json and sees the new operation", async () => {
  await run.context.clearCookies();
  const page = await run.context.newPage();
  await loginOnThePage(page, run.base, "einsatzleiter", "vek", "ELW 1");
  await page.goto(`${run.base}/service.html?showsite=einsatzliste`);
  const document = {
    versEinsatzion: "0.2",
    basicData: {
      externalID: "LS-0815", keyword: "B3 Scheunenbrand", situation: "Scheune brennt in voller Ausdehnung",
      location: { completeAddress: "Feldweg 3, Südheim", geoLocation: { lat: 50.1, lng: 8.7 } },
    },
    journal: [{ type: "SITUATION", text: "Erstmeldung der Leitstelle", editor: "lst" }],
    units: [], sections: [],
  };
  await page.setInputFiles("#einsatzupload input[name=datei]",
    { name: "vek.json", mimeType: "application/json", buffer: Buffer.from(JSON.stringify(document), "utf8") });
  await Promise.all([page.waitForNavigation({ waitUntil: "load" }), page.click("#einsatzupload button")]);
  const [[number]] = queryRows("SELECT EINSATZNUMMER FROM EINSAETZE WHERE INTERNE_NUMMER = 'LS-0815'");
  const row = page.locator("#einsatzliste tr", { hasText: "Scheunenbrand" });
  await row.waitFor();
  assert.match(await row.textContent(), new RegExp(`^${number}`));
  assert.match(await row.textContent(), /Scheune brennt in voller Ausdehnung/);
  await page.screenshot({ path: path.join(shots, "uploads-einsatz.png"), fullPage: true });
  await page.close();
});
