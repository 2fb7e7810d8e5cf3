/*
 * Builds and inspects what the confluxer tests work on: scratch directories, output databases, zip
 * archives and runs of the confluxer program. The database helpers work through the caller's
 * connection and keep no state between calls; names and values spliced into statements are quoted
 * first, while lookups in information_schema bind them as parameters. Archives come from two
 * writers: libzip for ordinary ones, and bytes assembled by hand for one whose directory entries
 * share a single copy of the data. Both report a failed write as std::runtime_error.
 */
#include "confluxer/tests/test_support.h"

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "common/process_id.h"
#include "common/sqlclient/test_server.h"
#include "common/utf8_path.h"
#include "confluxer/utils/zip.h"

namespace confluxer_test {

namespace fs = std::filesystem;

// The process id keeps test processes that run at the same time apart. Two live objects with the
// same name in one process share a path, so the second would wipe the first one's files.
TempDir::TempDir(const std::string& name)
    : path_(fs::temp_directory_path() /
            common::PathFromUtf8("confluxer-test-" + name + "-" +
                                 std::to_string(common::CurrentProcessId()))) {
  // A crashed run with the same process id may have left files here. Removing a path that does not
  // exist is no error, while a real failure of either call throws before a test can start on stale
  // content.
  fs::remove_all(path_);
  fs::create_directories(path_);
}

TempDir::~TempDir() {
  // The error_code overload does not report file system errors by throwing; an exception leaving a
  // destructor would end the test program. A directory that cannot be removed is left behind
  // silently.
  std::error_code ec;
  fs::remove_all(path_, ec);
}

std::string Literal(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) {
    // A quote inside the text is written twice so that it does not end the literal: it's becomes
    // 'it''s'. Empty text gives ''.
    if (c == '\'') quoted += '\'';
    quoted += c;
  }
  return quoted + "'";
}

void CreateOutputDatabase(sqlclient::Connection& db, const std::string& name, int run_id) {
  // Identifiers follow the same doubling rule with back quotes: a`b becomes `a``b`.
  std::string q = "`";
  for (char c : name) {
    if (c == '`') q += '`';
    q += c;
  }
  q += "`";
  const std::string r = std::to_string(run_id);
  // Order matters: the drop precedes the create, and each table exists before its rows are
  // inserted. Use a positive run_id: in MySQL's default mode a 0 put into the AUTO_INCREMENT
  // column of zumekrun is replaced by a generated number, while the other tables would keep 0.
  const std::vector<std::string> statements = {
      "DROP DATABASE IF EXISTS " + q,
      "CREATE DATABASE " + q,
      "CREATE TABLE " + q + ".zumekrun (ZUMEKRunID int(10) unsigned NOT NULL AUTO_INCREMENT, "
      "runSpecFileName varchar(100) DEFAULT NULL, PRIMARY KEY (ZUMEKRunID)) ENGINE=MyISAM",
      "CREATE TABLE " + q + ".zumekoutput (ZUMEKRunID int(10) unsigned NOT NULL, "
      "yearID smallint(6) NOT NULL, pollutantID smallint(6) NOT NULL, emissionQuant double "
      "DEFAULT NULL, PRIMARY KEY (ZUMEKRunID, yearID, pollutantID)) ENGINE=MyISAM",
      "CREATE TABLE " + q + ".zumekerror (ZUMEKErrorID int(10) unsigned NOT NULL, "
      "ZUMEKRunID int(10) unsigned NOT NULL, errorMessage varchar(255) DEFAULT NULL, "
      "PRIMARY KEY (ZUMEKErrorID)) ENGINE=MyISAM",
      "CREATE TABLE " + q + ".zumekeventlog (eventRecordID int(10) unsigned NOT NULL "
      "AUTO_INCREMENT, ZUMEKRunID int(10) unsigned NOT NULL, eventName varchar(50) NOT NULL "
      "DEFAULT '', PRIMARY KEY (eventRecordID)) ENGINE=MyISAM",
      "CREATE TABLE " + q + ".translate_county (ZUMEKRunID int(10) unsigned DEFAULT NULL, "
      "countyID int(11) NOT NULL, countyName varchar(50) DEFAULT NULL) ENGINE=MyISAM",
      "CREATE TABLE " + q + ".activitytype (activityTypeID smallint(6) NOT NULL, "
      "activityType varchar(20) NOT NULL, UNIQUE KEY activityTypeID (activityTypeID)) "
      "ENGINE=MyISAM",
      "CREATE TABLE " + q + ".zumekactivityoutput (ZUMEKRunID int(10) unsigned NOT NULL, "
      "activity double DEFAULT NULL, KEY ZUMEKRunID (ZUMEKRunID)) ENGINE=MyISAM",
      "INSERT INTO " + q + ".zumekrun VALUES (" + r + ", " + Literal(name + ".zrs") + ")",
      "INSERT INTO " + q + ".zumekoutput VALUES (" + r + ",2020,1,1.5), (" + r + ",2020,2,2.5)",
      "INSERT INTO " + q + ".zumekerror VALUES (1," + r + "," + Literal(name + "-e1") + "), (2," +
          r + "," + Literal(name + "-e2") + ")",
      "INSERT INTO " + q + ".zumekeventlog VALUES (1," + r + "," + Literal(name + "-event") + ")",
      "INSERT INTO " + q + ".translate_county VALUES (" + r + ",26161," +
          Literal(name + "-county") + ")",
      "INSERT INTO " + q + ".activitytype VALUES (1,'start'), (2,'idle')",
  };
  for (const std::string& sql : statements) db.Execute(sql);
}

