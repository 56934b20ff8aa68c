// Reports in a real browser (headless Chromium): a user of the command post
// opens the operation page and follows "Bericht (PDF)"; the collection
// point's user prints a patient's label and wristband from the list. The
// answers are PDF documents (checked with poppler's pdfinfo); the first
// report page is rendered into the screenshots folder beside the pages.
import { test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { shots, serviceAndBrowser } from "./support/service.mjs";

const run = serviceAndBrowser();

function pdfInfo(bytes, name) {
  const file = path.join(shots, name);
  fs.writeFileSync(file, bytes);
  const out = execFileSync("pdfinfo", [file], { encoding: "utf-8" });
  return { file, pages: Number(/Pages:\s+(\d+)/.exec(out)[1]), size: /Page size:\s+(.*) pts/.exec(out)[1] };
}

async function login(page, user, password, funktion) {
  await run.context.clearCookies();
  await page.goto(`${run.base}/`);
  await page.fill("#benutzer", user);
  await page.fill("#passwort", password);
  await page.fill("#funktion", funktion);
  await Promise.all([page.waitForURL(/showsite=start$/), page.click("button[type=submit]")]);
}

test("the operation page links the operation report as PDF", async () => {
  const page = await run.context.newPage();
  await login(page, "einsatzleiter", "vek", "ELW 1");
  await page.goto(`${run.base}/service.html?showsite=einsatzinfo&einsatznummer=1`);
  const link = page.locator("a", { hasText: "Bericht (PDF)" });
  assert.equal(await link.count(), 1);
  await page.screenshot({ path: path.join(shots, "einsatzinfo-bericht.png"), fullPage: true });
  const href = await link.getAttribute("href");
  assert.equal(href, "report.pdf?name=einsatz&einsatznummer=1");
  const answer = await page.request.get(new URL(href, page.url()).toString());
  assert.equal(answer.status(), 200);
  assert.match(answer.headers()["content-type"], /^application\/pdf/);
  const info = pdfInfo(await answer.body(), "einsatzbericht.pdf");
  assert.ok(info.pages >= 8 && info.pages <= 10, `pages: ${info.pages}`);
  assert.equal(info.size, "595 x 842");
  execFileSync("pdftoppm", ["-r", "60", "-png", "-f", "1", "-l", "1", info.file,
    path.join(shots, "einsatzbericht-seite")]);
  await page.close();
});

test("the collection point prints a patient's label and wristband", async () => {
  const page = await run.context.newPage();
  await login(page, "uhsleitung", "vek", "*UHS*UHS Nordheim");
  const row = page.locator("tr", { hasText: "U-001" });
  assert.equal(await row.count(), 1);
  await page.screenshot({ path: path.join(shots, "uhs-etiketten.png"), fullPage: true });
  for (const [text, size] of [["Etikett", "230 x 142"], ["Armband", "153 x 48"]]) {
    const href = await row.locator("a", { hasText: text }).getAttribute("href");
    const answer = await page.request.get(new URL(href, page.url()).toString());
    assert.equal(answer.status(), 200, text);
    const info = pdfInfo(await answer.body(), `${text}.pdf`);
    assert.deepEqual([info.pages, info.size], [1, size], text);
  }
  await page.close();
});

test("the operation and ELW pages link the communication plan as PDF", async () => {
  const page = await run.context.newPage();
  await login(page, "einsatzleiter", "vek", "ELW 1");
  for (const site of ["einsatzinfo", "elweinsatz"]) {
    await page.goto(`${run.base}/service.html?showsite=${site}&einsatznummer=1`);
    const link = page.locator("a", { hasText: "Kommunikationsplan (PDF)" });
    assert.equal(await link.count(), 1, site);
    assert.equal(await link.getAttribute("href"), "report.pdf?name=kommplan&einsatznummer=1", site);
    await page.screenshot({ path: path.join(shots, `${site}-kommplan.png`) });
  }
  const href = await page.locator("a", { hasText: "Kommunikationsplan (PDF)" }).getAttribute("href");
  const answer = await page.request.get(new URL(href, page.url()).toString());
  assert.equal(answer.status(), 200);
  assert.match(answer.headers()["content-type"], /^application\/pdf/);
  const info = pdfInfo(await answer.body(), "kommplan.pdf");
  assert.deepEqual([info.pages, info.size], [2, "842 x 595"]);
  execFileSync("pdftoppm", ["-r", "96", "-png", info.file, path.join(shots, "kommplan-seite")]);
  // An operation without sections answers with the text.
  const none = await page.request.get(`${run.base}/report.pdf?name=kommplan&einsatznummer=2`);
  assert.match(none.headers()["content-type"], /^text\/plain/);
  assert.match(await none.text(), /^Es wurden noch keine Abschnitte angelegt\./);
  await page.close();
});
