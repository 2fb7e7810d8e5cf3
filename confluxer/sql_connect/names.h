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

}  // namespace sql_connect

#endif  // CONFLUXER_SQL_CONNECT_NAMES_H_
