<!-- Patientenformular der Unfallhilfsstelle: steht in der Zeilenvorlage einer Abfrage nach dem Patienten
     (Patient bearbeiten) oder nach einer leeren Zeile (neuer Patient, patnew.htm) -->
<form method="post" action="service.html" class="formular" id="patientform">
<input type="hidden" name="action" value="savepatientuhs">
<input type="hidden" name="keyvalue" value="%ID%">
<p><label>Eingang <input name="fdateUHS_EINGANG" id="eingang" size="19" value="%EINGANG%"{if}"%ID%"==""{then} data-jetzt{endif} required></label>
<label>Kategorie <select name="fieldUHS_PRIO" id="kategorie"><option value="">–</option><option{if}"%UHS_PRIO%"=="ROT"{then} selected{endif}>ROT</option><option{if}"%UHS_PRIO%"=="GELB"{then} selected{endif}>GELB</option><option{if}"%UHS_PRIO%"=="GRÜN"{then} selected{endif}>GRÜN</option><option{if}"%UHS_PRIO%"=="BLAU"{then} selected{endif}>BLAU</option><option{if}"%UHS_PRIO%"=="SCHWARZ"{then} selected{endif}>SCHWARZ</option></select></label>
<label>Platz <input name="fieldUHS_PLATZ" id="platz" size="10" value="%UHS_PLATZ%"></label></p>
<p><label>Name <input name="fieldNAME" id="name" value="%NAME%"></label>
<label>Vorname <input name="fieldVORNAME" id="vorname" value="%VORNAME%"></label>
<label>Geburtsdatum <input name="fieldGEBDATUM" id="gebdatum" size="10" value="%GEBDATUM%" title="tt.mm.jjjj; h = heute, + ++ +++ / - -- --- = 1 bis 3 Tage danach / davor, mo … so = nächster Wochentag, 010190 oder 01011990"></label></p>
{Diagnose unter Name}<p><label>Diagnose <input name="fieldUHS_DIAGNOSE" value="%UHS_DIAGNOSE%"></label></p>{/Diagnose unter Name}
{Anschrift}<fieldset><legend>Anschrift</legend>
<p><label>Straße <input name="fieldSTRASSE" value="%STRASSE%"></label> <label>Nr. <input name="fieldHAUSNUMMER" size="6" value="%HAUSNUMMER%"></label></p>
<p><label>PLZ <input name="fieldPLZ" size="6" value="%PLZ%"></label> <label>Ort <input name="fieldORT" value="%ORT%"></label></p>
</fieldset>{/Anschrift}
{Krankenkasse}<fieldset><legend>Krankenkasse</legend>
<p><label>Kasse <input name="fieldKRANKENKASSE" value="%KRANKENKASSE%"></label> <label>Versichertennummer <input name="fieldVERSICHERTEN_ID" value="%VERSICHERTEN_ID%"></label></p>
</fieldset>{/Krankenkasse}
{Bereich Diagnose / Maßnahmen}<fieldset><legend>Diagnose / Maßnahmen</legend>
<p><label>Diagnose <input name="fieldUHS_DIAGNOSE" id="diagnose" size="50" value="%UHS_DIAGNOSE%"></label></p>
<p><label>Maßnahmen <input name="fieldMASSNAHMEN" size="50" value="%MASSNAHMEN%"></label></p>
</fieldset>{/Bereich Diagnose / Maßnahmen}
{PZC}<p><label>PZC <input name="fieldRMC" size="8" value="%RMC%"></label></p>{/PZC}
{Helfer}<p><label>Helfer <input name="fieldKOMMENTAR" value="%KOMMENTAR%"></label></p>{/Helfer}
{Protokollschreibung}<p><label><input type="checkbox" name="protokoll" value="1"> Protokoll schreiben</label></p>{/Protokollschreibung}
{Verschieben in andere UHS}{if}"%ID%"<>""{then}<p><label>Unfallhilfsstelle <select name="fieldUHS_NAME" id="uhsname">{innersql}SELECT BEZEICHNUNG, IF(BEZEICHNUNG = '%UHS_NAME%', ' selected', '') AS GEWAEHLT FROM UHS WHERE BEZEICHNUNG = '%UHS_NAME%' OR NOW() BETWEEN BEGINN AND ENDE ORDER BY BEZEICHNUNG|<option value="%BEZEICHNUNG%"%GEWAEHLT%>%BEZEICHNUNG%</option>{/innersql}</select></label> (eine andere Unfallhilfsstelle verlegt den Patienten)</p>{endif}{/Verschieben in andere UHS}
<p><button class="button" type="submit" id="patientspeichern">Speichern</button></p>
</form>
{Patientenverlauf}{if}"%ID%"<>""{then}<section class="karte">
<h3>Patientenverlauf</h3>
<table class="liste" id="verlauf">
<thead><tr><th>Zeit</th><th>Benutzer</th><th>Eintrag</th></tr></thead>
<tbody>
{innersql}SELECT ADD_TIMESTAMP, ADD_USER, EINTRAG FROM PATIENTENVERLAUF WHERE PATID = %ID% ORDER BY ID|<tr><td>%ADD_TIMESTAMP%</td><td>%ADD_USER%</td><td>%EINTRAG%</td></tr>{/innersql}
</tbody>
</table>
<form method="post" action="service.html" id="verlaufform">
<input type="hidden" name="action" value="addpatverlauf">
<input type="hidden" name="id" value="%ID%">
<p><label>Neuer Eintrag <input name="eintrag" id="verlaufeintrag" size="60" required></label>
<button class="button" type="submit">Eintragen</button></p>
</form>
</section>{endif}{/Patientenverlauf}
