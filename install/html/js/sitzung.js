/* VEKweb: the session of an open page, loaded by every frame page.
   - While the page is open it calls keepalive every vekSitzungSekunden, so
     the session lives as long as a page of it is open; an answer other than
     "OK" means the session has ended (a restart of the service, a logout
     elsewhere, the session administration).
   - vekAnfrage(url, options) is fetch for the page's saves and rounds: an
     answer that is the login page ("Session abgelaufen." for fragments)
     is no answer of the save; the promise is rejected with an error whose
     vekSitzung is true, and the page shows the line vekSitzungText at the
     top with a button that opens a login dialog. Nothing of the page is
     touched, so every typed value stays and the same save can be sent again
     after the login. vekFehlerText(error) is the line a save shows for a
     failed request.
   - A form posted the classic way (method post, not taken by a script)
     with fields to type in is sent only after keepalive said the session
     still lives; otherwise the form stays as typed and says why.
   - A field with data-jetzt holds a time the page was drawn with (an
     arrival, a discharge): when the user did not change it, a save sends
     the time of the save instead, counted on from the drawn time (the
     service's clock, not the browser's). */
"use strict";

var vekSitzungSekunden = window.vekSitzungSekunden || 120;
var vekSitzungText = "Die Sitzung ist abgelaufen. Bitte neu anmelden und dann erneut speichern; die Eingaben bleiben erhalten.";

/* True when an answer's text is the login page or the text of a fragment
   asked for without a session. */
function vekSitzungIstAnmeldung(text) {
  var trimmed = String(text || "").trim();
  if (trimmed === "Session abgelaufen." || trimmed === "Timeout") return true;
  return trimmed.indexOf('id="anmeldeformular"') >= 0;
}

function vekSitzungFehler() {
  var error = new Error(vekSitzungText);
  error.vekSitzung = true;
  return error;
}

function vekFehlerText(error) {
  return error && error.vekSitzung ? vekSitzungText : "Der Server ist nicht erreichbar.";
}

function vekAnfrage(url, options) {
  return fetch(url, options).then(function (answer) {
    return answer.clone().text().then(function (text) {
      if (vekSitzungIstAnmeldung(text)) {
        vekSitzungAbgelaufen();
        throw vekSitzungFehler();
      }
      return answer;
    });
  });
}

/* true while the session lives, false when it has ended; rejected when the
   service cannot be reached. */
function vekSitzungPruefen() {
  return fetch("keepalive", { credentials: "same-origin", cache: "no-store" })
    .then(function (answer) { return answer.text(); })
    .then(function (text) {
      var alive = text.trim() === "OK";
      if (alive) vekSitzungWieder();
      else vekSitzungAbgelaufen();
      return alive;
    });
}

/* The line at the top of the page. */
function vekSitzungZeileOben() {
  var line = document.getElementById("sitzungsmeldung");
  if (line) return line;
  line = document.createElement("div");
  line.id = "sitzungsmeldung";
  line.className = "sitzungsmeldung";
  line.setAttribute("role", "alert");
  var text = document.createElement("span");
  text.className = "sitzungstext";
  line.appendChild(text);
  var button = document.createElement("button");
  button.type = "button";
  button.className = "button";
  button.id = "sitzunganmelden";
  button.textContent = "Neu anmelden";
  button.addEventListener("click", vekSitzungDialog);
  line.appendChild(button);
  var place = document.querySelector("main") || document.body;
  place.insertBefore(line, place.firstChild);
  return line;
}

function vekSitzungAbgelaufen() {
  if (!document.body) return;
  var line = vekSitzungZeileOben();
  line.querySelector(".sitzungstext").textContent = vekSitzungText;
  line.querySelector("button").hidden = false;
  line.dataset.abgelaufen = "1";
}

