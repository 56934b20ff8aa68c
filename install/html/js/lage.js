/* VEKweb: the situation pages (Lageführung).
   showlageeintrag(nummer) shows a message with its recipients and tags,
   showauftrag(erstbezug) the messages of a reference chain, setnrstat(status,
   id) posts the status of the session function's recipient row and reloads
   the list and the header badge. The message form is sent in the background
   (the answer is the new message's ID); forms with the class "lageaktion"
   too (an answer "ok"/"OK" counts as done, any other text is shown).
   Attachments (forms with the class "anlageform") go as multipart/form-data
   with the action and the message's ID in the URL; an empty answer means
   stored. A session that has ended is said in the form's line, and the form
   keeps what it holds (js/sitzung.js). */
"use strict";

function lagePost(fields) {
  return vekAnfrage("service.html", {
    method: "POST",
    credentials: "same-origin",
    body: fields instanceof URLSearchParams ? fields : new URLSearchParams(fields)
  }).then(function (answer) { return answer.text(); });
}

/* A page of the service as UTF-8 text; at the session's end the page stays
   and says so. */
function lagePage(query) {
  return vekAnfrage("service.html?" + query, { credentials: "same-origin", cache: "no-store" })
    .then(function (answer) { return answer.text(); });
}

/* Line breaks of a text field travel as "~~zeilenumbruch": every request
   value is one line. */
function lageFormFields(form) {
  var fields = new URLSearchParams();
  new FormData(form).forEach(function (value, name) {
    fields.append(name, String(value).replace(/\r?\n/g, "~~zeilenumbruch"));
  });
  return fields;
}

/* The list of the page (its rows from the command page at the same offset)
   and the badge are loaded again. */
function lageListeNeu() {
  var table = document.getElementById("nachrichtenliste");
  var badge = loaddiv("commandinfo", "commandinfo");
  if (!table) return badge;
  var skip = table.dataset.skip || "0";
  return Promise.all([badge, lagePage("showlagesite=command&skip=" + encodeURIComponent(skip))
    .then(function (html) {
      var doc = new DOMParser().parseFromString(html, "text/html");
      var fresh = doc.querySelector("#nachrichtenliste tbody");
      if (fresh) table.tBodies[0].innerHTML = fresh.innerHTML;
    })]);
}

function lageDetail(query) {
  var box = document.getElementById("eintragdetail");
  if (!box) return Promise.resolve();
  // ajaxlage fragments come as ISO-8859-1 (vekFetchFragment of elw.js).
  return vekFetchFragment("service.html?" + query).then(function (html) {
    box.innerHTML = html;
    box.scrollIntoView({ block: "nearest" });
  }).catch(function () {});
}

function lageDetailSchliessen() {
  var box = document.getElementById("eintragdetail");
  if (box) box.innerHTML = "";
  return false;
}

function showlageeintrag(nummer) {
  lageDetail("ajaxlage=lageeintrag&nummer=" + encodeURIComponent(nummer));
  return false;
}

function showauftrag(erstbezug) {
  lageDetail("ajaxlage=lageauftrag&erstbezug=" + encodeURIComponent(erstbezug));
  return false;
}

function setnrstat(status, id) {
  lagePost({ action: "setnachrichtstatus", ID: id, status: status })
    .then(function (text) {
      if (text.trim() !== "ok") window.alert(vekAnswerText(text));
      return lageListeNeu();
    });
  return false;
}

function lageTagEntfernen(link, nachricht, nummer) {
  lagePost({ action: "settag", nachricht: nachricht, tag: link.dataset.tag, delete: "1" })
    .then(function () { return showlageeintrag(nummer); });
  return false;
}

function lageMeldung(form, text, ok) {
  var message = form.querySelector(".meldung");
  if (!message) return;
  message.className = ok ? "meldung ok" : "meldung fehler";
  message.textContent = text;
}

function lageNachrichtForm(form) {
  form.addEventListener("submit", function (event) {
    event.preventDefault();
    ["zugewiesen", "info"].forEach(function (list) {
      var names = [];
      form.querySelectorAll("input[data-liste=" + list + "]:checked").forEach(function (box) {
        names.push(box.value);
      });
      form.elements[list].value = names.join(";");
    });
    var button = form.querySelector("button[type=submit]");
    button.disabled = true;
    lagePost(lageFormFields(form))
      .then(function (text) {
        if (/^\d+$/.test(text.trim())) {
          form.reset();
          lageMeldung(form, "Die Nachricht wurde gespeichert.", true);
          return lageListeNeu();
        }
        lageMeldung(form, vekAnswerText(text), false);
      })
      .catch(function (error) { lageMeldung(form, vekFehlerText(error), false); })
      .then(function () { button.disabled = false; });
  });
}

/* Forms of the detail box and of the administration page. */
document.addEventListener("submit", function (event) {
  var form = event.target;
  if (!form.classList || !form.classList.contains("lageaktion")) return;
  event.preventDefault();
  lagePost(lageFormFields(form)).then(function (text) {
    var answer = text.trim();
    if (answer !== "ok" && answer !== "OK") {
      lageMeldung(form, vekAnswerText(text), false);
      return;
    }
    if (form.dataset.detail) {
      showlageeintrag(form.dataset.detail);
      lageListeNeu();
    } else if (form.dataset.weiter) {
      window.location.href = form.dataset.weiter;
    }
  }).catch(function (error) { lageMeldung(form, vekFehlerText(error), false); });
});

/* Attachments of the message shown in the detail box. */
document.addEventListener("submit", function (event) {
  var form = event.target;
  if (!form.classList || !form.classList.contains("anlageform")) return;
  event.preventDefault();
  var button = form.querySelector("button[type=submit]");
  button.disabled = true;
  vekAnfrage("service.html?action=savenachranhang&keyvalue=" + encodeURIComponent(form.dataset.id), {
    method: "POST",
    credentials: "same-origin",
    body: new FormData(form)
  }).then(function (answer) { return answer.text(); })
    .then(function (text) {
      if (text.trim() !== "") {
        lageMeldung(form, vekAnswerText(text), false);
        return;
      }
      showlageeintrag(form.dataset.detail);
      return lageListeNeu();
    })
    .catch(function (error) { lageMeldung(form, vekFehlerText(error), false); })
    .then(function () { button.disabled = false; });
});

document.addEventListener("DOMContentLoaded", function () {
  var form = document.getElementById("nachrichtform");
  if (form && !form.dataset.vekBound) {
    form.dataset.vekBound = "1";
    lageNachrichtForm(form);
  }
});
