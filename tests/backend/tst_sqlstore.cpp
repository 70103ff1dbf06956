// The portfolio store on either database: how a database is named, what a refused
// connection tells, names that SQL would choke on if they were ever spliced in, and the
// refusals of duplicates. On PostgreSQL (TZ_TEST_PG_URL, see run_pg.sh) also what several
// back ends on one database must not do twice: apply a schema step, seed the demo data,
// hand out a number.

#include "databaseaddress.h"
#include "demoseed.h"
#include "migrations.h"
#include "securitycatalog.h"
#include "sqlportfoliostore.h"
#include "testdatabase.h"
#include "tzcore.h"

#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>
#include <atomic>
#include <memory>
#include <thread>

class tst_SqlStore : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void addressesReadAsLibpqDoes();
    void stepsInPostgresTypes();
    void duplicatesRefusedByName();
    void awkwardNamesStoredExactly();
    void twoBackEndsStartingTogether();
    void numbersNeverHandedOutTwice();

private:
    bool open(SqlPortfolioStore &store);
    qint64 scalar(const QString &sql);

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<TestDatabase> m_database;
    QString m_address;
};

void tst_SqlStore::initTestCase()
{
    TzCore::setDataDir(QStringLiteral(TZ_SOURCE_DATA_DIR));
    // Loaded once here rather than by two seeding threads at once.
    QVERIFY(!SecurityCatalog::instance().all().empty());
}

void tst_SqlStore::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_database = std::make_unique<TestDatabase>(m_dir->path());
    m_address = m_database->create();
    QVERIFY(!m_address.isEmpty());
}

void tst_SqlStore::cleanup()
{
    m_database.reset();
    m_dir.reset();
}

bool tst_SqlStore::open(SqlPortfolioStore &store)
{
    QString error;
    if (store.open(m_address, &error))
        return true;
    qWarning() << error;
    return false;
}

qint64 tst_SqlStore::scalar(const QString &sql)
{
    qint64 value = -1;
    {
        QSqlQuery query(TestDatabase::connect(m_address, QStringLiteral("inspect")));
        if (query.exec(sql) && query.next())
            value = query.value(0).toLongLong();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("inspect"));
    return value;
}

void tst_SqlStore::addressesReadAsLibpqDoes()
{
    DatabaseAddress a;
    QString error;
    QVERIFY(DatabaseAddress::parse(QStringLiteral("/data/tz.sqlite"), &a, &error));
    QVERIFY(!a.postgres);
    QCOMPARE(a.path, QStringLiteral("/data/tz.sqlite"));

    // Percent-decoded user, password and database; the password never shown.
    QVERIFY(DatabaseAddress::parse(
        QStringLiteral("postgresql://tr%40der:p%40ss%3Aw%2Fd@db1:6543/tz%E4%BA%A4%E6%98%93"
                       "?sslmode=require&options=-c%20search_path%3Dx"),
        &a, &error));
    QCOMPARE(a.userName, QStringLiteral("tr@der"));
    QCOMPARE(a.password, QStringLiteral("p@ss:w/d"));
    QCOMPARE(a.host, QStringLiteral("db1"));
    QCOMPARE(a.port, 6543);
    QCOMPARE(a.databaseName, QStringLiteral("tz交易"));
    QCOMPARE(a.connectOptions(),
             QStringLiteral("sslmode='require';options='-c search_path=x';connect_timeout=10"));
    QCOMPARE(a.displayName(), QStringLiteral("postgresql://tr%40der@db1:6543/tz交易"
                                             "?sslmode=require&options=-c search_path%3Dx"));
    QCOMPARE(a.serverText(), QStringLiteral("服务器db1:6543，数据库tz交易，用户tr@der"));

    // A Unix socket folder; query parameters override the parts before them.
    QVERIFY(DatabaseAddress::parse(
        QStringLiteral("postgres://u@ignored/tz?host=/var/run/postgresql&port=5433&user=v"
                       "&connect_timeout=3&application_name=it's"),
        &a, &error));
    QCOMPARE(a.host, QStringLiteral("/var/run/postgresql"));
    QCOMPARE(a.port, 5433);
    QCOMPARE(a.userName, QStringLiteral("v"));
    QCOMPARE(a.connectOptions(),
             QStringLiteral("connect_timeout='3';application_name='it\\'s'"));
    QCOMPARE(a.displayName(),
             QStringLiteral("postgresql://v@:5433/tz?host=/var/run/postgresql"
                            "&connect_timeout=3&application_name=it's"));

    // Every part may be left out; libpq's defaults stand in.
    QVERIFY(DatabaseAddress::parse(QStringLiteral("postgresql://"), &a, &error));
    QVERIFY(a.postgres && a.host.isEmpty() && a.port == -1 && a.databaseName.isEmpty());

    // What cannot be read or reached is told without the password.
    for (const QString &bad : {QStringLiteral("postgresql://u:secret@h:port/tz"),
                               QStringLiteral("postgresql://u:secret@h/tz?port=0"),
                               QStringLiteral("postgresql://u:secret@h/tz?options=a;b")}) {
        QVERIFY2(!DatabaseAddress::parse(bad, &a, &error), qPrintable(bad));
        QVERIFY2(error.startsWith(QStringLiteral("数据库地址无效：")), qPrintable(error));
        QVERIFY2(!error.contains(QLatin1String("secret")), qPrintable(error));
    }
    SqlPortfolioStore store(QStringLiteral("refused"));
    QVERIFY(!store.open(QStringLiteral("postgresql://trader:secret@127.0.0.1:1/tzdb"), &error));
    QVERIFY2(error.startsWith(QStringLiteral("无法连接PostgreSQL数据库（服务器127.0.0.1:1，"
                                             "数据库tzdb，用户trader）：")),
             qPrintable(error));
    QVERIFY2(!error.contains(QLatin1String("secret")), qPrintable(error));
}

