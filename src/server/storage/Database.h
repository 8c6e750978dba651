#pragma once
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <type_traits>
#include <variant>
#include <vector>

#include "core/DataPacket.h"
#include "core/DateTime.h"

// The server's one view of its database, whichever engine holds it. Domain code writes
// portable SQL with "?" placeholders and reads columns as this project's own values;
// the SQLite and PostgreSQL drivers behind it are the only code that knows an engine.
namespace krv::server::db {

// A timestamp parameter. A plain DateTime binds as a date, the far more common case,
// so a stray time of day never slips into a date column.
struct Timestamp {
    DateTime value;
};

// Bytes that are not text (an encoded packet).
struct Blob {
    std::string bytes;
};

class Param {
public:
    using Value = std::variant<std::monostate, bool, int64_t, double, std::string, DateTime, Timestamp, Blob>;

    Param(std::nullptr_t) {}
    Param(bool v) : v_(v) {}
    Param(int v) : v_(int64_t(v)) {}
    Param(int64_t v) : v_(v) {}
    Param(double v) : v_(v) {}
    Param(const char* v) : v_(std::string(v)) {}
    Param(std::string v) : v_(std::move(v)) {}
    Param(std::string_view v) : v_(std::string(v)) {}
    Param(DateTime v);  // a date: throws std::logic_error when it has a time of day
    Param(Timestamp v) : v_(v) {}
    Param(Blob v) : v_(std::move(v)) {}

    const Value& value() const { return v_; }

private:
    Value v_;
};

using Params = std::vector<Param>;

// One result row, valid only inside the callback that receives it. Columns count from 0.
class ResultRow {
public:
    virtual ~ResultRow() = default;
    virtual int size() const = 0;
    virtual bool isNull(int column) const = 0;
    virtual std::string text(int column) const = 0;
    virtual int64_t integer(int column) const = 0;
    virtual double real(int column) const = 0;
    virtual bool boolean(int column) const = 0;
    virtual std::string blob(int column) const = 0;
    DateTime dateTime(int column) const;  // a date or a timestamp column
};

// The column types a migration writes, and the checks a text column needs, in each
// engine's words.
struct Dialect {
    std::string date;  // column definitions, NOT NULL included; "{}" stands for the column name
    std::string timestamp;
    std::string onlyLettersAndDigits;  // a condition on "{}"
    std::string onlyDigits;
    std::string real;               // double precision
    std::string bigint;             // at least 64 bits
    std::string blob;               // bytes
    std::string identity;           // an integer primary key numbered by the database
    std::string now;                // the current local timestamp, as a column default
    std::string keyedTableOptions;  // after the closing parenthesis of a table with a primary key
};

// A write could not go through because another transaction got in its way (a
// serialization failure, a deadlock, a database locked for too long). write() runs the
// work again; only after several tries does it reach the caller.
struct Conflict : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The database cannot be reached, or the connection was lost mid-statement. The
// statement failed and its transaction is gone; the next statement connects again.
struct Unavailable : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// How a write transaction stands against the others.
enum class WriteKind {
    // Reads and writes as if no other transaction ran meanwhile (SERIALIZABLE on
    // PostgreSQL); a transaction that could not be is a Conflict, and runs again.
    Serializable,
    // Also keeps out every other exclusive write of every process on the database until it
    // ends: migrations and seeding.
    Exclusive,
    // Writes rows that no other transaction reads to decide anything (its own server-held
    // lists): nothing to serialize against, so concurrent ones never conflict.
    Independent,
    // An Independent write that a read may skip (the last-use date of a list): it never waits
    // for a lock another writer holds; then it is a Conflict at once, with no retry.
    IfFree,
    // Work that belongs to some kitchens (or logistic operators): its first step claims them
    // with Connection::claim, and whatever it reads after is as they were left by the last
    // holder (READ COMMITTED on PostgreSQL). Work on different kitchens never meets, so it
    // never fails for the other's sake; work on the same kitchen waits its turn.
    Claimed,
};

// What a Claimed write claims: the kitchens whose requisitions and orders it reads and
// writes, or the logistic operators whose forecast it replaces.
enum class ClaimKind { Kitchen = 1, Supplier = 2 };

// One connection to the database, used by one thread at a time.
class Connection {
public:
    using RowHandler = std::function<void(const ResultRow&)>;

