/* VEKweb: the units card of the ELW page. A status button sends setstatus,
   the dispatch field emdispo, both in the background; the answer shows as
   text. For a call sign the system does not know the answer is the page
   dispodlg.htm, shown as a confirmation that sends the dispatch again with
   createnew. After a change the card and the operation's status are read
   anew from the page, and with them the other live parts (js/live.js). The
   status buttons stand once in the page (template statusknoepfe) and are put
   into every row here, also after a live part was read anew; the dispatch
   field offers at most 20 free call signs that begin with what was typed,
   asked for with the fragment rufnamen. After a status of one's own the
   row is read again a little later too: another workstation's status for
   the same unit at the same moment may be stored after the first reading,
   and the row shows what is stored, not what was sent. A status button
   that had the focus (Enter or Space) has it again in the redrawn row. */
"use strict";

function vekEmSenden(fields) {
  var body = new URLSearchParams();
  Object.keys(fields).forEach(function (name) { body.set(name, fields[name]); });
  return vekAnfrage("service.html", { method: "POST", credentials: "same-origin", body: body })
    .then(function (answer) { return answer.text(); });
}

function vekEmAntwort(text, ok) {
  var answer = document.getElementById("emantwort");
  answer.textContent = text;
  answer.className = ok ? "meldung ok" : "meldung fehler";
}

/* The units, the free call signs and the operation's status as the page
   shows them now. */
function vekEmNeuLaden() {
  return vekLiveNeuLaden(["#einsatzmittel tbody", ".einsatzkopf .status"]).then(function () {
    vekStatusKnoepfe();
    return vekRufnamenLaden();
  });
}

/* The status buttons of the template in every row that has none yet. */
function vekStatusKnoepfe() {
  var template = document.getElementById("statusknoepfe");
  if (!template) return;
  document.querySelectorAll("#einsatzmittel td.statusknoepfe").forEach(function (cell) {
    if (!cell.firstElementChild) cell.appendChild(template.content.cloneNode(true));
  });
}

/* The free call signs that begin with the field's text; an answer that
   comes after a later one is dropped. */
var vekRufnamenFrage = 0;

function vekRufnamenLaden() {
  var field = document.getElementById("disporufname");
  var list = document.getElementById("freieeinsatzmittel");
  if (!field || !list) return Promise.resolve();
  var asked = ++vekRufnamenFrage;
  return vekFetchFragment("service.html?ajax=rufnamen&rufname=" + encodeURIComponent(field.value.trim()))
    .then(function (html) { if (asked === vekRufnamenFrage) list.innerHTML = html; })
    .catch(function () { /* the next keystroke asks again */ });
}

function vekEmFehler(error) {
  vekEmAntwort(vekFehlerText(error), false);
}

/* Seconds after a status of one's own at which the units are read again. */
var vekStatusNachlesen = [2, 6];

/* The status button of a unit's row as the page shows it now. */
function vekStatusKnopf(rufname, status) {
  var rows = document.querySelectorAll("#einsatzmittel tr[data-rufname]");
  for (var i = 0; i < rows.length; i++) {
    if (rows[i].getAttribute("data-rufname") === rufname)
      return rows[i].querySelector('.statusknopf[data-status="' + CSS.escape(status) + '"]');
  }
  return null;
}

function vekStatusSetzen(button) {
  var row = button.closest("tr");
  if (!row) return;
  var rufname = row.getAttribute("data-rufname");
  var status = button.getAttribute("data-status");
  var focused = document.activeElement === button;
  var giveFocusBack = function () {
    if (!focused || (document.activeElement && document.activeElement !== document.body)) return;
    var again = vekStatusKnopf(rufname, status);
    if (again) again.focus();
  };
  button.disabled = true;
  vekEmSenden({ action: "setstatus", rufname: rufname, status: status })
    .then(function (text) {
      vekEmAntwort("Status " + status + " für " + rufname + ": " + (text || "Keine Antwort"), text === "OK");
      return vekEmNeuLaden();
    })
    .catch(vekEmFehler)
    .then(function () {
      button.disabled = false;
      giveFocusBack();
      vekStatusNachlesen.forEach(function (seconds) {
        window.setTimeout(function () {
          vekLiveNeuLaden(["#einsatzmittel tbody"]).then(vekStatusKnoepfe).catch(function () { /* the round reads it */ });
        }, seconds * 1000);
      });
    });
}

function vekDispoDialogSchliessen() {
  document.getElementById("dispodialog").innerHTML = "";
}

function vekDispo(rufname, createnew) {
  var card = document.getElementById("emkarte");
  var fields = { action: "emdispo", einsatznummer: card.getAttribute("data-einsatznummer"), rufname: rufname };
  if (createnew) fields.createnew = "1";
  var button = document.getElementById("dispozuteilen");
  button.disabled = true;
  return vekEmSenden(fields)
    .then(function (text) {
      var trimmed = text.trim();
      if (trimmed.charAt(0) === "<") {
        // The confirmation for an unknown call sign.
        document.getElementById("dispodialog").innerHTML = trimmed;
        vekEmAntwort("", true);
        return null;
      }
      vekDispoDialogSchliessen();
      var ok = trimmed === "ok";
      vekEmAntwort(ok ? rufname + " zugeteilt." : trimmed || "Keine Antwort", ok);
      if (!ok) return null;
      document.getElementById("disporufname").value = "";
      return vekEmNeuLaden();
    })
    .catch(vekEmFehler)
    .then(function () { button.disabled = false; });
}

document.addEventListener("click", function (event) {
  var target = event.target;
  if (!(target instanceof Element)) return;
  var status = target.closest(".statusknopf");
  if (status) {
    vekStatusSetzen(status);
    return;
  }
  if (target.closest("#dispoanlegen")) {
    var dialog = document.getElementById("dispodlg");
    if (dialog) vekDispo(dialog.getAttribute("data-rufname"), true);
  } else if (target.closest("#dispoabbrechen")) {
    vekDispoDialogSchliessen();
  }
});

// A unit list read anew by js/live.js comes without its buttons.
document.addEventListener("vekliveneu", vekStatusKnoepfe);

document.addEventListener("DOMContentLoaded", function () {
  vekStatusKnoepfe();
  var form = document.getElementById("dispoformular");
  if (!form) return;
  var field = document.getElementById("disporufname");
  var pending = null;
  field.addEventListener("input", function () {
    window.clearTimeout(pending);
    pending = window.setTimeout(vekRufnamenLaden, 150);
  });
  field.addEventListener("focus", vekRufnamenLaden);
  vekRufnamenLaden();
  form.addEventListener("submit", function (event) {
    event.preventDefault();
    var rufname = document.getElementById("disporufname").value.trim();
    if (rufname) vekDispo(rufname, false);
  });
});
