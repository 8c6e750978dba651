#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "ServerTestSupport.h"
#include "core/Codec.h"
#include "server/storage/Database.h"
#include "server/stores/Schema.h"

using namespace krv;
using namespace krv::server;
using krv::server::test::Engine;
using krv::server::test::TestDatabase;
using krv::server::test::TestServer;

namespace {

class Storage : public test::EngineTest {};
KRV_ON_BOTH_ENGINES(Storage);

void addList(db::Connection& c, DateTime used = test::fixedNow()) {
    c.execute("INSERT INTO server_list (tplista, rows, dtcriacao, dtuso) VALUES ('services', ?, ?, ?)",
              {db::Blob{"\x90"}, db::Timestamp{used}, db::Timestamp{used}});
}

}  // namespace

TEST_P(Storage, MigratesOnceAndEnforcesTheSchema) {
    TestDatabase database(engine());
    std::string named;
    {
        Application first({database.target(), false, test::fixedNow});
        named = databaseIdentity(first.database().connection());
    }
    Application second({database.target(), false, test::fixedNow});
    db::Connection& c = second.database().connection();

    EXPECT_EQ(schemaVersion(c), latestSchemaVersion());
    EXPECT_EQ(c.integer("SELECT count(*) FROM schema_version"), latestSchemaVersion());
    // Named once, when created: the same name after a restart, another for another database.
    EXPECT_EQ(named.size(), 32u);
    EXPECT_EQ(databaseIdentity(c), named);
    TestDatabase other(engine());
    EXPECT_NE(databaseIdentity(Application({other.target(), false, test::fixedNow}).database().connection()), named);
    // The product code picture is there without any demo data: the host needs it to start.
    EXPECT_EQ(c.text("SELECT dspicture FROM code_picture WHERE tppicture = 0"), "9.99.999.9999");

    const auto refused = [&](const std::string& sql, db::Params params) {
        EXPECT_THROW(c.execute(sql, params), std::runtime_error) << sql;
    };
    const char* const branch = "INSERT INTO branch (cdfilial, nmfilial, dtproc) VALUES (?, ?, ?)";
    const DateTime day = DateTime::fromDate(2026, 3, 15);
    refused("INSERT INTO service (cdfilial, cdservfili, nmservico) VALUES ('9999', '0001', 'Sem filial')", {});
    for (const char* code : {"", "0_01", "00 1", "0'1", "00001", "çã"}) refused(branch, {code, "Filial", day});
    refused(branch, {"0001", "", day});
    refused(branch, {"0001", std::string(31, 'x'), day});
    c.execute(branch, {"0001", std::string(30, 'x'), day});
    refused(branch, {"0001", "Repetida", day});
    EXPECT_EQ(c.integer("SELECT count(*) FROM branch"), 1);
}

TEST_P(Storage, ValuesComeBackAsTheyWereBound) {
    TestServer server(engine(), false);
    db::Connection& c = server.sql();
    const std::string bytes("\x00\xFF'\"\\x00", 8);
    const std::string text = "O'Brien \"Ação\" ; -- 日本";
    const DateTime midnight = DateTime::fromDate(2026, 12, 31);
    c.execute("INSERT INTO server_list (tplista, rows, cdoperador, dtcriacao) VALUES ('shifts', ?, ?, ?)",
              {db::Blob{bytes}, text, db::Timestamp{midnight}});
    c.execute("INSERT INTO branch (cdfilial, nmfilial, dtproc) VALUES ('0001', 'Filial', ?)", {midnight});
    c.each("SELECT rows, cdoperador, dtcriacao, nrlista FROM server_list", {}, [&](const db::ResultRow& row) {
        EXPECT_EQ(row.blob(0), bytes);
        EXPECT_EQ(row.text(1), text);
        EXPECT_EQ(row.dateTime(2), midnight);
        EXPECT_GT(row.integer(3), 0);
    });
    EXPECT_EQ(c.integer("SELECT count(*) FROM branch WHERE dtproc = ?", {midnight}), 1);
    EXPECT_EQ(c.integer("SELECT count(*) FROM branch WHERE dtproc BETWEEN ? AND ?",
                        {midnight.addDays(-1), midnight.addDays(1)}),
              1);
    const DataPacket packet = c.packet("SELECT cdfilial, dtproc, 2.5, 9007199254740993 FROM branch", {},
                                       {{"CDFILIAL", FieldType::String, 4},
                                        {"DTPROC", FieldType::DateTime, 0},
                                        {"X", FieldType::Float, 0},
                                        {"N", FieldType::Integer, 0}});
    ASSERT_EQ(packet.rows.size(), 1u);
    EXPECT_EQ(packet.rows[0], (Row{"0001", midnight, 2.5, int64_t(9007199254740993)}));
    EXPECT_THROW(db::Param(DateTime::fromParts(2026, 3, 15, 10, 0, 0)), std::logic_error)
        << "a date with a time of day is no date";
}