/* The session lives (again): the line says so once, if it was shown. */
function vekSitzungWieder() {
  var line = document.getElementById("sitzungsmeldung");
  if (!line || !line.dataset.abgelaufen) return;
  delete line.dataset.abgelaufen;
  line.querySelector(".sitzungstext").textContent = "Wieder angemeldet. Die Eingaben können jetzt erneut gespeichert werden.";
  line.querySelector("button").hidden = true;
  line.classList.add("ok");
}

/* The function to log in with: the page's own, for a collection point with
   the prefix its login takes. */
function vekSitzungFunktion() {
  var shown = document.querySelector(".nutzerfunktion");
  var name = shown ? shown.textContent.trim() : "";
  if (name && document.body.classList.contains("rolle-UHS")) return "*UHS*" + name;
  return name;
}

function vekSitzungFeld(form, label, name, type, value) {
  var id = "sitzung" + name;
  var caption = document.createElement("label");
  caption.htmlFor = id;
  caption.textContent = label;
  var field = document.createElement("input");
  field.type = type;
  field.id = id;
  field.name = name;
  field.required = true;
  field.value = value;
  field.autocomplete = "off";
  form.appendChild(caption);
  form.appendChild(field);
  return field;
}

/* The login dialog: the login in the background, the page stays. */
function vekSitzungDialog() {
  var dialog = document.getElementById("sitzungsdialog");
  if (!dialog) {
    dialog = document.createElement("dialog");
    dialog.id = "sitzungsdialog";
    dialog.className = "sitzungsdialog";
    dialog.setAttribute("aria-labelledby", "sitzungsdialogtitel");
    var title = document.createElement("h2");
    title.id = "sitzungsdialogtitel";
    title.textContent = "Neu anmelden";
    dialog.appendChild(title);
    var form = document.createElement("form");
    form.id = "sitzungsformular";
    var user = document.querySelector(".nutzername");
    vekSitzungFeld(form, "Benutzername", "benutzer", "text", user ? user.textContent.trim() : "");
    vekSitzungFeld(form, "Kennwort", "passwort", "password", "");
    vekSitzungFeld(form, "Funktion", "funktion", "text", vekSitzungFunktion());
    var message = document.createElement("div");
    message.className = "meldung";
    message.id = "sitzungsdialogmeldung";
    message.setAttribute("role", "status");
    form.appendChild(message);
    var send = document.createElement("button");
    send.type = "submit";
    send.className = "button";
    send.id = "sitzungsdialoganmelden";
    send.textContent = "Anmelden";
    var close = document.createElement("button");
    close.type = "button";
    close.className = "button outline";
    close.textContent = "Abbrechen";
    close.addEventListener("click", function () { dialog.close(); });
    form.appendChild(send);
    form.appendChild(close);
    form.addEventListener("submit", function (event) {
      event.preventDefault();
      vekSitzungAnmelden(form, dialog, message, send);
    });
    dialog.appendChild(form);
    document.body.appendChild(dialog);
  }
  dialog.querySelector("[name=passwort]").value = "";
  dialog.querySelector(".meldung").textContent = "";
  if (!dialog.open) dialog.showModal();
  var first = dialog.querySelector("[name=benutzer]");
  (first.value ? dialog.querySelector("[name=passwort]") : first).focus();
}

function vekSitzungAnmelden(form, dialog, message, send) {
  var body = new URLSearchParams();
  body.set("action", "anmelden");
  ["benutzer", "passwort", "funktion"].forEach(function (name) { body.set(name, form.elements[name].value); });
  send.disabled = true;
  message.className = "meldung";
  message.textContent = "Anmeldung läuft …";
  fetch("service.html", { method: "POST", credentials: "same-origin", body: body })
    .then(function (answer) { return answer.text(); })
    .then(function (text) {
      if (vekSitzungIstAnmeldung(text)) {
        var page = new DOMParser().parseFromString(text, "text/html");
        var reason = page.getElementById("meldung");
        message.className = "meldung fehler";
        message.textContent = (reason && reason.textContent.trim()) || "Die Anmeldung ist fehlgeschlagen.";
        return;
      }
      dialog.close();
      vekSitzungWieder();
    })
    .catch(function () {
      message.className = "meldung fehler";
      message.textContent = "Der Server ist nicht erreichbar.";
    })
    .then(function () { send.disabled = false; });
}

