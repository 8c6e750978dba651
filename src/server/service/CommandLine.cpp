#include "server/service/CommandLine.h"

#include <algorithm>
#include <charconv>

#include "cli/CommandLine.h"
#include "rpc/Endpoint.h"
#include "rpc/Server.h"
#include "server/checks/Arguments.h"
#include "server/seed/DemoSeed.h"
#include "server/service/ConfigFile.h"
#include "server/stores/OperatorStore.h"

namespace krv::server {

namespace {

// A refusal that comes from settings taken together; `keys` are those settings, the one to
// blame first, so that a configuration file can name the line that holds it.
struct SettingsError : UsageError {
    SettingsError(const std::string& text, std::vector<std::string> keys) : UsageError(text), keys(std::move(keys)) {}
    std::vector<std::string> keys;
};

uint64_t parseNumber(const std::string& text, uint64_t min, uint64_t max, const std::string& option) {
    uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    const std::string refusal = "valor inválido para " + option + ": \"" + text + "\"";
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) throw UsageError(refusal);
    if (value < min || value > max)
        throw UsageError(refusal + " (de " + std::to_string(min) + " a " + std::to_string(max) + ")");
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
    std::string maxFrame, maxLoginFrame, maxPending, frameSeconds, handshakeSeconds, keepBackups, stateFile;
    std::string createOperator, configFile, backupTarget;
    bool withoutTls = false, verify = false, status = false;
    std::string alterOperator, deactivateOperator, role, branches, from, to;
    bool listOperators = false, newPassword = false, audit = false;
};

// The options a configuration file may hold: each the option's name without its dashes.
// The others (--config, --cria-operador, --backup, --verifica, --estado) are things to do,
// not settings.
struct Setting {
    const char* name;
    ConfigKind kind;
    std::string Words::*text;
    bool Words::*flag = nullptr;
};
const Setting kSettings[] = {
    {"db", ConfigKind::Text, &Words::database},
    {"listen", ConfigKind::Text, &Words::listen},
    {"seed", ConfigKind::Text, &Words::seed},
    {"token-file", ConfigKind::Text, &Words::tokenFile},
    {"threads", ConfigKind::Number, &Words::threads},
    {"tls-cert", ConfigKind::Text, &Words::tlsCert},
    {"tls-key", ConfigKind::Text, &Words::tlsKey},
    {"sem-tls", ConfigKind::Flag, nullptr, &Words::withoutTls},
    {"ocioso", ConfigKind::Number, &Words::idle},
    {"max-conexoes", ConfigKind::Number, &Words::maxConnections},
    {"max-quadro", ConfigKind::Number, &Words::maxFrame},
    {"max-quadro-login", ConfigKind::Number, &Words::maxLoginFrame},
    {"max-pendente", ConfigKind::Number, &Words::maxPending},
    {"prazo-quadro", ConfigKind::Number, &Words::frameSeconds},
    {"prazo-handshake", ConfigKind::Number, &Words::handshakeSeconds},
    {"manter", ConfigKind::Number, &Words::keepBackups},
    {"arquivo-estado", ConfigKind::Text, &Words::stateFile},
};

std::vector<ConfigKey> configKeys() {
    std::vector<ConfigKey> keys;
    for (const Setting& setting : kSettings) keys.push_back({setting.name, setting.kind});
    return keys;
}

// Operator administration and the other things to do instead of serving.
void describeActions(CLI::App& app, Words& words) {
    app.add_option("--cria-operador", words.createOperator,
                   "Cria o operador (com --papel e --filiais), ou troca a senha dele, com a senha lida numa linha "
                   "da entrada padrão, e termina (funciona com outro krv-server servindo o mesmo banco)")
        ->type_name("NOME");
    app.add_option("--config", words.configFile,
                   "Arquivo de configuração (TOML) com as opções; as da linha de comando prevalecem")
        ->type_name("ARQUIVO");
    app.add_flag("--verifica", words.verify,
                 "Verifica o arquivo de --config, os arquivos TLS e o acesso ao banco, e termina (0: tudo certo)");
    app.add_option("--backup", words.backupTarget,
                   "Copia o banco SQLite com os servidores em uso e confere a cópia; numa PASTA, com data e hora no "
                   "nome, guardando as --manter mais novas")
        ->type_name("ARQUIVO|PASTA");
    app.add_option("--manter", words.keepBackups, "Cópias que --backup PASTA guarda (1 a 3650; padrão 7)")
        ->type_name("N");
    app.add_flag("--estado", words.status,
                 "Mostra versão, esquema, banco, conexões, tempo no ar e último backup do servidor, e termina");
    app.add_option("--arquivo-estado", words.stateFile,
                   "Onde o servidor em execução mantém seu estado (padrão: ao lado do banco SQLite, .estado)")
        ->type_name("ARQUIVO");
}

// Operator administration beside --cria-operador: roles, branches, deactivation, the audit.
void describeOperatorOption(CLI::App& app, Words& words) {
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
    app.add_option("--max-quadro", words.maxFrame, "Tamanho máximo de um quadro (padrão 67108864)")->type_name("BYTES");
    app.add_option("--max-quadro-login", words.maxLoginFrame,
                   "Tamanho máximo de um quadro antes do login (padrão 4096)")
        ->type_name("BYTES");
    app.add_option("--max-pendente", words.maxPending,
                   "Bytes de quadros incompletos de todas as conexões juntas (padrão 134217728)")
        ->type_name("BYTES");
    app.add_option("--prazo-quadro", words.frameSeconds, "Prazo para um quadro chegar inteiro (padrão 30)")
        ->type_name("SEGUNDOS");
    app.add_option("--prazo-handshake", words.handshakeSeconds, "Prazo para o handshake TLS (padrão 10)")
        ->type_name("SEGUNDOS");
}

// Off loopback, passwords and data would cross the network in clear unless TLS is on or
// the operator said --sem-tls on purpose.
void checkTransport(const Words& words, ServerCommand& command) {
    if (words.tlsCert.empty() != words.tlsKey.empty())
        throw SettingsError("--tls-cert e --tls-key vão juntos: informe os dois ou nenhum", {"tls-cert", "tls-key"});
    if (!words.tlsCert.empty() && words.withoutTls)
        throw SettingsError("--sem-tls contradiz --tls-cert e --tls-key", {"sem-tls", "tls-cert", "tls-key"});
    if (words.tlsCert.empty() && !words.withoutTls && !rpc::isLoopback(command.host))
        throw SettingsError(
            "--listen em " + command.host +
                " (fora do loopback) exige --tls-cert e --tls-key, ou --sem-tls para aceitar tráfego aberto",
            {"listen"});
    command.tlsCert = words.tlsCert;
    command.tlsKey = words.tlsKey;
    command.withoutTls = words.withoutTls;
}

// Each limit is checked alone; empty leaves the server's default.
void checkLimits(const Words& words, ServerCommand& command) {
    const auto number = [](const std::string& text, uint64_t min, uint64_t max, const char* option, auto& into) {
        if (!text.empty()) into = decltype(+into)(parseNumber(text, min, max, option));
    };
    number(words.idle, 1, 7 * 24 * 3600, "--ocioso", command.idleSeconds);
    number(words.maxConnections, 1, 1000000, "--max-conexoes", command.maxConnections);
    number(words.maxFrame, 4096, uint64_t(1) << 30, "--max-quadro", command.maxFrameBytes);
    number(words.maxLoginFrame, 256, uint64_t(1) << 20, "--max-quadro-login", command.maxLoginFrameBytes);
    number(words.maxPending, uint64_t(1) << 20, uint64_t(16) << 30, "--max-pendente", command.maxPendingBytes);
    number(words.frameSeconds, 1, 3600, "--prazo-quadro", command.frameSeconds);
    number(words.handshakeSeconds, 1, 600, "--prazo-handshake", command.handshakeSeconds);
    number(words.threads, 1, 64, "--threads", command.threads);
    number(words.keepBackups, 1, 3650, "--manter", command.keepBackups);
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
    describeActions(app, words);
}

// The file's values fill the options the command line did not give.
void fillFromConfig(const ConfigFile& config, const CLI::App& app, Words& words) {
    for (const Setting& setting : kSettings) {
        const auto value = config.values.find(setting.name);
        if (value == config.values.end() || app.count(std::string("--") + setting.name)) continue;
        if (setting.flag)
            words.*setting.flag = value->second.text == "true";
        else
            words.*setting.text = value->second.text;
    }
}

// The command's meaning, once the words are all there.
ServerCommand interpret(const CLI::App& app, const Words& words, ServerCommand command) {
    if (words.database.empty())
        throw SettingsError(app.count("--db") ? "--db não pode ser vazio" : "falta --db", {"db"});
    command.database = words.database;
    const auto given = [&](const char* option, const std::string& word) { return app.count(option) || !word.empty(); };
    if (given("--listen", words.listen)) parseListen(words.listen, command);
    if (given("--seed", words.seed)) {
        command.demoBranches = parseSeedWord(words.seed);
        command.seedDemo = true;
    }
    command.tokenFile = words.tokenFile;
    if (app.count("--cria-operador")) command.createOperator = requireOperatorName(words.createOperator);
    checkOperatorWords(app, words, command);
    if (app.count("--backup") && words.backupTarget.empty()) throw UsageError("--backup não pode ser vazio");
    if (words.verify && words.configFile.empty()) throw UsageError("--verifica exige --config ARQUIVO");
    command.backupTarget = words.backupTarget;
    command.configFile = words.configFile;
    command.verify = words.verify;
    command.status = words.status;
    command.stateFile = words.stateFile;
    checkLimits(words, command);
    checkTransport(words, command);
    return command;
}

// Settings refused together, told as the file's problem at the line of the first of them
// that the file gave, in the file's words (keys have no dashes); settings that neither gave
// are missing from the file. nullopt: the command line's own doing.
std::optional<std::string> blamedSetting(const ConfigFile& config, const CLI::App& app, const SettingsError& error) {
    std::string text = error.what();
    for (size_t dashes = text.find("--"); dashes != std::string::npos; dashes = text.find("--", dashes))
        text.erase(dashes, 2);
    for (const std::string& key : error.keys)
        if (config.values.contains(key) && !app.count("--" + key)) return config.where(key) + ": " + text;
    const bool typed = std::any_of(error.keys.begin(), error.keys.end(),
                                   [&](const std::string& key) { return app.count("--" + key) > 0; });
    if (typed) return std::nullopt;
    return config.path + ": " + text;
}

constexpr const char* kProgram = "krv-server";
constexpr const char* kDescription = "Servidor de aplicação do módulo de requisições.";

}  // namespace