TEST_P(Storage, RefusesADatabaseFromANewerBuild) {
    TestDatabase database(engine());
    {
        Application app({database.target(), false, test::fixedNow});
        app.database().connection().execute("INSERT INTO schema_version (version) VALUES (999)");
    }
    try {
        Application({database.target(), false, test::fixedNow});
        FAIL() << "opened a newer schema";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()),
                  "O banco de dados tem a versão de esquema 999, mais nova que a deste servidor (" +
                      std::to_string(latestSchemaVersion()) + ").");
    }
}

TEST_P(Storage, WriteCommitsAllOrNothingAndNestedWritesJoin) {
    TestServer server(engine(), false);
    db::Connection& c = server.sql();
    EXPECT_THROW(c.write([&](db::Connection& conn) {
        addList(conn);
        conn.write([](db::Connection& inner) { addList(inner); });  // joins, so the failure takes it too
        throw std::runtime_error("falhou no meio");
    }),
                 std::runtime_error);
    EXPECT_EQ(server.count("SELECT count(*) FROM server_list"), 0);

    // A statement that failed inside the work must not keep the next write out.
    EXPECT_THROW(c.write([&](db::Connection& conn) {
        addList(conn);
        conn.execute("INSERT INTO server_list (tplista, rows, dtcriacao) VALUES ('nenhum', ?, ?)",
                     {db::Blob{"x"}, db::Timestamp{test::fixedNow()}});
    }),
                 std::runtime_error);
    EXPECT_FALSE(c.inTransaction());
    c.write([](db::Connection& conn) { addList(conn); });
    EXPECT_EQ(server.count("SELECT count(*) FROM server_list"), 1);
}

TEST_P(Storage, ConcurrentWritersOnTheirOwnConnectionsAllSucceed) {
    TestServer server(engine(), false);
    db::Database& database = server.app->database();
    constexpr int kThreads = 4, kWrites = 25;
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    std::vector<db::Connection*> used(kThreads);
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            used[size_t(t)] = &database.connection();
            for (int i = 0; i < kWrites; ++i) {
                try {
                    // Read, then write what the read decided: without an immediate lock
                    // (SQLite) or a retried serialization failure (PostgreSQL) this collides.
                    database.connection().write([&](db::Connection& c) {
                        const int64_t before = *c.integer("SELECT count(*) FROM server_list");
                        c.execute(
                            "INSERT INTO server_list (tplista, rows, cdoperador, dtcriacao) VALUES"
                            " ('shifts', ?, ?, ?)",
                            {db::Blob{"\x90"}, std::to_string(before), db::Timestamp{test::fixedNow()}});
                    });
                } catch (const std::exception&) {
                    ++failures;
                }
            }
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(server.count("SELECT count(*) FROM server_list"), kThreads * kWrites);
    // Each write saw every write before it: the counts they recorded are 0 … n-1.
    EXPECT_EQ(server.count("SELECT count(DISTINCT cdoperador) FROM server_list"), kThreads * kWrites);
    for (int t = 1; t < kThreads; ++t) EXPECT_NE(used[size_t(t)], used[0]);
    EXPECT_EQ(&database.connection(), &database.connection());
}

