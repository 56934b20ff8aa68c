/* VEKweb: forms of the operation report and the storm sighting (class
   "zeilenumbruch"). Every request value is one line, so line breaks of a
   text field travel as "~~zeilenumbruch" and are turned back when the
   stored text fills the field again; an empty date field is not sent (an
   empty date is no date). */
"use strict";

document.addEventListener("DOMContentLoaded", function () {
  document.querySelectorAll("form.zeilenumbruch textarea").forEach(function (field) {
    field.value = field.value.replace(/~~zeilenumbruch/gi, "\n");
  });
  document.querySelectorAll("form.zeilenumbruch").forEach(function (form) {
    form.addEventListener("submit", function () {
      form.querySelectorAll("textarea").forEach(function (field) {
        field.value = field.value.replace(/\r?\n/g, "~~zeilenumbruch");
      });
      form.querySelectorAll("input[name^='fdate']").forEach(function (field) {
        if (field.value.trim() === "") field.disabled = true;
      });
    });
  });
});
