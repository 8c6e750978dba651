#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <climits>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <thread>

#include "RequisitionSeed.h"
#include "ServerProcess.h"
#include "ServerTestSupport.h"
#include "rpc/Client.h"
#include "server/objects/PedReqObject.h"
#include "server/service/Backup.h"
#include "server/service/ServerState.h"
#include "server/storage/PostgresDatabase.h"
#include "server/storage/SqliteBackup.h"
#include "server/stores/Schema.h"

using namespace krv;
using namespace krv::server;
using namespace krv::server::test;
namespace fs = std::filesystem;

namespace {

// Writes one requisition and one order per transaction on its own connection until told to
// stop; `waitForMore` blocks until it has committed another one.
class WritingLoad {
public:
    explicit WritingLoad(db::Database& database) : database_(database), thread_([this] { run(); }) {}
    ~WritingLoad() { stop(); }

    void waitForMore() {
        std::unique_lock lock(mutex_);
        const int seen = written_;
        committed_.wait(lock, [&] { return written_ > seen || failed_; });
    }
    void stop() {
        stopping_ = true;
        if (thread_.joinable()) thread_.join();
    }
    int written() {
        std::lock_guard lock(mutex_);
        return written_;
    }
    bool failed() const { return failed_; }

private:
    void run() {
        db::Connection& c = database_.connection();
        try {
            const std::string product = *c.text("SELECT min(cdproduto) FROM product WHERE cdsubgrprod = '0102'");
            for (int64_t order = 900000; !stopping_; ++order) {
                // A day of its own for each, after the requisitions seeded before the load.
                const DateTime day = seedDate().addDays(int(order - 900000) + 100);
                c.write([&](db::Connection& w) {
                    const int64_t requisition =
                        addRequisition(w, {"0002", "0003", "2", day, "01", "0102", "0007", {{product, "C", 2.0}}});
                    w.execute(
                        "INSERT INTO purchase_order (nrpedexol, cdfiliopelog, cdfilial, cdservfili, cdturno, dtpedido,"
                        " cdoperador, dtlancamento) VALUES (?, '0007', '0001', '0001', '1', ?, 'carga', ?)",
                        {order, day, db::Timestamp{day}});
                    w.execute("UPDATE requisition SET nrpedexol = ? WHERE nrrequipedido = ?", {order, requisition});
                });
                std::lock_guard lock(mutex_);
                ++written_;
                committed_.notify_all();
            }
        } catch (const std::exception& e) {
            ADD_FAILURE() << "the writing load stopped: " << e.what();
            failed_ = true;
            committed_.notify_all();
        }
    }

    db::Database& database_;
    std::mutex mutex_;
    std::condition_variable committed_;
    int written_ = 0;
    std::atomic<bool> stopping_{false}, failed_{false};
    std::thread thread_;
};

std::set<int64_t> numbers(db::Connection& c, const std::string& query) {
    std::set<int64_t> found;
    c.each(query, {}, [&](const db::ResultRow& row) { found.insert(row.integer(0)); });
    return found;
}

const std::string kRequisitions = "SELECT nrrequipedido FROM requisition";
const std::string kOrders = "SELECT nrpedexol FROM purchase_order";

}  // namespace

