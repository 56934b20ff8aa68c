/* VEKweb: the journal form of the ELW page (saveeinsatzverlauf). The entry
   goes out by script with its line breaks as the textarea keeps them (line
   feeds): the service reads a value up to CR LF, which a classic form post
   would put between the lines. Recipients are sent as "ISSI|call sign"
   items separated by commas. Uses js/elwsenden.js. */
"use strict";

document.addEventListener("DOMContentLoaded", function () {
  var form = document.getElementById("etbformular");
  if (!form) return;
  form.addEventListener("submit", function (event) {
    event.preventDefault();
    var recipients = Array.prototype.map.call(form.querySelectorAll("input[name=sds]:checked"),
      function (box) { return box.value.replace(/,/g, " "); });
    var entry = form.elements.eintrag.value.replace(/\r\n?/g, "\n");
    var button = document.getElementById("etbspeichern");
    button.disabled = true;
    vekElwSenden([["action", "saveeinsatzverlauf"], ["einsatznummer", form.getAttribute("data-einsatznummer")],
      ["typ", form.elements.typ.value], ["von", form.elements.von.value], ["an", form.elements.an.value],
      ["sds", recipients.join(",")], ["eintrag", entry]])
      .then(function (text) {
        var ok = text.trim() === "ok";
        vekElwAntwort("etbantwort", ok ? "Eintrag gespeichert." : (text.trim() || "Keine Antwort"), ok);
        if (!ok) return null;
        form.elements.eintrag.value = "";
        form.querySelectorAll("input[name=sds]:checked").forEach(function (box) { box.checked = false; });
        vekLiveGesendet(form);
        return vekElwNeuLaden(["#einsatzverlauf tbody", "#massnahmen tbody", "#aufgaben tbody"]);
      })
      .catch(function (error) { vekElwAntwort("etbantwort", vekFehlerText(error), false); })
      .then(function () { button.disabled = false; });
  });
});
