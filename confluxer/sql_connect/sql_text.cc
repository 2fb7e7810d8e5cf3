/*
 * Converts between plain text and its SQL spelling: names are quoted for use in statements, and
 * literal text is decoded in one pass from left to right.
 */
#include "confluxer/sql_connect/sql_text.h"

namespace sql_connect {

std::string QuoteName(std::string_view name) {
  std::string quoted = "`";
  for (char c : name) {
    if (c == '`') quoted += '`';
    quoted += c;
  }
  return quoted + "`";
}

std::string QualifiedName(std::string_view database, std::string_view table) {
  return QuoteName(database) + "." + QuoteName(table);
}

std::string UnescapeStringLiteral(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\'' && i + 1 < text.size() && text[i + 1] == '\'') {
      out += '\'';
      ++i;
      continue;
    }
    if (c != '\\' || i + 1 == text.size()) {
      out += c;
      continue;
    }
    // Consumes the escaped character as well, so two backslashes followed by n give a backslash
    // and an n, not a newline.
    const char next = text[++i];
    switch (next) {
      case '0': out += '\0'; break;
      case 'b': out += '\b'; break;
      case 'n': out += '\n'; break;
      case 'r': out += '\r'; break;
      case 't': out += '\t'; break;
      case 'Z': out += '\x1a'; break;
      // The backslash is kept because LIKE patterns need it to tell a literal % or _ from a
      // wildcard.
      case '%':
      case '_':
        out += '\\';
        out += next;
        break;
      default: out += next; break;
    }
  }
  return out;
}

}  // namespace sql_connect
