// Reading SQL texts of the schema with a small tokenizer after the engine's own rules: '' are
// strings; "", `` and [] are names (a doubled quote inside stands for one); -- and /* */ are
// comments.
#include "storage/r_sqlite_sqltext.h"

#include <cctype>

#include "platform/text.h"
#include "storage/r_sqlite.h"

namespace sqltext {
namespace {
// Word is an unquoted run of word characters, Name any text in "", `` or [], String text in '' and
// Punct a single other character; only Word tokens can match keywords.
enum class Kind { Word, Name, String, Punct };
struct Token {
  Kind kind;
  // Offsets into the comment-free text that the tokens were made from, with end exclusive; they
  // are used to cut that same text back into pieces.
  size_t begin, end;  // in the text without comments
  std::string value;  // a word as written, a name or string unquoted
};

// Any byte with the high bit set counts as a word character, so the bytes of a non-ASCII letter in
// UTF-8 stay inside one word.
bool wordChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$' || (c & 0x80); }

// The text with each comment replaced by one blank, quotes respected.
std::string withoutComments(const std::string& s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    const char c = s[i];
    if (c == '\'' || c == '"' || c == '`' || c == '[') {
      const char close = c == '[' ? ']' : c;
      size_t j = i + 1;
      while (j < s.size()) {
        if (s[j] == close) {
          // A doubled quote stays inside the quoted text, but ']' has no doubled form, so the
          // first ']' always closes a bracketed name; a quote that is never closed copies the rest
          // of the text.
          if (close != ']' && j + 1 < s.size() && s[j + 1] == close) { j += 2; continue; }
          ++j;
          break;
        }
        ++j;
      }
      out.append(s, i, j - i);
      i = j;
    } else if (c == '-' && i + 1 < s.size() && s[i + 1] == '-') {
      while (i < s.size() && s[i] != '\n') ++i;
      // The loop stops on the newline itself, so the next pass copies it and the line count
      // survives; the blank keeps the words on either side of the comment apart.
      out += ' ';
    } else if (c == '/' && i + 1 < s.size() && s[i + 1] == '*') {
      size_t j = s.find("*/", i + 2);
      i = j == std::string::npos ? s.size() : j + 2;
      out += ' ';
    } else {
      out += c;
      ++i;
    }
  }
  return out;
}

// Tokens of a comment-free text; an unclosed quote runs to the end.
std::vector<Token> tokens(const std::string& s) {
  std::vector<Token> out;
  for (size_t i = 0; i < s.size();) {
    const char c = s[i];
    if (std::isspace(static_cast<unsigned char>(c))) { ++i; continue; }
    // A quote's value is built without the quotes and with each doubled quote turned into one, so
    // "a""b" gives the name a"b.
    if (c == '\'' || c == '"' || c == '`' || c == '[') {
      const char close = c == '[' ? ']' : c;
      std::string value;
      size_t j = i + 1;
      for (; j < s.size(); ++j) {
        if (s[j] == close) {
          if (close != ']' && j + 1 < s.size() && s[j + 1] == close) { value += close; ++j; continue; }
          ++j;
          break;
        }
        value += s[j];
      }
      out.push_back({c == '\'' ? Kind::String : Kind::Name, i, j, value});
      i = j;
    } else if (wordChar(c)) {
      size_t j = i;
      while (j < s.size() && wordChar(s[j])) ++j;
      out.push_back({Kind::Word, i, j, s.substr(i, j - i)});
      i = j;
    } else {
      out.push_back({Kind::Punct, i, i + 1, std::string(1, c)});
      ++i;
    }
  }
  return out;
}

// A word followed by an opening parenthesis: a function's name, not a column's.
bool calls(const std::vector<Token>& t, size_t i) {
  return i + 1 < t.size() && t[i + 1].kind == Kind::Punct && t[i + 1].value == "(";
}

// The index of the parenthesis closing the one at `open`; t.size() when unclosed.
size_t closing(const std::vector<Token>& t, size_t open) {
  // Depth is counted from the parenthesis at `open`, so nested pairs inside are skipped; an
  // unbalanced list gives t.size(), which callers use as "to the end".
  int depth = 0;
  for (size_t i = open; i < t.size(); ++i) {
    if (t[i].kind != Kind::Punct) continue;
    if (t[i].value == "(") ++depth;
    else if (t[i].value == ")" && --depth == 0) return i;
  }
  return t.size();
}

// A quoted "KEY" or [CHECK] is a Name token and never matches here, so a quoted keyword is treated
// as a column's name.
bool isWord(const Token& t, const char* word) { return t.kind == Kind::Word && sameSqlName(t.value, word); }

std::string trimmed(const std::string& s) {
  size_t a = 0, b = s.size();
  while (a < b && std::isspace(static_cast<unsigned char>(s[a]))) ++a;
  while (b > a && std::isspace(static_cast<unsigned char>(s[b - 1]))) --b;
  return s.substr(a, b - a);
}
}  // namespace

