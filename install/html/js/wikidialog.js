/* VEKweb: the wiki's insert dialogs (files, master data).
   insertTextAtCursor(feld, text) puts the text at the caret of the text area
   (replacing a selection) and leaves the caret behind it. */
function insertTextAtCursor(feld, text) {
  if (!feld) return;
  var anfang = feld.selectionStart, ende = feld.selectionEnd;
  if (typeof anfang !== "number") { anfang = ende = feld.value.length; }
  feld.value = feld.value.substring(0, anfang) + text + feld.value.substring(ende);
  feld.selectionStart = feld.selectionEnd = anfang + text.length;
  feld.focus();
}