void tst_SqlStore::stepsInPostgresTypes()
{
    QCOMPARE(Migrations::postgresStatement(QStringLiteral(
                 "CREATE TABLE t ( id INTEGER PRIMARY KEY,"
                 " user_id INTEGER NOT NULL REFERENCES users(id), line_no INTEGER NOT NULL,"
                 " strategy_id INTEGER REFERENCES strategies(id), paid INTEGER,"
                 " hash TEXT, weight DOUBLE PRECISION)")),
             QStringLiteral("CREATE TABLE t ( id BIGINT GENERATED BY DEFAULT AS IDENTITY"
                            " PRIMARY KEY, user_id BIGINT NOT NULL REFERENCES users(id),"
                            " line_no INTEGER NOT NULL, strategy_id BIGINT REFERENCES"
                            " strategies(id), paid INTEGER, hash TEXT COLLATE \"C\","
                            " weight DOUBLE PRECISION)"));
    // A key that refers to another table's row is no identity of its own.
    QCOMPARE(Migrations::postgresStatement(QStringLiteral(
                 "CREATE TABLE c ( user_id INTEGER PRIMARY KEY REFERENCES users(id))")),
             QStringLiteral("CREATE TABLE c ( user_id BIGINT PRIMARY KEY REFERENCES users(id))"));
}

