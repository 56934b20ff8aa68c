/* VEKweb: the browser side of the pages.
   loaddiv(id, ajax) fills the element with that id with the fragment
   service.html?ajax=<ajax> (the header badge reloads itself with it); the
   password form is sent in the background and shows the answer in place. */
"use strict";

function vekLogin() {
  window.location.href = "service.html";
}

/* The fragments come as ISO-8859-1; "Session abgelaufen." means the session
   has ended: a frame page says so and keeps what it holds (js/sitzung.js),
   any other page goes back to the login page. */
function vekFetchText(answer) {
  return answer.arrayBuffer().then(function (bytes) {
    var text = new TextDecoder("iso-8859-1").decode(bytes);
    if (text === "Session abgelaufen." || text === "Timeout") {
      if (typeof vekSitzungAbgelaufen === "function") {
        vekSitzungAbgelaufen();
        throw vekSitzungFehler();
      }
      vekLogin();
      throw new Error("Sitzung beendet");
    }
    return text;
  });
}

function vekFetchFragment(url) {
  return fetch(url, { credentials: "same-origin", cache: "no-store" }).then(vekFetchText);
}

/* The ETag of each element's fragment as last loaded: a fragment that has
   not changed since answers 304 without a body, and the element stays. */
var vekFragmentTags = {};

function loaddiv(id, ajax) {
  var element = document.getElementById(id);
  if (!element) return Promise.resolve();
  var url = "service.html?ajax=" + encodeURIComponent(ajax);
  var key = id + " " + url;
  var headers = vekFragmentTags[key] ? { "If-None-Match": vekFragmentTags[key] } : {};
  return fetch(url, { credentials: "same-origin", cache: "no-store", headers: headers })
    .then(function (answer) {
      if (answer.status === 304) return null;
      var tag = answer.headers.get("ETag");
      return vekFetchText(answer).then(function (html) {
        element.innerHTML = html;
        if (tag) vekFragmentTags[key] = tag;
        else delete vekFragmentTags[key];
      });
    })
    .catch(function () { /* the next reload tries again */ });
}

function loadlagediv(id, ajaxlage) {
  var element = document.getElementById(id);
  if (!element) return Promise.resolve();
  return vekFetchFragment("service.html?ajaxlage=" + encodeURIComponent(ajaxlage))
    .then(function (html) { element.innerHTML = html; })
    .catch(function () {});
}

/* The text of an error page answer (its element fehlertext), else the text. */
function vekAnswerText(html) {
  var doc = new DOMParser().parseFromString(html, "text/html");
  var error = doc.getElementById("fehlertext");
  if (error) return error.textContent.trim();
  var body = doc.body ? doc.body.textContent.trim() : html.trim();
  return body || "Unbekannte Antwort des Servers.";
}

function vekPasswordForm(form) {
  var message = document.getElementById("passwortmeldung");
  var button = form.querySelector("button[type=submit]");
  form.addEventListener("submit", function (event) {
    event.preventDefault();
    message.className = "meldung";
    message.textContent = "Wird gespeichert …";
    button.disabled = true;
    vekAnfrage(form.getAttribute("action"), {
      method: "POST",
      credentials: "same-origin",
      body: new URLSearchParams(new FormData(form))
    })
      .then(function (answer) { return answer.text(); })
      .then(function (text) {
        if (text.trim() === "OK") {
          message.className = "meldung ok";
          message.textContent = "Das Kennwort wurde geändert.";
          form.reset();
        } else {
          message.className = "meldung fehler";
          message.textContent = vekAnswerText(text);
        }
      })
      .catch(function (error) {
        message.className = "meldung fehler";
        message.textContent = vekFehlerText(error);
      })
      .then(function () { button.disabled = false; });
  });
}

/* A list without rows says so. */
function vekMarkEmptyLists() {
  var tables = document.querySelectorAll("table.liste");
  for (var i = 0; i < tables.length; i++) {
    var body = tables[i].tBodies[0];
    if (!body || body.rows.length > 0 || body.dataset.vekEmpty) continue;
    body.dataset.vekEmpty = "1";
    var head = tables[i].tHead;
    var cell = body.insertRow().insertCell();
    cell.colSpan = head && head.rows.length ? head.rows[0].cells.length : 1;
    cell.className = "keine";
    cell.textContent = "Keine Einträge.";
  }
}

document.addEventListener("DOMContentLoaded", function () {
  vekMarkEmptyLists();
  var form = document.getElementById("passwortformular");
  // The header badge loads this file a second time: bind the form once.
  if (form && !form.dataset.vekBound) {
    form.dataset.vekBound = "1";
    vekPasswordForm(form);
  }
});

/* The card-reader button of the collection-point pages: readcard(token)
   hands the day's token to the card-reader program of this computer as the
   event "vekreadcard" ({ token }); a reader that takes it cancels the event.
   Without one the page says so. */
function readcard(token) {
  var event = new CustomEvent("vekreadcard", { detail: { token: token }, cancelable: true });
  if (document.dispatchEvent(event)) {
    window.alert("An diesem Rechner ist kein Kartenleser eingerichtet.");
  }
  return false;
}

/* Parts of a page that stay current by themselves: an element with
   data-ajax="<fragment>" and data-refresh="<seconds>" is reloaded with
   loaddiv every so many seconds (the status board and the operation list
   of the start pages), which also keeps the session of an open page alive.
   A field with data-nichtleer="<text>" must hold more than blanks; the form
   is not sent otherwise and the field shows the text. Bound once, though
   the header badge loads this file a second time. */
if (!window.vekPartsBound) {
  window.vekPartsBound = true;
  document.addEventListener("DOMContentLoaded", function () {
    var parts = document.querySelectorAll("[data-ajax][data-refresh]");
    Array.prototype.forEach.call(parts, function (element) {
      var seconds = parseInt(element.getAttribute("data-refresh"), 10);
      if (!(seconds >= 5)) seconds = 30;
      window.setInterval(function () {
        loaddiv(element.id, element.getAttribute("data-ajax"));
      }, seconds * 1000);
    });
  });
  document.addEventListener("submit", function (event) {
    var fields = event.target.querySelectorAll("[data-nichtleer]");
    for (var i = 0; i < fields.length; i++) {
      if (fields[i].value.trim() === "") {
        fields[i].setCustomValidity(fields[i].getAttribute("data-nichtleer"));
        fields[i].reportValidity();
        event.preventDefault();
        return;
      }
    }
  }, true);
  document.addEventListener("input", function (event) {
    if (event.target.hasAttribute && event.target.hasAttribute("data-nichtleer"))
      event.target.setCustomValidity("");
  });
}