TEST_P(Storage, ListsUnusedForAWeekArePurgedAtStart) {
    TestDatabase database(engine());
    {
        Application app({database.target(), false, test::fixedNow});
        db::Connection& c = app.database().connection();
        for (const DateTime used : {DateTime::fromParts(2026, 3, 8, 10, 29, 59),  // a week and a second ago
                                    DateTime::fromParts(2026, 3, 8, 10, 30, 1),   // just under a week
                                    DateTime::fromParts(2026, 3, 15, 9, 0, 0)})
            addList(c, used);
    }
    Application reopened({database.target(), false, test::fixedNow});
    std::vector<DateTime> left;
    reopened.database().connection().each("SELECT dtuso FROM server_list ORDER BY nrlista", {},
                                          [&](const db::ResultRow& row) { left.push_back(row.dateTime(0)); });
    EXPECT_EQ(left, (std::vector<DateTime>{DateTime::fromParts(2026, 3, 8, 10, 30, 1),
                                           DateTime::fromParts(2026, 3, 15, 9, 0, 0)}));
}

TEST_P(Storage, ServersStartingAtOnceOnAnEmptyDatabaseMigrateAndSeedItOnce) {
    TestDatabase database(engine());
    constexpr int kServers = 3;
    std::vector<std::unique_ptr<Application>> apps(kServers);
    std::vector<std::string> errors(kServers);
    std::vector<std::thread> starting;
    for (int i = 0; i < kServers; ++i)
        starting.emplace_back([&, i] {
            try {
                apps[size_t(i)] =
                    std::make_unique<Application>(ApplicationOptions{database.target(), true, test::fixedNow});
            } catch (const std::exception& e) {
                errors[size_t(i)] = e.what();
            }
        });
    for (auto& t : starting) t.join();
    int seeded = 0;
    for (int i = 0; i < kServers; ++i) {
        ASSERT_EQ(errors[size_t(i)], "");
        seeded += apps[size_t(i)]->seededNow();
    }
    EXPECT_EQ(seeded, 1);
    db::Connection& c = apps[0]->database().connection();
    EXPECT_EQ(c.integer("SELECT count(*) FROM branch"), 7);
    EXPECT_EQ(c.integer("SELECT count(*) FROM schema_version"), latestSchemaVersion());
}

// Only PostgreSQL has connections that another party can take away.
TEST(PostgresStorage, ALostConnectionFailsThatCallLeavesNothingHalfWrittenAndTheNextCallReconnects) {
    TestServer server(Engine::PostgreSQL, false);
    db::Connection& c = server.sql();
    EXPECT_THROW(c.write([](db::Connection& conn) {
        addList(conn);
        conn.execute("SELECT pg_terminate_backend(pg_backend_pid())");
    }),
                 db::Unavailable);
    EXPECT_FALSE(c.inTransaction());
    EXPECT_EQ(server.count("SELECT count(*) FROM server_list"), 0) << "reconnected, and the row went with the call";

    // Cut from outside between two calls: that call fails with a clear text, the next works.
    std::vector<Variant> args{"T"};
    server.call("KRV52000.rdmPedReq", "GetFilial", args);
    const auto killer = db::openDatabase(server.database.target());
    killer->connection().execute(
        "SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE datname = current_database() AND pid <> "
        "pg_backend_pid()");
    const rpc::Outcome lost = server.dispatch("KRV52000.rdmPedReq", "GetFilial", {"T"});
    EXPECT_FALSE(lost.ok);
    EXPECT_NE(lost.result.asString().find("foi perdida"), std::string::npos) << lost.result.asString();
    const rpc::Outcome again = server.dispatch("KRV52000.rdmPedReq", "GetFilial", {"T"});
    EXPECT_TRUE(again.ok) << again.result.asString();
}