/* The line of a form that was not sent. */
function vekSitzungFormZeile(form, text) {
  var line = form.querySelector(".sitzungszeile");
  if (!line) {
    line = document.createElement("div");
    line.className = "meldung fehler sitzungszeile";
    line.setAttribute("role", "alert");
    form.appendChild(line);
  }
  line.textContent = text;
}

/* "dd.mm.yyyy hh:nn:ss" of a date. */
function vekSitzungZeitText(date) {
  var two = function (n) { return String(n).padStart(2, "0"); };
  return two(date.getDate()) + "." + two(date.getMonth() + 1) + "." + date.getFullYear() + " " +
    two(date.getHours()) + ":" + two(date.getMinutes()) + ":" + two(date.getSeconds());
}

/* The time of now, counted on from the time the field was drawn with. */
function vekSitzungJetzt(field) {
  var m = /^(\d\d)\.(\d\d)\.(\d{4}) (\d\d):(\d\d):(\d\d)$/.exec(field.defaultValue.trim());
  if (!m) return vekSitzungZeitText(new Date());
  var drawn = new Date(+m[3], +m[2] - 1, +m[1], +m[4], +m[5], +m[6]);
  return vekSitzungZeitText(new Date(drawn.getTime() + Math.round(performance.now())));
}

/* True when a form holds a field the user can type in or choose from: a
   form of hidden values and buttons (a choice from a list) loses nothing. */
function vekSitzungGetippt(form) {
  return Array.prototype.some.call(form.elements, function (field) {
    if (field.tagName === "SELECT" || field.tagName === "TEXTAREA") return true;
    return field.tagName === "INPUT" && !/^(hidden|submit|button|reset|image)$/i.test(field.type || "");
  });
}

if (!window.vekSitzungBound) {
  window.vekSitzungBound = true;
  window.setInterval(function () {
    vekSitzungPruefen().catch(function () { /* the next call tries again */ });
  }, vekSitzungSekunden * 1000);

  // A time the user typed stays.
  document.addEventListener("input", function (event) {
    var field = event.target;
    if (field.hasAttribute && field.hasAttribute("data-jetzt")) field.dataset.vekGetippt = "1";
  }, true);
  // Before any script reads the form.
  document.addEventListener("submit", function (event) {
    var fields = event.target.querySelectorAll ? event.target.querySelectorAll("[data-jetzt]") : [];
    Array.prototype.forEach.call(fields, function (field) {
      if (!field.dataset.vekGetippt) field.value = vekSitzungJetzt(field);
    });
  }, true);
  // After every script: a classic post not taken by one.
  window.addEventListener("submit", function (event) {
    var form = event.target;
    if (event.defaultPrevented || !(form instanceof HTMLFormElement)) return;
    if ((form.getAttribute("method") || "get").toLowerCase() !== "post") return;
    if (!vekSitzungGetippt(form)) return;
    event.preventDefault();
    var submitter = event.submitter;
    vekSitzungPruefen().then(function (alive) {
      if (!alive) {
        vekSitzungFormZeile(form, vekSitzungText);
        return;
      }
      var line = form.querySelector(".sitzungszeile");
      if (line) line.remove();
      if (submitter && submitter.name) {
        var carried = document.createElement("input");
        carried.type = "hidden";
        carried.name = submitter.name;
        carried.value = submitter.value;
        form.appendChild(carried);
      }
      form.submit();
    }, function () {
      vekSitzungFormZeile(form, "Der Server ist nicht erreichbar.");
    });
  });
}
