// The real service and a headless Chromium for the browser tests.
//
// startService() runs tests/support/vekweb_run.py: build/bin/vekweb
// (VEKWEB_BIN overrides) on a copy of install/ and a fresh demo database;
// it answers { base, database, folder }. stopService() ends it (the runner
// cleans up); restartService() stops the program and starts it again on the
// same folder, port and database, so every session ends. launchBrowser() gives a persistent Chromium context with a
// profile of its own; closeBrowser() removes it again. serviceAndBrowser()
// does all four around the tests of a file. logInAnew() logs a page in
// whatever session its browser holds; seriousAccessibilityFaults() runs
// axe-core on a page as it stands. queryRows() reads
// the service's database with the mariadb command line client; startPeer()
// runs a stand-in of tests/peers that prints "LISTEN <port>" (blank or tab).
// Screenshots go to VEK_SCREENSHOTS or a temporary folder (shots).
import { before, after } from "node:test";
import { spawn, execFileSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import readline from "node:readline";
import { createRequire } from "node:module";
import { fileURLToPath } from "node:url";
import { chromium } from "playwright-core";

const here = path.dirname(fileURLToPath(import.meta.url));
export const sourceDir = process.env.VEK_SOURCE_DIR || path.resolve(here, "..", "..", "..");
export const shots =
  process.env.VEK_SCREENSHOTS || fs.mkdtempSync(path.join(os.tmpdir(), "vekweb-shots-"));

let runner;
let database;
let restarted = null;  // the resolver of a restart under way
const profiles = new Map();  // context -> its profile folder

// iniSettings: ["Section:Key=Value", ...] for the run folder's vekweb.ini.
export function startService(iniSettings = []) {
  return new Promise((resolve, reject) => {
    const args = [path.join(sourceDir, "tests", "support", "vekweb_run.py")];
    for (const s of iniSettings) args.push("--ini", s);
    runner = spawn("/usr/bin/python3", args, { stdio: ["pipe", "pipe", "inherit"], env: process.env });
    const lines = readline.createInterface({ input: runner.stdout });
    lines.on("line", (line) => {
      const m = /^READY (\d+) (\S+) (\S+)$/.exec(line);
      if (m) {
        database = m[3];
        resolve({ base: `http://127.0.0.1:${m[1]}`, folder: m[2], database });
      } else if (line === "RESTARTED" && restarted) {
        const done = restarted;
        restarted = null;
        done();
      }
    });
    runner.on("exit", (code) => reject(new Error(`the service runner ended (${code})`)));
  });
}

export async function stopService() {
  if (runner && runner.exitCode === null) {
    const ended = new Promise((resolve) => runner.on("exit", resolve));
    runner.stdin.end();
    await ended;
  }
}

export function restartService() {
  return new Promise((resolve) => {
    restarted = resolve;
    runner.stdin.write("RESTART\n");
  });
}

// Each call gives a browser of its own (its own cookies: another workstation).
export async function launchBrowser() {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), "vekweb-chromium-"));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: "/usr/bin/chromium",
    headless: true,
    args: [
      "--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
      "--disable-background-networking", "--disable-component-update", "--disable-sync",
    ],
    viewport: { width: 1280, height: 800 },
  });
  profiles.set(context, profile);
  return context;
}

export async function closeBrowser(context) {
  if (context) await context.close();
  const profile = profiles.get(context);
  profiles.delete(context);
  if (profile) fs.rmSync(profile, { recursive: true, force: true });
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

// Rows of a statement on the service's database (tab-separated, no headings).
export function queryRows(sql) {
  const s = serverSettings();
  const out = execFileSync("mariadb", [
    "--protocol=TCP", "-h", s.host, "-P", String(s.port), "-u", s.user,
    "--default-character-set=utf8mb4", "-N", "-B", "-e", sql, database,
  ], { env: { ...process.env, MYSQL_PWD: s.password }, encoding: "utf8" });
  return out.split("\n").filter((l) => l !== "").map((l) => l.split("\t"));
}

// The service and a browser for every test of a file: started before the
// first test, ended after the last. The answer is filled in by then:
// { base, folder, database, context }.
export function serviceAndBrowser(iniSettings = []) {
  const state = {};
  before(async () => {
    Object.assign(state, await startService(iniSettings));
    state.context = await launchBrowser();
  });
  after(async () => {
    await closeBrowser(state.context);
    await stopService();
  });
  return state;
}

// Logs in on the login page and waits for the next page.
export async function loginOnThePage(page, base, user, password, funktion) {
  await page.goto(`${base}/`);
  await page.fill("#benutzer", user);
  await page.fill("#passwort", password);
  await page.fill("#funktion", funktion);
  // The page is already loaded: wait for the navigation the submit starts, not the current load.
  await Promise.all([page.waitForNavigation({ waitUntil: "load" }), page.click("button[type=submit]")]);
}

// A login of its own, whatever session the browser holds: logout first.
export async function logInAnew(page, base, user, password, funktion) {
  await page.goto(`${base}/service.html?action=logout`);
  await loginOnThePage(page, base, user, password, funktion);
}

// The serious and critical findings of axe-core (WCAG 2 A and AA) on the
// page as it stands, each as "rule: first elements".
export async function seriousAccessibilityFaults(page) {
  await page.addScriptTag({ path: createRequire(import.meta.url).resolve("axe-core/axe.min.js") });
  const result = await page.evaluate(() =>
    window.axe.run(document, { runOnly: { type: "tag", values: ["wcag2a", "wcag2aa"] } }));
  return result.violations.filter((v) => v.impact === "serious" || v.impact === "critical")
    .map((v) => `${v.id}: ${v.nodes.slice(0, 3).map((n) => n.target.join(" ")).join(" | ")}`);
}

// A stand-in peer of tests/peers as a child process that prints
// "LISTEN <port>" first and one line per request after: answers
// { port, lines, stop() }; lines holds every line printed since.
export function startPeer(argv) {
  return new Promise((resolve, reject) => {
    const child = spawn(argv[0], argv.slice(1), { stdio: ["pipe", "pipe", "inherit"] });
    const lines = [];
    const stop = () => new Promise((done) => {
      if (child.exitCode !== null) return done();
      child.on("exit", done);
      child.stdin.end();
    });
    readline.createInterface({ input: child.stdout }).on("line", (line) => {
      lines.push(line);
      const m = /^LISTEN[ \t](\d+)$/.exec(line);
      if (m) resolve({ port: Number(m[1]), lines, stop });
    });
    child.on("exit", (code) => reject(new Error(`${argv.join(" ")} ended (${code})`)));
  });
}
