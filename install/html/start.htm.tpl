<!-- Titel:Startseite-->
{master}rahmen.htm{/master}
<section class="karte begruessung">
<h2>Willkommen, {BENUTZER}</h2>
<p>Sie arbeiten in der Funktion <b>{FUNKTION}</b>. Heute ist der {DATUM}.</p>
<p class="startnavigation">
{Ereignis erfassen}<a class="button" href="service.html?showsite=ereignisse#ereignisformular">Ereignis erfassen</a>{/Ereignis erfassen}
{Lageverwaltung}{if}"{USERLEVEL}"=="elw"{then}<a class="button" href="service.html?showsite=lagen">Lageverwaltung</a>{endif}{if}"{USERLEVEL}"=="admin"{then}<a class="button" href="service.html?showsite=lagen">Lageverwaltung</a>{endif}{/Lageverwaltung}
{Einsatzarchiv}<a class="button" href="service.html?showsite=einsatzliste">Einsatzarchiv</a>{/Einsatzarchiv}
</p>
<p class="kacheln">
{Einsätze}<a class="kachel" href="service.html?showsite=einsatzliste"><span class="kacheltitel">Einsatzübersicht</span><span class="kacheltext">Alle Einsätze mit Status</span></a>{/Einsätze}
{if}"{USERLEVEL}"<>""{then}<a class="kachel" href="service.html?showlagesite=lageselect"><span class="kacheltitel">Lageführung</span><span class="kacheltext">Lage wählen, Nachrichten</span></a>{endif}
{if}"{USERLEVEL}"<>""{then}<a class="kachel" href="service.html?showsite=lagekarte"><span class="kacheltitel">Lagekarte</span><span class="kacheltext">Ebenen ansehen und zeichnen</span></a>{endif}
{MANV}{if}"{USERLEVEL}"=="elw"{then}<a class="kachel" href="service.html?showsite=manveinsatz"><span class="kacheltitel">MANV</span><span class="kacheltext">Massenanfall von Verletzten</span></a>{endif}{if}"{USERLEVEL}"=="admin"{then}<a class="kachel" href="service.html?showsite=manveinsatz"><span class="kacheltitel">MANV</span><span class="kacheltext">Massenanfall von Verletzten</span></a>{endif}{/MANV}
{Unwettereinsätze}{if}"{USERLEVEL}"=="elw"{then}<a class="kachel" href="service.html?showsite=unwetterliste"><span class="kacheltitel">Unwetter-Sichtung</span><span class="kacheltext">Schadensmeldungen sichten</span></a>{endif}{if}"{USERLEVEL}"=="admin"{then}<a class="kachel" href="service.html?showsite=unwetterliste"><span class="kacheltitel">Unwetter-Sichtung</span><span class="kacheltext">Schadensmeldungen sichten</span></a>{endif}{/Unwettereinsätze}
{Einsatzmittel}<a class="kachel" href="#fahrzeugtableau"><span class="kacheltitel">Einsatzmittel</span><span class="kacheltext">Fahrzeuge und Status</span></a>{/Einsatzmittel}
{Kontakte}<a class="kachel" href="service.html?showsite=kontakte"><span class="kacheltitel">Kontakte</span><span class="kacheltext">Telefonbuch</span></a>{/Kontakte}
{Objekte}<a class="kachel" href="service.html?showsite=objekte"><span class="kacheltitel">Objekte</span><span class="kacheltext">Objektdaten und Hinweise</span></a>{/Objekte}
{Wachbuch}<a class="kachel" href="service.html?showsite=wachbuch"><span class="kacheltitel">Wachbuch</span><span class="kacheltext">Einträge der Wache</span></a>{/Wachbuch}
{Ereignisse}<a class="kachel" href="service.html?showsite=ereignisse"><span class="kacheltitel">Ereignisse</span><span class="kacheltext">Veranstaltungen und Lagen</span></a>{/Ereignisse}
<a class="kachel" href="service.html?showsite=dokumente"><span class="kacheltitel">Dokumente</span><span class="kacheltext">Pläne, Listen, Laufkarten</span></a>
{if}"{USERLEVEL}"=="elw"{then}<a class="kachel" href="service.html?showsite=wacheinteilung"><span class="kacheltitel">Wacheinteilung</span><span class="kacheltext">Aktuelle Einteilung, 200 Positionen</span></a>{endif}{if}"{USERLEVEL}"=="admin"{then}<a class="kachel" href="service.html?showsite=wacheinteilung"><span class="kacheltitel">Wacheinteilung</span><span class="kacheltext">Aktuelle Einteilung, 200 Positionen</span></a>{endif}
<a class="kachel" href="service.html?showsite=passwort"><span class="kacheltitel">Kennwort ändern</span><span class="kacheltext">Eigenes Kennwort neu setzen</span></a>
</p>
</section>
<section class="karte startbox">
{START}
</section>
<section class="karte">
<h3>Fahrzeugtableau</h3>
<div id="fahrzeugtableau" data-ajax="tableau" data-refresh="30">{tableau}1{/tableau}</div>
</section>
<section class="karte">
<h3>Laufende Einsätze</h3>
<table class="liste" id="laufende-einsaetze">
<thead><tr><th>Nr.</th><th>Stichwort</th><th>Meldung</th><th>Einsatzort</th><th>Status</th><th><span class="unsichtbar">Aktionen</span></th></tr></thead>
<tbody id="laufende-einsaetze-zeilen" data-ajax="laufendeeinsaetze" data-refresh="30">
{inc}fragmente\laufendeeinsaetze.htm{/inc}
</tbody>
</table>
</section>
{1}<section class="karte">
<h3>Ereignisse</h3>
<table class="liste" id="ereignisse">
<thead><tr><th>Ereignis</th><th>Beginn</th><th>Ende</th><th>Ort</th></tr></thead>
<tbody>
{sql}SELECT BEZEICHNUNG, BEGINN, ENDE, ORT, STRASSE, HAUSNUMMER FROM EREIGNISSE WHERE ENDE IS NULL OR ENDE >= CURRENT_DATE ORDER BY BEGINN|<tr><td><b>%BEZEICHNUNG%</b></td><td>%BEGINN%</td><td>%ENDE%</td><td>%STRASSE% %HAUSNUMMER%, %ORT%</td></tr>{/sql}
</tbody>
</table>
</section>{/1}
{2}<section class="karte">
<h3>UHS-Übersicht</h3>
<table class="liste" id="uhs-uebersicht">
<thead><tr><th>Unfallhilfsstelle</th><th>Patienten</th></tr></thead>
<tbody>
{sql}SELECT UHS.BEZEICHNUNG AS UHSNAME, (SELECT COUNT(*) FROM PATIENTEN P WHERE P.UHS_PAT = 1 AND P.UHS_NAME = UHS.BEZEICHNUNG AND P.UHS_AUSGANG IS NULL) AS ANZAHL FROM UHS WHERE UHS.ENDE IS NULL ORDER BY UHS.BEZEICHNUNG|<tr><td><b>%UHSNAME%</b></td><td>%ANZAHL%</td></tr>{/sql}
</tbody>
</table>
</section>{/2}
