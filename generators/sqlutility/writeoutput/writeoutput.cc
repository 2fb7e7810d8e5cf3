#include "generators/sqlutility/writeoutput/writeoutput.h"

#include <memory>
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

void writeCore(SqlQueue& sql_to_write) {
  std::unique_ptr<sqlclient::Pool> pool = configuration::OpenExecutionDatabase();
  while (std::optional<std::string> sql = sql_to_write.Take()) {
    try {
      pool->Execute(*sql);
    } catch (const sqlclient::Error& e) {
      configuration::CheckErr(e.what());
    }
    globalevents::Board().SqlDone();
  }
}

}  // namespace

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
