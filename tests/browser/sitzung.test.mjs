// The session of an open page in a real browser. Every frame page calls
// keepalive while it is open (the interval is shortened here), and a page
// whose session has ended says so by itself. For each kind of page that
// saves (the collection point's new patient, a casualty of the MANV page,
// a journal entry and a dispatch of the ELW page, the operation form) the
// session is ended on the server while something is typed (the
// administrator deletes it in the session administration): the save says
// "Die Sitzung ist abgelaufen …", keeps every typed value and stores
// nothing; after a login in the page's dialog the same save goes through.
// A live round without a session leaves the photo card as it was, also
// after a restart of the service, after which the ELW page's journal entry
// typed before goes through once logged in again.
// Screenshots go to VEK_SCREENSHOTS or a temporary folder.
import { test, after } from "node:test";
import assert from "node:assert/strict";
import path from "node:path";
import { shots, serviceAndBrowser, launchBrowser, closeBrowser, logInAnew, seriousAccessibilityFaults, queryRows, restartService } from "./support/service.mjs";

const run = serviceAndBrowser();
let adminBrowser;
let admin;


after(async () => {
  await closeBrowser(adminBrowser);
});

// Ends the session of a user on the server, as the administrator does in
// the session administration (its list names each session by user and
// function; the test keeps one session of each at a time).
async function endSession(user, funktion) {
  if (!admin) {
    adminBrowser = await launchBrowser();
    admin = await adminBrowser.newPage();
    await logInAnew(admin, run.base, "admin", "admin", "Administrator");
  }
  const name = `${user} (${funktion})`;
  await admin.goto(`${run.base}/service.html?sessionadmin=all`);
  const links = await admin.$$eval("p", (rows, n) => rows.filter((r) => r.querySelector("b")?.textContent === n)
    .map((r) => r.querySelector("a").getAttribute("href")), name);
  assert.equal(links.length, 1, `one session of ${name}`);
  await admin.goto(`${run.base}/${links[0]}`);
  const left = await admin.$$eval("p b", (b, n) => b.filter((x) => x.textContent === n).length, name);
  assert.equal(left, 0, `the session of ${name} is gone from the list`);
}

const SESSION_LINE = /Die Sitzung ist abgelaufen/;

// Logs in anew through the page's dialog, which opens from the top line.
async function loginInTheDialog(page, password, funktion) {
  await page.waitForSelector("#sitzungsmeldung #sitzunganmelden", { state: "visible" });
  assert.match(await page.textContent("#sitzungsmeldung"), SESSION_LINE);
  await page.click("#sitzunganmelden");
  await page.waitForSelector("#sitzungsdialog[open]");
  assert.equal(await page.inputValue("#sitzungfunktion"), funktion);
  assert.deepEqual(await seriousAccessibilityFaults(page), []);
  await page.screenshot({ path: path.join(shots, "sitzung_anmeldedialog.png") });
  await page.fill("#sitzungpasswort", password);
  await page.click("#sitzungsdialoganmelden");
  await page.waitForFunction(() => !document.getElementById("sitzungsdialog").open);
  await page.waitForFunction(() => /Wieder angemeldet/.test(document.getElementById("sitzungsmeldung").textContent));
  assert.equal(await page.isVisible("#sitzunganmelden"), false, "no login offered once logged in again");
}

