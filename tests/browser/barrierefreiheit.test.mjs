// Accessibility of every page a demo role reaches: for each login of the
// demo (and the function "Lagedienst") a walk follows the links of the
// service's pages breadth first from the start page and axe-core checks
// every page it reaches in headless Chromium against WCAG 2 A and AA
// (colour contrast, names of links and buttons, image texts, labels, ...).
// A serious or critical violation fails, named with the role, the page and
// the first elements it was found on. The five pages a command post works
// from (start page, operation list, ELW page, operation page, situation
// page) pass every rule of axe-core, its best practices too (one h1,
// headings in order, no empty table header), at moderate and above. A
// status button pressed with Enter or Space keeps the focus in the redrawn
// row.
import { test } from "node:test";
import assert from "node:assert/strict";
import path from "node:path";
import { shots, serviceAndBrowser, loginOnThePage, queryRows, launchBrowser, closeBrowser } from "./support/service.mjs";
import { axeViolations as violations } from "./support/axe.mjs";

const run = serviceAndBrowser();

const ROLES = [
  // [user, password, function, pages the walk must reach among others (service.html?…)]
  ["einsatzleiter", "vek", "ELW 1", [
    "showsite=einsatzliste", "showsite=einsatzinfo&einsatznummer=1", "showsite=elweinsatz&einsatznummer=1",
    "showsite=manveinsatz&einsatznummer=1", "showsite=ereignisse", "showsite=wachbuch", "showsite=dokumente",
    "showsite=kontakte", "showsite=objekte", "showsite=passwort", "showlagesite=lageselect",
    "showlagesite=lagefuehrung", "wiki=start:index"]],
  ["abschnitt", "vek", "Abschnitt Nord", ["showsite=einsatzliste"]],
  ["abteilung", "vek", "Abteilung Nordheim", []],
  ["abteilung", "vek", "Abteilung Südheim", []],
  ["uhsleitung", "vek", "*UHS*UHS Nordheim", ["showsite=uhs_gesamtsuche"]],
  ["uhs", "uhs", "*UHS*UHS Nordheim", []],
  ["admin", "admin", "Administrator", ["showsite=verwaltung", "showsite=lagen", "sessionadmin=all"]],
  ["einsatzleiter", "vek", "Lagedienst", ["showlagesite=lagefuehrung"]],
];
// Pages of one role at most: kinds of page, not every operation's page.
const MAX_PAGES = 80;
// Roles walked at once, each in a browser of its own.
const AT_ONCE = 4;
// What the walk never follows: what is downloaded rather than shown.
const DOWNLOAD = /pdf|export|json|xml|csv|download|ajax=/i;
// Values of a link that change something, whatever the parameter.
const CHANGES = /^(delete|loeschen|löschen|entfernen|beenden)$/i;

// The kind of page a link leads to: its parameters with every number
// collapsed, so that the pages of operation 1 and of operation 7 are one.
function pageKind(url) {
  return [...url.searchParams].map(([k, v]) => `${k}=${v.replace(/\d+/g, "#")}`).sort().join("&");
}

// The address to walk for a link, or null: same origin, the service's pages
// only, no logout, no action (a link that changes something), no download.
function followed(base, href) {
  let url;
  try { url = new URL(href, base); } catch { return null; }
  if (url.origin !== new URL(base).origin || url.pathname !== "/service.html") return null;
  if (url.searchParams.has("action") || /logout/i.test(url.search) || DOWNLOAD.test(url.search)) return null;
  // a link that ends or removes something (a session of the administration)
  if ([...url.searchParams.values()].some((v) => CHANGES.test(v))) return null;
  url.hash = "";
  return url;
}

