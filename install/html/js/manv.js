/* VEKweb: the MANV page of an operation. The casualty form sends
   addmanvpatient (or editmanvpatient with the chosen casualty's key), a
   row of the board sends savemanvboard for its section, the IVENA form
   assignivenamanv; each in the background, after which the lists are read
   anew from the page. The lists are live parts (js/live.js): they take
   what other workstations and the interface record in every round. The allocation button sends manvzuweisung and opens
   the address the answer names; a refusal shows its reason. */
"use strict";

function vekManvNummer() {
  var kopf = document.getElementById("manvkopf");
  return kopf ? kopf.getAttribute("data-einsatznummer") : "";
}

function vekManvSenden(fields) {
  var body = new URLSearchParams();
  Object.keys(fields).forEach(function (name) { body.set(name, fields[name]); });
  return vekAnfrage("service.html", { method: "POST", credentials: "same-origin", body: body });
}

function vekManvMeldung(text, ok) {
  var answer = document.getElementById("manvantwort");
  if (!answer) return;
  answer.textContent = text;
  answer.className = ok ? "meldung manvmeldung ok" : "meldung manvmeldung fehler";
}

/* The lists as the page shows them now. */
function vekManvNeuLaden() {
  return vekLiveNeuLaden(["#verletzte tbody", "#manvtafel tbody", "#ivenastand"]);
}

function vekManvFehler(error) {
  vekManvMeldung(vekFehlerText(error), false);
}

function vekVerletztFormLeeren() {
  var form = document.getElementById("verletztform");
  form.reset();
  form.elements.keyvalue.value = "";
  document.getElementById("verletztformtitel").textContent = "Verletzten erfassen";
}

function vekVerletztBearbeiten(row) {
  var form = document.getElementById("verletztform");
  form.elements.keyvalue.value = row.getAttribute("data-id");
  ["NAME", "VORNAME", "GESCHLECHT", "GEBDATUM", "SICHTUNGSKATEGORIE", "VERLETZUNG", "RMI", "PAT_ALTER", "BEH_PRIO"]
    .forEach(function (column) {
      var field = form.elements["field" + column];
      if (field) field.value = row.getAttribute("data-" + column.toLowerCase()) || "";
    });
  document.getElementById("verletztformtitel").textContent = "Verletzten Nr. " + row.getAttribute("data-id") + " bearbeiten";
  form.scrollIntoView({ block: "nearest" });
}

function vekVerletztSpeichern(event) {
  event.preventDefault();
  var form = event.target;
  var key = form.elements.keyvalue.value;
  var fields = { action: key ? "editmanvpatient" : "addmanvpatient", einsatznummer: vekManvNummer() };
  if (key) fields.keyvalue = key;
  Array.prototype.forEach.call(form.elements, function (field) {
    if (field.name && field.name.indexOf("field") === 0) fields[field.name] = field.value;
  });
  var button = document.getElementById("verletztspeichern");
  button.disabled = true;
  vekManvSenden(fields)
    .then(function (answer) { return answer.text(); })
    .then(function (text) {
      var ok = text.trim() === "ok";
      vekManvMeldung(ok ? "Verletzter gespeichert." : "Der Verletzte wurde nicht gespeichert.", ok);
      if (ok) vekVerletztFormLeeren();
      return vekManvNeuLaden();
    })
    .catch(vekManvFehler)
    .then(function () { button.disabled = false; });
}

function vekTafelSpeichern(row) {
  var fields = { action: "savemanvboard", einsatznummer: vekManvNummer(), abschnitt: row.getAttribute("data-abschnitt") };
  row.querySelectorAll("input").forEach(function (input) {
    fields[input.name] = input.value.trim() === "" ? "0" : input.value.trim();
  });
  var button = row.querySelector("button");
  button.disabled = true;
  vekManvSenden(fields)
    .then(function (answer) { return answer.text(); })
    .then(function (text) {
      var ok = text.trim() === "ok";
      var name = row.cells[0].textContent;
      vekManvMeldung(ok ? "Tafel " + name + " gespeichert." : "Die Tafel " + name + " wurde nicht vollständig gespeichert.", ok);
      return vekManvNeuLaden();
    })
    .catch(vekManvFehler)
    .then(function () { button.disabled = false; });
}

/* Only web addresses are opened. */
function vekWebAdresse(text) {
  return /^https?:\/\/[^\s]+$/i.test(text);
}

function vekZuweisen(row) {
  var button = row.querySelector(".zuweisen");
  button.disabled = true;
  vekManvMeldung("Zuweisung wird angefragt …", true);
  vekManvSenden({ action: "manvzuweisung", einsatznummer: vekManvNummer(), patient_id: row.getAttribute("data-id") })
    .then(function (answer) {
      return answer.text().then(function (text) {
        var address = text.trim();
        if (answer.ok && vekWebAdresse(address)) {
          var answerBox = document.getElementById("manvantwort");
          vekManvMeldung("Zuweisung für Verletzten Nr. " + row.getAttribute("data-id") + ": ", true);
          var link = document.createElement("a");
          link.href = address;
          link.target = "_blank";
          link.rel = "noopener";
          link.id = "zuweisunglink";
          link.textContent = "IVENA-Zuweisung öffnen";
          answerBox.appendChild(link);
          window.open(address, "_blank", "noopener");
          return;
        }
        vekManvMeldung(answer.statusText || "Patient konnte nicht zugewiesen werden.", false);
      });
    })
    .catch(vekManvFehler)
    .then(function () { button.disabled = false; });
}

function vekIvenaVerknuepfen(event) {
  event.preventDefault();
  var input = document.getElementById("manv_id");
  vekManvSenden({ action: "assignivenamanv", einsatznummer: vekManvNummer(), manv_id: input.value.trim() })
    .then(function (answer) {
      vekManvMeldung(answer.ok ? "IVENA-MANV verknüpft." : "Die Verknüpfung wurde nicht gespeichert.", answer.ok);
      if (answer.ok) input.value = "";
      return vekManvNeuLaden();
    })
    .catch(vekManvFehler);
}

document.addEventListener("DOMContentLoaded", function () {
  var form = document.getElementById("verletztform");
  if (!form) return;
  form.addEventListener("submit", vekVerletztSpeichern);
  document.getElementById("verletztneu").addEventListener("click", vekVerletztFormLeeren);
  document.getElementById("ivenaform").addEventListener("submit", vekIvenaVerknuepfen);
  document.addEventListener("click", function (event) {
    var button = event.target.closest("button");
    if (!button) return;
    var row = button.closest("tr");
    if (!row) return;
    if (button.classList.contains("verletztbearbeiten")) vekVerletztBearbeiten(row);
    else if (button.classList.contains("zuweisen")) vekZuweisen(row);
    else if (button.classList.contains("tafelspeichern")) vekTafelSpeichern(row);
  });
});