const cases = [
  {
    name: "collection point, new patient",
    login: ["uhs", "uhs", "*UHS*UHS Nordheim"],
    listed: "UHS Nordheim",
    address: "service.html?showsite=start",
    fields: { "#neuerpatient #name": "Becker", "#neuerpatient #vorname": "Jonas", "#neuerpatient #diagnose": "Platzwunde" },
    choose: { "#neuerpatient #kategorie": "ROT" },
    save: "#neuerpatient #patientspeichern",
    navigates: true,
    line: "#patientform .sitzungszeile",
    stored: "SELECT COUNT(*) FROM PATIENTEN WHERE NAME = 'Becker' AND VORNAME = 'Jonas' AND UHS_PRIO = 'ROT'",
  },
  {
    name: "MANV casualty",
    login: ["einsatzleiter", "vek", "ELW 1"],
    address: "service.html?showsite=manveinsatz&einsatznummer=2",
    fields: { "#v_name": "Lang", "#v_vorname": "Paula", "#v_verletzung": "Fraktur Unterarm" },
    choose: { "#v_sichtung": "II" },
    save: "#verletztspeichern",
    line: "#manvantwort",
    done: "Verletzter gespeichert.",
    stored: "SELECT COUNT(*) FROM PATIENTEN WHERE NAME = 'Lang' AND EINSATZNUMMER = 2 AND SICHTUNGSKATEGORIE = 'II'",
  },
  {
    name: "ELW journal entry",
    login: ["einsatzleiter", "vek", "ELW 1"],
    address: "service.html?showsite=elweinsatz&einsatznummer=2",
    fields: { "#etbformular textarea[name=eintrag]": "Wasserversorgung steht", "#etbformular input[name=an]": "Abschnitt Nord" },
    save: "#etbspeichern",
    line: "#etbantwort",
    done: "Eintrag gespeichert.",
    stored: "SELECT COUNT(*) FROM EINSATZVERLAUF WHERE EINSATZNUMMER = 2 AND EINTRAG = 'Wasserversorgung steht' AND AN = 'Abschnitt Nord'",
    photos: true,
  },
  {
    name: "ELW dispatch by Enter",
    login: ["einsatzleiter", "vek", "ELW 1"],
    address: "service.html?showsite=elweinsatz&einsatznummer=2",
    fields: { "#disporufname": "MTW 1" },
    enter: "#disporufname",
    line: "#emantwort",
    done: "MTW 1 zugeteilt.",
    stored: "SELECT COUNT(*) FROM EM_EINSAETZE WHERE EINSATZNUMMER = 2 AND RUFNAME = 'MTW 1' AND AKTIV = 1",
  },
  {
    name: "operation form",
    login: ["einsatzleiter", "vek", "ELW 1"],
    address: "service.html?showsite=einsatzform",
    fields: { "#ort": "Sitzungsdorf", "#strasse": "Am Wehr", "#meldung": "Keller voll Wasser" },
    chooseFirst: "#stichwort",
    save: "#einsatzspeichern",
    navigates: true,
    line: "#einsatzform .sitzungszeile",
    stored: "SELECT COUNT(*) FROM EINSAETZE WHERE ORT = 'Sitzungsdorf' AND STRASSE = 'Am Wehr'",
  },
];

for (const c of cases) {
  test(`a save after the session ended keeps what was typed: ${c.name}`, async () => {
    const page = await run.context.newPage();
    await logInAnew(page, run.base, ...c.login);
    await page.goto(`${run.base}/${c.address}`);
    for (const [selector, value] of Object.entries(c.fields)) await page.fill(selector, value);
    for (const [selector, value] of Object.entries(c.choose || {})) await page.selectOption(selector, value);
    if (c.chooseFirst) await page.selectOption(c.chooseFirst, { index: 1 });
    const chosen = c.chooseFirst ? await page.inputValue(c.chooseFirst) : null;
    await endSession(c.login[0], c.listed || c.login[2]);

    const send = async () => {
      if (c.enter) {
        await page.focus(c.enter);
        await page.keyboard.press("Enter");
      } else {
        await page.click(c.save);
      }
    };
    await send();
    await page.waitForFunction((sel) => /Die Sitzung ist abgelaufen/.test(document.querySelector(sel)?.textContent || ""), c.line);
    for (const [selector, value] of Object.entries(c.fields)) assert.equal(await page.inputValue(selector), value, selector);
    for (const [selector, value] of Object.entries(c.choose || {})) assert.equal(await page.inputValue(selector), value, selector);
    if (chosen !== null) assert.equal(await page.inputValue(c.chooseFirst), chosen);
    assert.deepEqual(queryRows(c.stored), [["0"]]);
    assert.equal(await page.$("#anmeldeformular"), null, "no login form in the page");
    if (c.photos) {
      // A round without a session takes nothing: the photo card keeps its content.
      const before = await page.innerHTML("#fotoliste");
      await page.evaluate(() => vekLiveNeuLaden([]).catch(() => {}));
      await page.evaluate(() => vekLiveQuellen([]).catch(() => {}));
      assert.equal(await page.innerHTML("#fotoliste"), before);
      assert.equal(await page.$("#fotoliste input, #fotoliste form"), null);
    }
    await page.screenshot({ path: path.join(shots, `sitzung_${c.name.replace(/\W+/g, "_")}.png`), fullPage: true });

    await loginInTheDialog(page, c.login[1], c.login[2]);
    await page.screenshot({ path: path.join(shots, `sitzung_${c.name.replace(/\W+/g, "_")}_wieder.png`), fullPage: true });
    if (c.navigates) {
      await Promise.all([page.waitForNavigation({ waitUntil: "load" }), send()]);
      assert.equal(await page.$("#anmeldeformular"), null, "the save was not answered by the login page");
    } else {
      await send();
      await page.waitForFunction(([sel, text]) => document.querySelector(sel)?.textContent === text, [c.line, c.done]);
    }
    assert.deepEqual(queryRows(c.stored), [["1"]]);
    if (c.enter) {
      // The dispatch field is cleared and the unit shows at once.
      assert.equal(await page.inputValue(c.enter), "");
      await page.waitForSelector('#einsatzmittel tr[data-rufname="MTW 1"]');
    }
    await page.goto(`${run.base}/service.html?action=logout`);
    await page.close();
  });
}

