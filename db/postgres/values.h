// Values in the server's text form, by the storage rules of the practice
// databases on a server: money numeric(19,4), dates date or timestamp,
// yes/no boolean (or an integer 0 and non-zero), integers, text.
#pragma once

#include <libpq-fe.h>

#include <optional>
#include <string>
#include <string_view>

#include "db/database.h"
#include "db/jet/schema.h"
#include "db/jet/translator.h"
#include "db/storage.h"

namespace tu::db::postgres {

// Type OIDs of the server's built-in types (pg_type.dat).
inline constexpr Oid kBoolean = 16, kBigint = 20, kSmallint = 21, kInteger = 23, kReal = 700, kDouble = 701,
                     kNumeric = 1700;

// A value as it travels to the server in text form; nullopt is NULL.
using Text = std::optional<std::string>;

// Money in the server's numeric text form (db/storage.h).
using db::MoneyText;
using db::ParseMoney;

// The value of a field of `kind` whose server type is `type` (the fallback
// for columns of no kind of the storage rules), read from its text form;
// `text` is null for NULL.
Value ValueOfText(const char* text, ColumnKind kind, Oid type);

// What a column of `kind` stores for `value`, in text form. Throws
// kTypeMismatch for a value the column cannot hold.
Text StoredText(const Value& value, ColumnKind kind);

// A parameter of a query, as the column it is compared with would hold it.
Text ParameterText(const Value& value);

// The type of the parameter that stands for `literal`: the type the server
// gives the literal as written (integer, bigint or numeric for a number),
// or none for a string, whose type the server infers from where it stands,
// as for a string literal.
Oid LiteralType(const JetLiteral& literal);

}  // namespace tu::db::postgres
