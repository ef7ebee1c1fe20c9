// The PostgreSQL client library (libpq and, through it, its TLS, Kerberos
// and LDAP libraries) is loaded when a server store first needs it, not at
// start-up: a PC on an embedded store never maps those libraries (some 5 MB
// of a window's memory). Each function below has libpq's own signature and
// calls the library's function of that name.
//
// Should the library be missing, the calls that start a connection answer
// as libpq does without memory (no connection; a parse with no options) and
// the calls on no connection say why: "Cannot load libpq.so.5: ...".
#include <dlfcn.h>
#include <libpq-fe.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// The static handle makes the load happen once, on the first call from any thread. A failed load
// is remembered too and not tried again. RTLD_LOCAL keeps the library's names out of the global
// scope, where the functions below carry the same ones; RTLD_NOW makes an unresolved function show
// here and not in a later call.
void* library() {
    static void* const handle = dlopen("libpq.so.5", RTLD_NOW | RTLD_LOCAL);
    return handle;
}

// Made once and kept until the process ends, so the functions below can hand out pointers into it.
const std::string& loadError() {
    static const std::string text = [] {
        if (library()) return std::string();
        // dlerror keeps its text per thread and gives it once, so a thread other than the one that
        // tried the load may get null here.
        const char* why = dlerror();
        return "Cannot load libpq.so.5: " + std::string(why ? why : "not found") + "\n";
    }();
    return text;
}

// Null when the library is missing and also when it lacks the name; callers take their fallback in
// both cases.
template <typename F>
F symbol(const char* name) {
    void* lib = library();
    return lib ? reinterpret_cast<F>(dlsym(lib, name)) : nullptr;
}

}  // namespace

