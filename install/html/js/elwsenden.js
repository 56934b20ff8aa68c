/* VEKweb: the background sends of the ELW page's cards. Fields go out in
   the order given (short names first: the service reads the first
   "name=" of the request), the answer is shown as text, and after a change
   the named parts of the page are read anew, with every live part of
   js/live.js that may change. */
"use strict";

function vekElwSenden(pairs) {
  var body = new URLSearchParams();
  pairs.forEach(function (p) { body.append(p[0], p[1]); });
  return vekAnfrage("service.html", { method: "POST", credentials: "same-origin", body: body })
    .then(function (answer) { return answer.text(); });
}

function vekElwAntwort(id, text, ok) {
  var box = document.getElementById(id);
  if (!box) return;
  box.textContent = text;
  box.className = ok ? "meldung ok" : "meldung fehler";
}

function vekElwNeuLaden(selectors) {
  return vekLiveNeuLaden(selectors);
}

function vekElwEinsatz() {
  var card = document.querySelector("[data-einsatznummer]");
  return card ? card.getAttribute("data-einsatznummer") : "";
}