test("every frame page calls keepalive while it is open, and says when its session has ended", async () => {
  const context = await launchBrowser();
  try {
    const page = await context.newPage();
    await page.addInitScript(() => { window.vekSitzungSekunden = 1; });
    const calls = [];
    page.on("request", (r) => { if (new URL(r.url()).pathname === "/keepalive") calls.push(r.url()); });
    const pages = [
      [["uhs", "uhs", "*UHS*UHS Nordheim"], ["service.html?showsite=start", "service.html?showsite=patienten"]],
      [["admin", "admin", "Einsatzleitung"], ["service.html?showsite=manveinsatz&einsatznummer=2",
        "service.html?showsite=einsatzform", "service.html?showsite=elweinsatz&einsatznummer=2", "service.html?showsite=start"]],
    ];
    for (const [login, addresses] of pages) {
      await logInAnew(page, run.base, ...login);
      for (const address of addresses) {
        await page.goto(`${run.base}/${address}`);
        const before = calls.length;
        const deadline = Date.now() + 30_000;
        while (calls.length < before + 2 && Date.now() < deadline) await page.waitForTimeout(200);
        assert.ok(calls.length >= before + 2, `keepalive on ${address}`);
      }
    }
    // The session ends while the page stands open: the page says so by itself.
    await endSession("admin", "Einsatzleitung");
    await page.waitForSelector("#sitzungsmeldung #sitzunganmelden", { state: "visible", timeout: 30_000 });
    assert.match(await page.textContent("#sitzungsmeldung"), SESSION_LINE);
    await page.screenshot({ path: path.join(shots, "sitzung_von_selbst.png"), fullPage: true });
  } finally {
    await closeBrowser(context);
  }
});

test("after a restart of the service the ELW page keeps its cards and what was typed", async () => {
  const page = await run.context.newPage();
  await logInAnew(page, run.base, "einsatzleiter", "vek", "ELW 1");
  await page.goto(`${run.base}/service.html?showsite=elweinsatz&einsatznummer=2`);
  await page.evaluate(() => vekLiveQuellen([]));
  const photos = await page.innerHTML("#fotoliste");
  await page.fill("#etbformular textarea[name=eintrag]", "Nach dem Neustart");
  await restartService();

  // The rounds take nothing; the page says the session has ended.
  await page.evaluate(() => vekLiveNeuLaden([]).catch(() => {}));
  assert.equal(await page.innerHTML("#fotoliste"), photos);
  assert.equal(await page.$("#fotoliste input, #fotoliste form"), null);
  assert.match(await page.textContent("#sitzungsmeldung"), SESSION_LINE);
  await page.click("#etbspeichern");
  await page.waitForFunction(() => /Die Sitzung ist abgelaufen/.test(document.getElementById("etbantwort").textContent));
  assert.equal(await page.inputValue("#etbformular textarea[name=eintrag]"), "Nach dem Neustart");
  await page.screenshot({ path: path.join(shots, "sitzung_nach_neustart.png"), fullPage: true });

  await loginInTheDialog(page, "vek", "ELW 1");
  await page.click("#etbspeichern");
  await page.waitForFunction(() => document.getElementById("etbantwort").textContent === "Eintrag gespeichert.");
  assert.deepEqual(queryRows("SELECT COUNT(*) FROM EINSATZVERLAUF WHERE EINTRAG = 'Nach dem Neustart'"), [["1"]]);
  await page.waitForFunction(() => document.getElementById("einsatzverlauf").textContent.includes("Nach dem Neustart"));
  await page.goto(`${run.base}/service.html?action=logout`);
  await page.close();
});
