<!DOCTYPE html>
<html lang="de">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>{SEITENTITEL} – VEKweb UHS</title>
<link rel="icon" href="data:,">
<link rel="stylesheet" href="css/vekweb.css">
<script src="js/sitzung.js"></script>
<script src="js/elw.js"></script>
<script src="js/live.js"></script>
</head>
<body class="rolle-{USERLEVEL}">
{inc}header.htm{/inc}
<nav class="uhsnavigation" aria-label="Sammelstelle">
<a class="button" href="service.html?showsite=start">Übersicht</a>
{Patient suchen}<a class="button" href="service.html?showsite=uhs_gesamtsuche">Patient suchen</a>{/Patient suchen}
{Wachbuch}<a class="button" href="service.html?showsite=wachbuch">Wachbuch</a>{/Wachbuch}
{Kontakte}<a class="button" href="service.html?showsite=kontakte">Kontakte</a>{/Kontakte}
{Helfererfassung}<a class="button" href="service.html?showsite=helfer">Helfererfassung</a>{/Helfererfassung}
</nav>
<main class="inhalt">
<h1 class="unsichtbar">{SEITENTITEL}</h1>
{content}
</main>
<footer class="seitenfuss">VEKweb {VERSION} · Stand {DATUM} {UHRZEIT}</footer>
</body>
</html>
