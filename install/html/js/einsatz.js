/* VEKweb: the operation pages. The keyword select fills the hidden fields
   of the keyword set; "Einsatz schließen" asks first, sends closeeinsatz in
   the background and shows the answer as text: a success says that the
   operation was closed and the operation's data show its new status, read
   anew from the page; a refusal because units are still active names
   them. */
"use strict";

function vekStichwortGewaehlt(select) {
  var option = select.options[select.selectedIndex];
  var set = function (id, name) {
    var field = document.getElementById(id);
    if (field) field.value = option ? (option.getAttribute(name) || "") : "";
  };
  set("einsatzart", "data-einsatzart");
  set("stichwortklartext", "data-klartext");
  set("prioritaet", "data-prioritaet");
  set("sondersignal", "data-sondersignal");
}

/* The form of an existing operation shows its keyword chosen. */
document.addEventListener("DOMContentLoaded", function () {
  var select = document.getElementById("stichwort");
  if (!select) return;
  var current = select.getAttribute("data-aktuell");
  for (var i = 0; i < select.options.length; i++) {
    if (current && select.options[i].value === current) select.selectedIndex = i;
  }
});

/* The call signs still bound to the operation, as the page shows them now. */
function vekAktiveEinsatzmittel() {
  return fetch(window.location.href, { credentials: "same-origin", cache: "no-store" })
    .then(function (r) { return r.text(); })
    .then(function (html) {
      var list = new DOMParser().parseFromString(html, "text/html").getElementById("aktiveeinsatzmittel");
      if (!list) return [];
      return Array.prototype.map.call(list.querySelectorAll("span"), function (s) { return s.textContent; });
    })
    .catch(function () { return []; });
}

function vekEinsatzSchliessen(button, number) {
  var answer = document.getElementById("schliessenantwort");
  if (!window.confirm("Einsatz " + number + " wirklich schließen?")) return;
  button.disabled = true;
  var body = new URLSearchParams();
  body.set("action", "closeeinsatz");
  body.set("einsatznummer", number);
  vekAnfrage("service.html", { method: "POST", credentials: "same-origin", body: body })
    .then(function (r) { return r.text(); })
    .then(function (text) {
      button.disabled = false;
      if (text === "OK") {
        answer.textContent = "Einsatz " + number + " wurde geschlossen.";
        answer.className = "meldung ok";
        return typeof vekLiveNeuLaden === "function" ? vekLiveNeuLaden(["#einsatzkopfdaten"]) : null;
      }
      answer.textContent = text || "Keine Antwort";
      answer.className = "meldung fehler";
      if (text !== "In diesem Einsatz sind noch Fahrzeuge aktiv!") return null;
      return vekAktiveEinsatzmittel().then(function (units) {
        if (units.length) answer.textContent = text + " (" + units.join(", ") + ")";
      });
    })
    .catch(function (error) {
      answer.textContent = error && error.vekSitzung ? vekFehlerText(error) : "Keine Verbindung";
      answer.className = "meldung fehler";
      button.disabled = false;
    });
}
