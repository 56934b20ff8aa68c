/* VEKweb: the photo card of the ELW page. The chosen JPEG files go to
   saveeinsatzfoto as one multipart upload in the background; an empty answer
   means stored, any other is shown as the reason. Then the photo list is read
   anew from the page (js/live.js). */
"use strict";

function vekFotoAntwort(text, ok) {
  var answer = document.getElementById("fotoantwort");
  answer.textContent = text;
  answer.className = ok ? "meldung ok" : "meldung fehler";
}

function vekFotosNeuLaden() {
  return vekLiveNeuLaden(["#fotoliste"]);
}

(function () {
  var form = document.getElementById("fotoformular");
  if (!form) return;
  form.addEventListener("submit", function (event) {
    event.preventDefault();
    var button = document.getElementById("fotohochladen");
    button.disabled = true;
    vekFotoAntwort("Foto wird hochgeladen …", true);
    vekAnfrage(form.getAttribute("action"), { method: "POST", credentials: "same-origin", body: new FormData(form) })
      .then(function (answer) { return answer.text(); })
      .then(function (text) {
        if (text) {
          vekFotoAntwort(text, false);
        } else {
          vekFotoAntwort("Upload beendet.", true);
          form.reset();
        }
        return vekFotosNeuLaden();
      })
      .catch(function (error) { vekFotoAntwort(vekFehlerText(error), false); })
      .then(function () { button.disabled = false; });
  });
})();