TEST(Backup, CopyMadeUnderAWritingLoadRestoresEveryOrderAndRequisitionOfBefore) {
    TestServer server;
    // Enough rows for the copy to take several steps.
    addManyRequisitions(server.sql(), seedDate(), 40);
    TempDir dir{"krv-backup"};
    WritingLoad load(server.app->database());
    load.waitForMore();
    const std::set<int64_t> requisitionsBefore = numbers(server.sql(), kRequisitions);
    const std::set<int64_t> ordersBefore = numbers(server.sql(), kOrders);

    // Another transaction commits between every two steps: a copy that started over after
    // each would never end, so the load waits no more once it has.
    int steps = 0, lastRemaining = INT_MAX;
    bool startedOver = false;
    const BackupMade made = backupDatabase(server.database.target(), dir.file("copia.db"), 7, [&](int remaining, int) {
        ++steps;
        startedOver = startedOver || remaining > lastRemaining;
        lastRemaining = remaining;
        if (remaining > 0 && !startedOver) load.waitForMore();
    });
    EXPECT_FALSE(startedOver) << "the copy started over when a writer committed";
    const int writtenDuringCopy = load.written();
    load.stop();
    ASSERT_FALSE(load.failed());
    EXPECT_GT(steps, 2) << "the copy went in one step: the test proves nothing about writers";
    EXPECT_EQ(made.schemaVersion, latestSchemaVersion());
    EXPECT_EQ(db::sqliteIntegrity(made.file), "ok");
    EXPECT_FALSE(fs::exists(made.file + ".parcial"));
    EXPECT_NE(lastBackup(server.database.target()).value_or("").find(made.file), std::string::npos);

    // The restore: the server stopped, the copy in place of the file, the server started.
    const std::string restored = dir.file("restaurado.db");
    fs::copy_file(made.file, restored);
    ServerProcess process({"--db", restored, "--listen", "127.0.0.1:0"});
    const uint16_t port = announcedPort(process);
    ASSERT_NE(port, 0) << process.errorText();
    rpc::Client client;
    client.connect(TestServer::endpoint(port));
    std::vector<Variant> all{"T"};
    EXPECT_EQ(client.call(PedReqObject::kName, "GetFilial", all).array().at(0), Variant(true));
    const auto opened = db::openDatabase(restored);
    const std::set<int64_t> requisitionsAfter = numbers(opened->connection(), kRequisitions);
    const std::set<int64_t> ordersAfter = numbers(opened->connection(), kOrders);
    EXPECT_TRUE(std::includes(requisitionsAfter.begin(), requisitionsAfter.end(), requisitionsBefore.begin(),
                              requisitionsBefore.end()));
    EXPECT_TRUE(std::includes(ordersAfter.begin(), ordersAfter.end(), ordersBefore.begin(), ordersBefore.end()));
    // One moment: every order of the copy has its requisition.
    EXPECT_EQ(*opened->connection().integer("SELECT count(*) FROM purchase_order o WHERE o.cdoperador = 'carga' AND "
                                            "NOT EXISTS (SELECT 1 FROM requisition r WHERE r.nrpedexol = o.nrpedexol)"),
              0);
    EXPECT_LT(ordersAfter.size(), ordersBefore.size() + size_t(writtenDuringCopy) + 1);
}

TEST(Backup, RefusesWhatCannotBeAGoodCopyAndLeavesNoFile) {
    TestServer server(Engine::SQLite, false);
    TempDir dir{"krv-backup"};
    const std::string database = server.database.target();
    const std::string existing = dir.file("existe.db");
    std::ofstream(existing) << "x";
    const std::string newer = dir.file("nova.db");
    {
        const auto opened = db::openDatabase(newer);
        migrate(opened->connection());
        opened->connection().execute("INSERT INTO schema_version (version) VALUES (?)", {latestSchemaVersion() + 1});
    }
    // Copies that come out bad: the check after the copy must catch them, never name them.
    const BackupCopy corrupting = [](const std::string& source, const std::string& target, int pages,
                                     const db::BackupProgress& progress) {
        db::copySqliteDatabase(source, target, pages, progress);
        std::fstream file(target, std::ios::in | std::ios::out | std::ios::binary);
        file.seekp(std::streamoff(fs::file_size(target) / 2));
        file << std::string(8192, '\x5a');
    };
    const BackupCopy foreign = [](const std::string&, const std::string& target, int, const db::BackupProgress&) {
        db::openDatabase(target)->connection().script("CREATE TABLE clientes (id INTEGER)");
    };
    struct Case {
        std::string database, target, reason;
        BackupCopy copy = db::copySqliteDatabase;
    };
    const std::vector<Case> cases{
        {database, dir.file("c4.db"), "A cópia em " + dir.file("c4.db") + " falhou na verificação: ", corrupting},
        {database, dir.file("c5.db"), "A cópia em " + dir.file("c5.db") + " não tem o esquema do krv-server", foreign},
        {database, dir.file("falta/copia.db"), "A pasta " + dir.file("falta") + " não existe"},
        {database, existing, existing + " já existe"},
        {dir.file("nenhum.db"), dir.file("c1.db"), "O banco " + dir.file("nenhum.db") + " não existe"},
        {newer, dir.file("c2.db"), "mais nova que a deste programa"},
        {"postgresql://krv:segredo@127.0.0.1:1/krv", dir.file("c3.dump"),
         "O banco postgresql://krv@127.0.0.1:1/krv não pode ser copiado: "},
    };
    for (const Case& c : cases) {
        try {
            backupDatabase(c.database, c.target, 7, {}, c.copy);
            ADD_FAILURE() << c.target << " was written";
        } catch (const BackupFailure& e) {
            EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << e.what();
            EXPECT_EQ(std::string(e.what()).find("segredo"), std::string::npos) << "no password in messages";
        }
        if (c.target != existing) {
            EXPECT_FALSE(fs::exists(c.target)) << c.target;
        }
        EXPECT_FALSE(fs::exists(c.target + ".parcial")) << c.target;
    }
    EXPECT_EQ(lastBackup(database), std::nullopt) << "no failed copy is recorded as the last backup";
}

