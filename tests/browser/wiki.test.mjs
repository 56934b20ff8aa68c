// The wiki in a real browser (headless Chromium): an administrator opens a
// page that does not exist yet, creates it from the "Seite erstellen" link,
// inserts a file reference with the file dialog (a popup) at the caret,
// saves and follows the file link; a text holding "&amp;" and "</textarea>"
// survives two rounds through the edit form unchanged.
import { test } from "node:test";
import assert from "node:assert/strict";
import path from "node:path";
import { shots, serviceAndBrowser, queryRows, loginOnThePage } from "./support/service.mjs";

const run = serviceAndBrowser();

function storedText(category, page) {
  const rows = queryRows(
    `SELECT HEX(WIKI) FROM wiki_eintraege WHERE KATEGORIE = '${category}' AND BEZEICHNUNG = '${page}'`);
  return rows.length ? Buffer.from(rows[0][0], "hex").toString("utf8") : null;
}

test("a new page gets a file reference from the dialog and shows the file link", async () => {
  const page = await run.context.newPage();
  await loginOnThePage(page, run.base, "admin", "admin", "Administrator");
  await page.goto(`${run.base}/service.html?wiki=start:index`);
  assert.equal((await page.textContent("main h1")).trim(), "Wiki Musterkreis");
  await page.screenshot({ path: path.join(shots, "wiki-start.png"), fullPage: true });
  await page.goto(`${run.base}/service.html?wiki=Technik:Hochwasser`);
  assert.match(await page.textContent("main h2"), /Seite nicht vorhanden/);
  await page.screenshot({ path: path.join(shots, "wiki-fehlt.png"), fullPage: true });
  await Promise.all([page.waitForURL(/wikiedit=Technik:Hochwasser$/), page.click("text=Seite erstellen")]);

  const area = page.locator("#content");
  assert.equal(await area.inputValue(), "===== Neue Seite =====");
  await area.fill("==== Hochwasser ====\nPlan: \nEnde");
  // caret after "Plan: "
  await area.evaluate((el) => { const at = el.value.indexOf("Plan: ") + 6; el.setSelectionRange(at, at); });
  const [dialog] = await Promise.all([run.context.waitForEvent("page"), page.click("#dateien")]);
  await dialog.waitForLoadState("load");
  assert.match(dialog.url(), /wikidlg\.html\?typ=files&kat=technik$/);
  await dialog.screenshot({ path: path.join(shots, "wiki-dateidialog.png"), fullPage: true });
  await dialog.locator("tr", { hasText: "Pumpenplan.pdf" }).locator("button").click();
  // the category as the form holds it; files are found without regard to case
  assert.equal(await area.inputValue(), "==== Hochwasser ====\nPlan: {{technik:Pumpenplan.pdf}}\nEnde");
  await dialog.close();
  await page.screenshot({ path: path.join(shots, "wiki-bearbeiten.png"), fullPage: true });

  await Promise.all([page.waitForNavigation({ waitUntil: "load" }), page.click("#speichern")]);
  assert.equal((await page.textContent("main h2")).trim(), "Hochwasser");
  const link = page.locator("main a", { hasText: "Pumpenplan.pdf" });
  assert.equal(await link.getAttribute("href"),
    "/wikifile/technik:Pumpenplan.pdf?wikifile=technik:Pumpenplan.pdf");
  await page.screenshot({ path: path.join(shots, "wiki-gespeichert.png"), fullPage: true });
  const answer = await page.request.get(`${run.base}/wikifile/technik:Pumpenplan.pdf?wikifile=technik:Pumpenplan.pdf`);
  assert.equal(answer.status(), 200);
  assert.equal(answer.headers()["content-type"].split(";")[0], "application/pdf");
  assert.equal(storedText("technik", "hochwasser"),
    "==== Hochwasser ====\r\nPlan: {{technik:Pumpenplan.pdf}}\r\nEnde\r\n");
  await page.close();
});

test("entities and a closing text-area tag survive two edits", async () => {
  const page = await run.context.newPage();
  const text = "A &amp; B </textarea> C\n{kat} {sql}x{/sql} **fett**";
  const stored = text.replaceAll("\n", "\r\n") + "\r\n";
  for (let round = 0; round < 2; ++round) {
    await page.goto(`${run.base}/service.html?wikiedit=zeichen:test`);
    if (round === 0) await page.locator("#content").fill(text);
    else assert.equal(await page.locator("#content").inputValue(), text);
    assert.equal(await page.locator("#wiki_fieldSITE").inputValue(), "test");
    await Promise.all([page.waitForNavigation({ waitUntil: "load" }), page.click("#speichern")]);
    assert.equal(storedText("zeichen", "test"), stored, `round ${round}`);
  }
  await page.goto(`${run.base}/service.html?wiki=zeichen:test`);
  assert.match(await page.textContent("main"), /A & B/);
  await page.close();
});