TEST(PostgresStorage, ADatabaseThatCannotBeOpenedIsRefusedInOneClearLine) {
    const std::string port = test::postgresPort();
    const struct {
        std::string url;
        std::string says;
    } cases[] = {
        {"postgresql://postgres:krv-test@127.0.0.1:1/postgres", "Connection refused"},
        {"postgresql://postgres:errada@127.0.0.1:" + port + "/postgres", "password authentication failed"},
        {"postgresql://postgres:krv-test@127.0.0.1:" + port + "/nao_existe", "does not exist"},
    };
    for (const auto& c : cases) {
        try {
            db::openDatabase(c.url);
            ADD_FAILURE() << "opened " << c.url;
        } catch (const db::Unavailable& e) {
            const std::string text = e.what();
            EXPECT_EQ(text.rfind("Não foi possível conectar ao banco de dados postgresql://postgres@127.0.0.1:", 0), 0u)
                << text;
            EXPECT_NE(text.find(c.says), std::string::npos) << text;
            EXPECT_EQ(text.find('\n'), std::string::npos) << text;
            EXPECT_EQ(text.find("krv-test"), std::string::npos) << "the password stays out of messages";
            EXPECT_EQ(text.find("errada"), std::string::npos) << "the password stays out of messages";
        }
    }
}

TEST_P(Storage, ListsStoredAsPacketsBecomeRowsKeepingTheirUseAndTodos) {
    TestDatabase database(engine());
    const auto db = db::openDatabase(database.target());
    db::Connection& c = db->connection();
    migrate(c, 6);  // the last version that stored lists as packets
    const DateTime used = test::fixedNow().addDays(-2);
    const auto addPacketList = [&](const char* kind, const char* todos, const DataPacket& packet) {
        return *c.integer(
            "INSERT INTO server_list (tplista, rows, idtodos, dtcriacao, dtuso) VALUES (?, ?, ?, ?, ?) RETURNING "
            "nrlista",
            {kind, db::Blob{codec::encodePacket(packet)}, todos, db::Timestamp{used}, db::Timestamp{used}});
    };
    const FieldDef branch{"CDFILIAL", FieldType::String, 4}, service{"CDSERVFILI", FieldType::String, 5},
        shift{"CDTURNO", FieldType::String, 1};
    const int64_t services = addPacketList("services", "N", {{branch, service}, {{"0001", "0002"}, {"0001", "0010"}}});
    const int64_t chosen = addPacketList("shifts", "N", {{branch, service, shift}, {{"0001", "0002", "1"}}});
    const int64_t todos =
        addPacketList("shifts", "S", {{branch, service, shift}, {{"0001", "0002", "1"}, {"0001", "0002", "2"}}});
    const int64_t empty = addPacketList("services", "N", {{branch, service}, {}});
    const int64_t calculation =
        addPacketList("calculation", "N", {{{"NRREQUIPEDIDO", FieldType::Integer, 0}}, {{int64_t(7)}, {int64_t(12)}}});
    const int64_t requisitions = addPacketList("requisitions", "N", {{{"NRREQUIPEDIDO", FieldType::Integer, 0}}, {}});
    c.execute("INSERT INTO requisition_list_item (nrlista, nrrequipedido) VALUES (?, 5)", {requisitions});

    migrate(c);

    EXPECT_EQ(schemaVersion(c), latestSchemaVersion());
    const std::vector<std::pair<int64_t, std::vector<std::string>>> expected{
        {services, {"00010002", "00010010"}}, {chosen, {"000100021"}}, {todos, {"000100021", "000100022"}}, {empty, {}},
        {calculation, {"7", "12"}},           {requisitions, {"5"}}};
    for (const auto& [number, rows] : expected) EXPECT_EQ(test::listRows(c, number), rows) << "list " << number;
    EXPECT_EQ(c.integer("SELECT count(*) FROM server_list WHERE idtodos = 'S'"), 1);
    EXPECT_EQ(c.integer("SELECT nrlista FROM server_list WHERE idtodos = 'S'"), todos);
    EXPECT_EQ(c.integer("SELECT count(*) FROM server_list WHERE dtuso = ?", {db::Timestamp{used}}), 6)
        << "a migration is no use";
    EXPECT_EQ(c.integer("SELECT count(*) FROM server_list WHERE length(rows) > 0"), 0) << "no packet stays behind";
    ListStore(c, "").remove({{todos, ListKind::Shifts}});
    EXPECT_EQ(test::listRows(c, todos), std::vector<std::string>{}) << "a list's rows go with it";
}