// The database, its -wal and -shm, the state file, the backups and their record hold operators'
// hashes and the company's data: the owner's alone, or its group's too where the folder lets the
// group read (the package's /var/lib/krv, 0750 krv:krv), whatever the umask.
TEST(Backup, DataFilesArePrivateWhateverTheUmask) {
    TempDir dir{"krv-modos"};
    const mode_t umaskBefore = ::umask(0);
    for (const auto& [folderMode, fileMode] : {std::pair<mode_t, mode_t>{0700, 0600}, {0750, 0640}, {0711, 0600}}) {
        const std::string folder = dir.file(std::to_string(folderMode));
        ASSERT_EQ(::mkdir(folder.c_str(), folderMode), 0);
        const std::string database = folder + "/k.db";
        const auto opened = db::openDatabase(database);
        migrate(opened->connection());
        writeStateFile(database + ".estado", ServerState{});
        const BackupMade made = backupDatabase(database, folder, 7);
        for (const std::string& file : {database, database + "-wal", database + "-shm", database + ".estado", made.file,
                                        database + ".ultimo-backup"}) {
            struct stat status {};
            ASSERT_EQ(::stat(file.c_str(), &status), 0) << file;
            EXPECT_EQ(status.st_mode & 0777, fileMode) << file;
        }
    }
    ::umask(umaskBefore);
}

// On PostgreSQL the backup is pg_dump's, kept as the copies are, and the README's restore
// (pg_restore into an empty database) gives the same content back.
TEST(Backup, PostgresDumpIsKeptLikeTheCopiesAndRestoresIntoAnEmptyDatabase) {
    TestServer server(Engine::PostgreSQL);
    TempDir dir{"krv-dumps"};
    for (const char* old : {"krv-20200101-000000.dump", "krv-20200102-000000.dump", "krv-20200101-000000.db"})
        std::ofstream(dir.file(old)) << "x";
    const BackupMade made = backupDatabase(server.database.target(), dir.path().string(), 2);
    EXPECT_EQ(made.removed, std::vector<std::string>{dir.file("krv-20200101-000000.dump")});
    EXPECT_TRUE(made.file.ends_with(".dump")) << made.file;
    EXPECT_TRUE(fs::exists(dir.file("krv-20200101-000000.db"))) << "an SQLite copy is not the dumps' to remove";
    EXPECT_EQ(fs::status(made.file).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);

    TestDatabase empty(Engine::PostgreSQL, false);
    const db::PostgresLogin login = db::splitPassword(empty.target());
    const std::string restore =
        "PGPASSWORD='" + login.password + "' pg_restore --no-owner --dbname='" + login.url + "' '" + made.file + "'";
    ASSERT_EQ(std::system(restore.c_str()), 0) << restore;
    const std::vector<std::string> tables{"operator", "branch", "requisition", "schema_version"};
    const auto restored = db::openDatabase(empty.target());
    EXPECT_EQ(firstDifference(contentOf(restored->connection(), tables), server.content(tables)), "");
}

TEST(Backup, FolderKeepsTheNewestCopiesOnly) {
    TestServer server(Engine::SQLite, false);
    TempDir dir{"krv-backups"};
    for (const char* old : {"krv-20200101-000000.db", "krv-20200102-000000.db", "krv-20200103-000000.db", "outro.db"})
        std::ofstream(dir.file(old)) << "x";
    const BackupMade made = backupDatabase(server.database.target(), dir.path().string(), 3);
    EXPECT_EQ(made.removed, std::vector<std::string>{dir.file("krv-20200101-000000.db")});
    EXPECT_TRUE(fs::exists(made.file));
    for (const char* kept : {"krv-20200102-000000.db", "krv-20200103-000000.db", "outro.db"})
        EXPECT_TRUE(fs::exists(dir.file(kept))) << kept;
}

TEST(Backup, OlderDatabaseIsCopiedBesideItBeforeItIsMigrated) {
    TempDir dir{"krv-migration"};
    const std::string database = dir.file("antigo.db");
    const int older = latestSchemaVersion() - 1;
    migrate(db::openDatabase(database)->connection(), older);
    std::vector<std::string> logged;
    const auto start = [&] {
        ApplicationOptions options{database};
        options.log = [&](const std::string& line) { logged.push_back(line); };
        Application application(options);
        return schemaVersion(application.database().connection());
    };
    EXPECT_EQ(start(), latestSchemaVersion());
    std::vector<fs::path> copies;
    for (const auto& entry : fs::directory_iterator(dir.path()))
        if (entry.path().filename().string().starts_with("antigo.db.antes-da-versao-")) copies.push_back(entry.path());
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(db::sqliteSchemaVersion(copies[0].string()), older);
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_NE(logged[0].find(copies[0].string()), std::string::npos) << logged[0];

    // Already at the newest schema: no copy, nothing said.
    EXPECT_EQ(start(), latestSchemaVersion());
    EXPECT_EQ(logged.size(), 1u);
}
