/* VEKweb: parts of a page that stay current by themselves. Every element
   with data-live and an id is read anew from the page's own address every
   30 s: the page is fetched once and each part takes the content of the
   part with the same id in the fresh page. A part waits only while someone
   types: while a dialog of its card (the part's section.karte, or the part
   itself) is open, while a writing field of the card has the focus and
   holds something other than it was drawn with, and while a field of the
   part itself has the focus or holds a change not yet sent (the part's new
   content would take it away). Fields of a closed dialog do not count: the
   dialog fills them from its row when it opens. A waiting card shows the
   mark "wartet auf Eingabe" and takes the round's content as soon as its
   input was sent, cleared or left. vekLiveGesendet(form) makes what a form
   sent its baseline (the kind and recipient of a journal entry stay chosen
   for the next one without holding the card). An answer that is the login
   page is never taken: the page says the session has ended
   (js/sitzung.js) and keeps everything as it is.
   vekLiveNeuLaden(selectors) runs a round at once after the user's own
   action: the parts named by the selectors are taken in any case (the
   action's own lists), every data-live part by the rule above. A part with
   data-quelle="<address>" is not in the page: it is filled from that
   address of its own once the page has loaded and in every round (the
   photos of the ELW page, so the page does not grow with them); with
   data-zeichnen="<function>" the answer is not HTML but handed to that
   function (text, whether the answer was a success), which gives back the
   part's new content as an element, or null to leave the part as it is
   (the JSON card of the operation list).
   A part is compared with what the server sent for it last, not with what
   scripts have made of it since (the status buttons each unit row gets), so
   an unchanged part stays as it is; a part that was taken fires the event
   "vekliveneu" (bubbling), for the scripts that add to it. A part that
   held the focus gives it back to the same element of its new content
   once those scripts have run (a status button of the unit whose row was
   redrawn), so a keyboard user stays where they were. */
"use strict";

var vekLiveSekunden = 30;

function vekLiveKarte(part) {
  return part.closest(".karte") || part;
}

function vekLiveFeldGeaendert(field) {
  var type = (field.type || "").toLowerCase();
  if (type === "hidden" || type === "submit" || type === "button" || type === "reset" || type === "image") return false;
  if (type === "checkbox" || type === "radio") return field.checked !== field.defaultChecked;
  if (type === "file") return !!(field.files && field.files.length);
  if (field.tagName === "SELECT") {
    var marked = -1;
    for (var i = 0; i < field.options.length; i++) {
      if (field.multiple && field.options[i].selected !== field.options[i].defaultSelected) return true;
      if (field.options[i].defaultSelected && marked < 0) marked = i;
    }
    if (field.multiple) return false;
    if (marked < 0 && field.options.length) marked = 0;
    return field.selectedIndex !== marked;
  }
  return "defaultValue" in field && field.value !== field.defaultValue;
}

function vekLiveSchreibfeld(element) {
  if (!element || element === document.body) return false;
  if (element.isContentEditable) return true;
  var tag = element.tagName;
  if (tag === "TEXTAREA" || tag === "SELECT") return true;
  if (tag !== "INPUT") return false;
  return !/^(button|submit|reset|image)$/i.test(element.type || "");
}

/* True while the part must not change. */
function vekLiveWartet(part) {
  var card = vekLiveKarte(part);
  if (card.querySelector("dialog[open]")) return true;
  var active = document.activeElement;
  if (active && vekLiveSchreibfeld(active)) {
    if (part.contains(active)) return true;
    if (card.contains(active) && !active.closest("dialog:not([open])") && vekLiveFeldGeaendert(active)) return true;
  }
  var fields = part.querySelectorAll("input, select, textarea");
  for (var i = 0; i < fields.length; i++) {
    if (fields[i].closest("dialog:not([open])")) continue;
    if (vekLiveFeldGeaendert(fields[i])) return true;
  }
  return false;
}

