/* VEKweb: the card "Einsätze (JSON)" of the operation list. It fetches the
   open operations from data.json?data=einsaetze_offen and shows them as
   table rows, every value as text. The service sends each value with a
   backslash doubled, control characters as \b \f \n \r \t and "<", ">" as
   "&lt;", "&gt;"; vekJsonText turns that back. */
"use strict";

function vekJsonText(value) {
  var controls = { "\\": "\\", b: "\b", f: "\f", n: "\n", r: "\r", t: "\t" };
  return String(value).replace(/\\([\\bfnrt])|&lt;|&gt;/g, function (found, letter) {
    if (letter) return controls[letter];
    return found === "&lt;" ? "<" : ">";
  });
}

function vekJsonZeile(row) {
  var tr = document.createElement("tr");
  var ort = [row.STRASSE, row.HAUSNUMMER].filter(Boolean).join(" ");
  if (row.ORT) ort = ort ? ort + ", " + row.ORT : row.ORT;
  [row.EINSATZNUMMER, row.STATUS, row.EROEFF, [row.STICHWORT, row.STICHWORT_KLARTEXT].filter(Boolean).join(" "), ort]
    .forEach(function (value) {
      var td = document.createElement("td");
      td.textContent = vekJsonText(value || "");
      tr.appendChild(td);
    });
  return tr;
}

(function () {
  var body = document.querySelector("#jsoneinsaetze tbody");
  var answer = document.getElementById("jsonantwort");
  if (!body) return;
  fetch("data.json?data=einsaetze_offen", { credentials: "same-origin", cache: "no-store" })
    .then(function (reply) { return reply.ok ? reply.text() : ""; })
    .then(function (text) {
      var rows = text ? JSON.parse(text) : null;
      if (!Array.isArray(rows)) {
        body.textContent = "";
        answer.textContent = "Die Einsätze konnten nicht geladen werden.";
        return;
      }
      body.textContent = "";
      rows.forEach(function (row) { body.appendChild(vekJsonZeile(row)); });
      if (!rows.length) {
        var cell = body.insertRow().insertCell();
        cell.colSpan = 5;
        cell.className = "keine";
        cell.textContent = "Keine offenen Einsätze.";
      }
    })
    .catch(function () { answer.textContent = "Die Einsätze konnten nicht geladen werden."; });
})();