// Example: CREATE TABLE t (a INT, b TEXT CHECK (b <> ','), UNIQUE (a, b)) STRICT gives the head
// "CREATE TABLE t", the definitions "a INT", "b TEXT CHECK (b <> ',')" and "UNIQUE (a, b)", and
// the tail "STRICT".
bool splitCreate(const std::string& sql, TcreateText& out) {
  out = {};
  const std::string s = withoutComments(sql);
  const std::vector<Token> t = tokens(s);
  // CREATE [TEMP|TEMPORARY] TABLE [IF NOT EXISTS] [schema .] name (
  size_t i = 0;
  if (i >= t.size() || !isWord(t[i++], "CREATE")) return false;
  if (i < t.size() && (isWord(t[i], "TEMP") || isWord(t[i], "TEMPORARY"))) ++i;
  if (i >= t.size() || !isWord(t[i++], "TABLE")) return false;
  if (i + 2 < t.size() && isWord(t[i], "IF") && isWord(t[i + 1], "NOT") && isWord(t[i + 2], "EXISTS")) i += 3;
  // The table's name may be a word or a quoted name, but not punctuation; it is skipped here.
  if (i >= t.size() || t[i].kind == Kind::Punct) return false;
  ++i;
  // After "schema", the tokens "." and the real name are skipped as well.
  if (i + 1 < t.size() && t[i].value == "." && t[i].kind == Kind::Punct) i += 2;
  if (i >= t.size() || t[i].kind != Kind::Punct || t[i].value != "(") return false;
  const size_t open = t[i].begin;
  int depth = 0;
  size_t pieceStart = open + 1;
  // The loop starts on the opening parenthesis, so depth is 1 inside the list; only commas at
  // depth 1 separate definitions, and commas inside strings are String tokens and never cut.
  for (; i < t.size(); ++i) {
    if (t[i].kind != Kind::Punct) continue;
    if (t[i].value == "(") {
      ++depth;
    } else if (t[i].value == ")") {
      if (--depth == 0) break;
    } else if (t[i].value == "," && depth == 1) {
      out.definitions.push_back(trimmed(s.substr(pieceStart, t[i].begin - pieceStart)));
      pieceStart = t[i].end;
    }
  }
  if (i >= t.size()) return false;  // no closing parenthesis
  out.definitions.push_back(trimmed(s.substr(pieceStart, t[i].begin - pieceStart)));
  out.head = trimmed(s.substr(0, open));
  out.tail = trimmed(s.substr(t[i].end));
  // An empty piece, as in "()" or "(a,,b)", makes the whole text count as not understood.
  for (const auto& d : out.definitions)
    if (d.empty()) return false;
  return true;
}

std::string definitionName(const std::string& definition) {
  const std::vector<Token> t = tokens(withoutComments(definition));
  if (t.empty() || t[0].kind == Kind::Punct) return "";
  // Only a leading unquoted keyword marks a table constraint, so a column declared as "check" INT
  // is still named check.
  if (t[0].kind == Kind::Word) {
    for (const char* w : {"CONSTRAINT", "PRIMARY", "UNIQUE", "CHECK", "FOREIGN"})
      if (isWord(t[0], w)) return "";
  }
  return t[0].value;
}