void tst_SqlStore::duplicatesRefusedByName()
{
    SqlPortfolioStore store(QStringLiteral("store"));
    QVERIFY(open(store));
    QString error;
    qint64 user = -1;
    PortfolioRecord dividend, growth;
    dividend.name = QStringLiteral("红利");
    growth.name = QStringLiteral("成长");
    StrategyRecord label{QString(), QStringLiteral("默认"), QString(), QString()};
    PortfolioLine line;
    line.securityId = QStringLiteral("600519");
    line.exchange = QStringLiteral("SH");
    PortfolioRef ref;
    int failed = -1;
    QVERIFY(store.begin(&error));
    QVERIFY2(store.ensureUser(QStringLiteral("a"), &user, &error)
                 && store.createPortfolio(user, &dividend, &error)
                 && store.createStrategy(user, &label, &error)
                 && store.findPortfolio(dividend.portfolioNo, &ref, &error)
                 && store.addLines(ref.id, {line}, &failed, &error),
             qPrintable(error));

    // Each refusal names what exists, and the transaction goes on after it.
    PortfolioRecord again = dividend;
    QVERIFY(!store.createPortfolio(user, &again, &error));
    QCOMPARE(error, QStringLiteral("组合名称已存在：红利"));
    QVERIFY2(store.createPortfolio(user, &growth, &error), qPrintable(error));
    growth.name = dividend.name;
    QVERIFY(!store.updatePortfolio(user, growth, &error));
    QCOMPARE(error, QStringLiteral("组合名称已存在：红利"));
    StrategyRecord sameLabel = label;
    QVERIFY(!store.createStrategy(user, &sameLabel, &error));
    QCOMPARE(error, QStringLiteral("策略名称已存在：默认"));
    QVERIFY(!store.addLines(ref.id, {line}, &failed, &error));
    QCOMPARE(error, QStringLiteral("组合中已有证券：600519（SH）"));
    QVERIFY2(store.commit(&error), qPrintable(error));

    QList<PortfolioRecord> list;
    QVERIFY(store.portfolios(user, &list, &error));
    QCOMPARE(list.size(), 2);
    QCOMPARE(list.at(0).lines.size(), 1);
    QCOMPARE(list.at(1).name, QStringLiteral("成长"));
}

void tst_SqlStore::awkwardNamesStoredExactly()
{
    QString longName;
    while (longName.size() < 10000)
        longName += QStringLiteral("'\";--\\组合?$1 ");
    longName.truncate(10000);
    const QStringList names = {
        QStringLiteral("a'b\"c;d"),
        QStringLiteral("x'); DROP TABLE portfolios; --"),
        QStringLiteral("\\' \\\\ \\n"),
        QStringLiteral("? :name $1 %s @p"),
        QStringLiteral("组合—测试🙂\t末"),
        longName,
    };
    SqlPortfolioStore store(QStringLiteral("store"));
    QVERIFY(open(store));
    QString error;
    qint64 user = -1;
    QVERIFY(store.begin(&error));
    QVERIFY2(store.ensureUser(names.at(1), &user, &error), qPrintable(error));
    for (const QString &name : names) {
        StrategyRecord label;
        label.name = name;
        PortfolioRecord portfolio;
        portfolio.name = name;
        portfolio.extension = name;
        QVERIFY2(store.createStrategy(user, &label, &error), qPrintable(error));
        portfolio.strategyNo = label.strategyNo;
        QVERIFY2(store.createPortfolio(user, &portfolio, &error), qPrintable(error));
        // Lines travel to the database as JSON: texts, a quantity past a double's exact
        // integers and fractions that print long must come back as they went.
        PortfolioRef ref;
        PortfolioLine line;
        line.securityId = name;
        line.exchange = QStringLiteral("SH");
        line.entrustProp = name;
        line.tradeQty = (Q_INT64_C(1) << 53) + 1;
        line.positionWeight = 0.1 + 0.2;
        line.customerPrice = 1e-7;
        PortfolioLine later = line;
        later.securityId += QStringLiteral("2");
        int failed = -1;
        QVERIFY2(store.findPortfolio(portfolio.portfolioNo, &ref, &error)
                     && store.addLines(ref.id, {line}, &failed, &error), qPrintable(error));
        line.tradeQty += 2;
        line.limitPrice = 12345.678;
        QVERIFY2(store.replaceLines(ref.id, {later, line}, &error), qPrintable(error));
    }
    QVERIFY2(store.commit(&error), qPrintable(error));

    qint64 found = -1;
    QVERIFY(store.findUser(names.at(1), &found, &error));
    QCOMPARE(found, user);
    QList<PortfolioRecord> list;
    QVERIFY(store.portfolios(user, &list, &error));
    QCOMPARE(list.size(), names.size());
    for (int i = 0; i < names.size(); ++i) {
        QCOMPARE(list.at(i).name, names.at(i));
        QCOMPARE(list.at(i).strategyName, names.at(i));
        QCOMPARE(list.at(i).extension, names.at(i));
        const QList<PortfolioLine> &lines = list.at(i).lines;
        QCOMPARE(lines.size(), 2);
        QCOMPARE(lines.at(0).securityId, names.at(i));
        QCOMPARE(lines.at(0).entrustProp, names.at(i));
        QCOMPARE(lines.at(0).tradeQty, (Q_INT64_C(1) << 53) + 3);
        QCOMPARE(lines.at(0).positionWeight, 0.1 + 0.2);
        QCOMPARE(lines.at(0).customerPrice, 1e-7);
        QCOMPARE(lines.at(0).limitPrice, 12345.678);
        QCOMPARE(lines.at(1).securityId, names.at(i) + QStringLiteral("2"));
    }
}

