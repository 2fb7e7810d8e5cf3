#include "generators/sqlutility/writeoutput/writeoutput.h"

#include <cctype>
#include <memory>
#include <string_view>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "generators/configuration/configuration.h"
#include "generators/globalevents/globalevents.h"

namespace sqlutility {

namespace {

constexpr std::size_t kFinalSqlCapacity = 1000;

std::vector<std::string> final_sql_to_write;
std::vector<std::thread> writer_threads;

// Server error numbers of a statement refused for want of a right.
constexpr unsigned kAccessDenied = 1045;
constexpr unsigned kSpecificAccessDenied = 1227;

bool startsWithIgnoringCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
  }
  return true;
}

void writeCore(SqlQueue& sql_to_write) {
  std::unique_ptr<sqlclient::Pool> pool = configuration::OpenExecutionDatabase();
  while (std::optional<std::string> sql = sql_to_write.Take()) {
    try {
      pool->Execute(*sql);
    } catch (const sqlclient::Error& e) {
      configuration::CheckErr(DescribeFailure(e, *sql));
    }
    globalevents::Board().SqlDone();
  }
}

}  // namespace

std::string DescribeFailure(const sqlclient::Error& error, std::string_view sql) {
  std::string text = error.what();
  // The connection is open, so a refusal here is about a right, not the login;
  // the server's text alone reads like a failed login.
  if ((error.code() == kAccessDenied || error.code() == kSpecificAccessDenied) &&
      startsWithIgnoringCase(sql, "load data")) {
    text += " (the account lacks the FILE privilege that this statement needs: ";
    text.append(sql);
    text += ')';
  }
  return text;
}

void StartWriting(int how_many_threads, SqlQueue& sql_to_write) {
  final_sql_to_write.clear();
  final_sql_to_write.reserve(kFinalSqlCapacity);
  for (int i = 0; i < how_many_threads; ++i) {
    writer_threads.emplace_back(writeCore, std::ref(sql_to_write));
  }
}

void AddFinalSql(std::string sql) { final_sql_to_write.push_back(std::move(sql)); }

void FinishWriting() {
  configuration::PrintLine("Executing final SQL...");
  std::unique_ptr<sqlclient::Pool> pool = configuration::OpenExecutionDatabase();
  try {
    auto connection = pool->Acquire();
    for (const std::string& sql : final_sql_to_write) {
      if (!sql.empty()) connection->Execute(sql);
    }
  } catch (const sqlclient::Error& e) {
    configuration::CheckErr(e.what());
  }
  final_sql_to_write.clear();
  configuration::PrintLine("Final SQL done.");
}

void StopWriting(SqlQueue& sql_to_write) {
  sql_to_write.Close();
  for (std::thread& writer : writer_threads) writer.join();
  writer_threads.clear();
}

}  // namespace sqlutility
