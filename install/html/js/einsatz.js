/* VEKweb: the operation pages. The keyword select fills the hidden fields
   of the keyword set; "Einsatz schließen" sends closeeinsatz in the
   background and shows the answer as text. */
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

function vekEinsatzSchliessen(button, number) {
  var answer = document.getElementById("schliessenantwort");
  button.disabled = true;
  var body = new URLSearchParams();
  body.set("action", "closeeinsatz");
  body.set("einsatznummer", number);
  fetch("service.html", { method: "POST", credentials: "same-origin", body: body })
    .then(function (r) { return r.text(); })
    .then(function (text) {
      answer.textContent = text || "Keine Antwort";
      answer.className = text === "OK" ? "meldung ok" : "meldung fehler";
      if (text === "OK") window.setTimeout(function () { window.location.reload(); }, 800);
      else button.disabled = false;
    })
    .catch(function () {
      answer.textContent = "Keine Verbindung";
      answer.className = "meldung fehler";
      button.disabled = false;
    });
}
