-- Demo data for a fresh database made from schema.sql: a small district
-- ("Musterkreis") with the towns Nordheim and Südheim, a few units, three
-- open operations and one closed one, a standing situation, a casualty
-- collection point and the master data the pages look up.
--
-- Demo logins (user / password / command functions):
--   admin          / admin / Administrator, ELW 1, Einsatzleitung (and every
--                            general function); administrator rights
--   einsatzleiter  / vek   / ELW 1, Einsatzleitung
--   abschnitt      / vek   / Abschnitt Nord (a section user)
--   abteilung      / vek   / Abteilung Nordheim, Abteilung Südheim
--                            (department users, place column ORT)
--   uhsleitung     / vek   / web user for the collection point login
--                            "*UHS*UHS Nordheim"
--   api_nordheim   / vek   / interface user, role "Nordheim" (no web access)
--   api_zentrale   / vek   / interface user, role "*" (no web access)
--   gesperrt       / vek   / web access switched off
-- The collection point "UHS Nordheim" has its own account uhs / uhs,
-- "UHS Südheim" the account uhs2 / uhs2.
-- "Lagedienst" is a general function open to every user.
--
-- The password hashes are lower-case hex MD5 of
--   "V4!" + lower-cased user name + ":" + password + "*+7"
-- (the default hash prefix and suffix of the installation).

SET NAMES utf8mb4;

-- ---------------------------------------------------------------------------
-- Options
-- ---------------------------------------------------------------------------
INSERT INTO OPTIONEN (NAME, WERT, VISIBLE) VALUES
  ('DBNAME', 'VEK4MDB', 1),
  ('DBVERSION', '4.0.0', 1),
  ('STATUS0FARBE', '8388863', 1),
  ('STATUS1FARBE', '4259584', 1),
  ('STATUS2FARBE', '5681492', 1),
  ('STATUS3FARBE', '1441791', 1),
  ('STATUS4FARBE', '8421631', 1),
  ('STATUS5FARBE', '16711808', 1),
  ('STATUS6FARBE', '16777215', 1),
  ('STATUS7FARBE', '16777088', 1),
  ('STATUS8FARBE', '12615680', 1),
  ('STATUS9FARBE', '16744703', 1),
  ('EINSATZKLARCOLOR', '12710086', 1),
  ('DISPONIERTCOLOR', '10223615', 1),
  ('UNDISPONIERTCOLOR', '11786207', 1),
  ('AUSSERDIENSTCOLOR', '16777215', 1),
  ('STATUSREIHENFOLGE', '347812', 1),
  ('NICHTEINSATZKLAR', '6', 1),
  ('DARGESTELLTERSTATUS', '1234678', 1),
  ('EINSATZENDESTAT1', '0', 1),
  ('UNTERDRSTATUS', '', 1),
  ('SPRECHWUNSCH', '5', 1),
  ('DISPALLSTAT', '0', 1),
  ('DELETE_BESATZUNG', '1', 1),
  ('UNWETTERMODUS', '0', 1),
  ('REGEX_PASSWORD', '', 1),
  ('STATUS0KLARTEXT', 'Priorisierter Sprechwunsch', 1),
  ('STATUS1KLARTEXT', 'Einsatzbereit über Funk', 1),
  ('STATUS2KLARTEXT', 'Einsatzbereit auf Wache', 1),
  ('STATUS3KLARTEXT', 'Einsatz übernommen', 1),
  ('STATUS4KLARTEXT', 'Am Einsatzort', 1),
  ('STATUS5KLARTEXT', 'Sprechwunsch', 1),
  ('STATUS6KLARTEXT', 'Nicht einsatzbereit', 1),
  ('STATUS7KLARTEXT', 'Patient aufgenommen', 1),
  ('STATUS8KLARTEXT', 'Am Transportziel', 1),
  ('STATUS9KLARTEXT', 'Handquittung', 1)
ON DUPLICATE KEY UPDATE WERT = VALUES(WERT), VISIBLE = VALUES(VISIBLE);

-- ---------------------------------------------------------------------------
-- Users and command functions
-- ---------------------------------------------------------------------------
INSERT INTO BENUTZER (ID, BENUTZERNAME, PASSWORT, NAME, VORNAME, VEKWEB, ADMINRECHTE, LAGEADMIN, API_USER, API_ORTSFELD) VALUES
  (1, 'admin',         '2041ac0cf344a4fea79cb3825a5b496f', 'Administrator', 'Demo',   1, 5, 1, 0, NULL),
  (2, 'einsatzleiter', 'b7c1f7ceae5b53c0e4d3c59999fb6ead', 'Weber',         'Jürgen', 1, 4, 1, 0, NULL),
  (3, 'abschnitt',     '728f2c5aaf51d15e8fd3336cd4fd6158', 'Schulz',        'Sabine', 1, 0, 0, 0, NULL),
  (4, 'abteilung',     '58091e4a8cff24102c821d10a630330c', 'Krüger',        'Tobias', 1, 0, 0, 0, NULL),
  (5, 'uhsleitung',    'b4d7e296b6a7d90b4d50c9ab4259c131', 'Hoffmann',      'Anna',   1, 0, 0, 0, NULL),
  (6, 'api_nordheim',  '1abc7bf67f1e04e08886d2e31eb9eea5', 'Schnittstelle', 'Nordheim', 0, 0, 0, 1, 'Nordheim'),
  (7, 'api_zentrale',  '075f0679b4730ea12d84de3737ef1ddc', 'Schnittstelle', 'Zentrale', 0, 0, 0, 1, '*'),
  (8, 'gesperrt',      '1d5226289229c9a953f90fd8ca7eb2c7', 'Gesperrt',      'Demo',   0, 0, 0, 0, NULL);

INSERT INTO LF_FUNKTIONEN (ID, FUNKTION, USERLEVEL, ALLGEMEIN, USERACTIVE) VALUES
  (1, 'Administrator',      'admin',                 0, 0),
  (2, 'ELW 1',              'elw',                   0, 0),
  (3, 'Einsatzleitung',     'elw',                   0, 0),
  (4, 'Lagedienst',         'elw',                   1, 0),
  (5, 'Abschnitt Nord',     'abschnitt',             0, 0),
  (6, 'Abteilung Nordheim', 'abteilungNordheim|ORT', 0, 0),
  (7, 'Abteilung Südheim',  'abteilungSüdheim|ORT',  0, 0);

INSERT INTO LF_BENUTZER_FUNKTIONEN (BENUTZER, FUNKTION) VALUES
  ('admin', 'Administrator'),
  ('admin', 'ELW 1'),
  ('admin', 'Einsatzleitung'),
  ('einsatzleiter', 'ELW 1'),
  ('einsatzleiter', 'Einsatzleitung'),
  ('abschnitt', 'Abschnitt Nord'),
  ('abteilung', 'Abteilung Nordheim'),
  ('abteilung', 'Abteilung Südheim');

-- ---------------------------------------------------------------------------
-- Units, status board, radio terminals
-- ---------------------------------------------------------------------------
INSERT INTO EINSATZMITTEL (ID, RUFNAME, STATUS, ZEITSTEMPEL, EINSATZ, EINSATZNUMMER, ABSCHNITT, AUFTRAG,
    PERSONAL, BESATZUNG_1, BESATZUNG_2, BESATZUNG_3, BESATZUNG_GES, BESATZUNG_PA,
    STANDORT, WACHE, TYP, ZUSATZ, FMSKENNUNG, S6_GRUND, S6_TIME, KOORDX, KOORDY, LASTGEOPOS, LASTCHANGE_USER) VALUES
  (1, 'ELW 1',    '3', NOW() - INTERVAL 35 MINUTE, 1, 1, '1', 'Einsatzleitung',
      'Weber, Lange, Roth', 1, 1, 1, 3, 0,
      'Nordheim', 'Feuerwache Nordheim', 'ELW 1', 'Führungsfahrzeug', '61234501', NULL, NULL, 8.65100, 50.12330, NOW() - INTERVAL 2 MINUTE, 'einsatzleiter'),
  (2, 'HLF 20-1', '4', NOW() - INTERVAL 28 MINUTE, 1, 1, '2', 'Innenangriff mit zwei Trupps',
      NULL, 1, 1, 7, 9, 4,
      'Nordheim', 'Feuerwache Nordheim', 'HLF 20', 'Hilfeleistungslöschfahrzeug', '61234502', NULL, NULL, 8.65140, 50.12350, NOW() - INTERVAL 1 MINUTE, 'einsatzleiter'),
  (3, 'DLK 23-1', '2', NOW() - INTERVAL 3 HOUR, NULL, NULL, NULL, NULL,
      NULL, 0, 0, 0, 0, 0,
      'Nordheim', 'Feuerwache Nordheim', 'DLK 23', 'Drehleiter', '61234503', NULL, NULL, NULL, NULL, NULL, NULL),
  (4, 'MTW 1',    '2', NOW() - INTERVAL 5 HOUR, NULL, NULL, NULL, NULL,
      NULL, 0, 0, 0, 0, 0,
      'Nordheim', 'Feuerwache Nordheim', 'MTW', 'Mannschaftstransportwagen', '61234504', NULL, NULL, NULL, NULL, NULL, NULL),
  (5, 'RTW 1',    '1', NOW() - INTERVAL 12 MINUTE, NULL, 1, NULL, NULL,
      NULL, 0, 1, 1, 2, 0,
      'Südheim', 'Rettungswache Südheim', 'RTW', 'Rettungswagen', '61234511', NULL, NULL, 8.64020, 50.10870, NOW() - INTERVAL 4 MINUTE, NULL),
  (6, 'RTW 2',    '2', NOW() - INTERVAL 2 HOUR, NULL, NULL, NULL, NULL,
      NULL, 0, 0, 0, 0, 0,
      'Südheim', 'Rettungswache Südheim', 'RTW', 'Rettungswagen', '61234512', NULL, NULL, NULL, NULL, NULL, NULL),
  (7, 'NEF 1',    '2', NOW() - INTERVAL 4 HOUR, NULL, NULL, NULL, NULL,
      NULL, 0, 0, 0, 0, 0,
      'Südheim', 'Rettungswache Südheim', 'NEF', 'Notarzteinsatzfahrzeug', '61234513', NULL, NULL, NULL, NULL, NULL, NULL),
  (8, 'KTW 1',    '6', NOW() - INTERVAL 2 HOUR, NULL, NULL, NULL, NULL,
      NULL, 0, 0, 0, 0, 0,
      'Südheim', 'Rettungswache Südheim', 'KTW', 'Krankentransportwagen', '61234514', 'Werkstatt', NOW() - INTERVAL 2 HOUR, NULL, NULL, NULL, NULL);

