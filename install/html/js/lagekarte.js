/* VEKweb: the situation map (Lagekarte) on Leaflet.
   The layer chosen in #ebene is read through the export road
   (export=map_lagekarte&id=<layer>&ssid=<session>) and each feature turned
   into a Leaflet layer: "Text" as a label, "Image" as an icon (RESOURCE from
   img/karte/, TZ from the symbol's own address), "Circle" with its radius in
   metres, lines, polygons and polylines, an arrow head where "arrow" is true.
   On layers of the situation map (LAGEKARTE 1) the tools draw, change and
   delete elements with the actions addlkelement, changelkelement and
   deletelkelement, each carrying one feature as a FeatureCollection; labels
   go out as plain text. Layers of other programs are shown read-only. The
   layer is loaded again every 30 s, since the browser gets no push. */
"use strict";

var lagekarte = (function () {
  var RELOAD_MS = 30000;
  var map = null;
  var elements = null;   // L.featureGroup of the shown layer
  var sketch = null;     // L.layerGroup of the drawing in progress
  var state = {
    layer: "", editable: false, tool: "auswahl", points: [], selected: null, busy: false, loaded: 0
  };

  function $(id) { return document.getElementById(id); }

  function message(text, ok) {
    var box = $("kartenmeldung");
    if (!box) return;
    box.textContent = text || "";
    box.className = "meldung" + (text ? (ok ? " ok" : " fehler") : "");
  }

  /* ---- the display form of labels back to plain text ---- */

  function plainLabel(display) {
    var doc = new DOMParser().parseFromString("<p>" + String(display || "").replace(/</g, "&lt;") + "</p>",
      "text/html");
    return doc.body.textContent.replace(/\u00a0/g, " ").replace(/\u00b4\u00b4/g, "\"");
  }

  /* ---- features to Leaflet layers ---- */

  function latlng(pair) { return L.latLng(Number(pair[1]), Number(pair[0])); }
  function latlngs(list) { return (list || []).map(latlng); }

  function pathStyle(p, filled) {
    var style = { color: p.stroke || "black", weight: Number(p.strokewidth) || 1, opacity: 0.9 };
    if (filled) {
      style.fill = p.fill !== "";
      style.fillColor = p.fill || p.stroke || "yellow";
      style.fillOpacity = 0.35;
    }
    return style;
  }

  function labelIcon(p) {
    var box = document.createElement("span");
    box.className = "kartentext";
    box.textContent = plainLabel(p.text);
    if (p.font) box.style.fontFamily = p.font;
    if (p.fontsize && /^\d{1,3}$/.test(String(p.fontsize))) box.style.fontSize = p.fontsize + "pt";
    if (p.fill) box.style.background = p.fill;
    if (p.fontcolor) box.style.color = p.fontcolor;
    return L.divIcon({ className: "kartentext-anker", html: box, iconSize: null, iconAnchor: [0, 0] });
  }

  function imageSource(icon) {
    var name = String(icon || "");
    if (/\.svg$/i.test(name)) {
      // a tactical symbol: its Base64 text is safe in a path as it stands
      return /^[A-Za-z0-9_+\/=.-]+$/.test(name) ? "/" + name : "";
    }
    return "img/karte/" + encodeURIComponent(name);
  }

  function imageIcon(p) {
    var box = document.createElement("span");
    box.className = "kartensymbol";
    var img = document.createElement("img");
    img.src = imageSource(p.icon);
    img.alt = plainLabel(p.icontext);
    box.appendChild(img);
    if (p.icontext) {
      var caption = document.createElement("span");
      caption.className = "kartensymboltext";
      caption.textContent = plainLabel(p.icontext);
      box.appendChild(caption);
    }
    return L.divIcon({ className: "kartensymbol-anker", html: box, iconSize: [32, 32], iconAnchor: [16, 16] });
  }

  function arrowHead(points, colour) {
    var a = map.project(points[points.length - 2], 18), b = map.project(points[points.length - 1], 18);
    var degrees = Math.atan2(b.y - a.y, b.x - a.x) * 180 / Math.PI;
    var head = document.createElement("span");
    head.className = "kartenpfeil";
    head.style.borderLeftColor = colour;
    head.style.transform = "rotate(" + degrees + "deg)";
    return L.marker(points[points.length - 1], {
      icon: L.divIcon({ className: "kartenpfeil-anker", html: head, iconSize: [16, 16], iconAnchor: [8, 8] }),
      interactive: false, keyboard: false
    });
  }

  /* movable: a marker that can be dragged to a new place (a label or icon
     of an element of its own on an editable layer; tactical symbols can't
     be stored from here). */
  function toLayer(feature, movable) {
    var g = feature.geometry || {}, p = feature.properties || {}, c = g.coordinates;
    switch (g.type) {
      case "Text":
        return L.marker(latlng(c), { icon: labelIcon(p), draggable: movable });
      case "Image":
        return L.marker(latlng(c), { icon: imageIcon(p), draggable: movable && !/\.svg$/i.test(p.icon || "") });
      case "Circle":
        return c && c.length === 2 ? L.circle(latlng(c), Object.assign({ radius: Number(p.radius) || 0 },
          pathStyle(p, true))) : null;
      case "LineString": {
        var points = latlngs(c);
        var line = L.polyline(points, pathStyle(p, false));
        if (p.arrow === true && points.length > 1) return L.featureGroup([line, arrowHead(points, p.stroke || "black")]);
        return line;
      }
      case "Polyline":
        return L.polyline(latlngs(c && c[0]), pathStyle(p, false));
      case "Polygon":
        return L.polygon(latlngs(c && c[0]), pathStyle(p, true));
    }
    return null;
  }

  /* ---- features to send ---- */

  function collection(geometry, properties) {
    return JSON.stringify({ type: "FeatureCollection",
      features: [{ type: "Feature", geometry: geometry, properties: properties }] });
  }

  function pair(ll) { return [Number(ll.lng.toFixed(7)), Number(ll.lat.toFixed(7))]; }

  /* One ring, closed once: the stored ring comes back with its closing
     point twice, so repeated neighbours go before it is sent again. */
  function ring(pairs) {
    var out = [];
    pairs.forEach(function (q) {
      var last = out[out.length - 1];
      if (!last || last[0] !== q[0] || last[1] !== q[1]) out.push(q);
    });
    if (out.length > 1) {
      var first = out[0], end = out[out.length - 1];
      if (first[0] !== end[0] || first[1] !== end[1]) out.push(first);
    }
    return out;
  }

  function style() {
    return { stroke: $("linienfarbe").value, strokewidth: Number($("linienbreite").value) || 1,
      fill: $("fuellfarbe").value };
  }

  /* The feature to store for an element shown, with the tools' style and
     text when restyle is set, and the marker's place when it was moved. */
  function featureOf(shown, restyle, where) {
    var f = shown.feature, g = f.geometry, p = f.properties, s = restyle ? style() : null;
    var line = { stroke: s ? s.stroke : p.stroke, strokewidth: s ? s.strokewidth : Number(p.strokewidth) || 1 };
    switch (g.type) {
      case "Text":
        return collection({ type: "Point", coordinates: where ? pair(where) : g.coordinates },
          { text: restyle && $("beschriftung").value.trim() ? $("beschriftung").value.trim() : plainLabel(p.text) });
      case "Image": {
        var icon = String(p.icon || "").replace(/\.png$/i, "");
        return collection({ type: "Point", coordinates: where ? pair(where) : g.coordinates },
          { icon: icon, icontext: restyle ? $("beschriftung").value.trim() : plainLabel(p.icontext) });
      }
      case "Circle": {
        var circle = { stroke: line.stroke, strokewidth: line.strokewidth, radius: Number(p.radius) || 1 };
        var fill = s ? s.fill : p.fill;
        if (fill) circle.fill = fill;  // a circle without fill stays without
        return collection({ type: "Point", coordinates: g.coordinates }, circle);
      }
      case "LineString":
        return collection({ type: "LineString", coordinates: g.coordinates }, line);
      case "Polyline":
        return collection({ type: "LineString", coordinates: g.coordinates[0] }, line);
      case "Polygon":
        return collection({ type: "Polygon", coordinates: [ring(g.coordinates[0])] },
          { stroke: line.stroke, strokewidth: line.strokewidth, fill: s ? s.fill : (p.fill || "white") });
    }
    return "";
  }

  /* ---- the server ---- */

  function act(fields) {
    return lagePost(fields).then(function (text) { return text.trim(); });
  }

  function load() {
    if (!state.layer) { elements.clearLayers(); return Promise.resolve(); }
    var layer = state.layer;
    var url = "service.html?export=map_lagekarte&id=" + encodeURIComponent(layer) + "&ssid=" +
      encodeURIComponent($("lagekarte").dataset.ssid || "");
    return fetch(url, { credentials: "same-origin", cache: "no-store" })
      .then(function (answer) { return answer.text(); })
      .then(function (text) {
        if (text === "Fehler: Falsche Session-ID") { vekLogin(); throw new Error("Sitzung beendet"); }
        if (layer !== state.layer) return;
        var features = JSON.parse(text).features || [];
        var counts = {};
        features.forEach(function (f) { var id = (f.properties || {}).id; counts[id] = (counts[id] || 0) + 1; });
        select(null);
        elements.clearLayers();
        features.forEach(function (f) {
          var id = String((f.properties || {}).id || "");
          var shown = toLayer(f, state.editable && counts[id] === 1);
          if (!shown) return;
          shown.feature = f;
          shown.elementId = id;
          shown.single = counts[id] === 1;
          shown.on("click", function (event) {
            if (state.tool !== "auswahl") return;
            L.DomEvent.stopPropagation(event);
            select(shown);
          });
          shown.on("dragend", function () { moved(shown); });
          elements.addLayer(shown);
        });
        state.loaded = Date.now();
        if (!state.fitted && elements.getLayers().length) {
          state.fitted = true;
          map.fitBounds(elements.getBounds(), { maxZoom: 17, padding: [30, 30], animate: false });
        }
        $("lagekarte").dataset.elemente = String(elements.getLayers().length);
      })
      .catch(function (e) { message("Die Ebene konnte nicht geladen werden: " + e.message, false); });
  }

  /* The answer of an action: an ID or "<result>ok</result>" is done, an
     empty answer a failed save, anything else a refusal page. The layer is
     loaded again first, so the message shows what is on the map. */
  function stored(answer, done) {
    var ok = /^<result>ok<\/result>$/i.test(answer) || /^\d+$/.test(answer);
    var text = ok ? done : answer === "" ? "Das Element konnte nicht gespeichert werden." : vekAnswerText(answer);
    return load().then(function () { message(text, ok); });
  }

  function add(json, what) {
    state.busy = true;
    return act({ action: "addlkelement", layerid: state.layer, json: json })
      .then(function (answer) { return stored(answer, what + " gespeichert."); })
      .finally(function () { state.busy = false; });
  }

  function moved(shown) {
    if (!shown.single) { message("Dieses Element kann hier nur gelöscht werden.", false); return load(); }
    act({ action: "changelkelement", featureid: shown.elementId, json: featureOf(shown, false, shown.getLatLng()) })
      .then(function (answer) { return stored(answer, "Element verschoben."); });
  }

  /* ---- selection ---- */

  function highlight(shown, on) {
    var each = shown.eachLayer ? function (f) { shown.eachLayer(f); } : function (f) { f(shown); };
    each(function (l) {
      if (l.setStyle) l.setStyle(on ? { dashArray: "6 4", weight: (Number(shown.feature.properties.strokewidth) || 1) + 2 }
        : { dashArray: null, weight: Number(shown.feature.properties.strokewidth) || 1 });
      if (l.getElement && l.getElement() && !l.setStyle) l.getElement().classList.toggle("gewaehlt", on);
    });
  }

  function select(shown) {
    if (state.selected) highlight(state.selected, false);
    state.selected = shown;
    if (shown) {
      highlight(shown, true);
      var p = shown.feature.properties;
      if (/^#[0-9a-f]{6}$/i.test(p.stroke || "")) $("linienfarbe").value = p.stroke;
      if (/^#[0-9a-f]{6}$/i.test(p.fill || "")) $("fuellfarbe").value = p.fill;
      if (p.strokewidth) $("linienbreite").value = Number(p.strokewidth) || 1;
      if (p.text !== undefined || p.icontext !== undefined) $("beschriftung").value = plainLabel(p.text || p.icontext);
    }
    var editable = state.editable && !!shown;
    $("elementloeschen").disabled = !editable;
    $("elementaendern").disabled = !editable || !shown.single || /\.svg$/i.test(shown.feature.properties.icon || "");
  }

  /* ---- drawing ---- */

  function setTool(tool) {
    state.tool = tool;
    state.points = [];
    sketch.clearLayers();
    document.querySelectorAll("#werkzeuge .werkzeug").forEach(function (b) {
      b.classList.toggle("aktiv", b.dataset.werkzeug === tool);
    });
    var drawing = tool === "linie" || tool === "polygon" || tool === "kreis";
    $("zeichnenfertig").disabled = tool !== "linie" && tool !== "polygon";
    $("zeichnenabbrechen").disabled = !drawing;
    map.getContainer().classList.toggle("zeichnen", tool !== "auswahl");
    if (tool !== "auswahl") select(null);
  }

  function drawSketch() {
    sketch.clearLayers();
    var s = style();
    if (state.tool === "polygon" && state.points.length > 2) L.polygon(state.points, { color: s.stroke, fillColor: s.fill, weight: s.strokewidth, dashArray: "4 4" }).addTo(sketch);
    else if (state.points.length > 1) L.polyline(state.points, { color: s.stroke, weight: s.strokewidth, dashArray: "4 4" }).addTo(sketch);
    state.points.forEach(function (ll) { L.circleMarker(ll, { radius: 4, color: s.stroke, weight: 2 }).addTo(sketch); });
  }

  function mapClick(event) {
    if (state.tool === "auswahl") { select(null); return; }
    if (!state.editable || state.busy) return;
    var s = style(), text = $("beschriftung").value.trim();
    switch (state.tool) {
      case "text":
        if (!text) { message("Bitte zuerst einen Text eingeben.", false); $("beschriftung").focus(); return; }
        add(collection({ type: "Point", coordinates: pair(event.latlng) }, { text: text }), "Text");
        return;
      case "symbol":
        add(collection({ type: "Point", coordinates: pair(event.latlng) }, { icon: $("symbol").value, icontext: text }),
          "Symbol");
        return;
      case "kreis":
        if (!state.points.length) { state.points = [event.latlng]; drawSketch(); return; }
        var radius = Math.max(1, Math.round(map.distance(state.points[0], event.latlng)));
        var centre = state.points[0];
        setTool("kreis");
        add(collection({ type: "Point", coordinates: pair(centre) },
          { stroke: s.stroke, strokewidth: s.strokewidth, fill: s.fill, radius: radius }), "Kreis");
        return;
      default:
        state.points.push(event.latlng);
        drawSketch();
    }
  }

  function finish() {
    var s = style(), pairs = state.points.map(pair);
    if (state.tool === "linie") {
      if (pairs.length < 2) { message("Eine Linie braucht mindestens zwei Punkte.", false); return; }
      setTool("linie");
      add(collection({ type: "LineString", coordinates: pairs }, { stroke: s.stroke, strokewidth: s.strokewidth }), "Linie");
    } else if (state.tool === "polygon") {
      if (pairs.length < 3) { message("Eine Fläche braucht mindestens drei Punkte.", false); return; }
      setTool("polygon");
      add(collection({ type: "Polygon", coordinates: [ring(pairs)] },
        { stroke: s.stroke, strokewidth: s.strokewidth, fill: s.fill }), "Fläche");
    }
  }

  /* ---- layers ---- */

  function chooseLayer() {
    var option = $("ebene").selectedOptions[0];
    state.layer = option ? option.value : "";
    state.editable = !!option && option.dataset.art === "1";
    state.fitted = false;
    message("");
    $("ebenenhinweis").textContent = !option ? "Keine Ebene vorhanden" : state.editable ? "bearbeitbar" : "nur Anzeige";
    $("werkzeuge").classList.toggle("gesperrt", !state.editable);
    document.querySelectorAll("#werkzeuge button").forEach(function (b) {
      if (b.classList.contains("werkzeug")) b.disabled = !state.editable && b.dataset.werkzeug !== "auswahl";
    });
    setTool("auswahl");
    var params = new URLSearchParams(location.search);
    params.set("ebene", state.layer);
    history.replaceState(null, "", "service.html?" + params.toString());
    return load();
  }

  function newLayer(event) {
    event.preventDefault();
    var name = $("ebenenname").value.trim();
    if (!name) return;
    act({ action: "newlayer", layername: name }).then(function (answer) {
      if (answer !== "OK") { message(vekAnswerText(answer), false); return; }
      return lagePage("showsite=lagekarte").then(function (html) {
        var fresh = new DOMParser().parseFromString(html, "text/html").getElementById("ebene");
        if (!fresh) return;
        $("ebene").innerHTML = fresh.innerHTML;
        var options = Array.prototype.filter.call($("ebene").options, function (o) { return o.textContent === name; });
        if (options.length) options[options.length - 1].selected = true;
        $("ebenenname").value = "";
        return chooseLayer().then(function () { message("Ebene \u201e" + name + "\u201c angelegt.", true); });
      });
    });
  }

  function start() {
    var box = $("lagekarte");
    if (!box || typeof L === "undefined") return;
    map = L.map(box, { zoomControl: true, doubleClickZoom: false });
    var base = $("grundkarte");
    if (base && base.dataset.url) {
      L.tileLayer(base.dataset.url, {
        attribution: base.dataset.quelle || "", minZoom: Number(base.dataset.min) || 1,
        maxZoom: Number(base.dataset.max) || 19
      }).addTo(map);
    }
    var centre = $("kartenmitte");
    var lat = centre ? parseFloat(centre.dataset.lat) : NaN, lon = centre ? parseFloat(centre.dataset.lon) : NaN;
    map.setView(isFinite(lat) && isFinite(lon) ? [lat, lon] : [51.16, 10.45], isFinite(lat) ? 15 : 6);
    elements = L.featureGroup().addTo(map);
    sketch = L.layerGroup().addTo(map);
    map.on("click", mapClick);
    map.on("dblclick", function () { if (state.tool === "linie" || state.tool === "polygon") finish(); });

    document.querySelectorAll("#werkzeuge .werkzeug").forEach(function (b) {
      b.addEventListener("click", function () { setTool(b.dataset.werkzeug); });
    });
    $("zeichnenfertig").addEventListener("click", finish);
    $("zeichnenabbrechen").addEventListener("click", function () { setTool(state.tool); });
    $("elementloeschen").addEventListener("click", function () {
      var shown = state.selected;
      if (!shown) return;
      act({ action: "deletelkelement", featureid: shown.elementId }).then(function (answer) {
        return stored(answer, "Element gelöscht.");
      });
    });
    $("elementaendern").addEventListener("click", function () {
      var shown = state.selected;
      if (!shown || !shown.single) return;
      act({ action: "changelkelement", featureid: shown.elementId, json: featureOf(shown, true) })
        .then(function (answer) { return stored(answer, "Element geändert."); });
    });
    $("ebene").addEventListener("change", chooseLayer);
    $("neueebene").addEventListener("submit", newLayer);

    var wanted = new URLSearchParams(location.search).get("ebene");
    if (wanted) {
      Array.prototype.forEach.call($("ebene").options, function (o) { if (o.value === wanted) o.selected = true; });
    }
    chooseLayer();
    setInterval(function () {
      // not while a drawing or a selection is in progress
      if (state.busy || state.points.length || state.selected) return;
      load();
    }, RELOAD_MS);
  }

  document.addEventListener("DOMContentLoaded", start);
  return { load: load, state: state, map: function () { return map; } };
})();