std::vector<std::string> names(const std::string& sql) {
  std::vector<std::string> out;
  const std::vector<Token> t = tokens(withoutComments(sql));
  // Keywords such as CREATE or INT are returned too; only string literals and punctuation are left
  // out.
  for (size_t i = 0; i < t.size(); ++i) {
    if (t[i].kind != Kind::Word && t[i].kind != Kind::Name) continue;
    // The KEY of PRIMARY KEY and FOREIGN KEY is a keyword, not a column named key.
    if (i > 0 && isWord(t[i], "KEY") && (isWord(t[i - 1], "PRIMARY") || isWord(t[i - 1], "FOREIGN"))) continue;
    out.push_back(t[i].value);
  }
  return out;
}

bool usesAny(const std::string& sql, const std::vector<std::string>& candidates) {
  for (const std::string& n : names(sql))
    for (const std::string& c : candidates)
      if (sameSqlName(n, c)) return true;
  return false;
}

std::vector<std::string> constraintColumns(const std::string& definition, const std::vector<std::string>& columns) {
  const std::vector<Token> t = tokens(withoutComments(definition));
  size_t i = 0;
  // Two tokens are skipped: CONSTRAINT and the constraint's own name.
  if (i < t.size() && isWord(t[i], "CONSTRAINT")) i += 2;  // and the constraint's own name
  const bool check = i < t.size() && isWord(t[i], "CHECK");
  std::vector<std::string> out;
  int depth = 0;
  // Example: FOREIGN KEY (a) REFERENCES p (a, b) gives only a, because for a key the scan stops at
  // the parenthesis that closes the first list; for CHECK it runs to the end.
  for (; i < t.size(); ++i) {
    if (t[i].kind == Kind::Punct) {
      if (t[i].value == "(") ++depth;
      else if (t[i].value == ")" && --depth == 0 && !check) break;  // the key list ends here
      continue;
    }
    if (t[i].kind != Kind::Word && t[i].kind != Kind::Name) continue;
    // For a key, the words outside parentheses (PRIMARY, KEY, UNIQUE, FOREIGN) are keywords and
    // are skipped.
    if (!check && depth == 0) continue;
    if (t[i].kind == Kind::Word && calls(t, i)) continue;  // length(c) calls a function, whatever the columns' names
    for (const std::string& c : columns)
      if (sameSqlName(t[i].value, c)) {
        bool seen = false;
        // Each column appears once, spelled as in `columns`, in the order the text first uses it.
        for (const std::string& o : out) seen = seen || sameSqlName(o, c);
        if (!seen) out.push_back(c);
      }
  }
  return out;
}

namespace {
// The columns among `columns` that the expression tokens [from, to) name, function names aside.
void namedColumns(const std::vector<Token>& t, size_t from, size_t to, const std::vector<std::string>& columns,
                  std::vector<std::string>& out) {
  // The bound is also checked against t.size(), so a `to` equal to t.size() from an unclosed
  // clause still stays in range.
  for (size_t i = from; i < to && i < t.size(); ++i) {
    if ((t[i].kind != Kind::Word && t[i].kind != Kind::Name) || (t[i].kind == Kind::Word && calls(t, i))) continue;
    for (const std::string& c : columns) {
      if (!sameSqlName(t[i].value, c)) continue;
      bool seen = false;
      for (const std::string& o : out) seen = seen || sameSqlName(o, c);
      if (!seen) out.push_back(c);
    }
  }
}
}  // namespace

std::vector<std::string> expressionColumns(const std::string& definition, const std::vector<std::string>& columns) {
  const std::vector<Token> t = tokens(withoutComments(definition));
  std::vector<std::string> out;
  // The scan starts at 1, so a column named check or as is not read as a keyword. Example: total
  // INT AS (price * qty) CHECK (total > 0) with columns {price, qty, total} gives price, qty,
  // total.
  for (size_t i = 1; i < t.size(); ++i) {
    if (!(isWord(t[i], "CHECK") || isWord(t[i], "AS")) || !calls(t, i)) continue;
    const size_t end = closing(t, i + 1);
    namedColumns(t, i + 2, end, columns, out);
    // The scan continues after the closing parenthesis, so the words of one clause are never read
    // twice.
    i = end;
  }
  return out;
}

