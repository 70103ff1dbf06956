#include "backendservice.h"
#include "credentials.h"
#include "demoseed.h"
#include "positionfileloader.h"
#include "sqlportfoliostore.h"
#include "tzcore.h"
#include "websocketserver.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTextStream>
#include <csignal>
#include <cstdio>
#include <termios.h>
#include <unistd.h>

// The trading back end as a process. With --listen it serves clients over WebSocket until
// stopped; without a command it opens the database (creating, migrating and seeding it as
// needed), prints what it holds and exits; "positions load" loads an account's positions
// from a file into it; "user add" creates a user who may log in over the network, or
// sets the password of one.
namespace {

enum ExitCode { Ok = 0, Refused = 1, Usage = 2 };

const char kDescription[] =
    "Trading back end. With --listen HOST:PORT: serves trading clients over WebSocket\n"
    "(wss:// with --tls-cert and --tls-key) until SIGINT or SIGTERM. Without a command\n"
    "or --listen: opens the database (creating, migrating and seeding it as needed),\n"
    "prints what it holds and exits.\n"
    "\n"
    "Commands:\n"
    "  user add NAME\n"
    "      Creates the user (or keeps the existing one) and sets the password with which\n"
    "      it logs in over the network. The password is read from the terminal without\n"
    "      echo, twice, or as one line from standard input when that is not a terminal.\n"
    "      At least 8 characters. Only a salted PBKDF2-SHA256 digest is stored.\n"
    "  positions load --fund-account ACCOUNT --file FILE [--replace]\n"
    "      Loads the positions of one account (fund or trading account number) from a\n"
    "      CSV file (UTF-8, with or without BOM, or GB18030) or an Excel workbook.\n"
    "      Columns by header name, in any order; other columns are ignored:\n"
    "        证券代码 or code, 市场 or market (SH, SZ, BJ, HHK, SZHK),\n"
    "        当前数量 or current_qty, 可用数量 or available_qty (optional, default:\n"
    "        the current quantity), 成本价 or cost_price (optional, default 0).\n"
    "      Every line is checked first; one bad line refuses the whole file and\n"
    "      nothing is written. Otherwise the lines add positions or overwrite those of\n"
    "      the same security and market, in one transaction; --replace first removes\n"
    "      all of the account's positions.\n"
    "\n"
    "Exit codes: 0 done, 1 refused (database, account or file), 2 wrong usage.";

int loadPositions(const QString &databasePath, bool seed, const QString &account,
                  const QString &file, bool replace)
{
    QTextStream out(stdout);
    QTextStream err(stderr);
    SqlPortfolioStore store(QStringLiteral("tzbackend-cli"));
    QString error;
    QString written;
    if (!store.open(databasePath, &error)
        || (seed && !DemoSeed::seedIfDue(store, &written, &error))) {
        err << "tzbackend: " << error << '\n';
        return Refused;
    }
    PositionFileLoader::Result result;
    const bool loaded = PositionFileLoader::load(store, account, file, replace, &result);
    QTextStream &stream = loaded ? out : err;
    for (const QString &line : PositionFileLoader::report(file, replace, result))
        stream << line << '\n';
    return loaded ? Ok : Refused;
}

// One line from standard input; from a terminal without echo.
QString readSecret(const char *prompt)
{
    const bool terminal = isatty(STDIN_FILENO);
    termios saved{};
    if (terminal) {
        fprintf(stderr, "%s", prompt);
        fflush(stderr);
        tcgetattr(STDIN_FILENO, &saved);
        termios quiet = saved;
        quiet.c_lflag &= tcflag_t(~ECHO);
        tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
    }
    QTextStream in(stdin);
    const QString line = in.readLine();
    if (terminal) {
        tcsetattr(STDIN_FILENO, TCSANOW, &saved);
        fprintf(stderr, "\n");
    }
    return line;
}

int addUser(const QString &databasePath, bool seed, const QString &name)
{
    QTextStream err(stderr);
    const QString user = name.trimmed();
    if (user.isEmpty() || user.size() > 64 || user != name) {
        err << QStringLiteral("tzbackend: 用户名须为1到64个字符，且首尾不能有空白") << '\n';
        return Refused;
    }
    const QString password = readSecret("密码：");
    if (isatty(STDIN_FILENO) && readSecret("再输入一次：") != password) {
        err << QStringLiteral("tzbackend: 两次输入的密码不一致，未作修改") << '\n';
        return Refused;
    }
    SqlPortfolioStore store(QStringLiteral("tzbackend-cli"));
    QString error;
    QString written;
    qint64 userId = -1;
    const bool done = store.open(databasePath, &error) && (!seed || DemoSeed::seedIfDue(store, &written, &error))
        && store.begin(&error) && store.ensureUser(user, &userId, &error)
        && Credentials::setPassword(store.database(), userId, password, &error) && store.commit(&error);
    if (!done) {
        if (store.isOpen())
            store.rollback();
        err << "tzbackend: " << error << '\n';
        return Refused;
    }
    QTextStream(stdout) << QStringLiteral("用户 %1 的密码已设置\n").arg(user);
    return Ok;
}

// SIGINT and SIGTERM end the event loop through a pipe, as signal handlers may do
// nothing else safely.
int g_signalPipe[2] = {-1, -1};

void onSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = write(g_signalPipe[1], &byte, 1);
}