    virtual ~Connection() = default;

    // Runs one statement with its "?" parameters bound in order, calling onRow for each
    // result row; returns the number of rows it changed.
    virtual int64_t run(std::string_view sql, const Params& params, const RowHandler& onRow) = 0;
    // Several statements without parameters: migrations.
    virtual void script(std::string_view sql) = 0;
    virtual const Dialect& dialect() const = 0;
    // Inside a Claimed write, before anything it decides on is read: waits until no other
    // transaction holds any of these codes, and holds them until this one ends. Called once
    // per transaction with every code it needs, so that all claim in one order and none
    // waits for another that waits for it.
    virtual void claim(ClaimKind kind, std::vector<std::string> codes) = 0;

    int64_t execute(std::string_view sql, const Params& params = {}) { return run(sql, params, nullptr); }
    void each(std::string_view sql, const Params& params, const RowHandler& onRow) { run(sql, params, onRow); }
    // The first column of the first row; nullopt when there is no row or it is null.
    std::optional<int64_t> integer(std::string_view sql, const Params& params = {});
    std::optional<std::string> text(std::string_view sql, const Params& params = {});
    // The rows of a query as a packet with these fields: column i fills field i, read as
    // the field's type. The field list is the packet's contract with the client.
    DataPacket packet(std::string_view sql, const Params& params, std::vector<FieldDef> fields);

    // Runs `work` in one transaction: all of it is committed, or, when it throws, none
    // of it. On a Conflict the transaction is rolled back and `work` runs again, so it
    // must keep its effects inside the database. A write inside a write joins the outer
    // transaction.
    template <class Work>
    decltype(auto) write(Work&& work, WriteKind kind = WriteKind::Serializable) {
        if (inTransaction_) return work(*this);
        for (int attempt = 1;; ++attempt) {
            try {
                Transaction transaction(*this, kind);
                if constexpr (std::is_void_v<decltype(work(*this))>) {
                    work(*this);
                    transaction.commit();
                    return;
                } else {
                    decltype(auto) result = work(*this);
                    transaction.commit();
                    return result;
                }
            } catch (const Conflict&) {
                if (attempt == kWriteAttempts || kind == WriteKind::IfFree) throw;
                pauseBeforeRetry(attempt);
            }
        }
    }

    bool inTransaction() const { return inTransaction_; }

protected:
    virtual void begin(WriteKind kind) = 0;
    virtual void commit() = 0;
    virtual void rollback() noexcept = 0;

private:
    static constexpr int kWriteAttempts = 8;
    static void pauseBeforeRetry(int attempt);

    class Transaction {
    public:
        Transaction(Connection& c, WriteKind kind);
        ~Transaction();
        void commit();

    private:
        Connection& connection_;
        bool open_ = true;
    };

    bool inTransaction_ = false;
};

// The database of a running server: one connection per thread that touches it, opened
// on first use, so statements never cross threads and readers run side by side.
class Database {
public:
    virtual ~Database() = default;
    Connection& connection();                            // the calling thread's
    virtual const std::string& description() const = 0;  // for messages: a path, or a URL without password
    // How many threads of a server are worth giving to writing methods: beyond it, writers
    // only queue on the engine's locks.
    virtual unsigned writersAtOnce() const = 0;

protected:
    virtual std::unique_ptr<Connection> connect() = 0;

private:
    std::mutex mutex_;
    std::map<std::thread::id, std::unique_ptr<Connection>> connections_;
};

bool isPostgresUrl(std::string_view target);
// "postgresql://user:password@host:port/name" (or "postgres://…") opens PostgreSQL;
// anything else is the path of an SQLite file, created when missing. Throws Unavailable
// with a Portuguese text when the database cannot be opened.
std::unique_ptr<Database> openDatabase(const std::string& target);

}  // namespace krv::server::db
