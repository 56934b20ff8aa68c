// Collection-point pages: the discharge form and the minor-case form post
// in the background and show the service's plain-text answer; a discharge
// answered "OK" returns to the start page. A session that has ended is
// said in the form's line and the form keeps what it holds (js/sitzung.js).
(function () {
  "use strict";

  function post(form) {
    return vekAnfrage("service.html", {
      method: "POST",
      headers: { "Content-Type": "application/x-www-form-urlencoded" },
      body: new URLSearchParams(new FormData(form)).toString(),
      credentials: "same-origin"
    }).then(function (answer) { return answer.text(); });
  }

  function show(id, text) {
    var target = document.getElementById(id);
    if (target) target.textContent = text;
  }

  function hook(formId, messageId, done) {
    var form = document.getElementById(formId);
    if (!form) return;
    form.addEventListener("submit", function (event) {
      event.preventDefault();
      post(form).then(function (text) { done(form, text.trim()); },
                      function (error) { show(messageId, vekFehlerText(error)); });
    });
  }

  function ready() {
    hook("entlassform", "entlassmeldung", function (form, text) {
      if (text === "OK") window.location.href = "service.html?showsite=start";
      else show("entlassmeldung", text);
    });
    hook("bagatelleform", "bagatellemeldung", function (form, text) {
      show("bagatellemeldung", text);
      if (text === "Erfassung gespeichert.") form.reset();
    });
  }

  if (document.readyState === "loading") document.addEventListener("DOMContentLoaded", ready);
  else ready();
})();