// The walk of one role: the findings, and the kinds of page it saw.
async function walkRole([user, password, funktion, reached]) {
  const role = `${user}/${funktion}`;
  const context = await launchBrowser();
  const found = [];
  const seen = new Set();
  try {
    const page = await context.newPage();
    await loginOnThePage(page, run.base, user, password, funktion);
    assert.equal(await page.locator("#anmeldeformular").count(), 0, `${role}: logged in`);
    // The situation pages need a chosen situation: the first one offered (a choice of the session).
    await page.goto(`${run.base}/service.html?showlagesite=lageselect`);
    // The walk starts from the start page and from the page the choice leads to.
    const queue = [new URL(`${run.base}/service.html?showsite=start`)];
    const choice = page.locator("button[id^=lagewahl]").first();
    if (await choice.count()) {
      await Promise.all([page.waitForNavigation({ waitUntil: "load" }), choice.click()]);
      const chosen = followed(page.url(), page.url());
      if (chosen) queue.push(chosen);
    }
    for (const url of queue) seen.add(pageKind(url));
    while (queue.length) {
      const url = queue.shift();
      const where = pageKind(url);
      // (a page that turns out to be a download is not walked on)
      const answer = await page.goto(url.href).catch((e) => {
        if (/Download is starting/.test(e.message)) return null;
        throw e;
      });
      if (!answer || !/text\/html/.test(answer.headers()["content-type"] || "")) continue;
      assert.equal(await page.locator("#anmeldeformular").count(), 0, `${role}: the session ended at ${where}`);
      // the parts the page loads itself are checked too; a page that keeps polling is checked as it stands
      await page.waitForLoadState("networkidle", { timeout: 5_000 }).catch(() => {});
      for (const v of await violations(page)) found.push(`${role} ${where}: ${v}`);
      for (const href of await page.$$eval("a[href]", (as) => as.map((a) => a.getAttribute("href")))) {
        const link = followed(page.url(), href);
        if (!link || seen.has(pageKind(link)) || seen.size >= MAX_PAGES) continue;
        seen.add(pageKind(link));
        queue.push(link);
      }
    }
  } finally {
    await closeBrowser(context);
  }
  return { role, found, seen, reached };
}

test("the walk tells kinds of page apart and follows only what shows a page", () => {
  const base = "http://127.0.0.1:8080/service.html?showsite=start";
  const cases = [
    // [link, followed as kind or null]
    ["service.html?showsite=einsatzinfo&einsatznummer=17#oben", "einsatznummer=#&showsite=einsatzinfo"],
    ["?einsatznummer=3&showsite=einsatzinfo", "einsatznummer=#&showsite=einsatzinfo"],
    ["/service.html?wiki=start:index", "wiki=start:index"],
    ["service.html?showlagesite=lagefuehrung&seite=2", "seite=#&showlagesite=lagefuehrung"],
    ["service.html?action=logout", null],
    ["service.html?action=ereignis_loeschen&id=4", null],
    ["service.html?sessionadmin=delete&nummer=4f2a", null],
    ["service.html?sessionadmin=all", "sessionadmin=all"],
    ["service.html?showsite=einsatzbericht_pdf&einsatznummer=1", null],
    ["service.html?showsite=einsatzexport&einsatznummer=1", null],
    ["service.html?ajax=emliste", null],
    ["http://example.org/service.html?showsite=start", null],
    ["http://127.0.0.1:8081/service.html?showsite=start", null],
    ["/uploads/bild.png", null],
    ["mailto:leitstelle@example.org", null],
  ];
  for (const [href, kind] of cases) {
    const link = followed(base, href);
    assert.equal(link && pageKind(link), kind, href);
  }
});

test("every page each demo role reaches has no serious accessibility faults", async () => {
  const found = [];
  const login = await run.context.newPage();
  await login.goto(`${run.base}/`);
  for (const v of await violations(login)) found.push(`Anmeldung: ${v}`);
  await login.close();
  const walks = [];
  for (let i = 0; i < ROLES.length; i += AT_ONCE) {
    walks.push(...await Promise.all(ROLES.slice(i, i + AT_ONCE).map(walkRole)));
  }
  for (const w of walks) {
    console.log(`${w.role}: ${w.seen.size} kinds of page`);
    // the start page links to the pages of the role
    assert.ok(w.seen.size > 3, `${w.role} reaches ${[...w.seen]}`);
    // the bound is there against addresses without end, not to leave pages out unseen
    assert.ok(w.seen.size < MAX_PAGES, `${w.role} reaches more kinds of page than walked: ${[...w.seen]}`);
    for (const query of w.reached) {
      const kind = pageKind(new URL(`${run.base}/service.html?${query}`));
      assert.ok(w.seen.has(kind), `${w.role} reaches ${kind} (${[...w.seen].join(" ")})`);
    }
    found.push(...w.found);
  }
  assert.deepEqual(found, []);
});