INSERT INTO TABLEAUS (ID, BEZEICHNUNG, WIDTH, HEIGHT) VALUES
  (1, 'Fahrzeuge Musterkreis', 4, 3);

-- Colours are stored as $00BBGGRR numbers: 12632256 = silver, 8421504 = grey.
INSERT INTO TABLEAUS_EM (TABLEAUID, ZEILE, SPALTE, RUFNAME, TEXT, FARBE_BG, FARBE_FG) VALUES
  (1, 1, 1, '',         'Feuerwache Nordheim',   12632256, 0),
  (1, 1, 2, 'ELW 1',    NULL, 0, 0),
  (1, 1, 3, 'HLF 20-1', NULL, 0, 0),
  (1, 1, 4, 'DLK 23-1', NULL, 0, 0),
  (1, 2, 1, 'MTW 1',    NULL, 0, 0),
  (1, 3, 1, '',         'Rettungswache Südheim', 6250335, 16777215),
  (1, 3, 2, 'RTW 1',    NULL, 0, 0),
  (1, 3, 3, 'RTW 2',    NULL, 0, 0),
  (1, 3, 4, 'NEF 1',    NULL, 0, 0),
  (1, 2, 4, 'KTW 1',    NULL, 0, 0);

INSERT INTO TETRA_ENDGERAETE (ISSI, RUFNAME, PRIMAER, rufname_addon, helferid) VALUES
  ('6123450101', 'ELW 1',    1, '',          NULL),
  ('6123450102', 'ELW 1',    0, 'Handfunk',  NULL),
  ('6123450201', 'HLF 20-1', 1, '',          NULL),
  ('6123451101', 'RTW 1',    1, '',          NULL),
  ('6123451201', 'RTW 2',    1, '',          NULL);

INSERT INTO TETRA_GRUPPEN (gssi, name) VALUES
  (6123310, 'TMO 310 Einsatz Nordheim'),
  (6123311, 'TMO 311 Abschnitt'),
  (6123300, 'TMO 300 Leitstelle');

INSERT INTO FUNK_FUNKKREISE (funkkreisid, bezeichnung) VALUES
  (1, 'Kreisfunk Kanal 410'),
  (2, 'Rettungsdienst Kanal 420');

INSERT INTO FUNK_ALARMKODIERUNG (kanal, kodierung, klartext) VALUES
  (410, '12345', 'Sirene Nordheim'),
  (410, '12346', 'Sirene Südheim'),
  (420, '23456', 'Melder Rettungswache Südheim');

INSERT INTO HISTORY (ADD_TIMESTAMP, RUFNAME, MELDUNG, MELDUNG_KURZ, KANAL) VALUES
  (NOW() - INTERVAL 38 MINUTE, 'ELW 1',    '1 +', '1', '#'),
  (NOW() - INTERVAL 38 MINUTE, 'HLF 20-1', '1 +', '1', '#'),
  (NOW() - INTERVAL 36 MINUTE, 'HLF 20-1', '3 - Einsatz übernommen', '3', 'man.'),
  (NOW() - INTERVAL 35 MINUTE, 'ELW 1',    '3 - Einsatz übernommen', '3', 'man.'),
  (NOW() - INTERVAL 28 MINUTE, 'HLF 20-1', '4 - Am Einsatzort', '4', 'VEKsync');

-- ---------------------------------------------------------------------------
-- Station roster: 200 positions, a few of them filled
-- ---------------------------------------------------------------------------
INSERT INTO WACHEINTEILUNG_AKTUELL (POS, WERT1, WERT2)
WITH RECURSIVE positionen (n) AS (
  SELECT 1
  UNION ALL
  SELECT n + 1 FROM positionen WHERE n < 200
)
SELECT n, '', NULL FROM positionen;

UPDATE WACHEINTEILUNG_AKTUELL SET WERT1 = 'Wachabteilung A', WERT2 = 'Tagdienst' WHERE POS = 1;
UPDATE WACHEINTEILUNG_AKTUELL SET WERT1 = 'Wachleiter', WERT2 = 'HBM Schulz' WHERE POS = 2;
UPDATE WACHEINTEILUNG_AKTUELL SET WERT1 = 'ELW 1', WERT2 = 'BI Weber' WHERE POS = 3;
UPDATE WACHEINTEILUNG_AKTUELL SET WERT1 = 'HLF 20-1', WERT2 = 'OBM Lange' WHERE POS = 4;
UPDATE WACHEINTEILUNG_AKTUELL SET WERT1 = 'DLK 23-1', WERT2 = 'HFM Roth' WHERE POS = 5;
UPDATE WACHEINTEILUNG_AKTUELL SET WERT1 = 'RTW 1', WERT2 = 'NotSan Becker' WHERE POS = 6;

-- ---------------------------------------------------------------------------
-- Section bookkeeping: a section handed to the function "Abschnitt Nord"
-- ---------------------------------------------------------------------------
INSERT INTO ABSCHNITTSVERWALTUNG (ID, TYP, BEZEICHNUNG, PARENT, VEKWEB_FUNKTION, AL_RUFNAME, AL_KANAL, ADD_USER, ADD_TIME, CLOSE_TIME) VALUES
  (1, 'Abschnitt', 'Unwetter Nordheim', NULL, 'Abschnitt Nord', 'ELW 1', 'TMO 311', 'einsatzleiter', NOW() - INTERVAL 1 DAY, NULL),
  (2, 'Einsatz',   '3',                 1,    NULL,             NULL,    NULL,      'abschnitt',     NOW() - INTERVAL 2 HOUR, NULL);

-- ---------------------------------------------------------------------------
-- Operations
-- ---------------------------------------------------------------------------
INSERT INTO EINSAETZE (EINSATZNUMMER, STATUS, EROEFF, EROEFF_BENUTZER, MELDUNGSEINGANG, MELDUNGSEINGANG_BENUTZER,
    ENDE, ENDE_BENUTZER, EINSATZART, STICHWORT, STICHWORT_KLARTEXT, PRIORITAET, SONDERSIGNAL,
    MELDUNG, SCHLAGWORT, MELDENDER, MELDEWEG_TELEFON, BEMERKUNG,
    ORT, ORTSTEIL, STRASSE, HAUSNUMMER, OBJEKTNAME, PLZ, KOORDX, KOORDY, KOORD_SOURCE, ABSCHNITT_ID,
    UWPRIO, UWDAUER, UWKOMMENTAR, UWTECHNIK, UWTIMESTAMP, LASTCHANGE_USER) VALUES
  (1, 'Alarmiert', NOW() - INTERVAL 40 MINUTE, 'einsatzleiter', NOW() - INTERVAL 40 MINUTE, 'einsatzleiter',
      NULL, NULL, 'B', 'B 2', 'Brand Wohngebäude', '1', 'Ja',
      'Rauchentwicklung aus dem Dachgeschoss, Personen vermutlich noch im Gebäude', 'Dachstuhlbrand', 'Frau Meier', '06123 45678', NULL,
      'Nordheim', 'Altstadt', 'Hauptstraße', '12', NULL, '65001', 8.65120, 50.12340, 'Hausnummerdaten VEK', NULL,
      NULL, NULL, NULL, NULL, NULL, 'einsatzleiter'),
  (2, 'Erfasst', NOW() - INTERVAL 10 MINUTE, 'admin', NOW() - INTERVAL 10 MINUTE, 'admin',
      NULL, NULL, 'H', 'H 1', 'Baum auf Straße', '2', 'Nein',
      'Umgestürzter Baum blockiert die Fahrbahn', NULL, 'Polizei', '110', NULL,
      'Südheim', NULL, 'Lindenweg', '3', NULL, '65002', 8.64010, 50.10860, 'Straßendaten VEK', NULL,
      NULL, NULL, NULL, NULL, NULL, 'admin'),
  (3, 'Unwetter', NOW() - INTERVAL 2 HOUR, 'abschnitt', NOW() - INTERVAL 2 HOUR, 'abschnitt',
      NULL, NULL, 'H', 'H UNWETTER', 'Wasser im Keller', '3', 'Nein',
      'Keller ca. 20 cm unter Wasser', NULL, 'Herr Schmidt', '06123 99887', NULL,
      'Nordheim', 'Neubaugebiet', 'Am Sportplatz', '7', NULL, '65001', 8.65800, 50.12710, 'Straßendaten VEK', 1,
      '2', 'ca. 2 Stunden', 'Tauchpumpe erforderlich', '1', NOW() - INTERVAL 90 MINUTE, 'abschnitt'),
  (4, 'Geschlossen', NOW() - INTERVAL 1 DAY, 'einsatzleiter', NOW() - INTERVAL 1 DAY, 'einsatzleiter',
      NOW() - INTERVAL 22 HOUR, 'einsatzleiter', 'RD', 'RD 1', 'Notfall', '1', 'Ja',
      'Gestürzte Person', NULL, 'Angehöriger', '06123 11111', 'Übergabe an RTW 1',
      'Südheim', NULL, 'Schulstraße', '5', 'Grundschule Südheim', '65002', 8.63900, 50.10750, 'Objektdaten VEK', NULL,
      NULL, NULL, NULL, NULL, NULL, 'einsatzleiter');