bool computedDefinition(const std::string& definition) {
  const std::vector<Token> t = tokens(withoutComments(definition));
  // This also matches GENERATED ALWAYS AS (…), since only AS followed by a parenthesis is looked
  // for.
  for (size_t i = 1; i < t.size(); ++i)
    if (isWord(t[i], "AS") && calls(t, i)) return true;
  return false;
}

std::string withoutChecksNaming(const std::string& definition, const std::vector<std::string>& columns,
                                std::vector<std::string>& removed) {
  const std::string s = withoutComments(definition);
  const std::vector<Token> t = tokens(s);
  std::string out;
  size_t kept = 0;  // the text up to here is copied
  // Example: a INT CONSTRAINT pos CHECK (a > 0) NOT NULL with columns {a} returns "a INT NOT NULL"
  // and adds "CONSTRAINT pos CHECK (a > 0)" to `removed`.
  for (size_t i = 1; i < t.size(); ++i) {
    if (!isWord(t[i], "CHECK") || !calls(t, i)) continue;
    const size_t end = closing(t, i + 1);
    std::vector<std::string> named;
    namedColumns(t, i + 2, end, columns, named);
    // A CHECK whose parenthesis is never closed is kept as written.
    if (!named.empty() && end < t.size()) {
      const size_t from = i >= 2 && isWord(t[i - 2], "CONSTRAINT") ? i - 2 : i;  // with its name
      std::string before = s.substr(kept, t[from].begin - kept);
      while (!before.empty() && std::isspace(static_cast<unsigned char>(before.back()))) before.pop_back();
      out += before;
      removed.push_back(trimmed(s.substr(t[from].begin, t[end].end - t[from].begin)));
      kept = t[end].end;
    }
    i = end;
  }
  out += s.substr(kept);
  // When `removed` is still empty at this point, the definition comes back exactly as given,
  // comments included; otherwise the comment-free text with its clauses cut out is returned.
  return removed.empty() ? definition : trimmed(out);
}

