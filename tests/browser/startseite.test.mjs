// The start page and the documents page in a real browser (headless
// Chromium): the start box of a function that is a resource on an
// operation, the vehicle status board in the colours of the options, the
// open-message badge of a user in the standing situation, and the documents
// page whose links download the files of the folder dokumente.
import { test } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import {
  shots, serviceAndBrowser, queryRows, loginOnThePage,
} from "./support/service.mjs";

const run = serviceAndBrowser();

// A colour number of the options ($00BBGGRR) as the browser computes it.
function rgb(option) {
  const [[value]] = queryRows(`SELECT WERT FROM OPTIONEN WHERE NAME = '${option}'`);
  const n = Number(value);
  return `rgb(${n & 0xff}, ${(n >> 8) & 0xff}, ${(n >> 16) & 0xff})`;
}

test("start box and status board of a resource on an operation", async () => {
  await run.context.clearCookies();
  const page = await run.context.newPage();
  await loginOnThePage(page, run.base, "einsatzleiter", "vek", "ELW 1");
  assert.match(page.url(), /showsite=start$/);
  // (the start page's list makes the box's heading one under its card's)
  assert.equal((await page.textContent(".startbox h3")).trim(), "Ihr Einsatz");
  assert.equal(await page.$(".startbox h5"), null);
  const [[nummer]] = queryRows("SELECT EINSATZNUMMER FROM EINSATZMITTEL WHERE RUFNAME = 'ELW 1'");
  assert.ok(await page.$(`.startbox a[href="service.html?showsite=einsatzinfo&einsatznummer=${nummer}"]`),
    "the box links the operation of ELW 1");

  // The board: the call sign on the colour of a dispatched resource, its
  // status cell in the colour of status 3.
  const cells = await page.$$eval("td", (tds) => tds
    .filter((td) => td.textContent === "ELW 1" && td.style.width === "165px")
    .map((td) => [getComputedStyle(td).backgroundColor,
      getComputedStyle(td.nextElementSibling).backgroundColor, td.nextElementSibling.textContent]));
  assert.equal(cells.length, 1, JSON.stringify(cells));
  assert.deepEqual(cells[0].slice(0, 2), [rgb("DISPONIERTCOLOR"), rgb("STATUS3FARBE")]);
  assert.equal(await page.$("#commandinfo"), null, "no situation chosen: no badge");
  await page.screenshot({ path: path.join(shots, "startseite.png"), fullPage: true });
  await page.close();
});

test("the badge shows the open messages of the standing situation", async () => {
  await run.context.clearCookies();
  const page = await run.context.newPage();
  // The login into the standing situation, sent as the form would send it.
  const answer = await run.context.request.post(`${run.base}/service.html`, {
    form: { action: "anmelden", benutzer: "abschnitt", passwort: "vek", funktion: "Abschnitt Nord",
      showdauerlage: "1" },
  });
  assert.equal(answer.status(), 200);
  const [[open]] = queryRows("SELECT COUNT(*) FROM LF_NACHRICHTEN_EMPF WHERE LAGE = 1 AND " +
    "EMPFAENGER = 'Abschnitt Nord' AND (STATUS IS NULL OR STATUS <> 'Erledigt')");
  assert.ok(Number(open) > 0, "the demo data has open messages for Abschnitt Nord");
  await page.goto(`${run.base}/service.html?showsite=start`);
  assert.equal((await page.textContent("#commandinfo a")).trim(), open);
  await page.screenshot({ path: path.join(shots, "badge.png") });
  await page.close();
});

test("the documents page lists the folder and its links download the files", async () => {
  await run.context.clearCookies();
  const page = await run.context.newPage();
  await loginOnThePage(page, run.base, "einsatzleiter", "vek", "ELW 1");
  await Promise.all([page.waitForNavigation({ waitUntil: "load" }), page.click('a.kachel[href$="showsite=dokumente"]')]);
  assert.equal(await page.title(), "Dokumente – VEKweb");
  const links = await page.$$eval("#dokumente a", (as) => as.map((a) => [a.textContent, a.href]));
  const names = links.map(([name]) => name).sort();
  const expected = fs.readdirSync(path.join(run.folder, "dokumente")).filter((n) => !n.startsWith(".")).sort();
  assert.deepEqual(names, expected);
  for (const [name, href] of links) {
    assert.match(href, /\/openfile\/[^?]+\?showfile=[A-Za-z0-9%]+$/);
    // The download carries the session cookie of the page.
    const got = await run.context.request.get(href);
    assert.equal(got.status(), 200, name);
    assert.deepEqual(Buffer.from(await got.body()), fs.readFileSync(path.join(run.folder, "dokumente", name)), name);
  }
  await page.screenshot({ path: path.join(shots, "dokumente.png"), fullPage: true });
  await page.close();
});

test("the start page brings the status board up to date by itself every 30 s", async () => {
  await run.context.clearCookies();
  const page = await run.context.newPage();
  await page.clock.install();
  await loginOnThePage(page, run.base, "einsatzleiter", "vek", "ELW 1");
  const statusOf = (rufname) => page.$$eval("#fahrzeugtableau td", (tds, name) => {
    const cell = tds.find((td) => td.textContent === name && td.style.width === "165px");
    return cell ? cell.nextElementSibling.querySelector("b").textContent : null;
  }, rufname);
  const [[before]] = queryRows("SELECT STATUS FROM EINSATZMITTEL WHERE RUFNAME = 'ELW 1'");
  assert.equal(await statusOf("ELW 1"), before);
  const next = before === "6" ? "2" : "6";
  queryRows(`UPDATE EINSATZMITTEL SET STATUS = '${next}' WHERE RUFNAME = 'ELW 1'`);
  assert.equal(await statusOf("ELW 1"), before, "the page shows what it was sent");
  // The page's timers run on the test's clock (which also goes on by itself).
  const fragment = page.waitForResponse((r) => r.url().includes("ajax=tableau"));
  await page.clock.runFor(31000);
  assert.equal((await fragment).status(), 200);
  // The fragment is in; its rows replace the board's (polled in real time,
  // the page's own timers are the test's).
  let shown = null;
  for (let i = 0; i < 50 && shown !== next; ++i) {
    shown = await statusOf("ELW 1");
    if (shown !== next) await new Promise((r) => setTimeout(r, 100));
  }
  assert.equal(shown, next);
  await page.screenshot({ path: path.join(shots, "startseite-aktualisiert.png"), fullPage: true });
  queryRows(`UPDATE EINSATZMITTEL SET STATUS = '${before}' WHERE RUFNAME = 'ELW 1'`);
  await page.close();
});