std::optional<unsigned> parseSeedWord(const std::string& text) {
    const std::string sized = "demo:";
    if (text == "demo") return std::nullopt;
    if (!text.starts_with(sized)) throw UsageError("--seed aceita apenas \"demo\" ou \"demo:N\"");
    const auto branches = unsigned(parseNumber(text.substr(sized.size()), 0, kMaxDemoBranches, "--seed demo:N"));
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

ConfigFile readServerConfig(const std::string& path) {
    ConfigFile config = readConfigFile(path, configKeys());
    // Each value that has a meaning of its own, checked alone as its option would take it,
    // so that a problem names its line; files and the database are for --verifica.
    for (const Setting& setting : kSettings) {
        const auto value = config.values.find(setting.name);
        const std::string key = setting.name;
        const bool alone = setting.kind == ConfigKind::Number || key == "db" || key == "listen" || key == "seed";
        if (value == config.values.end() || !alone) continue;
        try {
            parseCommandLine(
                {"--db", key == "db" ? value->second.text : "x", "--sem-tls", "--" + key, value->second.text});
        } catch (const UsageError& e) {
            config.problems.emplace_back(value->second.line, e.what());
        }
    }
    config.refuseProblems();
    return config;
}

ServerCommand parseCommandLine(const std::vector<std::string>& args) {
    cli::CommandLine line(kProgram, kDescription);
    Words words;
    describe(line, words);
    ServerCommand command;
    if (!line.parseToRun(args, command)) return command;
    const CLI::App& app = line.app();
    if (words.configFile.empty()) return interpret(app, words, command);
    const ConfigFile config = readServerConfig(words.configFile);
    fillFromConfig(config, app, words);
    try {
        return interpret(app, words, command);
    } catch (const UsageError& e) {
        const auto* settings = dynamic_cast<const SettingsError*>(&e);
        if (const auto blamed = settings ? blamedSetting(config, app, *settings) : std::nullopt)
            throw ConfigError({*blamed});
        throw UsageError(std::string(e.what()) + " (com a configuração de " + words.configFile + ")");
    }
}

}  // namespace krv::server