/* The values a form holds now count as drawn: they were sent. */
function vekLiveGesendet(form) {
  Array.prototype.forEach.call(form.querySelectorAll("input, select, textarea"), function (field) {
    var type = (field.type || "").toLowerCase();
    if (type === "checkbox" || type === "radio") field.defaultChecked = field.checked;
    else if (field.tagName === "SELECT") {
      Array.prototype.forEach.call(field.options, function (o) { o.defaultSelected = o.selected; });
    } else if (type !== "file" && "defaultValue" in field) field.defaultValue = field.value;
  });
  vekLiveAusstehendeNehmen();
}

/* Parts whose round waits, with the content it brought. */
var vekLiveAusstehend = [];

function vekLiveMarke(card, shown) {
  var mark = card.querySelector(".wartemarke");
  if (!shown) {
    if (mark) mark.remove();
    return;
  }
  if (mark) return;
  mark = document.createElement("span");
  mark.className = "wartemarke";
  mark.setAttribute("role", "status");
  mark.textContent = "wartet auf Eingabe";
  var heading = card.querySelector("h2, h3, h4");
  if (heading && vekLiveKarte(heading) === card) heading.appendChild(mark);
  else card.insertBefore(mark, card.firstChild);
}

function vekLiveWarten(part, then) {
  var known = vekLiveAusstehend.filter(function (p) { return p.part === part; })[0];
  if (known) known.then = then;
  else vekLiveAusstehend.push({ part: part, then: then });
  vekLiveMarke(vekLiveKarte(part), true);
}

/* A part taken: what a round kept for it, for a part around it or in it is
   older than what it holds now. */
function vekLiveNichtMehrWarten(part) {
  var cards = [];
  vekLiveAusstehend = vekLiveAusstehend.filter(function (p) {
    var older = p.part === part || p.part.contains(part) || part.contains(p.part);
    if (older) cards.push(vekLiveKarte(p.part));
    return !older;
  });
  cards.forEach(function (card) {
    var still = vekLiveAusstehend.some(function (p) { return vekLiveKarte(p.part) === card; });
    if (!still) vekLiveMarke(card, false);
  });
}

/* The parts that no longer wait take what their round brought. */
function vekLiveAusstehendeNehmen() {
  vekLiveAusstehend.slice().forEach(function (p) {
    if (!document.contains(p.part)) return vekLiveNichtMehrWarten(p.part);
    if (!vekLiveWartet(p.part)) vekLiveUebernehmen(p.part, p.then);
  });
}

/* A part of a round: taken, or kept until its card no longer waits. */
function vekLiveRunde(part, then) {
  if (vekLiveWartet(part)) vekLiveWarten(part, then);
  else vekLiveUebernehmen(part, then);
}

/* A selector for the focused element inside a part that finds the same
   element in the part's new content: its id, or the status button of the
   same unit row. */
function vekLiveFokusStelle(element) {
  if (element.id) return "#" + CSS.escape(element.id);
  var row = element.closest("[data-rufname]");
  var status = element.getAttribute("data-status");
  if (!row || status === null) return null;
  return '[data-rufname="' + CSS.escape(row.getAttribute("data-rufname")) + '"] [data-status="' +
    CSS.escape(status) + '"]';
}

function vekLiveUebernehmen(now, then) {
  vekLiveNichtMehrWarten(now);
  var sent = then.innerHTML;
  var before = now.vekLiveGeliefert !== undefined ? now.vekLiveGeliefert : now.innerHTML;
  if (before === sent) return;
  var focused = document.activeElement;
  var place = focused && focused !== now && now.contains(focused) ? vekLiveFokusStelle(focused) : null;
  now.innerHTML = sent;
  now.vekLiveGeliefert = sent;
  // A live part around it now holds more than the server sent for it.
  var outer = now.parentElement && now.parentElement.closest("[data-live]");
  if (outer) delete outer.vekLiveGeliefert;
  delete now.dataset.vekEmpty;
  Array.prototype.forEach.call(now.querySelectorAll("tbody"), function (body) { delete body.dataset.vekEmpty; });
  now.dispatchEvent(new CustomEvent("vekliveneu", { bubbles: true }));
  if (place && (!document.activeElement || document.activeElement === document.body)) {
    var again = now.querySelector(place);
    if (again) again.focus();
  }
}