INSERT INTO EINSAETZE_KOMMUNIKATION (EINSATZNUMMER, EL_NAME, EL_RUFNAME, EL_KANAL, EL_TELEFON, TAKTZEICHEN, SHOWLST, LST_NAME, LST_KOMMUNIKATION) VALUES
  (1, 'BI Jürgen Weber', 'ELW 1', 'TMO 310', '0170 1234567',
      'VEKTZ_PGJlZmVobHNzdGVsbGUgYmdjb2xvcj0icmVkIiB0ZXh0PSJFTCIvPg==', 1, 'Leitstelle Musterkreis', 'TMO 300 / 06123 112');

-- Sections of operation 1 for its communication plan: six at the top (one
-- with three subsections, one whose subsection has a subsection of its own,
-- a staging area, a long name, a long and an empty channel).
INSERT INTO EINSATZABSCHNITTE (ID, EINSATZNUMMER, BEZEICHNUNG, EAL, RUFNAME, KANAL, PARENT, TAKTZEICHEN, LASTCHANGE_USER) VALUES
  (1, 1, 'Einsatzleitung',           'BI Weber',   'ELW 1',    'TMO 310', -1,
      'VEKTZ_PGJlZmVobHNzdGVsbGUgYmdjb2xvcj0ieWVsbG93IiB0ZXh0PSJFQUwiLz4=', 'einsatzleiter'),
  (2, 1, 'Brandbekämpfung',          'OBM Lange',  'HLF 20-1', 'TMO 311', 1,
      'VEKTZ_PGJlZmVobHNzdGVsbGUgYmdjb2xvcj0ieWVsbG93IiB0ZXh0PSJVRUFMIi8+', 'einsatzleiter'),
  (3, 1, 'Bereitstellungsraum Nord', 'HFM Roth',   'MTW 1',    'TMO 312', 1,
      'VEKTZ_PGJlZmVobHNzdGVsbGUgYmdjb2xvcj0ieWVsbG93IiB0ZXh0PSJVRUFMIi8+', 'einsatzleiter'),
  (101, 1, 'Wasserversorgung', 'BM Keller', 'TLF 3000', 'TMO 313', 1,
      'VEKTZ_PGJlZmVobHNzdGVsbGUgYmdjb2xvcj0ieWVsbG93IiB0ZXh0PSJVRUFMIi8+', 'einsatzleiter'),
  (102, 1, 'Atemschutz', 'BM Kurz', 'GW-AS', 'TMO 314', -1,
      'VEKTZ_PGJlZmVobHNzdGVsbGUgYmdjb2xvcj0ieWVsbG93IiB0ZXh0PSJBUyIvPg==', 'einsatzleiter'),
  (103, 1, 'Atemschutzsammelplatz', 'OFM Stein', 'GW-AS 2', 'TMO 315', 102,
      'VEKTZ_PGJlZmVobHNzdGVsbGUgYmdjb2xvcj0ieWVsbG93IiB0ZXh0PSJVRUFMIi8+', 'einsatzleiter'),
  (104, 1, 'Atemschutzüberwachung', 'FM Kühn', '', 'TMO 315', 103,
      'VEKTZ_PGJlZmVobHNzdGVsbGUgYmdjb2xvcj0ieWVsbG93IiB0ZXh0PSJVRUFMIi8+', 'einsatzleiter'),
  (105, 1, 'Bereitstellungsraum Süd', 'HBM Adler', 'ELW 2', 'TMO 316', -1,
      'VEKTZ_PGJlZmVobHNzdGVsbGUgYmdjb2xvcj0ieWVsbG93IiB0ZXh0PSJCU1IiLz4=', 'einsatzleiter'),
  (106, 1, 'Menschenrettung', 'OBM Sauer', 'DLK 23-1', 'TMO 317', NULL,
      'VEKTZ_PGZhaHJ6ZXVnIHRleHQ9IkRMSyI+', 'einsatzleiter'),
  (107, 1, 'Rettungsdienst', 'OrgL Berger', 'KdoW RD', 'TMO 320 / Überörtliche Führung', -1,
      'VEKTZ_PGJlZmVobHNzdGVsbGUgYmdjb2xvcj0id2hpdGUiIHRleHQ9IlJEIi8+', 'einsatzleiter'),
  (108, 1, 'Verkehrsabsicherung Bundesstraße', 'HFM Vogel', 'LF 10-2', '', -1,
      'VEKTZ_PGZhaHJ6ZXVnIHRleHQ9IkxGIj4=', 'einsatzleiter');

INSERT INTO EM_EINSAETZE (RUFNAME, EINSATZNUMMER, DISPONIERT, STATUS1, STATUS1_MANUELL, STATUS2, STATUS2_MANUELL,
    PERSONAL, BESATZUNG_1, BESATZUNG_2, BESATZUNG_3, BESATZUNG_GES, BESATZUNG_PA, AKTIV) VALUES
  ('ELW 1',    1, NOW() - INTERVAL 38 MINUTE, NOW() - INTERVAL 35 MINUTE, 1, NULL, NULL,
      'Weber, Lange, Roth', 1, 1, 1, 3, 0, 1),
  ('HLF 20-1', 1, NOW() - INTERVAL 38 MINUTE, NOW() - INTERVAL 36 MINUTE, 1, NOW() - INTERVAL 28 MINUTE, 0,
      NULL, 1, 1, 7, 9, 4, 1),
  ('RTW 1',    4, NOW() - INTERVAL 1 DAY, NOW() - INTERVAL 1 DAY, 1, NOW() - INTERVAL 23 HOUR, 1,
      NULL, 0, 1, 1, 2, 0, 0);

-- RTW 1 has handed its patient over and reported "1" (second to last of the
-- status order): released from operation 1 (EINSATZ empty, EINSATZNUMMER
-- kept), its assignment row still active, the times of the statuses 3, 4, 7,
-- 8 and 1 stamped with their check values (suffix "S" of [Pruefsumme]).
INSERT INTO EM_EINSAETZE (RUFNAME, EINSATZNUMMER, DISPONIERT, STATUS1, STATUS1_MANUELL, STATUS2, STATUS2_MANUELL,
    STATUS3, STATUS3_MANUELL, STATUS4, STATUS4_MANUELL, STATUS5, STATUS5_MANUELL,
    PERSONAL, BESATZUNG_1, BESATZUNG_2, BESATZUNG_3, BESATZUNG_GES, BESATZUNG_PA, AKTIV) VALUES
  ('RTW 1',    1, NOW() - INTERVAL 34 MINUTE, NOW() - INTERVAL 33 MINUTE, 1, NOW() - INTERVAL 27 MINUTE, 1,
      NOW() - INTERVAL 21 MINUTE, 1, NOW() - INTERVAL 15 MINUTE, 1, NOW() - INTERVAL 12 MINUTE, 1,
      NULL, 0, 1, 1, 2, 0, 1);
UPDATE EM_EINSAETZE SET
    STATUS1_CHECKSUM = SHA2(CONCAT(STATUS1, '3', 'S'), 256), STATUS2_CHECKSUM = SHA2(CONCAT(STATUS2, '4', 'S'), 256),
    STATUS3_CHECKSUM = SHA2(CONCAT(STATUS3, '7', 'S'), 256), STATUS4_CHECKSUM = SHA2(CONCAT(STATUS4, '8', 'S'), 256),
    STATUS5_CHECKSUM = SHA2(CONCAT(STATUS5, '1', 'S'), 256)
  WHERE RUFNAME = 'RTW 1' AND EINSATZNUMMER = 1;

