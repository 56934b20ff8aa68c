/*
 * Holds the SQL of three triggers that add rows to einsatz_freigabe when an operation is created,
 * changes its place or gets a unit. FreigabeTriggers hands out names and statements; nothing here
 * executes them. IF NOT EXISTS leaves a trigger already in the database as it is, so an edited
 * text has no effect there until the old trigger is dropped.
 */
#include "api/freigabetrigger.h"

namespace vek {

namespace {

// Local variables are named apart from every column (a variable would hide
// a column of the same name). A subquery with LIMIT 1 (never SELECT ...
// INTO): a missing row gives NULL and two rows of one name cannot make the
// operation's insert fail.
constexpr std::string_view kInsert =
    "CREATE TRIGGER IF NOT EXISTS EINSAETZE_FREIGABE_INSERT AFTER INSERT ON einsaetze "
    "FOR EACH ROW\n"
    "BEGIN\n"
    "  DECLARE api_ort VARCHAR(100);\n"
    "  IF NEW.ORT IS NOT NULL AND NEW.ORT <> '' THEN\n"
    "    INSERT INTO einsatz_freigabe (EINSATZNUMMER, BENUTZERROLLE, FREIGABE_HAUPTORT)\n"
    "      VALUES (NEW.EINSATZNUMMER, NEW.ORT, 1);\n"
    "    SET api_ort = (SELECT API_ORTSFELD FROM benutzer\n"
    "      WHERE API_USER = 1 AND BENUTZERNAME = NEW.EROEFF_BENUTZER LIMIT 1);\n"
    "    IF api_ort IS NOT NULL AND api_ort <> NEW.ORT THEN\n"
    "      INSERT INTO einsatz_freigabe (EINSATZNUMMER, BENUTZERROLLE, FREIGABE_HAUPTORT)\n"
    "        VALUES (NEW.EINSATZNUMMER, api_ort, 0);\n"
    "    END IF;\n"
    "  END IF;\n"
    "END";

// When ORT goes from A to B and B has no release yet, B gets a row with FREIGABE_HAUPTORT 1 and A
// keeps its row with 0. With OLD.ORT NULL the inner UPDATE matches nothing, since a comparison
// with NULL is never true.
constexpr std::string_view kUpdate =
    "CREATE TRIGGER IF NOT EXISTS EINSAETZE_FREIGABE_UPDATE AFTER UPDATE ON einsaetze "
    "FOR EACH ROW\n"
    "BEGIN\n"
    "  IF (OLD.ORT IS NULL OR OLD.ORT <> NEW.ORT) AND NEW.ORT IS NOT NULL AND NEW.ORT <> ''\n"
    "     AND NOT EXISTS (SELECT 1 FROM einsatz_freigabe\n"
    "       WHERE EINSATZNUMMER = NEW.EINSATZNUMMER AND BENUTZERROLLE = NEW.ORT) THEN\n"
    "    INSERT INTO einsatz_freigabe (EINSATZNUMMER, BENUTZERROLLE, FREIGABE_HAUPTORT)\n"
    "      VALUES (NEW.EINSATZNUMMER, NEW.ORT, 1);\n"
    "    UPDATE einsatz_freigabe SET FREIGABE_HAUPTORT = 0\n"
    "      WHERE EINSATZNUMMER = NEW.EINSATZNUMMER AND BENUTZERROLLE = OLD.ORT;\n"
    "  END IF;\n"
    "END";

// NOT EXISTS keeps a second unit from the same STANDORT from adding another row. FREIGABE_HAUPTORT
// is not named in the insert, so the column's default applies.
constexpr std::string_view kUnit =
    "CREATE TRIGGER IF NOT EXISTS EINSAETZE_FREIGABE_EM AFTER INSERT ON em_einsaetze "
    "FOR EACH ROW\n"
    "BEGIN\n"
    "  DECLARE em_standort VARCHAR(255);\n"
    "  SET em_standort = (SELECT STANDORT FROM einsatzmittel\n"
    "    WHERE RUFNAME = NEW.RUFNAME LIMIT 1);\n"
    "  IF em_standort IS NOT NULL AND em_standort <> ''\n"
    "     AND NOT EXISTS (SELECT 1 FROM einsatz_freigabe\n"
    "       WHERE EINSATZNUMMER = NEW.EINSATZNUMMER AND BENUTZERROLLE = em_standort) THEN\n"
    "    INSERT INTO einsatz_freigabe (EINSATZNUMMER, BENUTZERROLLE)\n"
    "      VALUES (NEW.EINSATZNUMMER, em_standort);\n"
    "  END IF;\n"
    "END";

// Each name has to equal the one inside its CREATE TRIGGER text, as nothing here derives one from
// the other.
constexpr std::array<FreigabeTrigger, 3> kTriggers{{
    {"EINSAETZE_FREIGABE_INSERT", kInsert},
    {"EINSAETZE_FREIGABE_UPDATE", kUpdate},
    {"EINSAETZE_FREIGABE_EM", kUnit},
}};

}  // namespace

const std::array<FreigabeTrigger, 3>& FreigabeTriggers() { return kTriggers; }

}  // namespace vek
