// Reading SQL texts of the schema: a creation text cut into its column definitions and table
// constraints, and the names a text uses. Quotes of all four kinds ('', "", ``, []), nested
// parentheses and comments are respected, so a comma inside any of them never cuts.
#pragma once
#include <string>
#include <vector>

namespace sqltext {

// "CREATE TABLE name" before the parenthesis, the definitions inside it (trimmed, comments
// taken out) and what follows it ("WITHOUT ROWID", "STRICT").
struct TcreateText {
  std::string head;
  std::vector<std::string> definitions;
  std::string tail;
};
// False when the text is not a creation text with a list of definitions.
bool splitCreate(const std::string& sql, TcreateText& out);

// The column a definition defines, unquoted; empty for a table constraint.
[[nodiscard]] std::string definitionName(const std::string& definition);

// Every name in the text, quoted or not, unquoted: words and identifiers, not string literals.
[[nodiscard]] std::vector<std::string> names(const std::string& sql);
// Whether the text uses one of the names (letter case aside).
[[nodiscard]] bool usesAny(const std::string& sql, const std::vector<std::string>& candidates);
// The columns a table constraint names, among `columns` (letter case aside): those of its key
// list for PRIMARY KEY, UNIQUE and FOREIGN KEY, every one its expression uses for CHECK.
[[nodiscard]] std::vector<std::string> constraintColumns(const std::string& definition,
                                                         const std::vector<std::string>& columns);
// The columns among `columns` that a column definition's CHECK and computing (AS) expressions
// name; a word before a parenthesis calls a function and names no column.
[[nodiscard]] std::vector<std::string> expressionColumns(const std::string& definition,
                                                         const std::vector<std::string>& columns);
// Whether a column definition computes its column (AS (…)).
[[nodiscard]] bool computedDefinition(const std::string& definition);
// The column definition without the CHECK clauses (and their CONSTRAINT names) that name one of
// `columns`; each clause taken out is added to `removed`.
[[nodiscard]] std::string withoutChecksNaming(const std::string& definition, const std::vector<std::string>& columns,
                                              std::vector<std::string>& removed);
// The options after a creation text's parenthesis ("WITHOUT ROWID", "STRICT"), each trimmed.
[[nodiscard]] std::vector<std::string> tableOptions(const std::string& tail);
// A CREATE INDEX or CREATE TRIGGER text made in `schema` (none: unqualified) on `table`, under
// `name` where given, else under its own.
[[nodiscard]] std::string retarget(const std::string& sql, const std::string& schema, const std::string& table,
                                   const std::string& name = "");
// What a CREATE TRIGGER text fires on: its event (DELETE, INSERT or UPDATE, as written) and, for
// UPDATE OF, the columns named (unquoted); an empty event for another text.
struct TtriggerHead {
  std::string event;
  std::vector<std::string> columns;
};
[[nodiscard]] TtriggerHead triggerHead(const std::string& sql);
// The names of a CREATE INDEX or CREATE TRIGGER text without the object's own name and the
// table it is ON: the columns, expressions, conditions and body that may use a column.
[[nodiscard]] std::vector<std::string> namesBeyondHead(const std::string& sql);

}  // namespace sqltext