INSERT INTO einsatz_freigabe (EINSATZNUMMER, BENUTZERROLLE, FREIGABE_HAUPTORT) VALUES
  (1, 'Nordheim', 1),
  (2, 'Südheim', 1),
  (3, 'Nordheim', 1),
  (4, 'Südheim', 1);

INSERT INTO EINSATZVERLAUF (EINSATZNUMMER, ADD_USER, ADD_TIMESTAMP, TYP, VON, AN, EINTRAG) VALUES
  (1, 'einsatzleiter', NOW() - INTERVAL 39 MINUTE, 'Dokumentation', 'Leitstelle', 'ELW 1', 'Alarmierung ELW 1 und HLF 20-1'),
  (1, 'einsatzleiter', NOW() - INTERVAL 27 MINUTE, 'Lagemeldung', 'ELW 1', 'Leitstelle',
      'Dachstuhl in Vollbrand, zwei Trupps unter Atemschutz im Innenangriff'),
  (1, 'einsatzleiter', NOW() - INTERVAL 20 MINUTE, 'Auftrag', 'ELW 1', 'HLF 20-1', 'Riegelstellung zum Nachbargebäude aufbauen');

-- A journal long enough for a report of several pages.
INSERT INTO EINSATZVERLAUF (EINSATZNUMMER, ADD_USER, ADD_TIMESTAMP, TYP, VON, AN, EINTRAG)
WITH RECURSIVE eintraege (i) AS (
  SELECT 1
  UNION ALL
  SELECT i + 1 FROM eintraege WHERE i < 180
)
SELECT 1, 'einsatzleiter', NOW() - INTERVAL 39 MINUTE + INTERVAL i * 7 SECOND,
       ELT(1 + i MOD 4, 'Lagemeldung', 'Auftrag', 'Rückmeldung', 'Dokumentation'),
       ELT(1 + i MOD 3, 'ELW 1', 'HLF 20-1', 'DLK 23-1'),
       ELT(1 + (i + 1) MOD 3, 'Leitstelle', 'ELW 1', 'Abschnitt Nord'),
       CONCAT('Eintrag ', i, ': ', ELT(1 + i MOD 5,
         'Atemschutztrupp meldet Rückzug, Flaschendruck unter 60 bar.',
         'Wasserversorgung über zwei B-Leitungen hergestellt; Hydrant Hauptstraße 10 in Betrieb.',
         'Lage unverändert.',
         'Drehleiter in Stellung, Brandbekämpfung über die Dachfläche; das Nachbargebäude wird kontrolliert, keine Ausbreitung festgestellt. Die Einsatzstelle bleibt großräumig abgesperrt.',
         'Straßensperrung durch die Polizei bestätigt.'))
FROM eintraege;

INSERT INTO MASSNAHMEN (EINSATZNUMMER, ADD_USER, ADD_TIME, EINTRAG) VALUES
  (1, 'einsatzleiter', NOW() - INTERVAL 30 MINUTE, 'Stromversorger verständigt'),
  (1, 'einsatzleiter', NOW() - INTERVAL 25 MINUTE, 'Straße für den Verkehr gesperrt');

INSERT INTO RUECKMELDUNGEN (EINSATZNUMMER, ADD_USER, ADD_TIME, MELDENDER, MELDEWEG, MELDUNG) VALUES
  (1, 'einsatzleiter', NOW() - INTERVAL 22 MINUTE, 'ELW 1', 'VEKweb', 'Alle Bewohner gerettet, ein Patient an den Rettungsdienst übergeben');

INSERT INTO SYSLOG_EINSAETZE (ADD_TIMESTAMP, BENUTZER, EINSATZNUMMER, TYP, EINTRAG) VALUES
  (NOW() - INTERVAL 38 MINUTE, 'einsatzleiter', 1, '1', 'EM <ELW 1> zugeteilt'),
  (NOW() - INTERVAL 38 MINUTE, 'einsatzleiter', 1, '1', 'EM <HLF 20-1> zugeteilt');

INSERT INTO RESSOURCEN_EINSATZ (EINSATZNUMMER, ABSCHNITT_ID, TYP, BEZEICHNUNG, ANZAHL) VALUES
  (1, 2, 'Atemschutz', 'Atemschutztrupps', 2),
  (1, 3, 'Einsatzmittel', 'RTW', 1);

INSERT INTO EA_SCHAEDEN (EINSATZNUMMER, EA_ID, BESCHREIBUNG, ANZAHL, FRAGLICH, TAKTZEICHEN) VALUES
  (1, 1, 'Patient GELB', 1, 0,
      'VEKTZ_PHBlcnNvbiBzY2hhZGVuPSJwZXJzb252ZXJsZXR6dCIgZmdjb2xvcj0iI2NmY2QxMyIgYmdjb2xvcj0iI2ZmZmZmZiI+');

INSERT INTO HELFER (EINSATZNUMMER, NAME, VORNAME, ORGANISATION, BEGINN) VALUES
  (1, 'Neumann', 'Lisa', 'DRK Ortsverein Nordheim', NOW() - INTERVAL 20 MINUTE);

INSERT INTO CHECKLISTEN (EINSATZNUMMER, BEZEICHNUNG, INHALT, AKTIV) VALUES
  (1, 'Brand Wohngebäude', 'Menschenrettung; Atemschutzüberwachung; Wasserversorgung', 1);

INSERT INTO ERINNERUNGEN (EINSATZNUMMER, ADD_USER, ADD_TIMESTAMP, FAELLIGKEIT, BETREFF) VALUES
  (1, 'einsatzleiter', NOW() - INTERVAL 20 MINUTE, NOW() + INTERVAL 10 MINUTE, 'Lagemeldung an die Leitstelle');

INSERT INTO AUFGABEN (EINSATZNUMMER, RUFNAME, ALARM, TEXT, ANST_ID, WERT, AUFGABEN_ID, ADD_TIME, ADD_USER, FREE, CLOSE_TIME, CLOSE_USER, RESULT) VALUES
  (1, 'HLF 20-1', 1, 'Lagemeldung anfordern', -14, '15', 1, NOW() - INTERVAL 36 MINUTE, 'EM-Dispo', 1, NOW() - INTERVAL 36 MINUTE, 'Dispo', '1');

INSERT INTO EINSATZBERICHT (EINSATZNUMMER, EBSTATUS, ADDUser, GEFERTIGTAM, EINSATZLEITER) VALUES
  (4, 'offen', 'einsatzleiter', DATE_FORMAT(NOW() - INTERVAL 22 HOUR, '%d.%m.%Y'), 'BI Weber');

-- Report data of the department Nordheim for operation 1 (not closed yet).
INSERT INTO EBERICHT_DATEN (ENR, FELDID, ABTEILUNG, DATEN) VALUES
  (1, 'KRAEFTE', 'Nordheim', '18'),
  (1, 'FAHRZEUGE', 'Nordheim', 'ELW 1, HLF 20-1, DLK 23-1'),
  (1, 'STUNDEN', 'Nordheim', '54'),
  (1, 'TAETIGKEITEN', 'Nordheim', 'Menschenrettung aus dem Obergeschoss\nBrandbekämpfung im Innenangriff mit zwei Trupps');

-- ---------------------------------------------------------------------------
-- Casualty collection point with two patients, one patient of operation 1
-- ---------------------------------------------------------------------------
INSERT INTO UHS (ID, BEZEICHNUNG, LOGIN, PASSWORT, BEGINN, ENDE, UHS_ANSICHT, ORT, ORTSTEIL, OBJEKTNAME, STRASSE, HAUSNUMMER, KOORDX, KOORDY) VALUES
  (1, 'UHS Nordheim', 'uhs', 'uhs', NOW() - INTERVAL 1 DAY, NOW() + INTERVAL 365 DAY, 'standard',
      'Nordheim', 'Altstadt', 'Bürgerhaus Nordheim', 'Marktplatz', '1', 8.65000, 50.12250);
-- A second collection point, to which UHS Nordheim can transfer patients.
INSERT INTO UHS (ID, BEZEICHNUNG, LOGIN, PASSWORT, BEGINN, ENDE, UHS_ANSICHT, ORT, ORTSTEIL, OBJEKTNAME, STRASSE, HAUSNUMMER, KOORDX, KOORDY) VALUES
  (2, 'UHS Südheim', 'uhs2', 'uhs2', NOW() - INTERVAL 1 DAY, NOW() + INTERVAL 365 DAY, NULL,
      'Südheim', NULL, 'Festplatz Südheim', 'Am Festplatz', '2', 8.66500, 50.10400);

