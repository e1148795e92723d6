#include "db/jet/translator.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "base/errors.h"
#include "db/jet/like.h"
#include "db/sqlite/dialect.h"
#include "tests/like_cases.h"

namespace tu::db {
namespace {

// The translations are checked as SQLite receives them.
const sqlite::SqliteDialect kSqlite;

TableInfo Table(const std::string& name, const std::vector<std::pair<std::string, std::string>>& columns,
                const std::vector<std::string>& indexes = {}) {
  TableInfo table;
  table.name = name;
  for (const auto& [column, type] : columns) table.addColumn({column, type, KindOfDeclaredType(type)});
  table.indexes = indexes;
  return table;
}

// A few tables of a practice database; "Andere" spells Währung in capitals,
// so that a name must be resolved in the table the statement names.
Schema PracticeSchema() {
  Schema schema;
  schema.addTable(Table("Tarife", {{"KasseNr", "SMALLINT"},
                                   {"LeistungNr", "SMALLINT"},
                                   {"GiltAb", "DATE"},
                                   {"KassePreis", "CURRENCY"},
                                   {"AufschlagPreis", "CURRENCY"},
                                   {"Währung", "VARCHAR(3)"}}));
  TableInfo kassen = Table("Kassen", {{"KasseNr", "SMALLINT"}, {"Kuerzel", "VARCHAR(20)"}, {"Selected", "BOOLEAN"}});
  kassen.primaryKey = {"KasseNr"};
  schema.addTable(kassen);
  schema.addTable(Table("Behandlungen",
                        {{"LeistungNr", "SMALLINT"}, {"GesamtPreis", "CURRENCY"}, {"FlagGelöscht", "BOOLEAN"}},
                        {"leistungnr"}));
  schema.addTable(Table("Leistungen", {{"LeistungNr", "SMALLINT"}}, {"Leistungen.Bezeichnung"}));
  schema.addTable(Table("Andere", {{"WÄHRUNG", "TEXT"}, {"Betrag", "currency"}}));
  return schema;
}

struct TranslationCase {
  std::string jet;
  std::vector<std::string> sqlite;
};

TEST(JetTranslate, RewritesStatements) {
  const Schema schema = PracticeSchema();
  const std::vector<TranslationCase> cases = {
      {"UPDATE Kassen SET SELECTED=0", {"UPDATE \"Kassen\" SET \"Selected\"=0"}},
      // Compared text ignores case; assigned text, LIKE and numbers stay as they are.
      {"UPDATE Tarife SET Währung='EUR' WHERE Währung IN ('ats') AND KasseNr=3",
       {"UPDATE \"Tarife\" SET \"Währung\"='EUR' WHERE \"Währung\" COLLATE jet_nocase IN ('ats') AND \"KasseNr\"=3"}},
      {"DELETE FROM Kassen WHERE Kuerzel LIKE 'a*' OR 'B'=Kuerzel OR Kuerzel NOT IN ('C')",
       {"DELETE FROM \"Kassen\" WHERE \"Kuerzel\" LIKE 'a*' OR 'B'=\"Kuerzel\" COLLATE jet_nocase OR "
        "\"Kuerzel\" COLLATE jet_nocase NOT IN ('C')"}},
      {"DELETE FROM Behandlungen WHERE FlagGelöscht", {"DELETE FROM \"Behandlungen\" WHERE \"FlagGelöscht\""}},
      {"DELETE FROM BEHANDLUNGEN WHERE FLAGGELÖSCHT", {"DELETE FROM \"Behandlungen\" WHERE \"FlagGelöscht\""}},
      {"DELETE * FROM Behandlungen", {"DELETE  FROM \"Behandlungen\""}},
      {"UPDATE Tarife SET AufschlagPreis = AufschlagPreis / 13.7603,  WÄHRUNG='EUR' WHERE ISNULL(währung)",
       {"UPDATE \"Tarife\" SET \"AufschlagPreis\" = jet_currency(\"AufschlagPreis\" / 13.7603),  \"Währung\"='EUR' "
        "WHERE jet_isnull(\"Währung\")"}},
      {"UPDATE Andere SET währung='EUR', Betrag=(1+2)/3",
       {"UPDATE \"Andere\" SET \"WÄHRUNG\"='EUR', \"Betrag\"=jet_currency((1+2)/3)"}},
      {"UPDATE Tarife SET GiltAb=Dateserial(2005,1,1)", {"UPDATE \"Tarife\" SET \"GiltAb\"=jet_dateserial(2005,1,1)"}},
      {"UPDATE Tarife SET KassePreis=IIf(KasseNr>0,DateSerial(2025,-1,1)<=GiltAb,2) WHERE UCASE(Währung)<>'X'",
       {"UPDATE \"Tarife\" SET \"KassePreis\"=jet_currency(IIf(\"KasseNr\">0,jet_dateserial(2025,-1,1)<=\"GiltAb\",2)) "
        "WHERE jet_ucase(\"Währung\")<>'X'"}},
      {"DELETE FROM [Tarife] WHERE [tarife].[währung] = \"A'TS\"",
       {"DELETE FROM \"Tarife\" WHERE \"Tarife\".\"Währung\" COLLATE jet_nocase = 'A''TS'"}},
      {"DELETE FROM Tarife WHERE Unbekannt=1 OR [Mit Blank]=2",
       {"DELETE FROM \"Tarife\" WHERE Unbekannt=1 OR \"Mit Blank\"=2"}},
      {"DELETE FROM Tarife WHERE KasseNr=5--1;", {"DELETE FROM \"Tarife\" WHERE \"KasseNr\"=5- -1"}},
      {"DROP TABLE TarifeAlt", {"DROP TABLE TarifeAlt"}},
      {"DROP TABLE tarife", {"DROP TABLE \"Tarife\""}},
      {"INSERT INTO Tarife (KasseNr, AufschlagPreis, Währung) VALUES (1, 2.5/3, 'EUR'), (2, 7, 'ATS')",
       {"INSERT INTO \"Tarife\" (\"KasseNr\", \"AufschlagPreis\", \"Währung\") VALUES (1, jet_currency(2.5/3), 'EUR'), "
        "(2, jet_currency(7), 'ATS')"}},
      {"SELECT * INTO TarifeAlt FROM Tarife",
       {"CREATE TABLE \"TarifeAlt\" (\"KasseNr\" SMALLINT, \"LeistungNr\" SMALLINT, \"GiltAb\" DATE, \"KassePreis\" "
        "CURRENCY, \"AufschlagPreis\" CURRENCY, \"Währung\" VARCHAR(3))",
        "INSERT INTO \"TarifeAlt\" SELECT * FROM \"Tarife\""}},
      {"SELECT * INTO TarifeAlt FROM Tarife WHERE währung='ATS'",
       {"CREATE TABLE \"TarifeAlt\" (\"KasseNr\" SMALLINT, \"LeistungNr\" SMALLINT, \"GiltAb\" DATE, \"KassePreis\" "
        "CURRENCY, \"AufschlagPreis\" CURRENCY, \"Währung\" VARCHAR(3))",
        "INSERT INTO \"TarifeAlt\" SELECT * FROM \"Tarife\" WHERE \"Währung\" COLLATE jet_nocase='ATS'"}},
      {"CREATE INDEX LeistungNr ON Leistungen(LeistungNr)",
       {"CREATE INDEX \"Leistungen.LeistungNr\" ON \"Leistungen\"(\"LeistungNr\")"}},
      {"CREATE UNIQUE INDEX Kasse ON kassen (KasseNr)",
       {"CREATE UNIQUE INDEX \"Kassen.Kasse\" ON \"Kassen\" (\"KasseNr\")"}},
      {"DROP INDEX LeistungNr ON Behandlungen", {"DROP INDEX \"leistungnr\""}},
      {"DROP INDEX BEZEICHNUNG ON Leistungen", {"DROP INDEX \"Leistungen.Bezeichnung\""}},
      // A join's tables are read in the written order; an UPDATE over a
      // join names the other table after FROM, its condition in WHERE.
      {"SELECT Tarife.KasseNr, Count(*) AS Anzahl INTO Zahlen FROM Behandlungen INNER JOIN Tarife ON "
       "Behandlungen.LeistungNr=Tarife.LeistungNr WHERE FlagGelöscht GROUP BY Tarife.KasseNr",
       {"CREATE TABLE \"Zahlen\" AS SELECT \"Tarife\".\"KasseNr\", Count(*) AS Anzahl FROM \"Behandlungen\" "
        "NOT INDEXED CROSS JOIN \"Tarife\" ON \"Behandlungen\".\"LeistungNr\"=\"Tarife\".\"LeistungNr\" WHERE \"FlagGelöscht\" "
        "GROUP BY \"Tarife\".\"KasseNr\""}},
      {"UPDATE Behandlungen INNER JOIN Tarife ON (Behandlungen.LeistungNr=Tarife.LeistungNr) "
       "SET GesamtPreis=Tarife.KassePreis*2 WHERE NOT FlagGelöscht OR Tarife.KasseNr=1",
       {"UPDATE \"Behandlungen\" NOT INDEXED SET \"GesamtPreis\"=jet_currency(\"Tarife\".\"KassePreis\"*2) FROM \"Tarife\" "
        "WHERE ((\"Behandlungen\".\"LeistungNr\"=\"Tarife\".\"LeistungNr\")) AND (NOT \"FlagGelöscht\" OR "
        "\"Tarife\".\"KasseNr\"=1)"}},
      {"UPDATE Behandlungen INNER JOIN Tarife ON Behandlungen.LeistungNr=Tarife.LeistungNr SET GesamtPreis=0",
       {"UPDATE \"Behandlungen\" NOT INDEXED SET \"GesamtPreis\"=jet_currency(0) FROM \"Tarife\" "
        "WHERE (\"Behandlungen\".\"LeistungNr\"=\"Tarife\".\"LeistungNr\")"}},
  };
  for (const TranslationCase& c : cases) {
    SCOPED_TRACE(c.jet);
    EXPECT_EQ(TranslateJet(c.jet, schema, kSqlite).statements, c.sqlite);
  }
}

TEST(JetTranslate, MarksSchemaChanges) {
  const Schema schema = PracticeSchema();
  const std::vector<std::pair<std::string, bool>> cases = {
      {"DROP TABLE Tarife", true},
      {"SELECT * INTO TarifeAlt FROM Tarife", true},
      {"CREATE INDEX X ON Tarife(KasseNr)", true},
      {"UPDATE Kassen SET Selected=0", false},
      {"DELETE FROM Tarife", false},
  };
  for (const auto& [jet, changes] : cases) {
    SCOPED_TRACE(jet);
    EXPECT_EQ(TranslateJet(jet, schema, kSqlite).changesSchema, changes);
  }
}

TEST(JetTranslate, RejectsWhatJetRejects) {
  const Schema schema = PracticeSchema();
  const std::vector<std::string> cases = {
      "CREATE INDEX LeistungNr ON Behandlungen(LeistungNr)",  // the table has "leistungnr"
      "CREATE INDEX bezeichnung ON Leistungen(LeistungNr)",   // ... and "Leistungen.Bezeichnung"
      "SELECT * INTO tarife FROM Kassen",                     // the target exists
      "SELECT * INTO ANDERE FROM Kassen",
      "DROP INDEX Fehlt ON Tarife",
      "DELETE FROM Tarife; DROP TABLE Kassen",
      "DELETE FROM Tarife WHERE Währung='EUR",
      "DELETE FROM [Tarife WHERE 1",
      "",
  };
  for (const std::string& jet : cases) {
    SCOPED_TRACE(jet);
    try {
      TranslateJet(jet, schema, kSqlite);
      ADD_FAILURE() << "no error";
    } catch (const Error& error) {
      EXPECT_EQ(error.number(), kDatabaseFailed);
    }
  }
}

TEST(JetTranslate, ResultSetQueries) {
  const Schema schema = PracticeSchema();
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"SELECT *  FROM Tarife WHERE KasseNr=3   AND KasseNr>0   AND LeistungNr=7 ORDER BY GiltAb",
       "SELECT rowid, *  FROM \"Tarife\" WHERE \"KasseNr\"=3   AND \"KasseNr\">0   AND \"LeistungNr\"=7 ORDER BY "
       "\"GiltAb\", \"KasseNr\" NULLS FIRST, \"LeistungNr\" NULLS FIRST, \"GiltAb\" NULLS FIRST, \"KassePreis\" NULLS FIRST, "
       "\"AufschlagPreis\" NULLS FIRST, \"Währung\" COLLATE BINARY NULLS FIRST"},
      {"SELECT * FROM Kassen WHERE UCASE(Kuerzel) IN (?,?)",
       "SELECT rowid, * FROM \"Kassen\" WHERE jet_ucase(\"Kuerzel\") IN (?1,?2) ORDER BY \"KasseNr\" NULLS FIRST"},
      {"select * from KASSEN", "select rowid, * from \"Kassen\" ORDER BY \"KasseNr\" NULLS FIRST"},
  };
  for (const auto& [jet, sqlite] : cases) {
    SCOPED_TRACE(jet);
    const JetQuery query = TranslateJetQuery(jet, schema, kSqlite);
    EXPECT_EQ(query.sql, sqlite);
    EXPECT_EQ(query.table, schema.findTable(jet.find("Tarife") != std::string::npos ? "Tarife" : "Kassen"));
  }
  for (const char* jet :
       {"SELECT KasseNr FROM Kassen", "SELECT * FROM Fehlt", "SELECT * FROM Kassen, Tarife", "DELETE FROM Kassen"}) {
    SCOPED_TRACE(jet);
    EXPECT_THROW(TranslateJetQuery(jet, schema, kSqlite), Error);
  }
}

