// Requests that a foreign page makes the browser send (headless Chromium):
// a page on another origin (http://localhost:<port>, while the service is
// http://127.0.0.1:<port>) navigates to a watch-book save and auto-submits a
// login form. The service refuses both, nothing is written and the browser
// gets no session; the same actions from the service's own pages work.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import http from "node:http";
import path from "node:path";
import {
  shots, serviceAndBrowser, queryRows, loginOnThePage,
} from "./support/service.mjs";

const run = serviceAndBrowser();
let foreign;
let foreignBase;

before(async () => {
  // The foreign site: one page whose body the test chooses by its path.
  const pages = new Map();
  foreign = http.createServer((req, res) => {
    res.writeHead(200, { "Content-Type": "text/html; charset=utf-8" });
    res.end(pages.get(req.url) || "<p>leer</p>");
  });
  await new Promise((resolve) => foreign.listen(0, "127.0.0.1", resolve));
  foreignBase = `http://localhost:${foreign.address().port}`;
  foreign.pages = pages;
});

after(() => new Promise((resolve) => foreign.close(resolve)));

function entries(text) {
  return Number(queryRows(`SELECT COUNT(*) FROM WACHBUCH WHERE EINTRAG = '${text}'`)[0][0]);
}

test("a foreign page cannot write a watch-book entry in the user's name", async () => {
  const page = await run.context.newPage();
  await loginOnThePage(page, run.base, "einsatzleiter", "vek", "ELW 1");
  const save = `${run.base}/service.html?action=savewachbuch&fieldTYP=Meldung&fieldEINTRAG=`;
  foreign.pages.set("/link", `<script>location.href = ${JSON.stringify(save + "Fremd")};</script>`);
  // The foreign page is left by its own script, perhaps before its load
  // ends: the goto is only the start, the service's answer the end.
  const answer = await Promise.all([
    page.waitForResponse((r) => r.url().startsWith(`${run.base}/service.html`)),
    page.goto(`${foreignBase}/link`, { waitUntil: "commit" }),
  ]).then(([r]) => r);
  assert.equal(answer.status(), 403);
  await page.waitForURL((u) => u.href.startsWith(`${run.base}/service.html`), { waitUntil: "load" });
  assert.match(await page.textContent("body"), /fremden Seite/);
  assert.equal(entries("Fremd"), 0);
  await page.screenshot({ path: path.join(shots, "fremde-seite.png") });

  // The same request from the service's own page is written.
  await page.goto(`${run.base}/service.html?showsite=wachbuch`);
  // The page is loaded already: the save is over once its answer is in.
  const own = await Promise.all([
    page.waitForResponse((r) => r.url().includes("fieldEINTRAG=Eigen")),
    page.evaluate((url) => { location.href = url; }, save + "Eigen"),
  ]).then(([r]) => r);
  assert.ok(own.status() < 400, `status ${own.status()}`);
  await own.finished();
  assert.equal(entries("Eigen"), 1);
  await page.close();
});

test("a foreign page cannot log the browser in as another user", async () => {
  await run.context.clearCookies();
  const page = await run.context.newPage();
  foreign.pages.set("/login", `<form method="post" action="${run.base}/service.html">
    <input name="action" value="anmelden"><input name="benutzer" value="admin">
    <input name="passwort" value="admin"><input name="funktion" value="Administrator">
    </form><script>document.forms[0].submit();</script>`);
  const answer = await Promise.all([
    page.waitForResponse((r) => r.url().startsWith(`${run.base}/service.html`)),
    page.goto(`${foreignBase}/login`, { waitUntil: "commit" }),
  ]).then(([r]) => r);
  assert.equal(answer.status(), 403);
  await page.waitForURL((u) => u.href.startsWith(`${run.base}/service.html`), { waitUntil: "load" });
  const cookies = await run.context.cookies(run.base);
  assert.equal(cookies.filter((c) => c.name === "VEKweb Session").length, 0);
  assert.equal(Number(queryRows("SELECT COUNT(*) FROM USER_LOGINS WHERE BENUTZERNAME = 'admin'")[0][0]), 0);

  // The service's own login page logs in.
  await loginOnThePage(page, run.base, "admin", "admin", "Administrator");
  assert.match(page.url(), /showsite=start$/);
  await page.close();
});

test("a page on another port of the same host cannot change anything", async () => {
  // The same site for the browser (same scheme and host): its cookies go
  // along with every request of that page.
  const sibling = `http://127.0.0.1:${foreign.address().port}`;
  await run.context.clearCookies();
  const page = await run.context.newPage();
  await loginOnThePage(page, run.base, "admin", "admin", "Administrator");
  const status = () => queryRows("SELECT STATUS FROM EINSATZMITTEL WHERE RUFNAME = 'MTW 1'")[0][0];
  const before = status();
  const save = (text) => `${run.base}/service.html?action=savewachbuch&fieldTYP=Meldung&fieldEINTRAG=${text}`;
  foreign.pages.set("/alles", `
    <img src="${run.base}/service.html?action=setstatus&rufname=MTW%201&status=6">
    <iframe name="f1"></iframe><iframe name="f2"></iframe>
    <form id="post" method="post" target="f1" action="${run.base}/service.html">
      <input name="action" value="savewachbuch"><input name="fieldTYP" value="Meldung">
      <input name="fieldEINTRAG" value="FormPost"></form>
    <form id="upload" method="post" target="f2" enctype="multipart/form-data"
      action="${run.base}/service.html?action=savewachbuch&fieldTYP=Meldung&fieldEINTRAG=Upload">
      <input type="file" name="datei"></form>
    <script>
      document.getElementById("post").submit();
      document.getElementById("upload").submit();
      fetch(${JSON.stringify(save("FetchPost"))}, { method: "POST", mode: "no-cors", credentials: "include" });
      setTimeout(() => { location.href = ${JSON.stringify(save("Link"))}; }, 300);
    </script>`);
  // Every request the page makes of the service, and the answers seen.
  const sent = [];
  const answers = [];
  page.on("request", (r) => { if (r.url().startsWith(`${run.base}/service.html`)) sent.push(r.url()); });
  page.on("response", (r) => {
    if (r.url().startsWith(`${run.base}/service.html`)) answers.push(`${r.status()} ${r.url()}`);
  });
  const link = page.waitForResponse((r) => r.url().includes("fieldEINTRAG=Link"));
  await page.goto(`${sibling}/alles`, { waitUntil: "commit" });
  await link;
  await page.waitForLoadState("load");
  for (let i = 0; i < 50 && answers.length < 5; i++) await page.waitForTimeout(100);
  assert.equal(sent.length, 5, `sent: ${sent}`);
  assert.ok(answers.length >= 4, `answers: ${answers}`);
  for (const a of answers) assert.match(a, /^403 /);
  for (const text of ["FormPost", "Upload", "FetchPost", "Link"]) assert.equal(entries(text), 0, text);
  assert.equal(status(), before);
  await page.screenshot({ path: path.join(shots, "gleicher-host-anderer-port.png") });

  // The same fetch from the service's own page is written.
  await page.goto(`${run.base}/service.html?showsite=wachbuch`);
  await page.evaluate((url) => fetch(url, { method: "POST", credentials: "include" }), save("EigenFetch"));
  assert.equal(entries("EigenFetch"), 1);
  await page.close();
});