std::vector<std::string> SortedRows(sqlclient::Connection& db, const std::string& query) {
  std::vector<std::string> rows;
  sqlclient::Rows result = db.Query(query);
  while (result.Next()) {
    std::string row;
    for (std::size_t i = 0; i < result.ColumnCount(); ++i) {
      if (i != 0) row += '|';
      // A NULL column and the text "NULL" come out alike, so a test that must tell them apart
      // needs a different query.
      row += result.NullableText(i).value_or("NULL");
    }
    rows.push_back(row);
  }
  // The joined text is sorted, not the column values, so "10|x" comes before "2|x". Expected lists
  // must be written in that order, whatever ORDER BY the query has.
  std::sort(rows.begin(), rows.end());
  return rows;
}

bool DatabaseExists(sqlclient::Connection& db, const std::string& name) {
  sqlclient::Rows rows = db.Query(
      "SELECT SCHEMA_NAME FROM INFORMATION_SCHEMA.SCHEMATA WHERE SCHEMA_NAME = ?", {name});
  return rows.Next();
}

std::string PrimaryKeyColumns(sqlclient::Connection& db, const std::string& database,
                              const std::string& table) {
  sqlclient::Rows rows = db.Query(
      "SELECT COLUMN_NAME FROM information_schema.STATISTICS WHERE TABLE_SCHEMA = ? AND "
      "TABLE_NAME = ? AND INDEX_NAME = 'PRIMARY' ORDER BY SEQ_IN_INDEX",
      {database, table});
  // Stays empty when the table has no primary key or does not exist.
  std::string columns;
  while (rows.Next()) {
    if (!columns.empty()) columns += ',';
    columns += rows.Text(0);
  }
  return columns;
}

std::string ColumnExtra(sqlclient::Connection& db, const std::string& database,
                        const std::string& table, const std::string& column) {
  sqlclient::Rows rows = db.Query(
      "SELECT EXTRA FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = ? AND TABLE_NAME = ? "
      "AND COLUMN_NAME = ?",
      {database, table, column});
  // The marker tells a missing column from one that exists with an empty EXTRA.
  return rows.Next() ? rows.Text(0) : "(no column)";
}

RunResult RunConfluxer(const fs::path& workdir, const std::vector<std::string>& args,
                       const std::vector<std::string>& environment) {
  return common::RunProgram(CONFLUXER_BINARY, args, workdir, environment);
}

#if !defined(_WIN32)
common::BackgroundProgram StartConfluxer(const fs::path& workdir,
                                         const std::vector<std::string>& args) {
  return common::BackgroundProgram(CONFLUXER_BINARY, args, workdir);
}
#endif

void WriteZip(const fs::path& path, const std::vector<std::pair<std::string, std::string>>& entries) {
  int code = 0;
  zip_t* archive = utils::OpenArchive(path, ZIP_CREATE | ZIP_TRUNCATE, &code);
  if (archive == nullptr) throw std::runtime_error("cannot create " + path.string());
  for (const auto& [name, content] : entries) {
    // The final 0 leaves the buffer owned by the caller, and libzip reads it only in zip_close.
    // The loop therefore binds references into `entries`; a copy local to the loop would be gone
    // by then.
    zip_source_t* source = zip_source_buffer(archive, content.data(), content.size(), 0);
    // Without ZIP_FL_OVERWRITE a repeated name makes zip_file_add fail, so duplicates end in the
    // exception below.
    if (source == nullptr || zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_UTF_8) < 0) {
      zip_discard(archive);
      throw std::runtime_error("cannot add " + name + " to " + path.string());
    }
  }
  // Compression and writing happen here. A failed zip_close leaves the archive open, hence the
  // discard. With no entries libzip writes no file.
  if (zip_close(archive) < 0) {
    zip_discard(archive);
    throw std::runtime_error("cannot write " + path.string());
  }
}

