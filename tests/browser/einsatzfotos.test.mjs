// Operation photos in a real browser (headless Chromium): on the ELW page of
// operation 2 a command-post user uploads a 4000 x 3000 photo with a GPS
// position (made for the test with libjpeg-turbo and libexif), sees it in
// the photo list as a preview of 319 x 239 with its position, opens the
// stored 2000 x 1500 picture from it, and gets the refusal shown for a
// file that is no JPEG. Screenshots go to
// VEK_SCREENSHOTS or a temporary folder.
import { test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { shots, sourceDir, serviceAndBrowser, queryRows, loginOnThePage } from "./support/service.mjs";

const run = serviceAndBrowser();
const binaryDir = process.env.VEK_BINARY_DIR || path.join(sourceDir, "build");

function photo(folder, name, ...options) {
  const file = path.join(folder, name);
  execFileSync(path.join(binaryDir, "tests", "jpeg_fixture"), [file, ...options]);
  return file;
}

test("an ELW user uploads a photo and sees it with its position", async () => {
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), "vekweb-fotos-"));
  try {
    const file = photo(folder, "Einsatzstelle Nord.jpg", "4000", "3000", "texture", "gps=48.137154,N,11.576124,E");
    const page = await run.context.newPage();
    await loginOnThePage(page, run.base, "einsatzleiter", "vek", "ELW 1");
    await page.goto(`${run.base}/service.html?showsite=elweinsatz&einsatznummer=2`);
    assert.equal(await page.$$eval("#fotoliste figure", (f) => f.length), 0);
    await page.screenshot({ path: path.join(shots, "elw_fotos_leer.png"), fullPage: true });

    await page.setInputFiles("#fotodatei", file);
    await page.click("#fotohochladen");
    await page.waitForSelector("#fotoliste figure img");
    await page.waitForFunction(() => document.querySelector("#fotoliste figure img").naturalWidth > 0);
    const shown = await page.$eval("#fotoliste figure", (f) => ({
      width: f.querySelector("img").naturalWidth,
      height: f.querySelector("img").naturalHeight,
      text: f.querySelector("figcaption").textContent,
    }));
    // Scaled by the stored photos' rule: the single-precision factor 320/2000, truncated.
    assert.deepEqual([shown.width, shown.height], [319, 239]);
    assert.equal(await page.getAttribute("#fotoliste figure img", "loading"), "lazy");
    const [full] = await Promise.all([
      run.context.waitForEvent("page"), page.click("#fotoliste figure a")]);
    await full.waitForLoadState();
    assert.deepEqual(await full.$eval("img", (i) => [i.naturalWidth, i.naturalHeight]), [2000, 1500]);
    await full.close();
    assert.match(shown.text, /Einsatzstelle Nord\.jpg/);
    assert.match(shown.text, /einsatzleiter/);
    assert.match(shown.text, /48,137154 \/ 11,576124/);
    assert.equal((await page.textContent("#fotoantwort")).trim(), "Upload beendet.");
    assert.deepEqual(queryRows("SELECT EINSATZNUMMER, FILENAME, ROUND(KOORDY, 6) FROM EINSATZ_FOTOS WHERE EINSATZNUMMER = 2"),
      [["2", "Einsatzstelle Nord.jpg", "48.137154"]]);
    await page.locator("#fotokarte").scrollIntoViewIfNeeded();
    await page.screenshot({ path: path.join(shots, "elw_fotos.png"), fullPage: true });

    // A file of another kind: the refusal, nothing new in the list.
    const text = path.join(folder, "notiz.txt");
    fs.writeFileSync(text, "kein Bild");
    await page.setInputFiles("#fotodatei", text);
    await page.click("#fotohochladen");
    await page.waitForFunction(() => document.getElementById("fotoantwort").textContent.startsWith("Ungültig"));
    assert.equal((await page.textContent("#fotoantwort")).trim(), "Ungültiger Dateiupload: saveeinsatzfoto - .txt");
    assert.equal(await page.$$eval("#fotoliste figure", (f) => f.length), 1);
    await page.screenshot({ path: path.join(shots, "elw_fotos_abgelehnt.png"), fullPage: true });
    await page.close();
  } finally {
    fs.rmSync(folder, { recursive: true, force: true });
  }
});
