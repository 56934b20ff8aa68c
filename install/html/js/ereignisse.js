/* VEKweb: the events form. The service reads a value up to its line end,
   so the description's line breaks travel as "~~zeilenumbruch", which the
   save turns back into line feeds. */
"use strict";

document.addEventListener("DOMContentLoaded", function () {
  var form = document.getElementById("ereignisformular");
  if (!form) return;
  form.addEventListener("submit", function () {
    var text = form.elements.fieldBESCHREIBUNG;
    text.value = text.value.replace(/\r\n|\r|\n/g, "~~zeilenumbruch");
  });
});
