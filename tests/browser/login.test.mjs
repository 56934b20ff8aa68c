// The login pages in a real browser (headless Chromium): log in on the
// login page, land on the role's start page, open further pages, log out;
// the lock-out after failed tries; two roles see different templates for
// the same site; the password form; the fragment loader.
//
// The service is build/bin/vekweb (VEKWEB_BIN overrides) on a copy of
// install/ and a fresh demo database (tests/support/vekweb_run.py).
// Screenshots of the login and start pages go to VEK_SCREENSHOTS or a
// temporary folder.
import { test } from "node:test";
import assert from "node:assert/strict";
import path from "node:path";
import {
  shots, serviceAndBrowser, loginOnThePage as login,
} from "./support/service.mjs";

const run = serviceAndBrowser();

// A page of a browser without cookies.
async function freshPage() {
  await run.context.clearCookies();
  return run.context.newPage();
}

function loginOnThePage(page, user, password, funktion) {
  return login(page, run.base, user, password, funktion);
}

test("log in, land on the start page, open a second page, log out", async () => {
  const page = await freshPage();
  await page.goto(`${run.base}/`);
  assert.equal(await page.title(), "VEKweb – Anmeldung");
  // The function list offers the functions and the active collection point.
  const options = await page.$$eval("#funktionen option", (o) => o.map((x) => x.value));
  assert.ok(options.includes("ELW 1"), options.join(","));
  assert.ok(options.includes("*UHS*UHS Nordheim"), options.join(","));
  await page.fill("#benutzer", "einsatzleiter");
  await page.fill("#passwort", "vek");
  await page.fill("#funktion", "ELW 1");
  await page.screenshot({ path: path.join(shots, "anmelden.png") });
  await Promise.all([page.waitForURL(/showsite=start$/), page.click("button[type=submit]")]);

  assert.equal(await page.textContent("h2"), "Willkommen, einsatzleiter");
  assert.equal(await page.title(), "Startseite – VEKweb");
  assert.equal(await page.textContent(".nutzerfunktion"), "ELW 1");
  assert.ok((await page.textContent("#laufende-einsaetze")).includes("Brand Wohngebäude"));
  await page.screenshot({ path: path.join(shots, "start.png"), fullPage: true });
  // The cookie is not visible to scripts.
  assert.equal(await page.evaluate(() => document.cookie), "");

  await Promise.all([page.waitForURL(/showsite=einsatzliste/), page.click("nav >> text=Einsätze")]);
  assert.equal(await page.textContent("h2"), "Einsatzübersicht");
  await Promise.all([page.waitForURL(/showsite=einsatzinfo&einsatznummer=2/),
    page.click("#einsatzliste tr:has-text('Baum auf Straße') >> text=Info")]);
  assert.match(await page.textContent("h2"), /^Einsatz 2: H 1 – Baum auf Straße/);
  await page.screenshot({ path: path.join(shots, "einsatzinfo.png"), fullPage: true });

  await Promise.all([page.waitForNavigation({ waitUntil: "load" }), page.click("text=Abmelden")]);
  assert.ok(await page.isVisible("#anmeldeformular"));
  // The session has ended: the start page leads back to the login.
  await page.goto(`${run.base}/service.html?showsite=start`);
  assert.ok(await page.isVisible("#anmeldeformular"));
  await page.close();
});

test("a locked-out user sees the message of the login page", async () => {
  const page = await freshPage();
  for (let i = 0; i < 5; i++) {
    await loginOnThePage(page, "admin", "falsch", "Administrator");
    assert.equal((await page.textContent("#meldung")).trim(), "Benutzername oder Kennwort falsch.");
    assert.equal(await page.inputValue("#benutzer"), "admin", "the user name stays in the form");
    assert.equal(await page.inputValue("#passwort"), "", "the password does not");
  }
  await loginOnThePage(page, "admin", "admin", "Administrator");
  assert.equal((await page.textContent("#meldung")).trim(), "Zu viele fehlerhafte Login-Versuche.");
  assert.ok(await page.isVisible(".tally.alert"));
  await page.screenshot({ path: path.join(shots, "gesperrt.png") });
  await page.close();
});

