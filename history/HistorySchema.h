#pragma once
// The history file's schema and the statements the store runs on it. Each
// schema version is one step of SQL run in the transaction that also sets
// PRAGMA user_version; a version 2 is one more entry in kSchemaSteps.
//
// Version 1:
//   lines       one row per shown line; id is the store's id (commit
//               order: a writer takes ids above the largest in the file
//               inside its transaction, so two programs writing one file
//               never take the same), kinds and delivery states as in
//               HistoryStore.h.
//               Text columns hold the caller's bytes; markup is a blob.
//   lines_by_place (place_kind, place_name, place_address, id): the last
//               lines of a place and the lines around one are index ranges.
//   lines_by_time: pruning by age.
//   lines_text  FTS5 over lines.plain (external content: the text is kept
//               once), kept in step by triggers. unicode61 folds case,
//               Cyrillic too, and Latin diacritics; the triggers fold "ё"
//               to "е" (and "Ё" to "Е"), as most people type it, and so does
//               the query (SearchQuery.h). The index thus differs from
//               lines.plain in those letters: the delete trigger folds alike,
//               and nothing rebuilds the index from lines.plain. A snippet
//               marks no word that has a "ё".
//
// Version 2 (an older file is brought up to it when opened):
//   lines.delivered, lines.recipients: of an own sent message, how many of
//               its recipients confirmed it, of how many (0 of 0 in lines
//               kept before: the state alone tells of them).
//
// Clear drops lines and lines_text and runs every step again: a step that
// adds a table of its own adds it to Clear's list of tables to drop.

namespace kelvo::history_sql {

struct SchemaStep {
    int version; // user_version once the step has run
    const char* sql;
};

inline constexpr SchemaStep kSchemaSteps[] = {
    {1, R"sql(
CREATE TABLE lines(
  id INTEGER PRIMARY KEY,
  time INTEGER NOT NULL,
  kind INTEGER NOT NULL,
  place_kind INTEGER NOT NULL,
  place_name TEXT NOT NULL,
  place_address TEXT NOT NULL,
  sender_nick TEXT NOT NULL,
  sender_address TEXT NOT NULL,
  markup BLOB NOT NULL,
  plain TEXT NOT NULL,
  delivery INTEGER NOT NULL DEFAULT 0
);
CREATE INDEX lines_by_place ON lines(place_kind, place_name, place_address, id);
CREATE INDEX lines_by_time ON lines(time);
CREATE VIRTUAL TABLE lines_text USING fts5(
  plain, content='lines', content_rowid='id', tokenize='unicode61 remove_diacritics 2');
-- char(1105) "ё" as char(1077) "е", char(1025) "Ё" as char(1045) "Е".
CREATE TRIGGER lines_text_insert AFTER INSERT ON lines BEGIN
  INSERT INTO lines_text(rowid, plain) VALUES (new.id, replace(replace(new.plain, char(1105), char(1077)), char(1025), char(1045)));
END;
CREATE TRIGGER lines_text_delete AFTER DELETE ON lines BEGIN
  INSERT INTO lines_text(lines_text, rowid, plain) VALUES ('delete', old.id, replace(replace(old.plain, char(1105), char(1077)), char(1025), char(1045)));
END;
CREATE TRIGGER lines_text_update AFTER UPDATE OF plain ON lines BEGIN
  INSERT INTO lines_text(lines_text, rowid, plain) VALUES ('delete', old.id, replace(replace(old.plain, char(1105), char(1077)), char(1025), char(1045)));
  INSERT INTO lines_text(rowid, plain) VALUES (new.id, replace(replace(new.plain, char(1105), char(1077)), char(1025), char(1045)));
END;
)sql"},
    {2, R"sql(
ALTER TABLE lines ADD COLUMN delivered INTEGER NOT NULL DEFAULT 0;
ALTER TABLE lines ADD COLUMN recipients INTEGER NOT NULL DEFAULT 0;
)sql"},
};

inline constexpr const char* kInsertLine =
    "INSERT INTO lines(id, time, kind, place_kind, place_name, place_address, sender_nick, sender_address, "
    "markup, plain, delivery, delivered, recipients) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13)";

inline constexpr const char* kSetDelivery =
    "UPDATE lines SET delivery = ?2, delivered = ?3, recipients = ?4 WHERE id = ?1";

// Newest first; the store turns the rows round.
inline constexpr const char* kLastLines =
    "SELECT id, time, kind, place_kind, place_name, place_address, sender_nick, sender_address, markup, plain, "
    "delivery, delivered, recipients FROM lines WHERE place_kind = ?1 AND place_name = ?2 AND place_address = ?3 "
    "ORDER BY id DESC LIMIT ?4";

inline constexpr const char* kRecentPrivatePlaces =
    "SELECT place_name, place_address FROM lines WHERE time >= ?1 AND place_kind = 2 AND kind IN (3, 4) "
    "AND place_name <> '' GROUP BY place_name, place_address ORDER BY MAX(id) DESC LIMIT ?2";

inline constexpr const char* kLinePlace =
    "SELECT place_kind, place_name, place_address FROM lines WHERE id = ?1";

// The anchor and the lines in front of it, newest first.
inline constexpr const char* kLinesUpTo =
    "SELECT id, time, kind, place_kind, place_name, place_address, sender_nick, sender_address, markup, plain, "
    "delivery, delivered, recipients FROM lines WHERE place_kind = ?1 AND place_name = ?2 AND place_address = ?3 AND id <= ?4 "
    "ORDER BY id DESC LIMIT ?5";

inline constexpr const char* kLinesAfter =
    "SELECT id, time, kind, place_kind, place_name, place_address, sender_nick, sender_address, markup, plain, "
    "delivery, delivered, recipients FROM lines WHERE place_kind = ?1 AND place_name = ?2 AND place_address = ?3 AND id > ?4 "
    "ORDER BY id ASC LIMIT ?5";

// char(1) and char(2) mark the matched words; the store keeps both out of
// the plain text.
inline constexpr const char* kSearch =
    "SELECT lines.id, lines.time, lines.kind, lines.place_kind, lines.place_name, lines.place_address, "
    "lines.sender_nick, lines.sender_address, snippet(lines_text, 0, char(1), char(2), '\xE2\x80\xA6', 12) "
    "FROM lines_text JOIN lines ON lines.id = lines_text.rowid "
    "WHERE lines_text MATCH ?1 AND lines_text.rowid < ?3 ORDER BY lines_text.rowid DESC LIMIT ?2";

inline constexpr const char* kCountMatches = "SELECT count(*) FROM lines_text WHERE lines_text MATCH ?1";

inline constexpr const char* kPrune = "DELETE FROM lines WHERE time < ?1";

inline constexpr const char* kLastId = "SELECT max(id) FROM lines";

inline constexpr const char* kIdRange = "SELECT min(id), max(id) FROM lines";

// The oldest lines, up to an id, for the size cap.
inline constexpr const char* kPruneUpTo = "DELETE FROM lines WHERE id <= ?1";

} // namespace kelvo::history_sql
