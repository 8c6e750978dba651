#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <regex>

#include "ServerProcess.h"
#include "ServerTestSupport.h"
#include "core/DataPacket.h"
#include "core/Errors.h"
#include "rpc/Client.h"
#include "rpc/Server.h"
#include "server/objects/PedReqObject.h"
#include "server/objects/SessionObject.h"
#include "server/stores/Schema.h"

using namespace krv;
using krv::server::PedReqObject;
using krv::server::SessionObject;
using krv::server::test::ServerProcess;

namespace {

const Variant& payloadOf(const Variant& result) {
    EXPECT_EQ(result.array().at(0), Variant(true));
    return result.array().at(1);
}

}  // namespace

TEST(Loopback, GetFilialThroughARealServerAndClient) {
    server::test::TestServer app;
    rpc::ServerOptions options = app.transportOptions();
    options.threads = 2;
    rpc::Server transport(app.app->dispatcher(), options);
    transport.start();

    rpc::Client client;
    client.connect(app.endpoint(transport.port()));
    std::vector<Variant> args{"0001"};
    const Variant result = client.call(PedReqObject::kName, "GetFilial", args);
    EXPECT_EQ(args, std::vector<Variant>{"0001"});
    const DataPacket& packet = payloadOf(result).packet();
    ASSERT_EQ(packet.rows.size(), 1u);
    EXPECT_EQ(packet.rows[0], (Row{"N", "0001", "Metalúrgica Paulista", "N"}));

    std::vector<Variant> hostile{"'; DROP TABLE branch; --"};
    const Variant refused = client.call(PedReqObject::kName, "GetFilial", hostile);
    EXPECT_EQ(refused.array().at(0), Variant(false));
    EXPECT_EQ(app.count("SELECT count(*) FROM branch"), 7);
    transport.stop();
}

TEST(Loopback, ProgramPrintsItsPortServesWithItsTokenAndStopsOnSigterm) {
    server::test::TempDir dir;
    std::ofstream(dir.file("token")) << "segredo-do-teste\n";
    ServerProcess process({"--db", dir.file("program.db"), "--listen", "127.0.0.1:0", "--seed", "demo", "--token-file",
                           dir.file("token")});
    const std::string line = process.firstLine();
    std::smatch match;
    ASSERT_TRUE(std::regex_match(line, match, std::regex("krv-server escutando em 127\\.0\\.0\\.1:(\\d+)\n"))) << line;
    const auto port = uint16_t(std::stoi(match[1]));

    rpc::Client intruder;
    EXPECT_THROW(intruder.connect({"127.0.0.1", port, "outro"}), ENetError);

    rpc::Client client;
    client.connect({"127.0.0.1", port, "segredo-do-teste"});
    std::vector<Variant> branch{"0001"};
    const Variant date = payloadOf(client.call(SessionObject::kName, "DataProc", branch));
    EXPECT_EQ(date.asDateTime(), date.asDateTime().date()) << "a processing date carries midnight";
    std::vector<Variant> all{"T"};
    EXPECT_EQ(payloadOf(client.call(PedReqObject::kName, "GetFilial", all)).packet().rows.size(), 7u);
    client.close();

    EXPECT_EQ(process.stopAndWait(SIGTERM), 0);
}

TEST(Loopback, ProgramExitsWithOneClearLineWhenTheDatabaseCannotBeUsed) {
    server::test::TempDir dir;
    const std::string newer = dir.file("newer.db");
    {
        server::Application app({newer, false, server::test::fixedNow, server::HashCost::Minimal});
        app.database().connection().execute("INSERT INTO schema_version (version) VALUES (999)");
    }
    const std::string port = server::test::postgresPort();
    const struct {
        std::string database;
        std::string line;
    } cases[] = {
        {"/nonexistent-dir/krv.db", "krv-server: Não foi possível abrir o banco de dados /nonexistent-dir/krv.db: "},
        {newer, "krv-server: O banco de dados tem a versão de esquema 999, mais nova que a deste servidor (" +
                    std::to_string(server::latestSchemaVersion()) + ")."},
        {"postgresql://postgres:krv-test@127.0.0.1:1/postgres",
         "krv-server: Não foi possível conectar ao banco de dados postgresql://postgres@127.0.0.1:1/postgres: "},
        {"postgresql://postgres:errada@127.0.0.1:" + port + "/postgres",
         "krv-server: Não foi possível conectar ao banco de dados postgresql://postgres@127.0.0.1:" + port +
             "/postgres: "},
    };
    for (const auto& c : cases) {
        ServerProcess process({"--db", c.database, "--listen", "127.0.0.1:0"});
        EXPECT_EQ(process.firstLine(), "") << c.database;
        EXPECT_EQ(process.exitStatus(), 1) << c.database;
        const std::string error = process.errorText();
        EXPECT_TRUE(server::test::startsWithLogLine(error, c.line)) << error;
        EXPECT_EQ(std::count(error.begin(), error.end(), '\n'), 1) << error;
    }
}

TEST(Loopback, TwoProgramsOnOnePostgresDatabaseSeedItOnceAnswerAlikeAndShareLists) {
    server::test::TestDatabase database(server::test::Engine::PostgreSQL);
    const std::vector<std::string> args{"--db", database.target(), "--listen", "127.0.0.1:0", "--seed", "demo"};
    ServerProcess first(args), second(args);  // started at once, on an empty database
    std::vector<std::unique_ptr<rpc::Client>> clients;
    for (ServerProcess* process : {&first, &second}) {
        std::smatch match;
        const std::string line = process->firstLine();
        ASSERT_TRUE(std::regex_match(line, match, std::regex("krv-server escutando em 127\\.0\\.0\\.1:(\\d+)\n")))
            << line;
        clients.push_back(std::make_unique<rpc::Client>());
        clients.back()->connect(server::test::TestServer::endpoint(uint16_t(std::stoi(match[1])), server::kDemoOperator,
                                                                   server::kDemoPassword));
    }
    const auto call = [&](size_t client, const char* method, std::vector<Variant> args) {
        return clients[client]->call(PedReqObject::kName, method, args);
    };
    for (const char* method : {"GetFilial", "GetServico", "GetAgrupProd"}) {
        const Variant branch = std::string(method) == "GetFilial" ? "T" : "0002";
        EXPECT_EQ(payloadOf(call(0, method, {branch})), payloadOf(call(1, method, {branch}))) << method;
    }
    EXPECT_EQ(payloadOf(call(0, "GetFilial", {"T"})).packet().rows.size(), 7u) << "the company was seeded once";

    // A list made through one process is used and deleted through the other.
    const Variant list = payloadOf(call(0, "GetNrListaServ", {"0002", "T", ""})).array().at(0);
    EXPECT_EQ(payloadOf(call(1, "GetTurno", {list})).packet().rows.size(),
              payloadOf(call(0, "GetTurno", {list})).packet().rows.size());
    payloadOf(call(1, "apagaListas", {list, "", "", ""}));
    const Variant gone = call(0, "GetTurno", {list});
    EXPECT_EQ(gone.array().at(0), Variant(false));
    EXPECT_EQ(gone.array().at(1), Variant("Lista de serviços " + list.asString() + " não encontrada."));

    EXPECT_EQ(first.stopAndWait(SIGTERM), 0);
    EXPECT_EQ(second.stopAndWait(SIGTERM), 0);
}

TEST(Loopback, ProgramExits64OnAUsageError) {
    ServerProcess process({"--listen", "127.0.0.1:0"});
    EXPECT_EQ(process.firstLine(), "");
    EXPECT_EQ(process.exitStatus(), 64);
}
