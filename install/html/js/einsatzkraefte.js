/* VEKweb: the forces cards of the ELW page: the command contact
   (saveeinsatzleitung), the helper list (hlferfassungloeschen), and the
   unit dialog (saveemdlg) and crew dialog (savebesatzung) of the units of
   the operation. Uses js/elwsenden.js. */
"use strict";

var vekEmDetailRufname = "";

function vekCrewPairs(form) {
  return ["bes1", "bes2", "bes3", "bespa"].map(function (name) { return [name, form.elements[name].value]; });
}

function vekEmDialogOeffnen(row, dialogId, formId) {
  var form = document.getElementById(formId);
  vekEmDetailRufname = row.getAttribute("data-rufname");
  form.querySelector(".rufname").textContent = vekEmDetailRufname;
  Array.prototype.forEach.call(form.elements, function (field) {
    if (field.name && row.hasAttribute("data-" + field.name)) field.value = row.getAttribute("data-" + field.name);
  });
  document.getElementById(dialogId).showModal();
}

function vekEmDetailSenden(pairs, expected, done) {
  return vekElwSenden(pairs)
    .then(function (text) {
      var ok = text.trim() === expected;
      vekElwAntwort("emdetailantwort", ok ? done : (text.trim() || "Keine Antwort"), ok);
      if (ok) return vekElwNeuLaden(["#emdetails tbody"]);
      return null;
    })
    .catch(function (error) { vekElwAntwort("emdetailantwort", vekFehlerText(error), false); });
}

document.addEventListener("click", function (event) {
  var target = event.target;
  if (!(target instanceof Element)) return;
  var row = target.closest("#emdetails tr[data-rufname]");
  if (target.closest(".emdetailoeffnen") && row) {
    vekEmDialogOeffnen(row, "emdetaildialog", "emdetailformular");
  } else if (target.closest(".embesatzungoeffnen") && row) {
    vekEmDialogOeffnen(row, "embesatzungdialog", "embesatzungformular");
  } else if (target.closest(".helferentfernen")) {
    var helper = target.closest("tr[data-id]");
    if (!window.confirm("Helfer " + helper.getAttribute("data-name") + " entfernen?")) return;
    vekElwSenden([["action", "hlferfassungloeschen"], ["einsatznummer", vekElwEinsatz()],
      ["id", helper.getAttribute("data-id")]])
      .then(function (text) {
        var ok = text.trim() === "OK";
        vekElwAntwort("helferantwort", ok ? "Helfer entfernt." : (text.trim() || "Keine Antwort"), ok);
        if (ok) return vekElwNeuLaden(["#helfer tbody"]);
        return null;
      })
      .catch(function (error) { vekElwAntwort("helferantwort", vekFehlerText(error), false); });
  }
});

document.addEventListener("DOMContentLoaded", function () {
  var contact = document.getElementById("einsatzleitung");
  if (contact) {
    contact.addEventListener("submit", function (event) {
      event.preventDefault();
      vekElwSenden([["action", "saveeinsatzleitung"], ["einsatznummer", contact.getAttribute("data-einsatznummer")],
        ["el_kanal", contact.elements.kanal.value], ["el_telefon", contact.elements.telefon.value],
        ["el_rufname", contact.elements.rufname.value], ["el_name", contact.elements.name.value]])
        .then(function (text) {
          var ok = text.trim() === "OK";
          vekElwAntwort("einsatzleitungantwort", ok ? "Einsatzleitung gespeichert." : (text.trim() || "Keine Antwort"), ok);
        })
        .catch(function (error) { vekElwAntwort("einsatzleitungantwort", vekFehlerText(error), false); });
    });
  }
  var detail = document.getElementById("emdetaildialog");
  if (detail) {
    detail.addEventListener("close", function () {
      if (detail.returnValue !== "speichern") return;
      var f = document.getElementById("emdetailformular");
      vekEmDetailSenden([["action", "saveemdlg"], ["rufname", vekEmDetailRufname]].concat(vekCrewPairs(f),
        [["abschnitt", f.elements.abschnitt.value], ["typ", f.elements.typ.value],
          ["standort", f.elements.standort.value], ["auftrag", f.elements.auftrag.value]]),
      "ok", vekEmDetailRufname + " gespeichert.");
    });
  }
  var crew = document.getElementById("embesatzungdialog");
  if (crew) {
    crew.addEventListener("close", function () {
      if (crew.returnValue !== "speichern") return;
      var f = document.getElementById("embesatzungformular");
      vekEmDetailSenden([["action", "savebesatzung"], ["rufname", vekEmDetailRufname]].concat(vekCrewPairs(f)),
        "ok", "Besatzung von " + vekEmDetailRufname + " gespeichert.");
    });
  }
});
