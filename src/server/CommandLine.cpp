#include "server/CommandLine.h"

#include <charconv>

#include "cli/CommandLine.h"
#include "rpc/Endpoint.h"
#include "rpc/Server.h"
#include "server/checks/Arguments.h"
#include "server/seed/DemoSeed.h"
#include "server/stores/OperatorStore.h"

namespace krv::server {

namespace {

unsigned parseNumber(const std::string& text, unsigned max, const std::string& option) {
    unsigned value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || value > max)
        throw UsageError("valor inválido para " + option + ": \"" + text + "\"");
    return value;
}

std::string requireOperatorName(const std::string& name, const std::string& option = "--cria-operador") {
    if (!isCode(name, kOperatorNameSize))
        throw UsageError(option + ": o nome do operador deve ter de 1 a " + std::to_string(kOperatorNameSize) +
                         " letras e números: \"" + name + "\"");
    return name;
}

void parseListen(const std::string& text, ServerCommand& command) {
    try {
        const rpc::HostPort listen = rpc::parseEndpoint(text, rpc::PortZero::AnyFreePort);
        command.host = listen.host;
        command.port = listen.port;
    } catch (const std::invalid_argument& e) {
        throw UsageError(std::string("--listen: ") + e.what());
    }
}

// The words as given; their meaning is checked after the parse.
struct Words {
    std::string database, listen, seed, tokenFile, threads, tlsCert, tlsKey, idle, maxConnections;
    std::string createOperator;
    bool withoutTls = false;
    std::string alterOperator, deactivateOperator, role, branches, from, to;
    bool listOperators = false, newPassword = false, audit = false;
};

// Operator administration: a word of its own, so that the other options stay as they are.
void describeOperatorOption(CLI::App& app, Words& words) {
    app.add_option("--cria-operador", words.createOperator,
                   "Cria o operador (com --papel e --filiais), ou troca a senha dele, com a senha lida numa linha "
                   "da entrada padrão, e termina (funciona com outro krv-server servindo o mesmo banco)")
        ->type_name("NOME");
    app.add_option("--altera-operador", words.alterOperator,
                   "Troca o papel (--papel), as filiais (--filiais) ou a senha (--troca-senha) do operador")
        ->type_name("NOME");
    app.add_option("--desativa-operador", words.deactivateOperator,
                   "O operador não entra mais; o que fez continua registrado")
        ->type_name("NOME");
    app.add_flag("--lista-operadores", words.listOperators, "Lista nome, papel, filiais, ativo e último login");
    app.add_option("--papel", words.role, "cozinha, compras, \"operador logístico\" ou administrador")
        ->type_name("PAPEL");
    app.add_option("--filiais", words.branches, "Filiais que o operador atende (0001,0002), ou T para todas")
        ->type_name("LISTA|T");
    app.add_flag("--troca-senha", words.newPassword, "Com --altera-operador: lê a nova senha da entrada padrão");
    app.add_flag("--auditoria", words.audit, "Mostra quem fez o quê para qual filial de --de a --ate, e termina");
    app.add_option("--de", words.from, "Primeiro dia da auditoria")->type_name("DD/MM/AAAA");
    app.add_option("--ate", words.to, "Último dia da auditoria")->type_name("DD/MM/AAAA");
}

DateTime auditDay(const std::string& text, const char* option) {
    const auto day = DateTime::parseBr(text);
    if (!day) throw UsageError(std::string(option) + ": data inválida \"" + text + "\" (use DD/MM/AAAA)");
    return *day;
}

void checkOperatorWords(const CLI::App& app, const Words& words, ServerCommand& command) {
    if (app.count("--altera-operador"))
        command.alterOperator = requireOperatorName(words.alterOperator, "--altera-operador");
    if (app.count("--desativa-operador"))
        command.deactivateOperator = requireOperatorName(words.deactivateOperator, "--desativa-operador");
    command.listOperators = words.listOperators;
    if (app.count("--papel")) command.role = words.role;
    if (app.count("--filiais")) command.branches = words.branches;
    command.newPassword = words.newPassword;
    if (!command.alterOperator.empty() && !command.role && !command.branches && !command.newPassword)
        throw UsageError("--altera-operador precisa de --papel, --filiais ou --troca-senha");
    if (words.audit) {
        if (!app.count("--de") || !app.count("--ate")) throw UsageError("--auditoria precisa de --de e --ate");
        command.audit = {auditDay(words.from, "--de"), auditDay(words.to, "--ate")};
        if (command.audit->second < command.audit->first) throw UsageError("--de deve ser no máximo --ate");
    }
}

void describeTransport(CLI::App& app, Words& words) {
    app.add_option("--tls-cert", words.tlsCert, "Certificado do servidor (PEM, com a cadeia); exige --tls-key")
        ->type_name("ARQUIVO");
    app.add_option("--tls-key", words.tlsKey, "Chave privada do certificado (PEM)")->type_name("ARQUIVO");
    app.add_flag("--sem-tls", words.withoutTls,
                 "Aceita escutar fora do loopback sem TLS (senhas e dados trafegam abertos)");
    app.add_option("--ocioso", words.idle, "Fecha conexões sem nenhum pedido por tanto tempo (padrão 1800)")
        ->type_name("SEGUNDOS");
    app.add_option("--max-conexoes", words.maxConnections,
                   "Conexões simultâneas aceitas (padrão: 1000 ou metade do limite de arquivos abertos)")
        ->type_name("N");
}

// Off loopback, passwords and data would cross the network in clear unless TLS is on or
// the operator said --sem-tls on purpose.
void checkTransport(const Words& words, ServerCommand& command) {
    if (words.tlsCert.empty() != words.tlsKey.empty())
        throw UsageError("--tls-cert e --tls-key vão juntos: informe os dois ou nenhum");
    if (!words.tlsCert.empty() && words.withoutTls) throw UsageError("--sem-tls contradiz --tls-cert e --tls-key");
    if (words.tlsCert.empty() && !words.withoutTls && !rpc::isLoopback(command.host))
        throw UsageError("--listen em " + command.host +
                         " (fora do loopback) exige --tls-cert e --tls-key, ou --sem-tls para aceitar tráfego aberto");
    command.tlsCert = words.tlsCert;
    command.tlsKey = words.tlsKey;
    command.withoutTls = words.withoutTls;
    if (!words.idle.empty()) {
        command.idleSeconds = parseNumber(words.idle, 7 * 24 * 3600, "--ocioso");
        if (command.idleSeconds == 0) throw UsageError("--ocioso deve ser de 1 a 604800 segundos");
    }
    if (!words.maxConnections.empty()) {
        command.maxConnections = parseNumber(words.maxConnections, 1000000, "--max-conexoes");
        if (command.maxConnections == 0) throw UsageError("--max-conexoes deve ser ao menos 1");
    }
}

void describe(cli::CommandLine& line, Words& words) {
    CLI::App& app = line.app();
    app.add_option("--db", words.database,
                   "Arquivo SQLite, ou postgresql://usuario:senha@host:porta/banco (o esquema é criado e "
                   "atualizado se preciso)")
        ->type_name("ARQUIVO|URL");
    app.add_option("--listen", words.listen,
                   "Endereço e porta (IPv6 entre colchetes: [::1]:0); padrão 127.0.0.1:0 (porta livre)")
        ->type_name("HOST:PORTA");
    app.add_option("--seed", words.seed,
                   "Cria a empresa de demonstração num banco vazio; demo:N, a mesma empresa com N filiais (1 a " +
                       std::to_string(kMaxDemoBranches) + ")")
        ->type_name("demo[:N]");
    app.add_option("--token-file", words.tokenFile, "Arquivo com o token que os clientes devem apresentar")
        ->type_name("ARQUIVO");
    app.add_option("--threads", words.threads, "Número de threads de atendimento (1 a 64; padrão 4)")->type_name("N");
    describeOperatorOption(app, words);
    describeTransport(app, words);
}

constexpr const char* kProgram = "krv-server";
constexpr const char* kDescription = "Servidor de aplicação do módulo de requisições.";

}  // namespace

