<!-- Titel:ELW-Modul-->
{master}rahmen.htm{/master}
{if}"{$einsatznummer}"==""{then}<section class="karte"><h2>ELW-Modul</h2><p>Es wurde kein Einsatz ausgewählt. <a href="service.html?showsite=einsatzliste">Zur Einsatzübersicht</a></p></section>{endif}
{sql}SELECT EINSATZNUMMER, STATUS AS EINSATZSTATUS, STICHWORT, STICHWORT_KLARTEXT, ORT, STRASSE, HAUSNUMMER FROM EINSAETZE WHERE EINSATZNUMMER = {$einsatznummer}|<section class="karte einsatzkopf" id="einsatzkopf" data-live>
<h2>ELW – Einsatz %EINSATZNUMMER%: %STICHWORT% %STICHWORT_KLARTEXT%</h2>
<p>%STRASSE% %HAUSNUMMER%, %ORT% · <span class="status">%EINSATZSTATUS%</span> · <a href="service.html?showsite=einsatzinfo&einsatznummer=%EINSATZNUMMER%">Einsatzinfos</a>{Doku FEZ} · <a href="report.pdf?name=einsatz&amp;einsatznummer=%EINSATZNUMMER%" target="_blank">Bericht (PDF)</a>{/Doku FEZ} · <a href="report.pdf?name=kommplan&amp;einsatznummer=%EINSATZNUMMER%" target="_blank">Kommunikationsplan (PDF)</a></p>
</section>{/sql}
<p class="manvlink">{MANV Ansicht}<a class="button" id="manvlink" href="service.html?showsite=manveinsatz&einsatznummer={$einsatznummer}">MANV: Verletzte, Tafel, IVENA</a>{/MANV Ansicht}{Abschließen} <a class="button" id="abschliessenlink" href="service.html?showsite=einsatzinfo&einsatznummer={$einsatznummer}#einsatzschliessen">Abschließen</a>{/Abschließen}{Helfererfassung} <a class="button" href="#helferkarte">Helfererfassung</a>{/Helfererfassung} <a class="button" href="#" id="einsatzdatenumschalten" onclick="var d=document.getElementById('einsatzdaten');d.style.display=d.style.display==='none'?'block':'none';return false;">Einsatzdaten ein-/ausblenden</a></p>
<div id="einsatzdaten"  class="pb-2 pl-4 pr-6 pt-2 bg-light" style="display:none">
<div id="einsatzdatenwerte" data-live>{sql}SELECT MELDUNG, OBJEKTNAME, ORTSTEIL, MELDENDER, EROEFF FROM EINSAETZE WHERE EINSATZNUMMER = {$einsatznummer}|<p><b>Meldung:</b> %MELDUNG%</p><p><b>Objekt:</b> %OBJEKTNAME% %ORTSTEIL%</p><p><b>Meldender:</b> %MELDENDER%</p><p><b>Eröffnet:</b> %EROEFF%</p>{/sql}</div>
</div>
<script src="js/einsatzmittel.js"></script>
<section class="karte" id="emkarte" data-einsatznummer="{$einsatznummer}">
<h3>Einsatzmittel</h3>
<table class="liste" id="einsatzmittel" data-live>
<thead><tr><th>Rufname</th><th>Status</th><th>Seit</th><th>Status setzen</th></tr></thead>
<tbody>
{sql}SELECT E.RUFNAME, M.STATUS, M.ZEITSTEMPEL FROM EM_EINSAETZE E JOIN EINSATZMITTEL M ON M.RUFNAME = E.RUFNAME WHERE E.EINSATZNUMMER = {$einsatznummer} AND E.AKTIV = 1 AND ('{$emab}' = '' OR ('{$emab}' REGEXP '^[0-9]+$' AND E.ID >= '{$emab}')) ORDER BY E.ID LIMIT 100|<tr data-rufname="%RUFNAME%"><td><b>%RUFNAME%</b></td><td><span class="statuszahl" style="background: %STATUSFARBE%">%STATUS%</span></td><td>%ZEITSTEMPEL%</td><td class="statusknoepfe"></td></tr>{/sql}
</tbody>
</table>
<p class="blaettern" id="emblaettern" data-live>{sql}SELECT CASE WHEN '{$emab}' = '' THEN 0 ELSE 1 END AS GEBLAETTERT, (SELECT E.ID FROM EM_EINSAETZE E JOIN EINSATZMITTEL M ON M.RUFNAME = E.RUFNAME WHERE E.EINSATZNUMMER = {$einsatznummer} AND E.AKTIV = 1 AND ('{$emab}' = '' OR ('{$emab}' REGEXP '^[0-9]+$' AND E.ID >= '{$emab}')) ORDER BY E.ID LIMIT 1 OFFSET 100) AS WEITERE|{if}"%GEBLAETTERT%"=="1"{then}<a class="button" id="emerste" href="service.html?showsite=elweinsatz&amp;einsatznummer={$einsatznummer}#emkarte">Erste Einsatzmittel</a> {endif}{if}"%WEITERE%"<>""{then}<a class="button" id="emweitere" href="service.html?showsite=elweinsatz&amp;einsatznummer={$einsatznummer}&amp;emab=%WEITERE%#emkarte">Weitere Einsatzmittel</a>{endif}{/sql}</p>
<template id="statusknoepfe">{sql}SELECT SUBSTRING(NAME, 7, 1) AS STATUSZIFFER, WERT AS KLARTEXT FROM OPTIONEN WHERE NAME REGEXP '^STATUS[0-9]KLARTEXT' ORDER BY NAME|<button type="button" class="statusknopf" data-status="%STATUSZIFFER%" title="%KLARTEXT%">%STATUSZIFFER%</button>{/sql}</template>
{sql}SELECT EINSATZNUMMER AS DISPONUMMER FROM EINSAETZE WHERE EINSATZNUMMER = {$einsatznummer} AND STATUS <> 'Geschlossen'|<form id="dispoformular" class="dispo" autocomplete="off">
<label for="disporufname">Einsatzmittel zuteilen</label>
<input type="text" id="disporufname" name="rufname" list="freieeinsatzmittel" maxlength="100" placeholder="Rufname" required>
<datalist id="freieeinsatzmittel"></datalist>
<button type="submit" class="button" id="dispozuteilen">Zuteilen</button>
</form>{/sql}
{sql}SELECT EINSATZNUMMER AS DISPONUMMER FROM EINSAETZE WHERE EINSATZNUMMER = {$einsatznummer} AND STATUS = 'Geschlossen'|<p class="hinweis" id="dispogeschlossen">Der Einsatz #%DISPONUMMER% ist bereits abgeschlossen!</p>{/sql}
<div class="meldung" id="emantwort"></div>
<div id="dispodialog"></div>
</section>
{inc}elw\emdialog.htm{/inc}
{inc}elw\einsatzleitung.htm{/inc}
{inc}elw\einsatzfotos.htm{/inc}
<div class="spalten">
{inc}elw\abschnitte.htm{/inc}
<section class="karte">
<h3>Maßnahmen</h3>
<table class="liste" id="massnahmen" data-live>
<thead><tr><th>Zeit</th><th>Maßnahme</th><th>Von</th></tr></thead>
<tbody>
{sql}SELECT ADD_TIME, EINTRAG, ADD_USER FROM MASSNAHMEN WHERE EINSATZNUMMER = {$einsatznummer} ORDER BY ADD_TIME DESC|<tr><td>%ADD_TIME%</td><td>%EINTRAG%</td><td>%ADD_USER%</td></tr>{/sql}
</tbody>
</table>
</section>
</div>
<section class="karte">
<h3>Aufgaben</h3>
<table class="liste" id="aufgaben" data-live>
<thead><tr><th>Zeit</th><th>Einsatzmittel</th><th>Aufgabe</th><th>Wert</th><th>Stand</th></tr></thead>
<tbody>
{sql}SELECT ADD_TIME, RUFNAME, TEXT, WERT, CASE WHEN FREE IS NULL THEN 'ausstehend' WHEN CLOSE_TIME IS NULL THEN 'offen (Einsatzserver)' ELSE 'erledigt' END AS STAND FROM AUFGABEN WHERE EINSATZNUMMER = {$einsatznummer} ORDER BY ID DESC|<tr><td>%ADD_TIME%</td><td>%RUFNAME%</td><td>%TEXT%</td><td>%WERT%</td><td>%STAND%</td></tr>{/sql}
</tbody>
</table>
</section>
<section class="karte">
<h3>Erinnerungen</h3>
<table class="liste" id="erinnerungen" data-live>
<thead><tr><th>Fällig</th><th>Betreff</th><th>Quittiert</th></tr></thead>
<tbody>
{sql}SELECT FAELLIGKEIT, BETREFF, QUITTUNG_TIMESTAMP, QUITTUNG_USER FROM ERINNERUNGEN WHERE EINSATZNUMMER = {$einsatznummer} ORDER BY FAELLIGKEIT|<tr><td>%FAELLIGKEIT%</td><td>%BETREFF%</td><td>%QUITTUNG_TIMESTAMP% %QUITTUNG_USER%</td></tr>{/sql}
</tbody>
</table>
</section>
<section class="karte">
<h3>Einsatztagebuch</h3>
{inc}elw\etbformular.htm{/inc}
<table class="liste" id="einsatzverlauf" data-live>
<thead><tr><th>Zeit</th><th>Art</th><th>Von</th><th>An</th><th>Eintrag</th></tr></thead>
<tbody>
{sql}SELECT ADD_TIMESTAMP, TYP, VON, AN, EINTRAG FROM EINSATZVERLAUF WHERE EINSATZNUMMER = {$einsatznummer} AND ('{$etbab}' = '' OR (ADD_TIMESTAMP IS NULL AND ((SELECT S.ADD_TIMESTAMP FROM EINSATZVERLAUF S WHERE S.ID = '{$etbab}') IS NOT NULL OR ID <= '{$etbab}')) OR ADD_TIMESTAMP < (SELECT S.ADD_TIMESTAMP FROM EINSATZVERLAUF S WHERE S.ID = '{$etbab}') OR (ADD_TIMESTAMP = (SELECT S.ADD_TIMESTAMP FROM EINSATZVERLAUF S WHERE S.ID = '{$etbab}') AND ID <= '{$etbab}')) ORDER BY ADD_TIMESTAMP DESC, ID DESC LIMIT 100|<tr><td>%ADD_TIMESTAMP%</td><td>%TYP%</td><td>%VON%</td><td>%AN%</td><td>%EINTRAG%</td></tr>{/sql}
</tbody>
</table>
<p class="blaettern" id="etbblaettern" data-live>{sql}SELECT CASE WHEN '{$etbab}' = '' THEN 0 ELSE 1 END AS GEBLAETTERT, (SELECT ID FROM EINSATZVERLAUF WHERE EINSATZNUMMER = {$einsatznummer} AND ('{$etbab}' = '' OR (ADD_TIMESTAMP IS NULL AND ((SELECT S.ADD_TIMESTAMP FROM EINSATZVERLAUF S WHERE S.ID = '{$etbab}') IS NOT NULL OR ID <= '{$etbab}')) OR ADD_TIMESTAMP < (SELECT S.ADD_TIMESTAMP FROM EINSATZVERLAUF S WHERE S.ID = '{$etbab}') OR (ADD_TIMESTAMP = (SELECT S.ADD_TIMESTAMP FROM EINSATZVERLAUF S WHERE S.ID = '{$etbab}') AND ID <= '{$etbab}')) ORDER BY ADD_TIMESTAMP DESC, ID DESC LIMIT 1 OFFSET 100) AS AELTERE|{if}"%GEBLAETTERT%"=="1"{then}<a class="button" id="etbneueste" href="service.html?showsite=elweinsatz&amp;einsatznummer={$einsatznummer}">Neueste Einträge</a> {endif}{if}"%AELTERE%"<>""{then}<a class="button" id="etbaeltere" href="service.html?showsite=elweinsatz&amp;einsatznummer={$einsatznummer}&amp;etbab=%AELTERE%#einsatzverlauf">Ältere Einträge</a>{endif}{/sql}</p>
</section>