// An engine that prepares a statement once for every statement of its
// shape: the literals become placeholders after the statement's own, the
// statement as written stays beside it.
class ShapedDialect : public sqlite::SqliteDialect {
 public:
  std::string parameter(int n) const override { return "$" + std::to_string(n); }
  std::string literalParameter(int n, bool) const override { return parameter(n); }
  bool literalsAsParameters() const override { return true; }
};

// SQLite's statements as written, without a shape.
class UnshapedSqlite : public sqlite::SqliteDialect {
 public:
  bool literalsAsParameters() const override { return false; }
};

TEST(JetTranslate, LiteralsBecomeParametersOfTheStatementsShape) {
  const Schema schema = PracticeSchema();
  const ShapedDialect shaped;
  const UnshapedSqlite unshaped;
  using Kind = JetLiteral::Kind;
  struct Case {
    std::string jet;
    std::string shape;  // empty: none
    std::vector<std::pair<Kind, std::string>> literals;
  };
  const std::vector<Case> cases = {
      {"UPDATE Tarife SET AufschlagPreis = AufschlagPreis / 13.7603, Währung='EUR' WHERE KasseNr=12 AND "
       "(Währung='ATS' OR ISNULL(Währung) OR Währung='')",
       "UPDATE \"Tarife\" SET \"AufschlagPreis\" = jet_currency(\"AufschlagPreis\" / $1), \"Währung\"=$2 WHERE "
       "\"KasseNr\"=$3 AND (\"Währung\" COLLATE jet_nocase=$4 OR jet_isnull(\"Währung\") OR \"Währung\" COLLATE "
       "jet_nocase=$5)",
       {{Kind::decimal, "13.7603"}, {Kind::text, "EUR"}, {Kind::integer, "12"}, {Kind::text, "ATS"}, {Kind::text, ""}}},
      // Money with four decimals, a negative number, a date's parts, a
      // number beyond 32 bits and text with quotes keep what they were
      // written as; the sign stays in the statement.
      {"UPDATE Tarife SET KassePreis=IIf(LeistungNr<>84,25.0000,-12.5), GiltAb=DateSerial(2026,-1,31) WHERE "
       "KasseNr<3000000000 AND Währung<>'O''Neil' AND Währung<>\"x\"\"y\"",
       "UPDATE \"Tarife\" SET \"KassePreis\"=jet_currency(IIf(\"LeistungNr\"<>$1,$2,-$3)), "
       "\"GiltAb\"=jet_dateserial($4,-$5,$6) WHERE \"KasseNr\"<$7 AND \"Währung\" COLLATE jet_nocase<>$8 AND "
       "\"Währung\" COLLATE jet_nocase<>$9",
       {{Kind::integer, "84"},
        {Kind::decimal, "25.0000"},
        {Kind::decimal, "12.5"},
        {Kind::integer, "2026"},
        {Kind::integer, "1"},
        {Kind::integer, "31"},
        {Kind::integer, "3000000000"},
        {Kind::text, "O'Neil"},
        {Kind::text, "x\"y"}}},
      // A LIKE pattern stays as written: the dialect rewrites it whole.
      {"DELETE FROM Kassen WHERE Kuerzel LIKE 'La*' AND KasseNr IN (0,2)",
       "DELETE FROM \"Kassen\" WHERE \"Kuerzel\" LIKE 'La*' AND \"KasseNr\" IN ($1,$2)",
       {{Kind::integer, "0"}, {Kind::integer, "2"}}},
      {"UPDATE Kassen SET SELECTED=0", "UPDATE \"Kassen\" SET \"Selected\"=$1", {{Kind::integer, "0"}}},
      {"UPDATE Kassen SET SELECTED=Selected", "", {}},
      {"CREATE INDEX x ON Tarife(KasseNr)", "", {}},
      {"SELECT * INTO TarifeAlt FROM Tarife WHERE KasseNr=1", "", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.jet);
    const JetStatement statement = TranslateJet(c.jet, schema, shaped);
    EXPECT_EQ(statement.statements, TranslateJet(c.jet, schema, unshaped).statements);
    EXPECT_FALSE(TranslateJet(c.jet, schema, unshaped).shape);
    ASSERT_EQ(statement.shape.has_value(), !c.shape.empty());
    if (!statement.shape) continue;
    EXPECT_EQ(statement.shape->sql, c.shape);
    std::vector<std::pair<Kind, std::string>> literals;
    for (const JetLiteral& literal : statement.shape->literals) literals.emplace_back(literal.kind, literal.value);
    EXPECT_EQ(literals, c.literals);
  }

  // A query's literals follow its own "?" parameters; ORDER BY stays as
  // written, where a number names a column, and the row order follows.
  const JetQuery query =
      TranslateJetQuery("SELECT * FROM Kassen WHERE UCASE(Kuerzel) IN (?,?) AND KasseNr>0 ORDER BY 1", schema, shaped);
  EXPECT_EQ(query.sql,
            "SELECT rowid, * FROM \"Kassen\" WHERE jet_ucase(\"Kuerzel\") IN ($1,$2) AND \"KasseNr\">0 ORDER BY 1, "
            "\"KasseNr\" NULLS FIRST");
  ASSERT_TRUE(query.shape);
  EXPECT_EQ(query.shape->sql,
            "SELECT rowid, * FROM \"Kassen\" WHERE jet_ucase(\"Kuerzel\") IN ($1,$2) AND \"KasseNr\">$3 ORDER BY 1, "
            "\"KasseNr\" NULLS FIRST");
  ASSERT_EQ(query.shape->literals.size(), 1u);
  EXPECT_EQ(query.shape->literals[0].value, "0");
}

