/* VEKweb: the card "Einsätze (JSON)" of the operation list. Its rows are a
   live part (js/live.js) read from data.json?data=einsaetze_offen when the
   page has loaded and in every round; vekJsonEinsaetze makes the table rows
   of the open operations from the answer, every value as text. The service
   sends each value with a backslash doubled, control characters as
   \b \f \n \r \t and "<", ">" as "&lt;", "&gt;"; vekJsonText turns that
   back. */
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

/* The rows of the card for the answer of data.json; null (the rows stay)
   and a message when the answer is no list. */
function vekJsonEinsaetze(text, ok) {
  var answer = document.getElementById("jsonantwort");
  var rows = null;
  try {
    rows = ok && text ? JSON.parse(text) : null;
  } catch (e) {
    rows = null;
  }
  if (!Array.isArray(rows)) {
    if (answer) answer.textContent = "Die Einsätze konnten nicht geladen werden.";
    return null;
  }
  if (answer) answer.textContent = "";
  var body = document.createElement("tbody");
  rows.forEach(function (row) { body.appendChild(vekJsonZeile(row)); });
  if (!rows.length) {
    var cell = body.insertRow().insertCell();
    cell.colSpan = 5;
    cell.className = "keine";
    cell.textContent = "Keine offenen Einsätze.";
  }
  return body;
}
