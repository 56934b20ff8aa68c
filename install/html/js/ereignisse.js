/* VEKweb: the events form. The service reads a value up to its line end,
   so the description's line breaks travel as "~~zeilenumbruch", which the
   save turns back into line feeds; the page puts the stored description
   into the form the same way. */
"use strict";

document.addEventListener("DOMContentLoaded", function () {
  var form = document.getElementById("ereignisformular");
  if (!form) return;
  var description = form.elements.fieldBESCHREIBUNG;
  description.value = description.value.split("~~zeilenumbruch").join("\n");
  form.addEventListener("submit", function () {
    var text = form.elements.fieldBESCHREIBUNG;
    text.value = text.value.replace(/\r\n|\r|\n/g, "~~zeilenumbruch");
  });
});