// The cache gives every statement the translation that TranslateJet gives
// it: one shape for statements that differ in their literals, and never the
// shape of another statement.
// The same shape, literal for literal, or none on both sides.
void ExpectSameShape(const std::optional<JetShape>& got, const std::optional<JetShape>& want) {
  ASSERT_EQ(got.has_value(), want.has_value());
  if (!want) return;
  EXPECT_EQ(got->sql, want->sql);
  ASSERT_EQ(got->literals.size(), want->literals.size());
  for (size_t i = 0; i < want->literals.size(); ++i) {
    EXPECT_EQ(got->literals[i].kind, want->literals[i].kind);
    EXPECT_EQ(got->literals[i].value, want->literals[i].value);
  }
}

TEST(JetTranslate, CacheTranslatesEachShapeAsTranslateJetDoes) {
  const Schema schema = PracticeSchema();
  const sqlite::SqliteDialect sqliteDialect;
  const ShapedDialect shaped;
  const std::vector<std::string> statements = {
      "UPDATE Tarife SET KassePreis=IIf(LeistungNr<>84,25.0000,12.5) WHERE KasseNr=3 AND Währung='ATS'",
      "UPDATE Tarife SET KassePreis=IIf(LeistungNr<>84,31.0000,15.5) WHERE KasseNr=12 AND Währung=''",
      // An integer where a decimal stood, and the other quote: other kinds.
      "UPDATE Tarife SET KassePreis=IIf(LeistungNr<>84,31,15.5) WHERE KasseNr=12 AND Währung=\"x\"",
      "UPDATE Tarife SET KassePreis=IIf(LeistungNr<>84,31,15.5) WHERE KasseNr=12 AND Währung=\"x\"",
      // A literal that stays in the statement belongs to its shape.
      "DELETE FROM Kassen WHERE Kuerzel LIKE 'La*' AND KasseNr IN (0,2)",
      "DELETE FROM Kassen WHERE Kuerzel LIKE 'Lb*' AND KasseNr IN (1,3)",
      "DELETE FROM Kassen WHERE Kuerzel LIKE 'Lb*' AND KasseNr IN (4,5)",
      "UPDATE Kassen SET SELECTED=0",
      "UPDATE Kassen SET SELECTED=1;",
      "UPDATE Kassen SET SELECTED=1x",
      // Blanks are part of the shape.
      "UPDATE Kassen SET SELECTED= 1",
      "SELECT * INTO TarifeAlt FROM Tarife WHERE KasseNr=1",
  };
  const std::vector<std::string> queries = {
      "SELECT *  FROM Tarife WHERE KasseNr=3   AND KasseNr>0   AND LeistungNr=7 ORDER BY GiltAb",
      "SELECT *  FROM Tarife WHERE KasseNr=30000   AND KasseNr>0   AND LeistungNr=99 ORDER BY GiltAb",
      "SELECT * FROM Kassen WHERE UCASE(Kuerzel) IN (?,?) AND KasseNr>0 ORDER BY 1",
      "SELECT * FROM Kassen WHERE UCASE(Kuerzel) IN (?,?) AND KasseNr>7 ORDER BY 2",
  };
  for (const Dialect* dialect : std::vector<const Dialect*>{&sqliteDialect, &shaped}) {
    TranslationCache cache;
    for (int pass = 0; pass < 2; ++pass) {
      for (const std::string& jet : statements) {
        SCOPED_TRACE(jet);
        const JetStatement want = TranslateJet(jet, schema, *dialect);
        const JetStatement got = cache.statement(jet, schema, *dialect);
        EXPECT_EQ(got.statements, want.statements);
        EXPECT_EQ(got.changesSchema, want.changesSchema);
        ExpectSameShape(got.shape, want.shape);
      }
      for (const std::string& jet : queries) {
        SCOPED_TRACE(jet);
        const JetQuery want = TranslateJetQuery(jet, schema, *dialect);
        const JetQuery got = cache.query(jet, schema, *dialect);
        EXPECT_EQ(got.sql, want.sql);
        EXPECT_EQ(got.table, want.table);
        ExpectSameShape(got.shape, want.shape);
      }
    }
  }
}