INSERT INTO PATIENTEN (NAME, VORNAME, GESCHLECHT, GEBDATUM, STRASSE, HAUSNUMMER, PLZ, ORT, KRANKENKASSE,
    UHS_PAT, UHS_PATNUMMER, UHS_NAME, UHS_LAGE, UHS_PRIO, UHS_EINGANG, UHS_PLATZ, UHS_DIAGNOSE,
    EINSATZNUMMER, ABSCHNITT_ID, SICHTUNGSKATEGORIE, ADDTIME) VALUES
  ('Meier', 'Erika', 'w', '12.03.1956', 'Hauptstraße', '12', '65001', 'Nordheim', 'AOK Musterland',
      1, 'U-001', 'UHS Nordheim', 1, 'GELB', NOW() - INTERVAL 20 MINUTE, 'Liege 3', 'Rauchgasintoxikation',
      1, -1, 'II', NOW() - INTERVAL 20 MINUTE),
  ('Müller', 'Paul', 'm', '01.07.1988', 'Hauptstraße', '14', '65001', 'Nordheim', NULL,
      1, 'U-002', 'UHS Nordheim', 1, 'GRÜN', NOW() - INTERVAL 15 MINUTE, 'Stuhl 1', 'Schnittwunde Hand',
      NULL, -1, 'III', NOW() - INTERVAL 15 MINUTE),
  ('k.A.', NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL,
      0, NULL, NULL, NULL, NULL, NULL, NULL, NULL,
      1, 1, 'I', NOW() - INTERVAL 10 MINUTE);

-- A patient brought to the collection point from operation 1; the
-- collection point can request the onward transport.
INSERT INTO PATIENTEN (NAME, VORNAME, GESCHLECHT, UHS_PAT, UHS_PATNUMMER, UHS_NAME, UHS_LAGE, UHS_PRIO,
    UHS_EINGANG, UHS_PLATZ, UHS_DIAGNOSE, UHS_ZUWEISUNGUNGSEINSATZ, ABSCHNITT_ID, SICHTUNGSKATEGORIE, ADDTIME) VALUES
  ('Schneider', 'Hans', 'm', 1, 'U-003', 'UHS Nordheim', 1, 'ROT',
      NOW() - INTERVAL 5 MINUTE, 'Liege 1', 'Verbrennung Unterarm', 1, -1, 'I', NOW() - INTERVAL 5 MINUTE);

INSERT INTO PATIENTENVERLAUF (PATID, ADD_USER, TYP, EINTRAG) VALUES
  (3, 'einsatzleiter', 'Sichtung', 'Sichtung mit der Kategorie "I" gespeichert.');

-- A casualty of operation 1 with the allocation data IVENA needs (RMI,
-- age, treatment priority), the operation's IVENA incident and the board
-- of its section "Rettungsdienst".
INSERT INTO PATIENTEN (NAME, VORNAME, GESCHLECHT, EINSATZNUMMER, ABSCHNITT_ID, SICHTUNGSKATEGORIE, VERLETZUNG,
    RMI, PAT_ALTER, BEH_PRIO, ADDTIME) VALUES
  ('Hoffmann', 'Lena', 'w', 1, 107, 'II', 'Rauchgasinhalation, Brandwunde linker Arm',
      '352', '34', '2', NOW() - INTERVAL 8 MINUTE);
INSERT INTO IVENA_MANV (EINSATZNUMMER, MANV_ID) VALUES (1, 'MANV-MUSTERKREIS-0815');
INSERT INTO EA_SCHAEDEN (EINSATZNUMMER, EA_ID, BESCHREIBUNG, ANZAHL, FRAGLICH, TAKTZEICHEN) VALUES
  (1, 107, 'Patient GELB', 1, 0,
      'VEKTZ_PHBlcnNvbiBzY2hhZGVuPSJwZXJzb252ZXJsZXR6dCIgZmdjb2xvcj0iI2NmY2QxMyIgYmdjb2xvcj0iI2ZmZmZmZiI+');
INSERT INTO RESSOURCEN_EINSATZ (EINSATZNUMMER, ABSCHNITT_ID, TYP, BEZEICHNUNG, ANZAHL) VALUES
  (1, 107, 'Einsatzmittel', 'RTW', 2);

-- ---------------------------------------------------------------------------
-- Situations: a standing situation open to every function, and an event
-- situation with two admitted functions
-- ---------------------------------------------------------------------------
INSERT INTO LF_LAGEN (ID, NAME, ORT, BESCHREIBUNG, AKTIV, ALLFUNKTIONS, DAUERLAGE, ADD_USER) VALUES
  (1, 'Unwetter Musterkreis', 'Musterkreis', 'Sturm- und Starkregenwarnung für den gesamten Kreis', 1, 1, 1, 'admin'),
  (2, 'Stadtfest Südheim', 'Südheim', 'Sanitäts- und Brandsicherheitsdienst', 1, 0, 0, 'admin');

INSERT INTO LF_FUNKTIONEN_LAGE (LAGE, FUNKTION, AKTIV) VALUES
  (2, 'ELW 1', 1),
  (2, 'Einsatzleitung', 1);

-- An operation the automatic tasks posted into the standing situation
-- (numbers of the central server have ten digits).
INSERT INTO EINSAETZE (EINSATZNUMMER, STATUS, EROEFF, EROEFF_BENUTZER, MELDUNGSEINGANG, MELDUNGSEINGANG_BENUTZER,
    EINSATZART, STICHWORT, STICHWORT_KLARTEXT, PRIORITAET, SONDERSIGNAL, MELDUNG, ORT, ORTSTEIL, STRASSE, HAUSNUMMER,
    PLZ, KOORDX, KOORDY, KOORD_SOURCE, LASTCHANGE_USER) VALUES
  (2026000005, 'Alarmiert', NOW() - INTERVAL 38 MINUTE, 'Einsatzserver', NOW() - INTERVAL 38 MINUTE, 'Einsatzserver',
      'H', 'H 1', 'Baum auf Dach', '2', 'Nein', 'Baum auf Wohnhaus gestürzt', 'Nordheim', 'Altstadt', 'Mühlweg', '4',
      '65001', 8.64980, 50.12410, 'Straßendaten VEK', 'Einsatzserver');
INSERT INTO einsatz_freigabe (EINSATZNUMMER, BENUTZERROLLE, FREIGABE_HAUPTORT) VALUES
  (2026000005, 'Nordheim', 1);

-- The standing situation's log: more than one page of the message list
-- (25 per page), numbered by the rule (NUMMER = number of earlier messages
-- of the situation, plus one), with a text cut at "###", a reference chain
-- ending in a task (2 -> 4 -> 5), an attachment flag, an operation posted by
-- the automatic tasks ("Einsatz #" + number) and recipients in every status.
INSERT INTO LF_NACHRICHTEN (ID, LAGE, NUMMER, ADD_USER, ADD_FUNKTION, ADD_TIME, BETREFF, INHALT, VON, AN, ART, VORRANG, BEZUG, ERSTBEZUG, AUFTRAG, ANLAGE, ALLGEMEIN) VALUES
  (1, 1, 1, 'einsatzleiter', 'Einsatzleitung', NOW() - INTERVAL 50 MINUTE, 'Lagemeldung: Unwetterwarnung',
      'Der Wetterdienst warnt vor Orkanböen bis 120 km/h ab 18 Uhr.', 'Leitstelle', 'Einsatzleitung', 'Telefon', 'S', NULL, NULL, 0, 0, 0),
  (2, 1, 2, 'einsatzleiter', 'Einsatzleitung', NOW() - INTERVAL 45 MINUTE, 'Auftrag: Pumpen bereitstellen',
      'Alle verfügbaren Tauchpumpen an der Feuerwache Nordheim sammeln.', 'Einsatzleitung', 'Abschnitt Nord', 'Funk', 'B', NULL, NULL, 1, 0, 0),
  (3, 1, 3, 'einsatzleiter', 'ELW 1', NOW() - INTERVAL 44 MINUTE, 'Lagemeldung: Pegel Nordbach',
      'Pegel Nordbach 2,40 m\r\nTendenz steigend, Ausuferung ab 2,80 m###Messwerte der letzten sechs Stunden:\r\n12 Uhr 1,90 m\r\n15 Uhr 2,10 m\r\n18 Uhr 2,40 m',
      'Pegelmessstelle', 'ELW 1', 'Internet', NULL, NULL, NULL, 0, 0, 0),
  (4, 1, 4, 'einsatzleiter', 'Einsatzleitung', NOW() - INTERVAL 42 MINUTE, 'Befehl: Sandsäcke an die Schule',
      'Abschnitt Nord füllt 500 Sandsäcke und bringt sie zur Grundschule Südheim.', 'Einsatzleitung', 'Abschnitt Nord', 'Funk', 'A', '2', '2', 1, 0, 0),
  (5, 1, 5, 'abschnitt', 'Abschnitt Nord', NOW() - INTERVAL 40 MINUTE, 'Rückmeldung: Sandsäcke unterwegs',
      'Erste 200 Sandsäcke verladen, Ankunft in 15 Minuten.', 'Abschnitt Nord', 'Einsatzleitung', 'Funk', NULL, '4', '2', 0, 0, 0),
  (6, 1, 6, 'Einsatzserver', 'Einsatzserver', NOW() - INTERVAL 38 MINUTE, 'Einsatz #2026000005',
      'Neuer Einsatz 2026000005: H 1 – Baum auf Dach, Nordheim, Mühlweg 4', NULL, NULL, NULL, NULL, NULL, NULL, 0, 0, 0),
  (7, 1, 7, 'einsatzleiter', 'ELW 1', NOW() - INTERVAL 36 MINUTE, 'Dokumentation: Lagekarte',
      'Aktuelle Lagekarte mit den Einsatzstellen im Anhang.', 'ELW 1', 'alle', NULL, NULL, NULL, NULL, 0, 1, 0);