std::optional<unsigned> parseSeedWord(const std::string& text) {
    const std::string sized = "demo:";
    if (text == "demo") return std::nullopt;
    if (!text.starts_with(sized)) throw UsageError("--seed aceita apenas \"demo\" ou \"demo:N\"");
    const unsigned branches = parseNumber(text.substr(sized.size()), kMaxDemoBranches, "--seed demo:N");
    if (branches == 0U) throw UsageError("--seed demo:N: N deve ser de 1 a " + std::to_string(kMaxDemoBranches));
    return branches;
}

std::string usageText() {
    cli::CommandLine line(kProgram, kDescription);
    Words words;
    describe(line, words);
    return line.help();
}

std::string versionText() { return cli::CommandLine(kProgram, kDescription).version(); }

ServerCommand parseCommandLine(const std::vector<std::string>& args) {
    cli::CommandLine line(kProgram, kDescription);
    Words words;
    describe(line, words);
    ServerCommand command;
    if (!line.parseToRun(args, command)) return command;
    const CLI::App& app = line.app();
    if (!app.count("--db")) throw UsageError("falta --db");
    if (words.database.empty()) throw UsageError("--db não pode ser vazio");
    command.database = words.database;
    if (app.count("--listen")) parseListen(words.listen, command);
    if (app.count("--seed")) {
        command.demoBranches = parseSeedWord(words.seed);
        command.seedDemo = true;
    }
    command.tokenFile = words.tokenFile;
    if (app.count("--cria-operador")) command.createOperator = requireOperatorName(words.createOperator);
    checkOperatorWords(app, words, command);
    if (app.count("--threads")) {
        command.threads = parseNumber(words.threads, 64, "--threads");
        if (command.threads == 0) throw UsageError("--threads deve ser de 1 a 64");
    }
    checkTransport(words, command);
    return command;
}

}  // namespace krv::server
