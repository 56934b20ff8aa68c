<!-- Titel:Neuer Patient-->
{master}master_uhs.htm{/master}
<section class="karte">
<h2>Neuer Patient</h2>
<form method="post" action="service.html" class="formular" id="patientform">
<input type="hidden" name="action" value="savepatientuhs">
<p><label>Name <input name="fieldNAME" value="{$fieldNAME}"></label>
<label>Vorname <input name="fieldVORNAME" value="{$fieldVORNAME}"></label>
<label>Geburtsdatum <input name="fdateGEBDATUM" value="{$fdateGEBDATUM}"></label></p>
{Diagnose unter Name}<p><label>Diagnose <input name="fieldUHS_DIAGNOSE" value="{$fieldUHS_DIAGNOSE}"></label></p>{/Diagnose unter Name}
{Anschrift}<fieldset><legend>Anschrift</legend>
<p><label>Straße <input name="fieldSTRASSE" value="{$fieldSTRASSE}"></label> <label>Nr. <input name="fieldHAUSNUMMER" size="6" value="{$fieldHAUSNUMMER}"></label></p>
<p><label>PLZ <input name="fieldPLZ" size="6" value="{$fieldPLZ}"></label> <label>Ort <input name="fieldORT" value="{$fieldORT}"></label></p>
</fieldset>{/Anschrift}
{Krankenkasse}<fieldset><legend>Krankenkasse</legend>
<p><label>Kasse <input name="fieldKRANKENKASSE" value="{$fieldKRANKENKASSE}"></label> <label>Versichertennummer <input name="fieldVERSICHERTEN_ID" value="{$fieldVERSICHERTEN_ID}"></label></p>
</fieldset>{/Krankenkasse}
{Bereich Diagnose / Maßnahmen}<fieldset><legend>Diagnose / Maßnahmen</legend>
<p><label>Diagnose <textarea name="fieldUHS_DIAGNOSE" rows="2" cols="50">{$fieldUHS_DIAGNOSE}</textarea></label></p>
<p><label>Maßnahmen <textarea name="fieldMASSNAHMEN" rows="2" cols="50">{$fieldMASSNAHMEN}</textarea></label></p>
</fieldset>{/Bereich Diagnose / Maßnahmen}
{PZC}<p><label>PZC <input name="fieldRMC" size="8" value="{$fieldRMC}"></label></p>{/PZC}
{Helfer}<p><label>Helfer <input name="fieldKOMMENTAR" value="{$fieldKOMMENTAR}"></label></p>{/Helfer}
{Protokollschreibung}<p><label><input type="checkbox" name="protokoll" value="1"> Protokoll schreiben</label></p>{/Protokollschreibung}
{Verschieben in andere UHS}<p><label>In andere UHS verschieben <input name="fieldUHS_NAME" value="{FUNKTION}"></label></p>{/Verschieben in andere UHS}
<p><button class="button" type="submit">Speichern</button></p>
</form>
</section>
{Patientenverlauf}<section class="karte">
<h3>Patientenverlauf</h3>
<p>Der Verlauf beginnt mit der Aufnahme.</p>
</section>{/Patientenverlauf}