namespace {

// Appends the low `width` bytes of `value`, lowest first: 0x04034b50 with width 4 gives 50 4b 03
// 04. Higher bytes are dropped without notice, so a value must fit its width.
void PutLittle(std::string& bytes, std::uint32_t value, int width) {
  for (int i = 0; i < width; ++i) bytes += static_cast<char>((value >> (8 * i)) & 0xff);
}

std::uint32_t Crc32(const std::string& data) {
  std::uint32_t crc = 0xffffffff;
  for (const char c : data) {
    // Without the cast a byte above 0x7f could be sign-extended and disturb the upper 24 bits.
    crc ^= static_cast<unsigned char>(c);
    // The mask 0u - (crc & 1) is all ones when the bit shifted out is 1 and zero otherwise, so the
    // polynomial is applied without a branch.
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xedb88320 & (0u - (crc & 1)));
  }
  return ~crc;
}

}  // namespace

// Lays out one local header with its data, one directory record per name, then the end record;
// `names` must not be empty. With 5 bytes of data and names a and b, the directory starts at
// 30+1+5 = 36, takes 2*(46+1) = 94 bytes, and the 22-byte end record brings the file to 152.
void WriteOverlappingZip(const fs::path& path, const std::string& data,
                         const std::vector<std::string>& names) {
  const auto size = static_cast<std::uint32_t>(data.size());
  const std::uint32_t crc = Crc32(data);
  // Fields after the signature up to the name, alike in both headers:
  // version, flags, method 0 (stored), time, date, CRC, sizes, name length.
  const auto common_fields = [&](std::string& bytes, const std::string& name) {
    PutLittle(bytes, 20, 2);
    PutLittle(bytes, 0, 2);
    PutLittle(bytes, 0, 2);
    PutLittle(bytes, 0, 2);
    PutLittle(bytes, 0x21, 2);
    PutLittle(bytes, crc, 4);
    PutLittle(bytes, size, 4);
    PutLittle(bytes, size, 4);
    PutLittle(bytes, static_cast<std::uint32_t>(name.size()), 2);
    PutLittle(bytes, 0, 2);  // extra field length
  };
  std::string bytes;
  PutLittle(bytes, 0x04034b50, 4);
  common_fields(bytes, names.front());
  bytes += names.front() + data;
  // Taken before any directory record is appended, because the end record must give the place
  // where the directory starts.
  const auto directory_offset = static_cast<std::uint32_t>(bytes.size());
  for (const std::string& name : names) {
    PutLittle(bytes, 0x02014b50, 4);
    PutLittle(bytes, 20, 2);  // made by
    common_fields(bytes, name);
    PutLittle(bytes, 0, 2);   // comment length
    PutLittle(bytes, 0, 2);   // disk
    PutLittle(bytes, 0, 2);   // internal attributes
    PutLittle(bytes, 0, 4);   // external attributes
    PutLittle(bytes, 0, 4);   // local header offset: all at the one copy
    bytes += name;
  }
  const auto directory_size = static_cast<std::uint32_t>(bytes.size()) - directory_offset;
  PutLittle(bytes, 0x06054b50, 4);
  PutLittle(bytes, 0, 2);
  PutLittle(bytes, 0, 2);
  // Entries on this disk, then entries in total; they are equal because the archive is a single
  // file.
  PutLittle(bytes, static_cast<std::uint32_t>(names.size()), 2);
  PutLittle(bytes, static_cast<std::uint32_t>(names.size()), 2);
  PutLittle(bytes, directory_size, 4);
  PutLittle(bytes, directory_offset, 4);
  PutLittle(bytes, 0, 2);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

std::vector<std::string> ServerArgs() {
  const sqlclient::Endpoint server = sqlclient::TestServerEndpoint();
  return {"-u", server.user, "-p", server.password, "-port", std::to_string(server.port)};
}

}  // namespace confluxer_test
