/* VEKweb: names for the parts of the service's own markup that come without
   one, for screen readers: a link that shows only an icon is named after the
   icon (the start box's map flag opens the place on the map), a picture
   without alt text is named after its file. */
"use strict";

var vekIconNamen = { "mif-flag": "Einsatzort auf der Karte", "mif-file": "Datei" };

function vekNamenGeben(root) {
  Array.prototype.forEach.call(root.querySelectorAll("img:not([alt])"), function (img) {
    var src = img.getAttribute("src") || "";
    var name = decodeURIComponent(src.split("?")[0].split("/").pop() || "").replace(/^[^:]*:/, "");
    img.setAttribute("alt", name || "Bild");
  });
  Array.prototype.forEach.call(root.querySelectorAll("a"), function (link) {
    if (link.textContent.trim() || link.hasAttribute("aria-label") || link.querySelector("img[alt]:not([alt=''])")) return;
    var icon = link.querySelector("i[class]");
    var name = "";
    if (icon) icon.classList.forEach(function (c) { if (vekIconNamen[c]) name = vekIconNamen[c]; });
    link.setAttribute("aria-label", name || link.getAttribute("title") || "Verweis");
  });
}

document.addEventListener("DOMContentLoaded", function () { vekNamenGeben(document); });
