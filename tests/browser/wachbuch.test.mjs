// The watch-book form in a real browser (headless Chromium): a logged-in
// user of the command post writes an entry with umlauts and markup; the
// page after saving lists it with the markup shown as text, and the stored
// row carries the user of the session and a checksum of the database.
//
// The service is build/bin/vekweb (VEKWEB_BIN overrides) on a copy of
// install/ and a fresh demo database (tests/support/vekweb_run.py); the row
// is read back with the mariadb command line client. The screenshot goes to
// VEK_SCREENSHOTS or a temporary folder.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { spawn, execFileSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import readline from "node:readline";
import { fileURLToPath } from "node:url";
import { chromium } from "playwright-core";

const here = path.dirname(fileURLToPath(import.meta.url));
const sourceDir = process.env.VEK_SOURCE_DIR || path.resolve(here, "..", "..");
const shots = process.env.VEK_SCREENSHOTS || fs.mkdtempSync(path.join(os.tmpdir(), "vekweb-shots-"));

let runner;
let base;
let database;
let context;
let profile;

function startService() {
  return new Promise((resolve, reject) => {
    runner = spawn("/usr/bin/python3", [path.join(sourceDir, "tests", "support", "vekweb_run.py")], {
      stdio: ["pipe", "pipe", "inherit"],
      env: process.env,
    });
    const lines = readline.createInterface({ input: runner.stdout });
    lines.on("line", (line) => {
      const m = /^READY (\d+) (\S+) (\S+)$/.exec(line);
      if (m) resolve({ port: Number(m[1]), database: m[3] });
    });
    runner.on("exit", (code) => reject(new Error(`the service runner ended (${code})`)));
  });
}

// The test server's settings: environment first, then var/testdb/conn.env.
function serverSettings() {
  const conf = {};
  const file = path.join(sourceDir, "var", "testdb", "conn.env");
  if (fs.existsSync(file)) {
    for (const line of fs.readFileSync(file, "utf8").split("\n")) {
      const eq = line.indexOf("=");
      if (eq > 0) conf[line.slice(0, eq)] = line.slice(eq + 1);
    }
  }
  const get = (k, d) => process.env[k] || conf[k] || d;
  return {
    host: get("VEK_DB_HOST", "127.0.0.1"), port: get("VEK_DB_PORT", "3306"),
    user: get("VEK_DB_USER", "root"), password: get("VEK_DB_PASSWORD", ""),
  };
}

// Rows of a query on the service's database (tab-separated, no headings).
function queryRows(sql) {
  const s = serverSettings();
  const out = execFileSync("mariadb", [
    "--protocol=TCP", "-h", s.host, "-P", String(s.port), "-u", s.user,
    "--default-character-set=utf8mb4", "-N", "-B", "-e", sql, database,
  ], { env: { ...process.env, MYSQL_PWD: s.password }, encoding: "utf8" });
  return out.split("\n").filter((l) => l !== "").map((l) => l.split("\t"));
}

before(async () => {
  const started = await startService();
  base = `http://127.0.0.1:${started.port}`;
  database = started.database;
  profile = fs.mkdtempSync(path.join(os.tmpdir(), "vekweb-chromium-"));
  context = await chromium.launchPersistentContext(profile, {
    executablePath: "/usr/bin/chromium",
    headless: true,
    args: [
      "--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
      "--disable-background-networking", "--disable-component-update", "--disable-sync",
    ],
    viewport: { width: 1280, height: 800 },
  });
});

after(async () => {
  if (context) await context.close();
  if (runner && runner.exitCode === null) {
    const ended = new Promise((resolve) => runner.on("exit", resolve));
    runner.stdin.end();
    await ended;
  }
  if (profile) fs.rmSync(profile, { recursive: true, force: true });
});

test("an entry of the watch book is saved, listed as text and signed", async () => {
  const entry = "Übergabe an Schicht B: Pumpe läuft, Straße gesperrt – <b>Öl</b> auf der Fahrbahn";
  const page = await context.newPage();
  await page.goto(`${base}/`);
  await page.fill("#benutzer", "einsatzleiter");
  await page.fill("#passwort", "vek");
  await page.fill("#funktion", "ELW 1");
  await Promise.all([page.waitForURL(/showsite=start$/), page.click("button[type=submit]")]);

  await page.goto(`${base}/service.html?showsite=wachbuch`);
  assert.equal(await page.textContent("h2"), "Wachbuch");
  assert.equal((await page.textContent("#wachbuchliste tbody")).trim(), "Keine Einträge.",
    "the fresh database has no entries");
  await page.selectOption("#wachbuchtyp", "Meldung");
  await page.fill("#wachbucheintrag", entry);
  await Promise.all([page.waitForLoadState("load"), page.click("#wachbuchspeichern")]);

  // The page after saving: the message and the new row, markup as text.
  assert.equal((await page.textContent("#meldung")).trim(), "Daten gespeichert.");
  const rows = await page.$$eval("#wachbuchliste tbody tr", (r) =>
    r.map((tr) => [...tr.querySelectorAll("td")].map((td) => td.textContent)));
  assert.equal(rows.length, 1, JSON.stringify(rows));
  const [zeit, benutzer, funktion, typ, eintrag] = rows[0];
  assert.match(zeit, /^\d\d\.\d\d\.\d{4} \d\d:\d\d:\d\d$/);
  assert.deepEqual([benutzer, funktion, typ, eintrag], ["einsatzleiter", "ELW 1", "Meldung", entry]);
  assert.equal(await page.$$eval("#wachbuchliste td.eintrag b", (b) => b.length), 0,
    "the <b> of the entry is not markup");
  await page.screenshot({ path: path.join(shots, "wachbuch.png"), fullPage: true });

  // The stored row: author from the session, checksum by the database.
  const stored = queryRows("SELECT BENUTZER, FUNKTION, TYP, EINTRAG, CHECKSUM FROM WACHBUCH");
  assert.equal(stored.length, 1, JSON.stringify(stored));
  assert.deepEqual(stored[0].slice(0, 4), ["einsatzleiter", "ELW 1", "Meldung", entry]);
  assert.match(stored[0][4], /^[0-9a-f]{64}$/);
  await page.close();
});

test("the author cannot be chosen by the form", async () => {
  const page = await context.newPage();
  await page.goto(`${base}/service.html?showsite=wachbuch`);
  // A tampered form that names another author.
  await page.evaluate(() => {
    const input = document.createElement("input");
    input.type = "hidden";
    input.name = "fieldBENUTZER";
    input.value = "admin";
    document.getElementById("wachbuchform").appendChild(input);
  });
  await page.fill("#wachbucheintrag", "Funkprobe mit Leitstelle durchgeführt");
  await Promise.all([page.waitForLoadState("load"), page.click("#wachbuchspeichern")]);
  assert.equal((await page.textContent("#meldung")).trim(), "Daten gespeichert.");
  const stored = queryRows("SELECT BENUTZER FROM WACHBUCH WHERE EINTRAG = 'Funkprobe mit Leitstelle durchgeführt'");
  assert.deepEqual(stored, [["einsatzleiter"]]);
  await page.close();
});