// Calls the library's NAME with ARGS; without the library, gives FALLBACK.
#define PQ_CALL(name, fallback, ...)                                            \
    static const auto f = symbol<decltype(&name)>(#name);                       \
    if (!f) return fallback;                                                    \
    return f(__VA_ARGS__)

extern "C" {

// As in each function made with PQ_CALL, the static pointer is looked up at the first call and
// kept, so later calls cost one test and one jump.
PGconn* PQconnectdb(const char* conninfo) { PQ_CALL(PQconnectdb, nullptr, conninfo); }
PGconn* PQconnectdbParams(const char* const* keywords, const char* const* values, int expand_dbname) {
    PQ_CALL(PQconnectdbParams, nullptr, keywords, values, expand_dbname);
}
PGconn* PQconnectStartParams(const char* const* keywords, const char* const* values, int expand_dbname) {
    PQ_CALL(PQconnectStartParams, nullptr, keywords, values, expand_dbname);
}
// Written out because the caller's error text must be set before the null return.
PQconninfoOption* PQconninfoParse(const char* conninfo, char** errmsg) {
    static const auto f = symbol<decltype(&PQconninfoParse)>("PQconninfoParse");
    if (!f) {
        // A copy from malloc, because the caller releases it with PQfreemem, which without the
        // library calls free.
        if (errmsg) *errmsg = strdup(loadError().c_str());
        return nullptr;
    }
    return f(conninfo, errmsg);
}
PQconninfoOption* PQconninfo(PGconn* conn) { PQ_CALL(PQconninfo, nullptr, conn); }
// The empty fallback turns the macro's first return into a plain one. Without the library no
// options were handed out, so there is nothing to release.
void PQconninfoFree(PQconninfoOption* connOptions) { PQ_CALL(PQconninfoFree, , connOptions); }
void PQfreemem(void* ptr) {
    static const auto f = symbol<decltype(&PQfreemem)>("PQfreemem");
    if (!f) return std::free(ptr);  // the load error's text
    f(ptr);
}
void PQfinish(PGconn* conn) { PQ_CALL(PQfinish, , conn); }
void PQreset(PGconn* conn) { PQ_CALL(PQreset, , conn); }
// The answer libpq itself gives for a null connection, so a caller that tests the status after
// connecting takes its usual error path.
ConnStatusType PQstatus(const PGconn* conn) { PQ_CALL(PQstatus, CONNECTION_BAD, conn); }
char* PQerrorMessage(const PGconn* conn) {
    // The cast only fits libpq's signature: the text is shared by all callers, who must neither
    // change nor free it.
    PQ_CALL(PQerrorMessage, const_cast<char*>(loadError().c_str()), conn);
}
char* PQhost(const PGconn* conn) { PQ_CALL(PQhost, nullptr, conn); }
// libpq's own value for a connection without a socket; 0 would be a valid descriptor.
int PQsocket(const PGconn* conn) { PQ_CALL(PQsocket, -1, conn); }
int PQsslInUse(PGconn* conn) { PQ_CALL(PQsslInUse, 0, conn); }
const char* PQparameterStatus(const PGconn* conn, const char* paramName) {
    PQ_CALL(PQparameterStatus, nullptr, conn, paramName);
}

PGresult* PQexec(PGconn* conn, const char* query) { PQ_CALL(PQexec, nullptr, conn, query); }
PGresult* PQexecParams(PGconn* conn, const char* command, int nParams, const Oid* paramTypes,
                       const char* const* paramValues, const int* paramLengths, const int* paramFormats,
                       int resultFormat) {
    PQ_CALL(PQexecParams, nullptr, conn, command, nParams, paramTypes, paramValues, paramLengths, paramFormats,
            resultFormat);
}
PGresult* PQprepare(PGconn* conn, const char* stmtName, const char* query, int nParams, const Oid* paramTypes) {
    PQ_CALL(PQprepare, nullptr, conn, stmtName, query, nParams, paramTypes);
}
PGresult* PQexecPrepared(PGconn* conn, const char* stmtName, int nParams, const char* const* paramValues,
                         const int* paramLengths, const int* paramFormats, int resultFormat) {
    PQ_CALL(PQexecPrepared, nullptr, conn, stmtName, nParams, paramValues, paramLengths, paramFormats,
            resultFormat);
}
PGresult* PQdescribePrepared(PGconn* conn, const char* stmt) { PQ_CALL(PQdescribePrepared, nullptr, conn, stmt); }
// Here 0 means that the query was not sent, as in libpq; the same holds for the two other calls
// below that fall back to 0 before PQgetResult.
int PQsendQuery(PGconn* conn, const char* query) { PQ_CALL(PQsendQuery, 0, conn, query); }
int PQsendQueryPrepared(PGconn* conn, const char* stmtName, int nParams, const char* const* paramValues,
                        const int* paramLengths, const int* paramFormats, int resultFormat) {
    PQ_CALL(PQsendQueryPrepared, 0, conn, stmtName, nParams, paramValues, paramLengths, paramFormats,
            resultFormat);
}
int PQsetSingleRowMode(PGconn* conn) { PQ_CALL(PQsetSingleRowMode, 0, conn); }
// Null also means that no results are left, so a loop that reads results until null ends at once.
PGresult* PQgetResult(PGconn* conn) { PQ_CALL(PQgetResult, nullptr, conn); }

void PQclear(PGresult* res) { PQ_CALL(PQclear, , res); }
// A null result counts as a failed statement, which is what PQexec and its kin give without the
// library.
ExecStatusType PQresultStatus(const PGresult* res) { PQ_CALL(PQresultStatus, PGRES_FATAL_ERROR, res); }
char* PQresultErrorMessage(const PGresult* res) {
    PQ_CALL(PQresultErrorMessage, const_cast<char*>(loadError().c_str()), res);
}
char* PQresultErrorField(const PGresult* res, int fieldcode) { PQ_CALL(PQresultErrorField, nullptr, res, fieldcode); }
char* PQcmdStatus(PGresult* res) { PQ_CALL(PQcmdStatus, nullptr, res); }
char* PQcmdTuples(PGresult* res) { PQ_CALL(PQcmdTuples, nullptr, res); }
// With no rows and no fields, loops over a result do nothing.
int PQntuples(const PGresult* res) { PQ_CALL(PQntuples, 0, res); }
int PQnfields(const PGresult* res) { PQ_CALL(PQnfields, 0, res); }
int PQnparams(const PGresult* res) { PQ_CALL(PQnparams, 0, res); }
char* PQfname(const PGresult* res, int field_num) { PQ_CALL(PQfname, nullptr, res, field_num); }
Oid PQftable(const PGresult* res, int field_num) { PQ_CALL(PQftable, InvalidOid, res, field_num); }
Oid PQftype(const PGresult* res, int field_num) { PQ_CALL(PQftype, InvalidOid, res, field_num); }
char* PQgetvalue(const PGresult* res, int tup_num, int field_num) {
    PQ_CALL(PQgetvalue, nullptr, res, tup_num, field_num);
}
// Answers that the value is NULL, so a caller that asks this first does not go on to use the null
// pointer from PQgetvalue.
int PQgetisnull(const PGresult* res, int tup_num, int field_num) { PQ_CALL(PQgetisnull, 1, res, tup_num, field_num); }
int PQgetlength(const PGresult* res, int tup_num, int field_num) { PQ_CALL(PQgetlength, 0, res, tup_num, field_num); }
// The fallback leaves retbuflen as it was, so the length means something only when the returned
// pointer is not null.
unsigned char* PQunescapeBytea(const unsigned char* strtext, size_t* retbuflen) {
    PQ_CALL(PQunescapeBytea, nullptr, strtext, retbuflen);
}

}  // extern "C"