std::vector<std::string> tableOptions(const std::string& tail) {
  std::vector<std::string> out;
  size_t start = 0;
  for (;;) {
    // Every comma separates options and empty pieces are dropped, so "WITHOUT ROWID, STRICT" gives
    // two options.
    const size_t comma = tail.find(',', start);
    const std::string option = trimmed(tail.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
    if (!option.empty()) out.push_back(option);
    if (comma == std::string::npos) return out;
    start = comma + 1;
  }
}

namespace {
// Where the name of CREATE [TEMP|TEMPORARY] [UNIQUE] INDEX|TRIGGER [IF NOT EXISTS] begins.
size_t afterCreateHead(const std::vector<Token>& t) {
  size_t i = 0;
  // These words are skipped in any order and any number, so the index this returns points at the
  // first token of the object's name.
  while (i < t.size() && t[i].kind == Kind::Word &&
         (isWord(t[i], "CREATE") || isWord(t[i], "TEMP") || isWord(t[i], "TEMPORARY") || isWord(t[i], "UNIQUE") ||
          isWord(t[i], "INDEX") || isWord(t[i], "TRIGGER")))
    ++i;
  if (i + 2 < t.size() && isWord(t[i], "IF") && isWord(t[i + 1], "NOT") && isWord(t[i + 2], "EXISTS")) i += 3;
  return i;
}

std::string quoted(const std::string& name) {
  std::string out = "\"";
  // Each double quote inside is doubled: a"b becomes "a""b".
  for (char c : name) out += c == '"' ? std::string("\"\"") : std::string(1, c);
  return out + "\"";
}
}  // namespace

std::string retarget(const std::string& sql, const std::string& schema, const std::string& table, const std::string& name) {
  const std::string s = withoutComments(sql);
  const std::vector<Token> t = tokens(s);
  // Example: CREATE INDEX main.ix ON t (a) with schema aux, table u and no name gives CREATE INDEX
  // "aux"."ix" ON "u" (a).
  size_t i = afterCreateHead(t);
  if (i >= t.size()) return "";
  // [schema .] name: the name, in the schema asked for
  size_t nameFrom = i, nameTo = i;
  // For "schema . name", nameTo points at the name and the old schema is dropped from the output.
  if (i + 2 < t.size() && t[i + 1].kind == Kind::Punct && t[i + 1].value == ".") nameTo = i + 2;
  std::string out = s.substr(0, t[nameFrom].begin) + (schema.empty() ? "" : quoted(schema) + ".") +
                    quoted(name.empty() ? t[nameTo].value : name);
  size_t kept = t[nameTo].end;
  int depth = 0;
  for (i = nameTo + 1; i < t.size(); ++i) {
    if (t[i].kind == Kind::Punct) {
      depth += t[i].value == "(" ? 1 : t[i].value == ")" ? -1 : 0;
      continue;
    }
    // Only the first ON outside parentheses is replaced, which is the table clause; an ON inside a
    // trigger's body comes later.
    if (depth != 0 || !isWord(t[i], "ON") || i + 1 >= t.size()) continue;
    size_t to = i + 1;
    // A schema-qualified table after ON is replaced as a whole by the quoted `table`.
    if (to + 2 < t.size() && t[to + 1].kind == Kind::Punct && t[to + 1].value == ".") to += 2;
    out += s.substr(kept, t[i + 1].begin - kept) + quoted(table);
    kept = t[to].end;
    break;
  }
  // The output is built from the comment-free text, so comments in `sql` are gone from the result.
  return out + s.substr(kept);
}

TtriggerHead triggerHead(const std::string& sql) {
  TtriggerHead out;
  const std::vector<Token> t = tokens(withoutComments(sql));
  // The +1 skips the trigger's name, and the next step skips a schema and its dot.
  size_t i = afterCreateHead(t) + 1;  // past the trigger's name, and its schema's
  if (i + 1 < t.size() && t[i].kind == Kind::Punct && t[i].value == ".") i += 2;
  for (; i < t.size() && !isWord(t[i], "ON"); ++i) {
    if (!isWord(t[i], "DELETE") && !isWord(t[i], "INSERT") && !isWord(t[i], "UPDATE")) continue;
    out.event = t[i].value;
    // Only UPDATE OF reads a column list, and it stops at ON; the commas are punctuation and are
    // skipped. Example: AFTER UPDATE OF a, "b" ON t gives the event UPDATE and the columns a and
    // b.
    if (!isWord(t[i], "UPDATE") || i + 1 >= t.size() || !isWord(t[i + 1], "OF")) break;
    for (i += 2; i < t.size() && !isWord(t[i], "ON"); ++i)
      if (t[i].kind == Kind::Word || t[i].kind == Kind::Name) out.columns.push_back(t[i].value);
    break;
  }
  return out;
}

std::vector<std::string> namesBeyondHead(const std::string& sql) {
  const std::vector<Token> t = tokens(withoutComments(sql));
  size_t i = afterCreateHead(t);
  auto skipQualifiedName = [&] {
    if (i < t.size()) ++i;
    if (i + 1 < t.size() && t[i].kind == Kind::Punct && t[i].value == ".") i += 2;
  };
  skipQualifiedName();
  std::vector<std::string> out;
  bool onSeen = false;
  int depth = 0;
  // Words before ON, such as AFTER or UPDATE OF columns, are collected as well; only the object's
  // name and the ON table are skipped.
  while (i < t.size()) {
    const Token& k = t[i];
    if (k.kind == Kind::Punct) {
      depth += k.value == "(" ? 1 : k.value == ")" ? -1 : 0;
      ++i;
      continue;
    }
    // Only the first ON at depth 0 is the table clause; later ON words, in a join or an upsert in
    // the body, are kept as names.
    if (!onSeen && depth == 0 && isWord(k, "ON")) {
      onSeen = true;
      ++i;
      skipQualifiedName();
      continue;
    }
    if (k.kind == Kind::Word || k.kind == Kind::Name) out.push_back(k.value);
    ++i;
  }
  return out;
}

}  // namespace sqltext
