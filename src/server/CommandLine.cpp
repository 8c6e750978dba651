#include "server/CommandLine.h"

#include <charconv>

#include "rpc/Endpoint.h"

namespace krv::server {

namespace {

unsigned parseNumber(const std::string& text, unsigned max, const std::string& option) {
    unsigned value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || value > max)
        throw UsageError("valor inválido para " + option + ": \"" + text + "\"");
    return value;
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

}  // namespace

const char* usageText() {
    return "uso: krv-server --db ARQUIVO|URL [--listen HOST:PORTA] [--seed demo] [--token-file ARQUIVO] [--threads N]\n"
           "  --db          arquivo SQLite, ou postgresql://usuario:senha@host:porta/banco\n"
           "                (o esquema é criado e atualizado se preciso)\n"
           "  --listen      endereço e porta (IPv6 entre colchetes: [::1]:0); padrão 127.0.0.1:0 (porta livre)\n"
           "  --seed demo   cria a empresa de demonstração num banco vazio\n"
           "  --token-file  arquivo com o token que os clientes devem apresentar\n"
           "  --threads     número de threads de atendimento (1 a 64; padrão 4)\n";
}

ServerCommand parseCommandLine(const std::vector<std::string>& args) {
    ServerCommand command;
    for (size_t i = 0; i < args.size(); ++i) {
        std::string name = args[i];
        std::string value;
        bool hasValue = false;
        if (const auto equals = name.find('='); name.rfind("--", 0) == 0 && equals != std::string::npos) {
            value = name.substr(equals + 1);
            name.resize(equals);
            hasValue = true;
        }
        if (name == "--help" || name == "-h") {
            command.help = true;
            continue;
        }
        if (name != "--db" && name != "--listen" && name != "--seed" && name != "--token-file" && name != "--threads")
            throw UsageError("opção desconhecida: " + args[i]);
        if (!hasValue) {
            if (i + 1 >= args.size()) throw UsageError("falta o valor de " + name);
            value = args[++i];
        }
        if (name == "--db") {
            if (value.empty()) throw UsageError("--db não pode ser vazio");
            command.database = value;
        } else if (name == "--listen") {
            parseListen(value, command);
        } else if (name == "--seed") {
            if (value != "demo") throw UsageError("--seed aceita apenas \"demo\"");
            command.seedDemo = true;
        } else if (name == "--token-file") {
            command.tokenFile = value;
        } else {
            command.threads = parseNumber(value, 64, name);
            if (command.threads == 0) throw UsageError("--threads deve ser de 1 a 64");
        }
    }
    if (!command.help && command.database.empty()) throw UsageError("falta --db");
    return command;
}

}  // namespace krv::server
