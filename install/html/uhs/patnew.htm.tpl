<!-- Neuer Patient (Startseite der Unfallhilfsstelle): das Patientenformular editpat.htm auf einer leeren
     Zeile der Patiententabelle, die Eingangszeit ist jetzt -->
{sql}SELECT P.*, '{DATUM} {UHRZEIT}' AS EINGANG FROM (SELECT 1 AS ZEILE) Z LEFT JOIN PATIENTEN P ON 1 = 0|{inc}uhs\editpat.htm{/inc}{/sql}