test("the five pages of a command post have no moderate finding of any axe rule", async () => {
  const page = await run.context.newPage();
  await loginOnThePage(page, run.base, "einsatzleiter", "vek", "ELW 1");
  // The situation page needs a chosen situation.
  await page.goto(`${run.base}/service.html?showlagesite=lageselect`);
  await Promise.all([page.waitForNavigation({ waitUntil: "load" }), page.click("#lagewahl1")]);
  const situation = page.url();
  assert.match(situation, /showlagesite=lagefuehrung/);
  const found = [];
  for (const [name, url] of [
    ["start", `${run.base}/service.html?showsite=start`],
    ["einsatzliste", `${run.base}/service.html?showsite=einsatzliste`],
    ["elweinsatz", `${run.base}/service.html?showsite=elweinsatz&einsatznummer=1`],
    ["einsatzinfo", `${run.base}/service.html?showsite=einsatzinfo&einsatznummer=1`],
    ["lagefuehrung", situation],
  ]) {
    await page.goto(url);
    // (the parts that load themselves are there, so they are checked too)
    await page.waitForLoadState("networkidle");
    assert.equal(await page.$$eval("h1", (h) => h.length), 1, `${name}: one h1`);
    for (const v of await violations(page, ["moderate", "serious", "critical"], null)) found.push(`${name}: ${v}`);
    await page.screenshot({ path: path.join(shots, `axe_${name}.png`), fullPage: true });
  }
  assert.deepEqual(found, []);
  await page.close();
});

test("a status button pressed with Enter or Space keeps the focus in the redrawn row", async () => {
  const page = await run.context.newPage();
  await page.goto(`${run.base}/service.html?action=logout`);
  await loginOnThePage(page, run.base, "einsatzleiter", "vek", "ELW 1");
  await page.goto(`${run.base}/service.html?showsite=elweinsatz&einsatznummer=1`);
  const [[rufname]] = queryRows("SELECT E.RUFNAME FROM EM_EINSAETZE E WHERE E.EINSATZNUMMER = 1 AND E.AKTIV = 1 " +
    "ORDER BY E.ID LIMIT 1");
  const row = `#einsatzmittel tr[data-rufname="${rufname}"]`;
  const focusOn = ([r, s]) => {
    const a = document.activeElement;
    return !!a && a.isConnected && a.matches(`${r} .statusknopf[data-status="${s}"]`) && !a.disabled;
  };
  for (const [key, status] of [["Enter", "4"], ["Space", "3"], ["Enter", "7"]]) {
    await page.focus(`${row} .statusknopf[data-status="${status}"]`);
    await page.keyboard.press(key);
    // the row drawn anew with the stored status, and the focus back on its button
    await page.waitForFunction(([r, s]) => document.querySelector(`${r} .statuszahl`)?.textContent === s,
      [row, status]);
    const settled = await page.waitForFunction(focusOn, [row, status], { timeout: 15_000 }).then(() => true, () => false);
    const where = await page.evaluate(() => document.activeElement?.outerHTML.slice(0, 80));
    assert.ok(settled, `${key} on status ${status}: the focus is on ${where}`);
    assert.deepEqual(queryRows(`SELECT STATUS FROM EINSATZMITTEL WHERE RUFNAME = '${rufname}'`), [[status]]);
  }
  await page.locator("#emkarte").screenshot({ path: path.join(shots, "statusknopf_fokus.png") });
  await page.close();
});