bool parseListen(const QString &text, QHostAddress *address, quint16 *port)
{
    const int colon = text.lastIndexOf(QLatin1Char(':'));
    if (colon <= 0)
        return false;
    QString host = text.left(colon);
    if (host.startsWith(QLatin1Char('[')) && host.endsWith(QLatin1Char(']')))
        host = host.mid(1, host.size() - 2);
    bool ok = false;
    const uint number = text.mid(colon + 1).toUInt(&ok);
    if (!ok || number > 65535)
        return false;
    if (host == QLatin1String("localhost"))
        *address = QHostAddress::LocalHost;
    else if (!address->setAddress(host))
        return false;
    *port = quint16(number);
    return true;
}

int serve(const BackendService::Options &serviceOptions, const WebSocketServer::Options &serverOptions)
{
    QTextStream err(stderr);
    BackendService service(serviceOptions);
    QString error;
    if (!service.open(&error)) {
        err << "tzbackend: " << error << '\n';
        return Refused;
    }
    WebSocketServer server(&service, serverOptions);
    if (!server.listen(&error)) {
        err << "tzbackend: " << error << '\n';
        return Refused;
    }
    if (pipe(g_signalPipe) == 0) {
        auto *notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, &server);
        QObject::connect(notifier, &QSocketNotifier::activated, qApp, &QCoreApplication::quit);
        std::signal(SIGINT, onSignal);
        std::signal(SIGTERM, onSignal);
    }
    QTextStream(stdout) << service.summary() << '\n' << "listening on " << server.url() << Qt::endl;
    const int rc = QCoreApplication::exec();
    server.close();
    service.close();
    QTextStream(stdout) << "stopped" << Qt::endl;
    return rc;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tzbackend"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QString::fromUtf8(kDescription));
    const QCommandLineOption helpOption = parser.addHelpOption();
    const QCommandLineOption dbOption(
        QStringLiteral("db"),
        QStringLiteral("SQLite database file, or a PostgreSQL database as\n"
                       "postgresql://user:password@host:port/dbname (parts optional;\n"
                       "?host=/socket/folder for a Unix socket)."),
        QStringLiteral("PATH|URL"));
    const QCommandLineOption dataOption(QStringLiteral("data"),
                                        QStringLiteral("Reference data folder."),
                                        QStringLiteral("DIR"));
    const QCommandLineOption noSeedOption(QStringLiteral("no-seed"),
                                          QStringLiteral("Do not write demo data."));
    const QCommandLineOption accountOption(
        QStringLiteral("fund-account"),
        QStringLiteral("positions load: the account, by fund or trading account number."),
        QStringLiteral("ACCOUNT"));
    const QCommandLineOption fileOption(QStringLiteral("file"),
                                        QStringLiteral("positions load: the file to load."),
                                        QStringLiteral("FILE"));
    const QCommandLineOption replaceOption(
        QStringLiteral("replace"),
        QStringLiteral("positions load: remove the account's positions first."));
    const QCommandLineOption listenOption(
        QStringLiteral("listen"),
        QStringLiteral("Serve clients over WebSocket on HOST:PORT (e.g. 127.0.0.1:7400)."),
        QStringLiteral("HOST:PORT"));
    const QCommandLineOption certOption(QStringLiteral("tls-cert"),
                                        QStringLiteral("--listen: PEM certificate (chain); serves wss://."),
                                        QStringLiteral("FILE"));
    const QCommandLineOption keyOption(QStringLiteral("tls-key"),
                                       QStringLiteral("--listen: the certificate's unencrypted PEM key."),
                                       QStringLiteral("FILE"));
    const QCommandLineOption quoteOption(QStringLiteral("quote-interval-ms"),
                                         QStringLiteral("--listen: one record per subscribed symbol per interval."),
                                         QStringLiteral("MS"), QStringLiteral("3000"));
    parser.addOptions({dbOption, dataOption, noSeedOption, accountOption, fileOption,
                       replaceOption, listenOption, certOption, keyOption, quoteOption});
    parser.addPositionalArgument(QStringLiteral("command"),
                                 QStringLiteral("Optional: positions load | user add NAME."),
                                 QStringLiteral("[positions load | user add NAME]"));

    QTextStream err(stderr);
    const auto usage = [&](const QString &problem) {
        err << "tzbackend: " << problem << QStringLiteral("（用法见 tzbackend --help）") << '\n';
        return Usage;
    };
    if (!parser.parse(QCoreApplication::arguments()))
        return usage(parser.errorText());
    if (parser.isSet(helpOption)) {
        QTextStream(stdout) << parser.helpText();
        return Ok;
    }
    if (!parser.isSet(dbOption))
        return usage(QStringLiteral("缺少数据库：--db PATH 或 --db postgresql://..."));
    if (parser.isSet(dataOption))
        TzCore::setDataDir(parser.value(dataOption));

    const QStringList command = parser.positionalArguments();
    const bool loadCommand =
        command == QStringList{QStringLiteral("positions"), QStringLiteral("load")};
    const bool userCommand = command.size() == 3 && command.at(0) == QLatin1String("user")
        && command.at(1) == QLatin1String("add");
    if (userCommand)
        return addUser(parser.value(dbOption), !parser.isSet(noSeedOption), command.at(2));
    if (!command.isEmpty() && !loadCommand)
        return usage(QStringLiteral("未知的命令：%1").arg(command.join(QLatin1Char(' '))));
    if (loadCommand) {
        if (!parser.isSet(accountOption) || !parser.isSet(fileOption))
            return usage(QStringLiteral("positions load 需要 --fund-account 和 --file"));
        return loadPositions(parser.value(dbOption), !parser.isSet(noSeedOption),
                             parser.value(accountOption), parser.value(fileOption),
                             parser.isSet(replaceOption));
    }
    if (parser.isSet(accountOption) || parser.isSet(fileOption) || parser.isSet(replaceOption))
        return usage(QStringLiteral("--fund-account、--file 和 --replace 只用于 positions load"));

    BackendService::Options options;
    options.databasePath = parser.value(dbOption);
    options.seedDemo = !parser.isSet(noSeedOption);
    if (parser.isSet(listenOption)) {
        WebSocketServer::Options server;
        if (!parseListen(parser.value(listenOption), &server.address, &server.port))
            return usage(QStringLiteral("--listen 需要 HOST:PORT，例如 127.0.0.1:7400"));
        server.certificateFile = parser.value(certOption);
        server.keyFile = parser.value(keyOption);
        bool ok = false;
        options.quoteIntervalMs = parser.value(quoteOption).toInt(&ok);
        if (!ok || options.quoteIntervalMs < 100)
            return usage(QStringLiteral("--quote-interval-ms 需要不小于100的整数"));
        return serve(options, server);
    }
    BackendService service(options);
    QString error;
    if (!service.open(&error)) {
        err << "tzbackend: " << error << '\n';
        return Refused;
    }
    QTextStream(stdout) << service.summary() << '\n';
    return Ok;
}
