// Operations and a map layer posted through the data-exchange interface, as
// a command-post user sees them in a real browser (headless Chromium): the
// new operation stands in the operation list, the interface user's layer
// is listed in the situation map, read-only.
import { test } from "node:test";
import assert from "node:assert/strict";
import path from "node:path";
import { shots, serviceAndBrowser, loginOnThePage, queryRows } from "./support/service.mjs";

const run = serviceAndBrowser(["API:Aktiv=1"]);

async function post(target, token, body) {
  const answer = await fetch(`${run.base}${target}`, {
    method: "POST", headers: { Authorization: `Bearer ${token}` }, body,
  });
  assert.equal(answer.status, 200, target);
  assert.equal(await answer.text(), "");
}

test("an operation and a layer from the interface appear in the browser", async () => {
  const login = await fetch(`${run.base}/jwt`, {
    method: "POST", body: JSON.stringify({ action: "login", username: "API_Zentrale", password: "vek" }),
  });
  assert.equal(login.status, 200);
  const token = await login.text();
  await post("/api/posteinsaetze", token, JSON.stringify([{
    UNIQUE_ID: "sync-browser-1", EROEFF: Math.floor(Date.now() / 1000), EINSATZART: "B", STICHWORT: "B 1", STICHWORT_KLARTEXT: "Kleinbrand",
    MELDUNG: "Rauch aus Gartenhaus <Schuppen>", ORT: "Nordheim", STRASSE: "Marktplatz", HAUSNUMMER: "3",
  }]));
  const [[number]] = queryRows("SELECT EINSATZNUMMER FROM EINSAETZE WHERE UNIQUE_ID = 'sync-browser-1'");
  await post("/api/postlagekarte", token, "<Punkt Name=\"Sammelstelle\"/>");

  const page = await run.context.newPage();
  await loginOnThePage(page, run.base, "einsatzleiter", "vek", "ELW 1");
  await page.goto(`${run.base}/service.html?showsite=einsatzliste`);
  const list = await page.textContent("body");
  assert.ok(list.includes(number), `operation ${number} in the list`);
  assert.ok(list.includes("Rauch aus Gartenhaus <Schuppen>") || list.includes("B 1"), "its keyword or message");
  await page.screenshot({ path: path.join(shots, "schnittstelle-einsatzliste.png"), fullPage: true });

  await page.goto(`${run.base}/service.html?showsite=lagekarte`);
  const layers = await page.$$eval("#ebene option", (o) => o.map((x) => x.textContent));
  assert.ok(layers.includes("Lagekarte_api_zentrale (VEKsync)"), JSON.stringify(layers));
  await page.selectOption("#ebene", { label: "Lagekarte_api_zentrale (VEKsync)" });
  await page.waitForFunction(() => document.getElementById("ebenenhinweis")?.textContent === "nur Anzeige");
  await page.screenshot({ path: path.join(shots, "schnittstelle-lagekarte.png") });
});
