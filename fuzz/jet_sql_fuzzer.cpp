// The Jet SQL translation on any statement text, against the tables of a
// practice database: a statement error or SQLite text, never a crash. The
// first byte chooses what is translated: a statement, the text of a result
// set, or a LIKE pattern and a text (split at the first line feed).
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "db/jet_sql.h"
#include "platform/errors.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

tu::db::TableInfo Table(const std::string& name, std::initializer_list<std::pair<const char*, const char*>> columns,
                        std::initializer_list<const char*> indexes = {}) {
  tu::db::TableInfo table;
  table.name = name;
  for (const auto& [column, type] : columns) {
    table.addColumn(tu::db::ColumnInfo{column, type, tu::db::KindOfDeclaredType(type)});
  }
  for (const char* index : indexes) table.indexes.push_back(index);
  return table;
}

const tu::db::Schema& PracticeSchema() {
  static const tu::db::Schema schema = [] {
    tu::db::Schema s;
    s.addTable(Table("Einstellungen", {{"Einstellung", "VARCHAR(50)"}, {"Wert", "VARCHAR(255)"}}));
    s.addTable(Table(
        "Kassen",
        {{"KasseNr", "SMALLINT"}, {"Kuerzel", "VARCHAR(20)"}, {"Name", "VARCHAR(100)"}, {"Selected", "BOOLEAN"}}));
    s.addTable(Table("Leistungen", {{"LeistungNr", "SMALLINT"}, {"Bezeichnung", "VARCHAR(100)"}}, {"LeistungNr"}));
    s.addTable(Table("Tarife", {{"KasseNr", "SMALLINT"},
                                {"LeistungNr", "SMALLINT"},
                                {"GiltAb", "DATE"},
                                {"KassePreis", "CURRENCY"},
                                {"PrivatPreis", "CURRENCY"},
                                {"AufschlagPreis", "CURRENCY"},
                                {"MischLeistung", "SMALLINT"},
                                {"Währung", "VARCHAR(3)"}}));
    s.addTable(Table(
        "Patienten",
        {{"PatientNr", "INTEGER"}, {"Name", "VARCHAR(100)"}, {"KasseNr", "SMALLINT"}, {"FlagGelöscht", "BOOLEAN"}}));
    s.addTable(Table("Wartezimmer", {{"PatientNr", "INTEGER"}, {"Ankunft", "DATETIME"}, {"Gelöscht", "BOOLEAN"}}));
    s.addTable(Table("Behandlungen", {{"BehandlungNr", "INTEGER"},
                                      {"PatientNr", "INTEGER"},
                                      {"KasseNr", "SMALLINT"},
                                      {"LeistungNr", "SMALLINT"},
                                      {"LeistungsArt", "SMALLINT"},
                                      {"Datum", "DATE"},
                                      {"GesamtPreis", "CURRENCY"},
                                      {"KassenPreis", "CURRENCY"},
                                      {"PrivatAufschlag", "CURRENCY"},
                                      {"DoppelterTarif", "BOOLEAN"},
                                      {"AbzurechnenKasse", "BOOLEAN"},
                                      {"AbgerechnetKasse", "BOOLEAN"},
                                      {"FlagGelöscht", "BOOLEAN"},
                                      {"Währung", "VARCHAR(3)"}}));
    return s;
  }();
  return schema;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  try {
    switch (data[0] % 3) {
      case 0: {
        for (const tu::db::Token& token : tu::db::TokenizeJet(text)) {
          Check(token.begin <= token.end && token.end <= text.size());
        }
        const tu::db::JetStatement statement = tu::db::TranslateJet(text, PracticeSchema());
        Check(!statement.statements.empty());
        break;
      }
      case 1: {
        const tu::db::JetQuery query = tu::db::TranslateJetQuery(text, PracticeSchema());
        // The rowid column stands apart from the SELECT keyword.
        const size_t rowid = query.sql.find("rowid, *");
        Check(query.table != nullptr && rowid != std::string::npos && rowid > 0 &&
              std::isspace(static_cast<unsigned char>(query.sql[rowid - 1])));
        break;
      }
      default: {
        const size_t split = text.find('\n');
        const std::string_view pattern = text.substr(0, split);
        const std::string_view subject = split == std::string_view::npos ? std::string_view() : text.substr(split + 1);
        const bool matches = tu::db::JetLike(pattern, subject);
        if (pattern == "*") Check(matches);
        break;
      }
    }
  } catch (const tu::Error& error) {
    Check(error.number() == tu::kDatabaseFailed);
  }
  return 0;
}