test("two roles see different templates for the same sites", async () => {
  const elw = await freshPage();
  await loginOnThePage(elw, "einsatzleiter", "vek", "Einsatzleitung");
  await elw.goto(`${run.base}/service.html?showsite=einsatzliste`);
  const elwHeading = await elw.textContent("h2");
  const elwRows = await elw.$$eval("#einsatzliste tbody tr", (r) => r.length);
  await elw.close();

  const abschnitt = await freshPage();
  await loginOnThePage(abschnitt, "abschnitt", "vek", "Abschnitt Nord");
  assert.equal(await abschnitt.textContent("h2"), "Abschnitt Nord");
  assert.ok((await abschnitt.textContent("#abschnitte")).includes("Unwetter Nordheim"));
  await abschnitt.screenshot({ path: path.join(shots, "start_abschnitt.png"), fullPage: true });
  await abschnitt.goto(`${run.base}/service.html?showsite=einsatzliste`);
  assert.equal(elwHeading, "Einsatzübersicht");
  assert.equal(await abschnitt.textContent("h2"), "Einsätze Ihrer Abschnitte");
  const rows = await abschnitt.$$eval("#einsatzliste tbody tr", (r) => r.map((x) => x.textContent));
  assert.equal(rows.length, 1, rows.join("|"));
  assert.ok(rows[0].includes("Am Sportplatz"));
  assert.ok(elwRows > rows.length);
  await abschnitt.close();
});

test("the password form answers in place", async () => {
  const page = await freshPage();
  await loginOnThePage(page, "einsatzleiter", "vek", "ELW 1");
  await page.goto(`${run.base}/service.html?showsite=passwort`);
  await page.fill("#oldpasswort", "vek");
  await page.fill("#newpasswort1", "Feuerwehr112");
  await page.fill("#newpasswort2", "Feuerwehr113");
  await page.click("button[type=submit]");
  await page.waitForSelector("#passwortmeldung.fehler");
  assert.equal(await page.textContent("#passwortmeldung"), "Das neue Passwort wurde unterschiedlich angegeben!");
  await page.fill("#newpasswort2", "Feuerwehr112");
  await page.click("button[type=submit]");
  await page.waitForSelector("#passwortmeldung.ok");
  assert.equal(await page.textContent("#passwortmeldung"), "Das Kennwort wurde geändert.");
  await page.screenshot({ path: path.join(shots, "passwort.png") });
  await page.close();

  const again = await freshPage();
  await loginOnThePage(again, "einsatzleiter", "Feuerwehr112", "ELW 1");
  assert.equal(await again.textContent("h2"), "Willkommen, einsatzleiter");
  await again.close();
});

test("the fragment loader reads Latin-1 fragments and notices an ended session without leaving the page", async () => {
  const page = await freshPage();
  await loginOnThePage(page, "abteilung", "vek", "Abteilung Nordheim");
  const html = await page.evaluate(async () => {
    const div = document.createElement("div");
    div.id = "testfragment";
    document.body.appendChild(div);
    await loaddiv("testfragment", "einsatzliste");
    return div.innerHTML;
  });
  assert.ok(html.includes("Einsätze in Nordheim"), html.slice(0, 300));
  // After logout the page stays as it is and says that the session has ended.
  await run.context.clearCookies();
  const url = page.url();
  await page.evaluate(() => loaddiv("testfragment", "einsatzliste"));
  assert.equal(page.url(), url);
  assert.equal(await page.innerHTML("#testfragment"), html);
  assert.match(await page.textContent("#sitzungsmeldung"), /Die Sitzung ist abgelaufen/);
  assert.ok(await page.isVisible("#sitzunganmelden"));
  await page.close();
});
