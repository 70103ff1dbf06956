#pragma once

#include <QList>
#include <QPair>
#include <QSqlDatabase>
#include <QString>

// Where the back end keeps its data, as the operator names it: the path of a SQLite file,
// or a PostgreSQL server and database as a URL the way libpq reads one:
//   postgresql://user:password@host:port/dbname?parameter=value&...
// (postgres:// too; every part may be left out, libpq then takes its defaults and the PG*
// environment variables). User, password and database name are percent-decoded.
// ?host=/path/to/socketdir reaches the server through a Unix socket; further parameters
// (sslmode, connect_timeout, options, application_name, ...) go to libpq unchanged.
struct DatabaseAddress
{
    bool postgres = false;
    QString path;          // SQLite: the file
    QString host;          // PostgreSQL: host name, address or socket folder; empty: default
    int port = -1;         // -1: default
    QString databaseName;  // empty: libpq's default, the user name
    QString userName;
    QString password;
    QList<QPair<QString, QString>> parameters;  // further libpq parameters, decoded

    static bool isPostgresUrl(const QString &text);
    // Reads a path or a URL. False with a reason (never holding the password) when a URL
    // cannot be read.
    static bool parse(const QString &text, DatabaseAddress *address, QString *error);

    // The address for logs and messages: the path, or the URL without its password.
    QString displayName() const;
    // Server and database for a person to read: "服务器db1:5432，数据库tz，用户trader".
    QString serverText() const;
    // The libpq parameters beyond host, port, database, user and password, as the QPSQL
    // driver takes them.
    QString connectOptions() const;
    // A connection of the matching driver under that name, set up but not opened.
    QSqlDatabase addConnection(const QString &connectionName) const;
};
