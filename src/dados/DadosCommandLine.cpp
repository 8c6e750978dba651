#include "dados/DadosCommandLine.h"

#include "core/DateTime.h"

#include "cli/CommandLine.h"
#include "server/service/CommandLine.h"

namespace krv::dados {

namespace {

struct Words {
    std::string action, database, folder, seed, from, to, branch;
    bool simulate = false, removeMissing = false, ignoreOthers = false, markSent = false;
};

void describe(cli::CommandLine& line, Words& words) {
    CLI::App& app = line.app();
    app.add_option("acao", words.action,
                   "exportar: grava um CSV por tipo de registro na pasta; importar: lê-os; modelos: grava os "
                   "arquivos só com a linha de títulos e um LEIAME.txt que explica cada coluna; pedidos: grava os "
                   "pedidos gerados (pedidos.csv, itens_pedido.csv) para outro sistema")
        ->type_name("exportar|importar|modelos|pedidos");
    app.add_option("--db", words.database,
                   "Arquivo SQLite, ou postgresql://usuario:senha@host:porta/banco (o esquema é criado e "
                   "atualizado se preciso)")
        ->type_name("ARQUIVO|URL");
    app.add_option("--pasta", words.folder, "Pasta dos arquivos CSV")->type_name("PASTA");
    app.add_option("--seed", words.seed,
                   "Cria a empresa de demonstração num banco vazio; demo:N, a mesma empresa com N filiais")
        ->type_name("demo[:N]");
    app.add_flag("--simular", words.simulate, "importar: confere e conta tudo, sem gravar nada");
    app.add_flag("--remover-ausentes", words.removeMissing,
                 "importar: remove o que um arquivo presente não lista mais, menos o que algo usa, que fica e é "
                 "contado (cardápios, comensais e consumos só das filiais e dias que o arquivo traz)");
    app.add_flag("--ignorar-outros", words.ignoreOthers,
                 "importar: deixa de lado o que mais houver na pasta (outros arquivos, subpastas) em vez de recusar");
    app.add_option("--de", words.from, "pedidos: primeiro dia de entrega")->type_name("DD/MM/AAAA");
    app.add_option("--ate", words.to, "pedidos: último dia de entrega")->type_name("DD/MM/AAAA");
    app.add_option("--filial", words.branch, "pedidos: só os do operador logístico")->type_name("OL");
    app.add_flag("--marcar-enviados", words.markSent,
                 "pedidos: marca como enviados, na mesma transação, os pedidos gravados que ainda não o eram");
    app.footer(
        "Situação de saída: 0 gravado (ou simulado sem problemas); 1 problemas nos arquivos ou no banco, nada "
        "foi gravado; 64 linha de comando inválida.");
}

void readOrderOptions(const Words& words, DadosCommand& command) {
    const bool orders = command.action == Action::Orders;
    if (!orders) {
        if (!words.from.empty() || !words.to.empty() || !words.branch.empty() || words.markSent)
            throw UsageError("--de, --ate, --filial e --marcar-enviados valem só para pedidos");
        return;
    }
    if (words.simulate || words.removeMissing)
        throw UsageError("--simular e --remover-ausentes valem só para importar");
    if (words.from.empty() || words.to.empty()) throw UsageError("pedidos exige --de e --ate");
    const auto from = DateTime::parseBr(words.from), to = DateTime::parseBr(words.to);
    if (!from) throw UsageError("--de deve ser uma data DD/MM/AAAA: \"" + words.from + "\"");
    if (!to) throw UsageError("--ate deve ser uma data DD/MM/AAAA: \"" + words.to + "\"");
    if (*to < *from) throw UsageError("--de deve ser menor ou igual a --ate");
    command.from = words.from;
    command.to = words.to;
    command.logisticOperator = words.branch;
    command.markSent = words.markSent;
}

constexpr const char* kProgram = "krv-dados";
constexpr const char* kDescription =
    "Exporta e importa os cadastros de uma empresa (filiais, serviços, produtos, pratos, cardápios, comensais, "
    "consumos, parâmetros) como planilhas CSV, e grava os pedidos gerados para outro sistema.";

}  // namespace

std::string usageText() {
    cli::CommandLine line(kProgram, kDescription);
    Words words;
    describe(line, words);
    return line.help();
}

std::string versionText() { return cli::CommandLine(kProgram, kDescription).version(); }

DadosCommand parseCommandLine(const std::vector<std::string>& args) {
    cli::CommandLine line(kProgram, kDescription);
    Words words;
    describe(line, words);
    DadosCommand command;
    if (!line.parseToRun(args, command)) return command;
    if (words.action == "exportar")
        command.action = Action::Export;
    else if (words.action == "importar")
        command.action = Action::Import;
    else if (words.action == "modelos")
        command.action = Action::Templates;
    else if (words.action == "pedidos")
        command.action = Action::Orders;
    else if (words.action.empty())
        throw UsageError("falta a ação: exportar, importar, modelos ou pedidos");
    else
        throw UsageError("ação desconhecida: \"" + words.action + "\" (exportar, importar, modelos ou pedidos)");
    if (command.action == Action::Templates && (!words.database.empty() || !words.seed.empty()))
        throw UsageError("modelos não usa banco: só --pasta");
    if (words.database.empty() && command.action != Action::Templates) throw UsageError("falta --db");
    if (words.folder.empty()) throw UsageError("falta --pasta");
    if (command.action != Action::Import && (words.simulate || words.removeMissing || words.ignoreOthers))
        throw UsageError("--simular, --remover-ausentes e --ignorar-outros valem só para importar");
    // Seeding writes: a simulation writes nothing at all.
    if (words.simulate && !words.seed.empty()) throw UsageError("--seed não vale com --simular");
    readOrderOptions(words, command);
    command.database = words.database;
    command.folder = words.folder;
    command.seedDemo = !words.seed.empty();
    if (command.seedDemo) command.demoBranches = server::parseSeedWord(words.seed);
    command.simulate = words.simulate;
    command.removeMissing = words.removeMissing;
    command.ignoreOthers = words.ignoreOthers;
    return command;
}

}  // namespace krv::dados