-- Routine reports 8 to 30, a minute apart.
INSERT INTO LF_NACHRICHTEN (ID, LAGE, NUMMER, ADD_USER, ADD_FUNKTION, ADD_TIME, BETREFF, INHALT, VON, AN, ART, VORRANG, AUFTRAG, ANLAGE, ALLGEMEIN)
  WITH RECURSIVE n (i) AS (SELECT 8 UNION ALL SELECT i + 1 FROM n WHERE i < 30)
  SELECT i, 1, i, IF(i % 2 = 0, 'abschnitt', 'einsatzleiter'), IF(i % 2 = 0, 'Abschnitt Nord', 'ELW 1'),
         NOW() - INTERVAL (34 - i) MINUTE, CONCAT('Lagemeldung: Kontrollfahrt ', i - 7),
         CONCAT('Kontrollfahrt ', i - 7, ' ohne besondere Vorkommnisse.'), NULL, NULL, 'Funk', NULL, 0, 0, 0 FROM n;

-- Messages of the form carry the checksum of the installation's word "VEK".
UPDATE LF_NACHRICHTEN SET CHECKSUM = SHA2(CONCAT(ADD_TIME, ADD_USER, 'VEK', INHALT), 256)
  WHERE ADD_FUNKTION NOT IN ('Einsatzserver', 'ETB-Doku');

INSERT INTO LF_NACHRICHTEN_EMPF (LAGE, NACHRICHT, EMPFAENGER, TYP, STATUS, GELESEN_TIME, GELESEN_USER, INPROGRESS_TIME, INPROGRESS_USER, ERLEDIGT_TIME, ERLEDIGT_USER) VALUES
  (1, 1, 'ELW 1', 'I', 'Ungelesen', NULL, NULL, NULL, NULL, NULL, NULL),
  (1, 1, 'Abschnitt Nord', 'I', 'Erledigt', NULL, NULL, NULL, NULL, NOW() - INTERVAL 48 MINUTE, 'abschnitt'),
  (1, 2, 'Abschnitt Nord', 'E', 'Gelesen', NOW() - INTERVAL 44 MINUTE, 'abschnitt', NULL, NULL, NULL, NULL),
  (1, 3, 'Einsatzleitung', 'E', 'Ungelesen', NULL, NULL, NULL, NULL, NULL, NULL),
  (1, 3, 'Abschnitt Nord', 'I', 'Ungelesen', NULL, NULL, NULL, NULL, NULL, NULL),
  (1, 4, 'Abschnitt Nord', 'E', 'In Bearbeitung', NOW() - INTERVAL 41 MINUTE, 'abschnitt', NOW() - INTERVAL 41 MINUTE, 'abschnitt', NULL, NULL),
  (1, 5, 'Einsatzleitung', 'E', 'Erledigt', NOW() - INTERVAL 39 MINUTE, 'einsatzleiter', NULL, NULL, NOW() - INTERVAL 37 MINUTE, 'einsatzleiter'),
  (1, 7, 'Abschnitt Nord', 'E', 'Ungelesen', NULL, NULL, NULL, NULL, NULL, NULL),
  (1, 7, 'Einsatzleitung', 'I', 'Ungelesen', NULL, NULL, NULL, NULL, NULL, NULL),
  (1, 29, 'Einsatzleitung', 'E', 'Ungelesen', NULL, NULL, NULL, NULL, NULL, NULL);

INSERT INTO LF_NACHRICHTEN_TAGS (LAGE, NACHRICHT, TAG, ADD_USER) VALUES
  (1, 1, 'Wetter', 'einsatzleiter');

-- The attachment of message 7, in the default attachment folder beside the
-- program (install/uploads/nachrichten/<situation>/<message>).
INSERT INTO LF_NACHRICHTEN_ANLAGEN (LAGE, NACHRICHT, PFAD, FILENAME) VALUES
  (1, 7, 'uploads/nachrichten/1/7/Lagekarte.pdf', 'Lagekarte.pdf');

INSERT INTO LF_EINSAETZE (EINSATZNUMMER, LFID) VALUES
  (3, 1);

INSERT INTO ETB_TYPEN (TYP, AUFTRAG) VALUES
  ('Dokumentation', 0),
  ('Lagemeldung', 0),
  ('Rückmeldung', 0),
  ('Auftrag', 1),
  ('Befehl', 1),
  ('Anforderung', 1);

INSERT INTO MAP_USERLAYER (LAYERID, LAYERNAME, LAGEKARTE, ENABLED, ADD_USER) VALUES
  (1, 'Unwetter Musterkreis', 1, 1, 'admin');
INSERT INTO MAP_USERLAYER (LAYERID, LAYERNAME, LAGEKARTE, ENABLED, ADD_USER) VALUES
  (2, 'Wasserversorgung', 1, 1, 'einsatzleiter'),
  (3, 'Lagekarte_api_nordheim (VEKsync)', 2, 1, 'api_nordheim');

-- Elements of the situation map: one document per row, as the browser
-- stores them; the interface's layer keeps all its elements in one row.
INSERT INTO MAP_LAGEKARTE (LAYERID, DATEN) VALUES
  (1, '<vekmap><text lat="50.1262" lon="8.6448" font="Arial" fontsize="11" fill="16777215" fontcolor="128">Bereitstellungsraum Süd – Schützenplatz</text></vekmap>'),
  (1, '<vekmap><image lat="50.1236" lon="8.6518" typ="TZ">VEKTZ_PGJlZmVobHNzdGVsbGUgYmdjb2xvcj0ieWVsbG93IiB0ZXh0PSJFQUwiLz4=</image></vekmap>'),
  (1, '<vekmap><image lat="50.1229" lon="8.6492" typ="RESOURCE" text="Gefahrstofflager">gefahr</image></vekmap>'),
  (1, '<vekmap><linie draw="16711680" penwidth="4" arrow="true"><point lat="50.1262" lon="8.6452"/><point lat="50.1250" lon="8.6478"/><point lat="50.1240" lon="8.6510"/></linie></vekmap>'),
  (1, '<vekmap><kreis draw="255" penwidth="2" penmode="pmmask" fill="255"><radius value="60"/><point lat="50.1234" lon="8.6512"/></kreis></vekmap>'),
  (1, '<vekmap><rechteck draw="32768" penwidth="2" fill="65280"><point lat="50.1272" lon="8.6568"/><point lat="50.1266" lon="8.6590"/></rechteck></vekmap>'),
  (1, '<vekmap><polygon draw="35071" penwidth="3" penmode="pmmask" fill="65535"><point lat="50.1219" lon="8.6460"/><point lat="50.1226" lon="8.6485"/><point lat="50.1214" lon="8.6495"/><point lat="50.1207" lon="8.6470"/><point lat="50.1219" lon="8.6460"/></polygon></vekmap>'),
  (1, '<vekmap><polyline draw="8388736" penwidth="3"><point lat="50.1205" lon="8.6530"/><point lat="50.1212" lon="8.6545"/><point lat="50.1208" lon="8.6562"/><point lat="50.1216" lon="8.6578"/></polyline></vekmap>'),
  (1, '<vekmap><ausbreitungSIMPLE draw="0" penwidth="1"><point lat="50.1245" lon="8.6535"/><wind richtung="250"/><gefahrenbereich quellradius="60" keuleradius="300" keulewinkel="40"/><absperrbereich quellradius="150" keuleradius="600" keulewinkel="60"/></ausbreitungSIMPLE></vekmap>'),
  (2, '<vekmap><image lat="50.1241" lon="8.6505" typ="RESOURCE" text="Hydrant H 12">hydrant</image></vekmap>'),
  (2, '<vekmap><image lat="50.1228" lon="8.6532" typ="RESOURCE" text="Löschteich">wasser</image></vekmap>'),
  (3, '<vekmap><text lat="50.1250" lon="8.6420">Meldung Abteilung Nordheim</text><image lat="50.1246" lon="8.6425" typ="RESOURCE" text="Straße gesperrt">sperre</image><kreis draw="8421504" penwidth="1" fill=""><radius value="40"/><point lat="50.1246" lon="8.6425"/></kreis></vekmap>');

