/* VEKweb: the sections card of the ELW page: a section singly or the
   sections of a template (newabschnitt), edit (abschnittupdate), delete
   (deleteabschnitt), and the counted resources of the sections
   (saveressource). The section choices of the page (the new section's
   parent, the resource's section, the unit's section) all take the
   sections from the one list #abschnittoptionen, which the page holds once
   and js/live.js keeps current: each select[data-abschnittwahl] keeps its
   own first choices and gets the sections after them. Uses
   js/elwsenden.js. */
"use strict";

var vekAbschnittTeile = ["#abschnitte tbody", "#abschnittoptionen", "#ressourcetypen"];

function vekAbschnittWahlFuellen() {
  var list = document.getElementById("abschnittoptionen");
  if (!list) return;
  Array.prototype.forEach.call(document.querySelectorAll("select[data-abschnittwahl]"), function (select) {
    // An open choice is not changed under the user's hand: it follows when left.
    if (select === document.activeElement) {
      select.addEventListener("blur", vekAbschnittWahlFuellen, { once: true });
      return;
    }
    var value = select.value;
    Array.prototype.slice.call(select.querySelectorAll("option[data-abschnitt]")).forEach(function (option) {
      option.remove();
    });
    var options = list.content.cloneNode(true);
    Array.prototype.forEach.call(options.querySelectorAll("option"), function (option) {
      option.setAttribute("data-abschnitt", "");
    });
    select.appendChild(options);
    select.value = value;
    if (select.selectedIndex < 0 && select.options.length) select.selectedIndex = 0;
  });
}

document.addEventListener("vekliveneu", function (event) {
  if (event.target instanceof Element && event.target.id === "abschnittoptionen") vekAbschnittWahlFuellen();
});

function vekAbschnittAntwort(text, ok) { vekElwAntwort("abschnittantwort", text, ok); }

function vekAbschnittSenden(pairs, expected, done) {
  return vekElwSenden(pairs)
    .then(function (text) {
      var ok = text.trim() === expected;
      vekAbschnittAntwort(ok ? done : (text.trim() || "Keine Antwort"), ok);
      if (ok) return vekElwNeuLaden(vekAbschnittTeile).then(function () { return true; });
      return false;
    })
    .catch(function (error) { vekAbschnittAntwort(vekFehlerText(error), false); return false; });
}

function vekFeld(form, name) { return form.elements[name].value; }

function vekRessourceFormular(item) {
  var form = document.getElementById("ressourceform");
  var row = item ? item.closest("tr") : null;
  form.reset();
  form.elements.id.value = item ? item.getAttribute("data-rid") : "";
  if (item) {
    form.elements.abschnitt.value = row.getAttribute("data-id");
    form.elements.typ.value = item.getAttribute("data-typ");
    form.elements.bezeichnung.value = item.getAttribute("data-bezeichnung");
    form.elements.anzahl.value = item.getAttribute("data-anzahl");
  }
  document.getElementById("ressourcetitel").textContent = item ? "Ressource ändern" : "Ressource hinzufügen";
}

function vekRessourceSenden(id, abschnitt, typ, anzahl, bezeichnung, done) {
  return vekAbschnittSenden([["action", "saveressource"], ["einsatznummer", vekElwEinsatz()], ["id", id],
    ["abschnitt", abschnitt], ["anzahl", anzahl], ["typ", typ], ["bezeichnung", bezeichnung]], "ok", done);
}

document.addEventListener("click", function (event) {
  var target = event.target;
  if (!(target instanceof Element)) return;
  var row = target.closest("#abschnitte tr[data-id]");
  if (target.closest(".abschnittbearbeiten") && row) {
    var form = document.getElementById("abschnittbearbeiten");
    ["id", "bezeichnung", "eal", "rufname", "kanal"].forEach(function (name) {
      form.elements[name].value = row.getAttribute("data-" + name);
    });
    document.getElementById("abschnittdialog").showModal();
  } else if (target.closest(".abschnittloeschen") && row) {
    if (!window.confirm("Abschnitt \u201e" + row.getAttribute("data-bezeichnung") + "\u201c löschen?")) return;
    vekAbschnittSenden([["action", "deleteabschnitt"], ["einsatznummer", vekElwEinsatz()],
      ["abschnitt", row.getAttribute("data-id")]], "OK", "Abschnitt gelöscht.");
  } else if (target.closest(".ressourceaendern")) {
    vekRessourceFormular(target.closest("li[data-rid]"));
  } else if (target.closest(".ressourceentfernen")) {
    var item = target.closest("li[data-rid]");
    vekRessourceSenden(item.getAttribute("data-rid"), row.getAttribute("data-id"), item.getAttribute("data-typ"),
      "0", item.getAttribute("data-bezeichnung"), "Ressource entfernt.");
  } else if (target.closest("#ressourceneu")) {
    event.preventDefault();
    vekRessourceFormular(null);
  }
});

document.addEventListener("DOMContentLoaded", function () {
  vekAbschnittWahlFuellen();
  var neu = document.getElementById("abschnittneu");
  if (!neu) return;
  neu.addEventListener("submit", function (event) {
    event.preventDefault();
    vekAbschnittSenden([["action", "newabschnitt"], ["einsatznummer", vekElwEinsatz()],
      ["parent", vekFeld(neu, "parent")], ["eal", vekFeld(neu, "eal")], ["rufname", vekFeld(neu, "rufname")],
      ["kanal", vekFeld(neu, "kanal")], ["bezeichnung", vekFeld(neu, "bezeichnung")]], "ok", "Abschnitt angelegt.")
      .then(function (ok) { if (ok) neu.reset(); });
  });
  var vorlage = document.getElementById("abschnittvorlage");
  vorlage.addEventListener("submit", function (event) {
    event.preventDefault();
    var name = vekFeld(vorlage, "vorlage");
    vekAbschnittSenden([["action", "newabschnitt"], ["einsatznummer", vekElwEinsatz()],
      ["bezeichnung", "\u00a7" + name]], "ok", "Vorlage \u201e" + name + "\u201c angewendet.")
      .then(function (ok) { if (ok) vorlage.reset(); });
  });
  var dialog = document.getElementById("abschnittdialog");
  dialog.addEventListener("close", function () {
    if (dialog.returnValue !== "speichern") return;
    var f = document.getElementById("abschnittbearbeiten");
    vekAbschnittSenden([["action", "abschnittupdate"], ["einsatznummer", vekElwEinsatz()], ["id", vekFeld(f, "id")],
      ["eal", vekFeld(f, "eal")], ["rufname", vekFeld(f, "rufname")], ["kanal", vekFeld(f, "kanal")],
      ["bezeichnung", vekFeld(f, "bezeichnung")]], "OK", "Abschnitt gespeichert.");
  });
  var res = document.getElementById("ressourceform");
  res.addEventListener("submit", function (event) {
    event.preventDefault();
    vekRessourceSenden(vekFeld(res, "id"), vekFeld(res, "abschnitt"), vekFeld(res, "typ"), vekFeld(res, "anzahl"),
      vekFeld(res, "bezeichnung"), "Ressource gespeichert.").then(function (ok) { if (ok) vekRessourceFormular(null); });
  });
});
