#ifndef CONFLUXER_SQL_CONNECT_SQL_TEXT_H_
#define CONFLUXER_SQL_CONNECT_SQL_TEXT_H_

#include <string>
#include <string_view>

namespace sql_connect {

// `name` as a back-quoted identifier, inner back-quotes doubled: a`b -> `a``b`.
std::string QuoteName(std::string_view name);

// `database`.`table`, both quoted.
std::string QualifiedName(std::string_view database, std::string_view table);

// What the server makes of `text` written between the single quotes of a
// string literal: \0 \b \n \r \t \Z and \\ \' \" become their characters, \%
// and \_ stay as written, a backslash before any other character is dropped,
// and '' becomes '. Unlike the server, a lone quote or a trailing backslash is
// kept as an ordinary character, so no text can end the literal.
std::string UnescapeStringLiteral(std::string_view text);

}  // namespace sql_connect

#endif  // CONFLUXER_SQL_CONNECT_SQL_TEXT_H_
