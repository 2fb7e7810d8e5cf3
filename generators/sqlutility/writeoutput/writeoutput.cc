#include "generators/sqlutility/writeoutput/writeoutput.h"

#include <cctype>
#include <cstdlib>
#include <optional>
#include <utility>

namespace sqlutility {

namespace {

constexpr std::size_t kFinalSqlCapacity = 1000;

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

// EndRun is virtual, so the compiler cannot see that it never returns; the
// abort keeps the promise of [[noreturn]] should an implementation break it.
void Sink::Fail(std::string_view error_text) {
  EndRun(Ending::kFailure, error_text);
  std::abort();
}

void Sink::Abort(std::string_view reason) {
  EndRun(Ending::kAbort, reason);
  std::abort();
}

SqlWriters::SqlWriters(Sink& sink, std::size_t queue_capacity)
    : sink_(sink), queue_(queue_capacity) {
  final_sql_.reserve(kFinalSqlCapacity);
}

SqlWriters::~SqlWriters() { Stop(); }

void SqlWriters::Start(int how_many_threads) {
  for (int i = 0; i < how_many_threads; ++i) threads_.emplace_back(&SqlWriters::Write, this);
}

void SqlWriters::Write() {
  std::unique_ptr<sqlclient::Pool> pool = sink_.OpenDatabase();
  while (std::optional<std::string> sql = queue_.Take()) {
    try {
      pool->Execute(*sql);
    } catch (const sqlclient::Error& e) {
      sink_.Fail(DescribeFailure(e, *sql));
    }
    sink_.StatementDone();
  }
}

void SqlWriters::Put(std::string sql) {
  sink_.StatementQueued();
  queue_.Put(std::move(sql));
}

std::string SqlWriters::NextFileNumber() {
  return "_temp" + std::to_string(file_number_.fetch_add(1) + 1);
}

void SqlWriters::AddFinalSql(std::string sql) { final_sql_.push_back(std::move(sql)); }

void SqlWriters::Finish() {
  sink_.PrintLine("Executing final SQL...");
  std::unique_ptr<sqlclient::Pool> pool = sink_.OpenDatabase();
  try {
    auto connection = pool->Acquire();
    for (const std::string& sql : final_sql_) {
      if (!sql.empty()) connection->Execute(sql);
    }
  } catch (const sqlclient::Error& e) {
    sink_.Fail(e.what());
  }
  final_sql_.clear();
  sink_.PrintLine("Final SQL done.");
}

void SqlWriters::Stop() {
  queue_.Close();
  for (std::thread& writer : threads_) writer.join();
  threads_.clear();
}

}  // namespace sqlutility
