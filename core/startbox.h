// Page content built from the user's situation: the start box {START}, the
// open-message badge of the page header, the collection-point adjustments
// ({UHS_INCLUDE}, the card-reader button) and the card-reader token.
#pragma once

#include <string>
#include <string_view>

#include "core/websession.h"

namespace vek {

class DbPool;

// Address of the web map search behind the start box's map button (the
// button appends "?q=" and the address).
inline constexpr std::string_view kDefaultMapSearch = "https://maps.google.com/maps";

// The badge with the number of open situation messages of the session's
// function, and its reload script, at the header markers. Nothing changes
// without a session or without a chosen situation ("-1").
std::string InsertCommandInfo(const std::string& text, WebSession* session,
                              DbPool* pool = nullptr);

// HTML of the start box: the user's operation, handed-over section, chosen
// situation, or "Keine Lage aktiv". Its {sql} blocks are expanded by the page
// engine afterwards; only whole numbers from the database or the session go
// into their statements.
std::string BuildStartBox(WebSession* session, std::string_view mapSearch = kDefaultMapSearch,
                          DbPool* pool = nullptr);

// Every {UHS_INCLUDE} (case ignored) becomes "uhs_belegung" when the session
// has a uhs_ansicht, else "listeuhs"; with the card reader on, the first
// "<!--{CARDREADER}-->" becomes the reader button with the given token.
std::string replaceuhs(const std::string& text, WebSession* session, bool doreadcard,
                       std::string_view cardReaderToken);

// The two fixed texts of the card-reader token ([KVK] TokenVorsatz and
// TokenNachsatz of vekweb.ini), four and five lower-case letters.
inline constexpr std::string_view kDefaultCardReaderPrefix = "vekk";
inline constexpr std::string_view kDefaultCardReaderSuffix = "karte";

// Lower-case hex MD5 of prefix + the local date "ddmmyyyy" + suffix.
std::string CardReaderToken(std::string_view prefix, std::string_view suffix);
// The same for a given date text (ddmmyyyy).
std::string CardReaderTokenFor(std::string_view prefix, std::string_view date,
                               std::string_view suffix);

}  // namespace vek