void tst_SqlStore::twoBackEndsStartingTogether()
{
    if (!TestDatabase::onPostgres())
        QSKIP("one SQLite file has one back end; two on one database need PostgreSQL");
    // Both open the new database at the same moment, migrate and seed it.
    std::atomic<int> waiting{2};
    QString errors[2];
    QString written[2];
    const auto start = [&](int i) {
        SqlPortfolioStore store(QStringLiteral("backend-%1").arg(i));
        for (--waiting; waiting > 0;)
            std::this_thread::yield();
        if (!store.open(m_address, &errors[i]))
            return;
        DemoSeed::seedIfDue(store, &written[i], &errors[i]);
    };
    std::thread first(start, 0);
    std::thread second(start, 1);
    first.join();
    second.join();
    QVERIFY2(errors[0].isEmpty() && errors[1].isEmpty(),
             qPrintable(errors[0] + QLatin1Char('|') + errors[1]));
    QCOMPARE(scalar(QStringLiteral("SELECT COUNT(DISTINCT version) FROM schema_version")),
             Migrations::latestVersion());
    QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM schema_version")),
             Migrations::latestVersion());
    QCOMPARE(written[0].isEmpty() + written[1].isEmpty(), 1);
    QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM users")), 1);
    QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM portfolios")), 5);
    QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM accounts")), 2);
}

void tst_SqlStore::numbersNeverHandedOutTwice()
{
    if (!TestDatabase::onPostgres())
        QSKIP("one SQLite file has one writer at a time; two connections need PostgreSQL");
    SqlPortfolioStore store(QStringLiteral("first"));
    QVERIFY(open(store));
    QString error;
    qint64 user = -1;
    QVERIFY(store.begin(&error) && store.ensureUser(QStringLiteral("a"), &user, &error)
            && store.commit(&error));

    // A second back end asks for a number while the first one's request, which took
    // one, is still open: it waits, and then takes the next one.
    enum Stage { Starting, SecondOpen, FirstHasNumber, SecondDone };
    std::atomic<int> stage{Starting};
    QString theirNumber;
    QString theirError;
    std::thread other([&] {
        SqlPortfolioStore second(QStringLiteral("second"));
        PortfolioRecord theirs;
        theirs.name = QStringLiteral("second");
        if (second.open(m_address, &theirError)) {
            stage = SecondOpen;
            while (stage != FirstHasNumber)
                std::this_thread::yield();
            if (second.begin(&theirError) && second.createPortfolio(user, &theirs, &theirError)
                && second.commit(&theirError))
                theirNumber = theirs.portfolioNo;
        }
        stage = SecondDone;
    });
    static_cast<void>(QTest::qWaitFor([&] { return stage != Starting; }, 10000));
    PortfolioRecord mine;
    mine.name = QStringLiteral("first");
    const bool took = store.begin(&error) && store.createPortfolio(user, &mine, &error);
    stage = FirstHasNumber;
    QTest::qWait(300);
    const bool waited = stage != SecondDone;
    const bool committed = took && store.commit(&error);
    other.join();
    QVERIFY2(committed, qPrintable(error));
    QVERIFY2(theirError.isEmpty(), qPrintable(theirError));
    QVERIFY(waited);
    QCOMPARE(theirNumber.toLongLong(), mine.portfolioNo.toLongLong() + 1);
}

QTEST_GUILESS_MAIN(tst_SqlStore)

#include "tst_sqlstore.moc"
