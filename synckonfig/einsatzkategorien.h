// The 15 kinds of operation data of the exchange page, in list order: the
// caption shown and the key written in both sections Empfangen and Senden of
// vekapi.ini.
#pragma once

#include <array>

namespace vek::synckonfig {

struct Einsatzkategorie {
  const char* caption;
  const char* key;
};

inline constexpr std::array<Einsatzkategorie, 15> kEinsatzkategorien = {{
    {"Einsätze", "Einsaetze"},
    {"Einsatzabschluss", "Einsatzabschluss"},
    {"Rückmeldungen", "Rueckmeldungen"},
    {"Einsatztagebuch", "Verlauf"},
    {"Maßnahmen", "Massnahmen"},
    {"Einsatzabschnitte", "Abschnitte"},
    {"Ereignisse", "Ereignisse"},
    {"EM-Zuteilungen", "EMDisposition"},
    {"Statusmeldungen von Einsatzmitteln", "EMStatus"},
    {"Besatzungsstärken + Zuordnung zu Abschnitten", "EMBesEa"},
    {"Positionsmeldungen von EM", "EMPos"},
    {"Ressourcen", "Ressourcen"},
    {"Schäden", "Schaeden"},
    {"Patienten", "Patienten"},
    {"Lagekarte", "Lagekarte"},
}};

}  // namespace vek::synckonfig
