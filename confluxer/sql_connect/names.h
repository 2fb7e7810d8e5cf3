#ifndef CONFLUXER_SQL_CONNECT_NAMES_H_
#define CONFLUXER_SQL_CONNECT_NAMES_H_

#include <string>
#include <vector>

#include "confluxer/sql_connect/inputs.h"
#include "confluxer/utils/status.h"

namespace sql_connect {

// Rules for the names of the grouped database and of the sources, checked
// before anything on the server or in its data directory is changed.

// The grouped database's name: inputs.Grouped_name when it is longer than 3
// bytes, else `first` + "_grouped". In the latter case `notice` receives the
// console message that explains the choice; otherwise it is left empty.
std::string GroupedNameFor(const UserInputs& inputs, const std::string& first,
                           std::string* notice);

// True for the server's own schemas (mysql, information_schema,
// performance_schema, sys), in any letter case.
bool IsSystemSchema(const std::string& name);

// An error when the grouped database `grouped_name` would replace one of
// `sources` (compared without regard to letter case, as servers on
// case-insensitive file systems do) or a system schema: the grouped database
// is dropped and re-created, so either would destroy data.
utils::Status CheckGroupedName(const std::string& grouped_name,
                               const std::vector<std::string>& sources);

// The name of the directory in which the server keeps database `name`: ASCII
// letters, digits and "_" stay, every other ASCII character becomes "@" and
// its code as four lower-case hex digits ("my-db" -> "my@002ddb"). False for
// names the server would refuse or that this encoding does not cover: empty,
// "." or "..", longer than 64 bytes, ending with a space, or with bytes
// outside ASCII.
bool DataDirectoryName(const std::string& name, std::string* directory);

}  // namespace sql_connect

#endif  // CONFLUXER_SQL_CONNECT_NAMES_H_