// SQLite reads a decimal literal's parameter as the literal, cast from its
// text; the statement as written puts each literal back where it stood.
TEST(JetTranslate, SqliteShapeCastsDecimals) {
  const Schema schema = PracticeSchema();
  const sqlite::SqliteDialect sqliteDialect;
  const JetStatement statement =
      TranslateJet("UPDATE Tarife SET AufschlagPreis = AufschlagPreis / 13.7603 WHERE KasseNr=12 AND Währung='A''S'",
                   schema, sqliteDialect);
  ASSERT_TRUE(statement.shape);
  EXPECT_EQ(statement.shape->sql,
            "UPDATE \"Tarife\" SET \"AufschlagPreis\" = jet_currency(\"AufschlagPreis\" / CAST(?1 AS REAL)) WHERE "
            "\"KasseNr\"=?2 AND \"Währung\" COLLATE jet_nocase=?3");
  EXPECT_EQ(statement.statements,
            std::vector<std::string>{"UPDATE \"Tarife\" SET \"AufschlagPreis\" = jet_currency(\"AufschlagPreis\" / "
                                     "13.7603) WHERE \"KasseNr\"=12 AND \"Währung\" COLLATE jet_nocase='A''S'"});
}

TEST(JetTokenize, SplitsTokens) {
  const std::vector<Token> tokens = TokenizeJet("SELECT [a b],'it''s',\"x\"\"y\" <> 1.5e3 ?;Gelöscht");
  std::vector<std::pair<TokenKind, std::string>> got;
  for (const Token& token : tokens) got.emplace_back(token.kind, token.text);
  const std::vector<std::pair<TokenKind, std::string>> want = {
      {TokenKind::name, "SELECT"}, {TokenKind::bracketed, "a b"}, {TokenKind::symbol, ","},
      {TokenKind::string, "it's"}, {TokenKind::symbol, ","},      {TokenKind::string, "x\"y"},
      {TokenKind::symbol, "<>"},   {TokenKind::number, "1.5e3"},  {TokenKind::parameter, "?"},
      {TokenKind::symbol, ";"},    {TokenKind::name, "Gelöscht"},
  };
  EXPECT_EQ(got, want);
}

// The cases are shared with the wildcard matcher's test.
TEST(JetLike, MatchesJetWildcards) {
  for (const test::LikeCase& c : test::kLikeCases) {
    SCOPED_TRACE(std::string(c.pattern) + " / " + c.text);
    EXPECT_EQ(JetLike(c.pattern, c.text), c.matches);
  }
}

TEST(JetSchema, DeclaredTypesGiveKinds) {
  const std::vector<std::pair<std::string, ColumnKind>> cases = {
      {"CURRENCY", ColumnKind::money},   {"currency", ColumnKind::money},  {"DATE", ColumnKind::date},
      {"DATETIME", ColumnKind::date},    {"BOOLEAN", ColumnKind::boolean}, {"YESNO", ColumnKind::boolean},
      {"SMALLINT", ColumnKind::integer}, {"INTEGER", ColumnKind::integer}, {"VARCHAR(3)", ColumnKind::text},
      {"TEXT", ColumnKind::text},        {"REAL", ColumnKind::real},       {"", ColumnKind::other},
  };
  for (const auto& [type, kind] : cases) {
    SCOPED_TRACE(type);
    EXPECT_EQ(KindOfDeclaredType(type), kind);
  }
}

}  // namespace
}  // namespace tu::db
