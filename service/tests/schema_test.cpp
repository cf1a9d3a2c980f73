// The schema's numbered steps: a fresh database and a data folder written
// before the steps were numbered end in the same shape, keep their records,
// and a folder from a newer service is refused.
#include "schema.h"
#include "store_session.h"
#include "test_support.h"

#include <fstream>
#include <sstream>

namespace kavio::service::test {
namespace {

using nlohmann::json;

// Every table's columns (with type, default, key) and every index and trigger.
json shape(Store& store) {
  return {store.rows("SELECT m.name AS tbl, p.name, p.type, p.\"notnull\" AS nn, p.dflt_value AS dflt, p.pk "
                     "FROM sqlite_master m JOIN pragma_table_info(m.name) p WHERE m.type = 'table' "
                     "ORDER BY m.name, p.cid"),
          store.rows("SELECT type, name, tbl_name FROM sqlite_master WHERE type IN ('index', 'trigger') "
                     "AND name NOT LIKE 'sqlite_%' ORDER BY type, name")};
}

// Writes a database with plain SQLite, as an older service would have.
void write_folder(const std::filesystem::path& db, const std::string& sql) {
  sqlite3* raw = nullptr;
  ASSERT_EQ(sqlite3_open(db.string().c_str(), &raw), SQLITE_OK);
  char* err = nullptr;
  int rc = sqlite3_exec(raw, sql.c_str(), nullptr, nullptr, &err);
  std::string message = err ? err : "";
  sqlite3_free(err);
  sqlite3_close(raw);
  ASSERT_EQ(rc, SQLITE_OK) << message;
}

std::string fixture(const char* name) {
  std::ifstream in(std::filesystem::path(KAVIO_SERVICE_FIXTURES) / name);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class SchemaTest : public ::testing::Test {
 protected:
  void SetUp() override { dir_ = make_temp_dir(); }
  void TearDown() override {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  json fresh_shape() {
    Store fresh((dir_ / "fresh.sqlite").string());
    return shape(fresh);
  }
  std::filesystem::path dir_;
};

TEST_F(SchemaTest, FreshDatabaseTakesEveryStepInOrder) {
  Store store((dir_ / "db.sqlite").string());
  EXPECT_EQ(schema_version(store), latest_schema_version());
  int previous = 0;
  for (const auto& m : migrations()) {
    EXPECT_EQ(m.version, previous + 1) << m.name;
    previous = m.version;
  }
  // Opening again takes no step twice and changes nothing.
  json before = shape(store);
  store.create_schema();
  EXPECT_EQ(shape(store), before);
}

// Folders written before the steps were numbered (user_version 0) upgrade to
// the fresh shape and keep what they hold, then keep working.
TEST_F(SchemaTest, OlderFoldersUpgradeAndKeepTheirRecords) {
  struct Case {
    const char* name;
    std::string sql;
    const char* kept;      // a query that finds the folder's own record
    std::int64_t like_at;  // created_at of its like
  };
  const Case cases[] = {
      {"folder of the unnumbered schema", fixture("unversioned_folder.sql"),
       "SELECT 1 FROM users u JOIN exam_sittings s ON s.user_id = u.id WHERE u.nickname = '老用户'", 1700000100},
      {"folder from before likes were dated",
       "CREATE TABLE discussion_likes (kind TEXT NOT NULL, item_id INTEGER NOT NULL, user_id INTEGER NOT NULL, "
       "PRIMARY KEY (kind, item_id, user_id));"
       "INSERT INTO discussion_likes VALUES ('comment', 9001, 777);",
       "SELECT 1 FROM discussion_likes WHERE item_id = 9001", 0},
  };
  json expected = fresh_shape();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto db = dir_ / (std::string("old-") + std::to_string(&c - cases) + ".sqlite");
    write_folder(db, c.sql);
    Store store(db.string());
    EXPECT_EQ(schema_version(store), latest_schema_version());
    EXPECT_EQ(shape(store), expected);
    EXPECT_FALSE(store.row(c.kept).is_null());
    EXPECT_EQ(int_of(store.row("SELECT created_at FROM discussion_likes WHERE item_id = 9001"), "created_at", -1),
              c.like_at);
    // A second start changes nothing.
    store.create_schema();
    EXPECT_EQ(int_of(store.row("SELECT COUNT(*) AS n FROM discussion_likes"), "n"), 1);
  }
}

// The upgraded folder serves its learner: the seed fills in around the old
// records, and the old session still signs the learner in.
TEST_F(SchemaTest, UpgradedFolderServesItsLearner) {
  auto db = dir_ / "db.sqlite";
  write_folder(db, fixture("unversioned_folder.sql"));
  Store store(db.string());
  seed_if_needed(store, dir_.string(), false);
  ServiceConfig config;
  config.data_dir = dir_.string();
  config.response_key = kTestKey;
  Service service(store, config);
  register_all_endpoints(service);
  ApiRequest req;
  req.endpoint = "users/detail";
  req.params = {{"sid", "legacy-sid"}};
  json out = service.call(req);
  EXPECT_EQ(out["error_code"], 0) << out.dump();
  EXPECT_EQ(out["user_info"]["nickname"], "老用户");
  EXPECT_EQ(text_of(session_store::user(store, 777), "phone"), "13900000777");
}

TEST_F(SchemaTest, FolderOfANewerServiceIsRefused) {
  auto db = dir_ / "db.sqlite";
  write_folder(db, "PRAGMA user_version = " + std::to_string(latest_schema_version() + 1) + ";");
  try {
    Store store(db.string());
    FAIL() << "opened a database of a newer schema";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("newer"), std::string::npos) << e.what();
  }
}

}  // namespace
}  // namespace kavio::service::test