-- ---------------------------------------------------------------------------
-- Events
-- ---------------------------------------------------------------------------
INSERT INTO EREIGNISSE (BEZEICHNUNG, BESCHREIBUNG, BEGINN, ENDE, ORT, ORTSTEIL, STRASSE, OBJEKTNAME, KOORDX, KOORDY, INFO_PFAD, ADD_USER, LASTUSER, LASTCHANGE_USER) VALUES
  ('Stadtfest Südheim', 'Festzelt und Bühne auf dem Schulhof', NOW() - INTERVAL 1 DAY, NOW() + INTERVAL 2 DAY,
      'Südheim', NULL, 'Schulstraße', 'Grundschule Südheim', 8.63900, 50.10750, 'https://www.example.org/stadtfest', 'admin', 'admin', 'admin');

-- ---------------------------------------------------------------------------
-- Templates: sections, tasks, protocols
-- ---------------------------------------------------------------------------
INSERT INTO STANDARD_ABSCHNITTE (ID, vorlage, BEZEICHNUNG, RUFNAME, EAL, KANAL, TZ, HAUPTABSCHNITT) VALUES
  (1, 'Brand', 'Einsatzleitung',        'ELW 1', 'Einsatzleiter',         'TMO 310',
      'VEKTZ_PGJlZmVobHNzdGVsbGUgYmdjb2xvcj0ieWVsbG93IiB0ZXh0PSJFQUwiLz4=', NULL),
  (2, 'Brand', 'Brandbekämpfung',       '',      'Abschnittsleiter Brand', 'TMO 311',
      'VEKTZ_PGJlZmVobHNzdGVsbGUgYmdjb2xvcj0ieWVsbG93IiB0ZXh0PSJVRUFMIi8+', 'Einsatzleitung'),
  (3, 'Brand', 'Wasserversorgung',      '',      '',                       'TMO 312',
      'VEKTZ_PGJlZmVobHNzdGVsbGUgYmdjb2xvcj0ieWVsbG93IiB0ZXh0PSJVRUFMIi8+', 'Einsatzleitung'),
  (4, 'MANV',  'Einsatzleitung Rettungsdienst', 'ELW 1', 'Leitender Notarzt', 'TMO 320',
      'VEKTZ_PGJlZmVobHNzdGVsbGUgYmdjb2xvcj0ieWVsbG93IiB0ZXh0PSJFQUwiLz4=', NULL),
  (5, 'MANV',  'Patientenablage',       '',      '',                       'TMO 321',
      'VEKTZ_PGJlZmVobHNzdGVsbGUgYmdjb2xvcj0ieWVsbG93IiB0ZXh0PSJVRUFMIi8+', 'Einsatzleitung Rettungsdienst'),
  (6, 'MANV',  'Bereitstellungsraum Rettungsdienst', '', '',               'TMO 322',
      'VEKTZ_PGJlZmVobHNzdGVsbGUgYmdjb2xvcj0ieWVsbG93IiB0ZXh0PSJVRUFMIi8+', 'Einsatzleitung Rettungsdienst');

INSERT INTO STANDARD_AUFGABEN (ID, RUFNAME, in_status, SQL_FILTER, AUTOADD, ANSTEUERUNG_ID, NAME, DATEN) VALUES
  (1, 'HLF 20-1', '3', NULL, '1', -14, 'Lagemeldung anfordern', '15'),
  (2, 'RTW 1', '', 'SELECT EINSATZNUMMER FROM EINSAETZE WHERE EINSATZNUMMER = :EINSATZNUMMER AND EINSATZART = ''RD''',
      '1', -1, 'Alarm-SDS an RTW', '49|ISSI|Einsatz übernehmen'),
  (3, '', '', NULL, '2', -13, 'Einsatzprotokoll in die Lage', 'Einsatzprotokoll'),
  (4, 'HLF 20-1', '3', NULL, '1', -12, 'Einsatz für Nordheim freigeben', 'Nordheim'),
  (5, 'HLF 20-1', '3', NULL, '1', -2, 'Einsatz auf der Anzeige der Leitstelle', 'Leitstelle'),
  (6, 'HLF 20-1', '3', NULL, '1', 0, 'Alarm-SDS an HLF', '49|ISSI|Einsatz übernehmen'),
  (7, 'HLF 20-1', '', NULL, '0', -5, 'Rückmeldung der Einsatzstelle', ''),
  (8, 'RTW 1', '12', NULL, '1', -15, 'NEF nachfordern', 'NEF 1');

INSERT INTO PROTOKOLLE (NAME, PROTOKOLL) VALUES
  ('Einsatzprotokoll', 'Einsatz <%EINSATZNUMMER%>\r\n<%KOPF%>\r\n\r\nEingesetzte Fahrzeuge:\r\n<%FAHRZEUGE%>\r\nPatienten der letzten 24 Stunden:\r\n<%PATIENTEN%>\r\nWeitere offene Einsätze am Ort:\r\n<%EINSAETZEAMORT%>');

INSERT INTO PROTOKOLL_TAGS (TAG, `TABLE`, FELDER) VALUES
  ('<%KOPF%>', 'Einsatzdaten',
      '<%STICHWORT_KLARTEXT%> in <%ORT%>, <%STRASSE%> <%HAUSNUMMER%> (eröffnet <%EROEFF|FORMATDATE=DD.MM.YYYY HH:NN%>)'),
  ('<%FAHRZEUGE%>', 'SELECT RUFNAME, BESATZUNG_GES FROM EM_EINSAETZE WHERE EINSATZNUMMER = <%EINSATZNUMMER%> ORDER BY ID',
      '<%RUFNAME|LENGTH=12%> Besatzung <%BESATZUNG_GES|FORMAT=0%>\r\n'),
  ('<%PATIENTEN%>', 'SELECT NAME, VORNAME, SICHTUNGSKATEGORIE FROM PATIENTEN WHERE EINSATZNUMMER = <%EINSATZNUMMER%> ORDER BY ID',
      '<%NAME|LENGTH=15%> <%VORNAME|LENGTH=12%> Sichtung <%SICHTUNGSKATEGORIE|keine%>'),
  -- a tag inside a statement: its value is bound in the tag's place
  ('<%EINSATZORT%>', 'Einsatzdaten', '<%ORT%>'),
  ('<%EINSAETZEAMORT%>', 'SELECT EINSATZNUMMER, STICHWORT_KLARTEXT FROM EINSAETZE WHERE ORT = ''<%EINSATZORT%>'' AND EINSATZNUMMER <> <%EINSATZNUMMER%> AND STATUS <> ''Geschlossen'' ORDER BY EINSATZNUMMER',
      '#<%EINSATZNUMMER|FORMAT=0%> <%STICHWORT_KLARTEXT%>');

-- ---------------------------------------------------------------------------
-- Interfaces
-- ---------------------------------------------------------------------------
INSERT INTO SCHNITTSTELLE_DEF (ID, BESCHREIBUNG, DATEINAME, STARTTYP, TYP, KONFIG) VALUES
  (1, 'IVENA Patientenzuweisung', '/opt/vek/schnittstellen/Schn_IVENA', 1, 0, 'Mandant=Musterkreis\r\nIntervall=10'),
  (2, 'Sirenenansteuerung',       '/opt/vek/schnittstellen/Schn_Sirene', 0, 0, '');

INSERT INTO SCHNITTSTELLE_ROUTE (SCHNITTSTELLEID, QUELLE, ZIEL, PARAMETER) VALUES
  (2, 'ALARM', 'Sirene Nordheim', 'kanal=410');

-- ---------------------------------------------------------------------------
-- Master data
-- ---------------------------------------------------------------------------
INSERT INTO STRASSEN (ORT, ORTSTEIL, STRASSE, PLZ, KOORDX, KOORDY) VALUES
  ('Nordheim', 'Altstadt',     'Hauptstraße',   '65001', 8.65100, 50.12300),
  ('Nordheim', 'Altstadt',     'Marktplatz',    '65001', 8.65000, 50.12250),
  ('Nordheim', 'Altstadt',     'Bahnhofstraße', '65001', 8.64700, 50.12100),
  ('Nordheim', 'Neubaugebiet', 'Am Sportplatz', '65001', 8.65800, 50.12700),
  ('Südheim',  NULL,           'Lindenweg',     '65002', 8.64000, 50.10850),
  ('Südheim',  NULL,           'Schulstraße',   '65002', 8.63850, 50.10700),
  ('Südheim',  NULL,           'Mühlgasse',     '65002', 8.64300, 50.10600);

INSERT INTO HAUSNUMMERN (ORT, STRASSE, HAUSNUMMER, KOORDX, KOORDY) VALUES
  ('Nordheim', 'Hauptstraße', '12', 8.65120, 50.12340),
  ('Nordheim', 'Hauptstraße', '14', 8.65140, 50.12350),
  ('Nordheim', 'Marktplatz',  '1',  8.65000, 50.12250),
  ('Südheim',  'Lindenweg',   '3',  8.64010, 50.10860);

INSERT INTO OBJEKTE (OBJEKT, OBJEKTTYP, ORT, ORTSTEIL, STRASSE, HAUSNUMMER, HINWEIS, KOORDX, KOORDY) VALUES
  ('Bürgerhaus Nordheim',       'Versammlungsstätte', 'Nordheim', 'Altstadt', 'Marktplatz',  '1',  'Schlüsseldepot am Haupteingang', 8.65000, 50.12250),
  ('Grundschule Südheim',       'Schule',             'Südheim',  NULL,       'Schulstraße', '5',  'Brandmeldeanlage, Anlaufpunkt Hausmeisterloge', 8.63900, 50.10750),
  ('Seniorenzentrum Lindenhof', 'Pflegeheim',         'Südheim',  NULL,       'Lindenweg',   '20', 'Viele bettlägerige Bewohner', 8.64150, 50.10900);

