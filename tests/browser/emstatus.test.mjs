// A unit dispatched and its status sent by an interface client, as a
// command-post user sees it in a real browser (headless Chromium): the
// client dispatches "MTW 1" to operation 2 through /api/dispoem, the ELW
// page lists it in its units card, and the status 4 the client then sends
// on the WebSocket channel (the README's python3 client) shows in that card
// without a reload.
import { test } from "node:test";
import assert from "node:assert/strict";
import path from "node:path";
import { execFileSync } from "node:child_process";
import { shots, serviceAndBrowser, loginOnThePage, queryRows } from "./support/service.mjs";

const run = serviceAndBrowser(["API:Aktiv=1"]);
// The live round is every 30 s; a hang guard with room for a loaded machine.
const ROUND = 45_000;
const unitStatus = (rufname) => `#einsatzmittel tr[data-rufname="${rufname}"] .statuszahl`;

// Sends one message with a Bearer token and closes the connection (the
// system's python3, which the Python tests use, has python3-websockets).
const SENDER = `
import asyncio, sys, websockets
async def main(url, token, text):
    async with websockets.connect(url, extra_headers={"Authorization": "Bearer " + token}) as ws:
        await ws.recv()          # the welcome event
        await ws.send(text)
asyncio.run(main(*sys.argv[1:4]))
`;

test("a unit status sent by an interface client shows on the ELW page", async () => {
  const login = await fetch(`${run.base}/jwt`, {
    method: "POST", body: JSON.stringify({ action: "login", username: "api_zentrale", password: "vek" }),
  });
  assert.equal(login.status, 200);
  const token = await login.text();
  const [[uid]] = queryRows("SELECT UNIQUE_ID FROM EINSAETZE WHERE EINSATZNUMMER = 2");
  const dispo = await fetch(`${run.base}/api/dispoem`, {
    method: "POST", headers: { Authorization: `Bearer ${token}` },
    body: JSON.stringify([{ RUFNAME: "MTW 1", EINSATZ_UNIQUE_ID: uid }]),
  });
  assert.equal(dispo.status, 200);
  assert.deepEqual(queryRows("SELECT EINSATZ, STATUS FROM EINSATZMITTEL WHERE RUFNAME = 'MTW 1'"), [["2", "2"]]);

  const page = await run.context.newPage();
  await loginOnThePage(page, run.base, "einsatzleiter", "vek", "ELW 1");
  await page.goto(`${run.base}/service.html?showsite=elweinsatz&einsatznummer=2`);
  await page.waitForSelector(unitStatus("MTW 1"));
  assert.equal(await page.textContent(unitStatus("MTW 1")), "2");

  const ws = run.base.replace(/^http/, "ws") + "/";
  execFileSync("/usr/bin/python3", ["-c", SENDER, ws, token,
    JSON.stringify({ Typ: "EM", Art: "STATUS", Rufname: "MTW 1", Status: "4" })], { timeout: 30_000 });
  await page.waitForFunction((sel) => document.querySelector(sel)?.textContent === "4", unitStatus("MTW 1"),
    { timeout: ROUND });
  assert.deepEqual(queryRows("SELECT KANAL FROM HISTORY WHERE RUFNAME = 'MTW 1' ORDER BY ID DESC LIMIT 1"),
    [["VEKsync"]]);
  await page.screenshot({ path: path.join(shots, "emstatus-elw-einsatzmittel.png"), fullPage: true });
});