/* A part with an address of its own: the content of that page. */
function vekLiveQuelle(part, forced) {
  var draw = window[part.getAttribute("data-zeichnen") || ""];
  var ok = false;
  return vekLiveHolen(part.getAttribute("data-quelle"))
    .then(function (answer) { ok = answer.ok; return answer.text(); })
    .then(function (text) {
      var then;
      if (typeof draw === "function") {
        then = draw(text, ok);
        if (!then) return;
      } else {
        then = document.createElement("div");
        then.innerHTML = text;
      }
      if (forced) vekLiveUebernehmen(part, then);
      else vekLiveRunde(part, then);
    });
}

/* A page of the round; the login page is no content (js/sitzung.js). */
function vekLiveHolen(url) {
  var options = { credentials: "same-origin", cache: "no-store" };
  return typeof vekAnfrage === "function" ? vekAnfrage(url, options) : fetch(url, options);
}

function vekLiveQuellen(selectors) {
  var forced = [];
  selectors.forEach(function (selector) {
    var part = document.querySelector(selector);
    if (part) forced.push(part);
  });
  return Promise.all(Array.prototype.map.call(document.querySelectorAll("[data-live][data-quelle]"), function (part) {
    return vekLiveQuelle(part, forced.indexOf(part) >= 0);
  }));
}

function vekLiveNeuLaden(selectors) {
  selectors = selectors || [];
  var own = vekLiveQuellen(selectors);
  return vekLiveHolen(window.location.href)
    .then(function (answer) { return answer.text(); })
    .then(function (html) {
      var fresh = new DOMParser().parseFromString(html, "text/html");
      var done = [];
      selectors.forEach(function (selector) {
        var now = document.querySelector(selector);
        var then = fresh.querySelector(selector);
        if (now && now.hasAttribute("data-quelle")) return;
        if (now && then) { vekLiveUebernehmen(now, then); done.push(now); }
      });
      Array.prototype.forEach.call(document.querySelectorAll("[data-live][id]"), function (now) {
        if (now.hasAttribute("data-quelle")) return;
        if (done.some(function (d) { return d === now || now.contains(d) || d.contains(now); })) return;
        var then = fresh.getElementById(now.id);
        if (then) vekLiveRunde(now, then);
      });
      if (typeof vekMarkEmptyLists === "function") vekMarkEmptyLists();
      return own;
    });
}

if (!window.vekLiveBound) {
  window.vekLiveBound = true;
  document.addEventListener("DOMContentLoaded", function () {
    if (!document.querySelector("[data-live][id]")) return;
    // What the server sent, before the page's scripts add to it.
    Array.prototype.forEach.call(document.querySelectorAll("[data-live][id]"), function (part) {
      if (!part.hasAttribute("data-quelle")) part.vekLiveGeliefert = part.innerHTML;
    });
    vekLiveQuellen([]).catch(function () { /* the first round tries again */ });
    window.setInterval(function () {
      vekLiveNeuLaden([]).catch(function () { /* the next round tries again */ });
    }, vekLiveSekunden * 1000);
  });
  // Input sent, cleared or left: a waiting card takes its round.
  ["focusout", "input", "change", "reset", "submit"].forEach(function (kind) {
    document.addEventListener(kind, function () {
      if (vekLiveAusstehend.length) window.setTimeout(vekLiveAusstehendeNehmen, 0);
    }, true);
  });
  document.addEventListener("close", function () {
    if (vekLiveAusstehend.length) window.setTimeout(vekLiveAusstehendeNehmen, 0);
  }, true);
}