INSERT INTO KONTAKTE (NAME, FUNKTION, ADRESSE, TELEFON_1, TELEFON_2, TELEFON_MOBIL, FAX, EMAIL, BEMERKUNG) VALUES
  ('Stadtwerke Nordheim', 'Energieversorger', 'Bahnhofstraße 2, 65001 Nordheim', '06123 5000', NULL, '0170 5000000', '06123 5001', 'bereitschaft@stadtwerke-nordheim.example', '24-Stunden-Bereitschaft'),
  ('Ordnungsamt Südheim', 'Behörde', 'Schulstraße 1, 65002 Südheim', '06124 3000', NULL, NULL, NULL, 'ordnungsamt@suedheim.example', NULL);

INSERT INTO AUSRUESTUNG (BEZEICHNUNG, KATEGORIE, ANZAHL, EINHEIT, STANDORT, RUFNAME, BEMERKUNGEN) VALUES
  ('Tauchpumpe TP 4/1', 'Pumpen', 4, 'Stück', 'Feuerwache Nordheim', '', 'Stromerzeuger erforderlich'),
  ('Kettensäge', 'Holzbearbeitung', 2, 'Stück', '', 'HLF 20-1', NULL),
  ('Sandsäcke', 'Hochwasser', 500, 'Stück', 'Bauhof Nordheim', '', 'Befüllt');

INSERT INTO STICHWORTE (einsatzart, stichwort, klartext, prioritaet, sondersignal, nounwetter) VALUES
  ('B',  'B 1',        'Kleinbrand',             '2', 'Nein', 0),
  ('B',  'B 2',        'Brand Wohngebäude',      '1', 'Ja',   1),
  ('B',  'B 3',        'Großbrand',              '1', 'Ja',   1),
  ('H',  'H 1',        'Technische Hilfe klein', '2', 'Nein', 0),
  ('H',  'H UNWETTER', 'Unwetter',               '3', 'Nein', 0),
  ('RD', 'RD 1',       'Notfall',                '1', 'Ja',   1),
  ('RD', 'RD 2',       'Notfall mit Notarzt',    '1', 'Ja',   1);

INSERT INTO MELDEBILDER (BEZEICHNUNG, EINSATZART, STICHWORT, STICHWORT_KLARTEXT, PRIORITAET, SONDERSIGNAL) VALUES
  ('Wasser im Keller', 'H', 'H UNWETTER', 'Wasser im Keller', '3', 'Nein'),
  ('Baum auf Straße',  'H', 'H 1',        'Baum auf Straße',  '2', 'Nein');

INSERT INTO OBJEKT_KONTAKTE (OBJEKT_ID, KONTAKT_ID, BEMERKUNG) VALUES
  (1, 1, 'Hausanschluss');

INSERT INTO OBJEKTAUFGABEN (OBJEKT_ID, AUFGABE, BESCHREIBUNG) VALUES
  (3, 'Evakuierung vorbereiten', 'Betreuungsplätze im Bürgerhaus Nordheim anfordern');

INSERT INTO HYDRANTEN (TYP, NENNWEITE, ORT, STRASSE, HAUSNUMMER, KOORDX, KOORDY, BEMERKUNG) VALUES
  ('Unterflur', 'DN 100', 'Nordheim', 'Hauptstraße', '10', 8.65090, 50.12320, NULL),
  ('Überflur',  'DN 150', 'Südheim',  'Schulstraße', '3',  8.63870, 50.10720, 'Vor der Turnhalle');

INSERT INTO WACHEN (NAME, ORT, STRASSE, HAUSNUMMER, TELEFON, KOORDX, KOORDY) VALUES
  ('Feuerwache Nordheim',   'Nordheim', 'Bahnhofstraße', '20', '06123 1120', 8.64650, 50.12050),
  ('Rettungswache Südheim', 'Südheim',  'Mühlgasse',     '8',  '06124 1120', 8.64280, 50.10620);

INSERT INTO HELFER_STAMMDATEN (NAME, VORNAME, ORGANISATION, QUALIFIKATION, TELEFON) VALUES
  ('Neumann', 'Lisa', 'DRK Ortsverein Nordheim', 'Sanitäterin', '0171 2223334');

INSERT INTO QUICKLINKS (BEZEICHNUNG, URL, REIHENFOLGE) VALUES
  ('Wetterwarnungen', 'https://www.example.org/warnungen', 1),
  ('Pegelstände', 'https://www.example.org/pegel', 2);

INSERT INTO MAP_SRC_MAPS (NAME, URL, ATTRIBUTION, MINZOOM, MAXZOOM) VALUES
  ('OpenStreetMap', 'https://tile.openstreetmap.org/{z}/{x}/{y}.png', '© OpenStreetMap-Mitwirkende', 1, 19);

INSERT INTO MAP_SRC_OVERLAYS (NAME, URL, TRANSPARENZ) VALUES
  ('Hydranten', 'https://www.example.org/overlay/hydranten/{z}/{x}/{y}.png', 0.6);

INSERT INTO MAP_TZ (NAME, KATEGORIE, TAKTZEICHEN) VALUES
  ('Einsatzleitung', 'Führung', 'VEKTZ_PGJlZmVobHNzdGVsbGUgYmdjb2xvcj0ieWVsbG93IiB0ZXh0PSJFQUwiLz4='),
  ('Fahrzeug HLF', 'Fahrzeuge', 'VEKTZ_PGZhaHJ6ZXVnIHRleHQ9IkhMRiI+');

-- ---------------------------------------------------------------------------
-- Wiki
-- ---------------------------------------------------------------------------
INSERT INTO wiki_eintraege (KATEGORIE, BEZEICHNUNG, WIKI, SYNONYME, SHOWINREPORT, LASTCHANGE_USER) VALUES
  ('start', 'index', '===== Wiki Musterkreis =====\r\nWillkommen im Wiki von {ORGANISATION}. Sie sind als **{BENUTZER}** in der Funktion __{FUNKTION}__ angemeldet.\\\\\r\nDiese Seite hat die Adresse //{WIKI}//.\r\n==== Schnellzugriff ====\r\n[(technik:fahrzeuge|Fahrzeuge--truck)][(_technik:hochwasser|Hochwasser--drop)][(start:navigation|Navigation--list)]\r\n\r\n==== Seiten ====\r\n  * [[technik:fahrzeuge|Fahrzeuge und Geräte]] (vorhandene Seite)\r\n  * [[technik:hochwasser|Hochwasserschutz]] (noch nicht angelegt)\r\n  * [[https://www.thw.de|Technisches Hilfswerk]] (externe Seite)\r\n[[^technik:fahrzeuge|Zur Fahrzeugliste]]\r\n((technik:fahrzeuge|Fahrzeuge mit Werten|HLF))\r\n>> Hinweise und Ergänzungen bitte an den Lagedienst.\r\n##Die Seiten des Wikis pflegen die VEK-Administratoren.##\r\n=== Kontakte ===\r\n---\r\n^|Name^^Adresse^^Telefon^^Fax / E-Mail^^Bemerkung|^\r\n{kontakte}Energieversorger{/kontakte}\r\n{kontakt}Ordnungsamt Südheim{/kontakt}\r\n---\r\n=== Ausrüstung ===\r\n---\r\n^|Gerät^^Anzahl^^Standort^^Bemerkung|^\r\n{ausruestung}Pumpen{/ausruestung}\r\n{ausruestung}Hochwasser{/ausruestung}\r\n---\r\n=== Dateien ===\r\n{{Technik:Pumpenplan.pdf}}\r\n{{Technik:Loeschfahrzeug.png|r200}}\r\n== Eingebunden: Fahrzeuge ==\r\n{eintrag}technik:fahrzeuge{/eintrag}\r\n', '', 0, 'admin'),
  ('start', 'navigation', '==== Navigation ====\r\n[[start:index|Startseite]]\\\\\r\n[[technik:fahrzeuge|Fahrzeuge und Geräte]]\\\\\r\n[[technik:hochwasser|Hochwasserschutz]]\r\n', '', 0, 'admin'),
  ('technik', 'fahrzeuge', '==== Fahrzeuge und Geräte ====\r\n---\r\n^|Rufname^^Typ^^Standort^^Wache^^Zusatz|^\r\n{einsatzmittel}HLF 20{/einsatzmittel}\r\n{einsatzmittel}ELW 1{/einsatzmittel}\r\n---\r\n=== Objekte ===\r\n---\r\n^|Objekt^^Anschrift^^Hinweis|^\r\n{objekte}Schule{/objekte}\r\n{objekt}Bürgerhaus Nordheim{/objekt}\r\n---\r\n', '', 0, 'admin');
