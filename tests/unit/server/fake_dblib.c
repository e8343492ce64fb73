/* A stand-in client library for the binding layer's tests, built twice: once with the
 * Sybase library's exports and once (FAKE_MICROSOFT) with the Microsoft library's.
 * It records every call in a text log and answers from values the test sets through
 * the fake_* exports. The test opens it first and keeps it open, so that the binding
 * layer's dlopen of the same file gets this very instance and the log outlives the
 * binding layer's unloading. */
#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

/* Default visibility keeps these symbols findable by dlsym even if the library is built with
   hidden visibility. */
#define EXPORT __attribute__((visibility("default")))

typedef int (*err_handler)(void*, int, int, int, char*, char*);
typedef int (*msg_handler)(void*, int32_t, int, int, char*, char*, char*, int);

static char log_text[65536];
static size_t log_length;
static const char* version_text = "fake";
static int version_null;
static int login_fails;
static int open_fails;
static int convert_result = 8;
static int crack_result = 1;
static int32_t date_record[16];
static err_handler error_handler;
static msg_handler message_handler;
/* Only the address counts: dblogin hands it out, and the calls that take a login compare pointers,
   logging "other" for any different one. */
static char login_record[64];
static unsigned char last_source[64];
static int last_source_length;
static char connection_record[64];

struct column {
    unsigned char data[300];
    int length; /* 0: null */
};
/* Read by dbdatlen and dbdata only at indexes 1 to 7, as DB-Library counts columns from 1; entry 0
   can be set but is never returned. */
static struct column columns[8];

static void note(const char* format, ...) __attribute__((format(printf, 1, 2)));
static void note(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    int n = vsnprintf(log_text + log_length, sizeof log_text - log_length, format, args);
    va_end(args);
    /* The entry needs room for its text, a newline and the terminator: a 10-character entry at
       length 0 puts the newline at 10 and the zero at 11, leaving log_length at 11. An entry that
       does not fit leaves log_length alone, so the next one is written over it. */
    if (n > 0 && log_length + (size_t)n + 1 < sizeof log_text) {
        log_length += (size_t)n;
        log_text[log_length++] = '\n';
        log_text[log_length] = 0;
    }
}

/* ---- controls for the test */

EXPORT const char* fake_log(void) { return log_text; }
/* Drops the installed handlers as well as the answers, so fake_raise_error returns -1 until a
   handler is installed again. The bytes in last_source stay, but a length of 0 hides them. */
EXPORT void fake_reset(void)
{
    log_length = 0;
    log_text[0] = 0;
    version_text = "fake";
    version_null = 0;
    login_fails = 0;
    open_fails = 0;
    convert_result = 8;
    crack_result = 1;
    memset(date_record, 0, sizeof date_record);
    memset(columns, 0, sizeof columns);
    last_source_length = 0;
    error_handler = NULL;
    message_handler = NULL;
}
/* Keeps the pointer, not a copy, so the text must outlive its use by dbinit or dbversion. Null
   makes the version query answer NULL. */
EXPORT void fake_set_version(const char* text)
{
    version_text = text;
    version_null = text == NULL;
}
EXPORT void fake_set_login_fails(int fails) { login_fails = fails; }
EXPORT void fake_set_open_fails(int fails) { open_fails = fails; }
EXPORT void fake_set_convert_result(int result) { convert_result = result; }
/* The source bytes of the last dbconvert (at most 64 of them) into out; their count. */
EXPORT int fake_last_source(unsigned char* out, int capacity)
{
    int n = last_source_length < capacity ? last_source_length : capacity;
    memcpy(out, last_source, (size_t)n);
    return n;
}
/* Copies count values, at most 16, and leaves the remaining fields zero; result becomes
   dbdatecrack's return value. */
EXPORT void fake_set_date_record(const int32_t* values, int count, int result)
{
    memset(date_record, 0, sizeof date_record);
    memcpy(date_record, values, sizeof(int32_t) * (size_t)count);
    crack_result = result;
}
/* The caller keeps column within 0 to 7 and length within 300. A length of 0 makes the column
   null, so that dbdata returns NULL for it whatever bytes an earlier call left. */
EXPORT void fake_set_column(int column, const void* data, int length)
{
    columns[column].length = length;
    if (length > 0)
        memcpy(columns[column].data, data, (size_t)length);
}
/* Calls the installed handler directly and passes its answer back; -1 means that none is
   installed. Unlike the failure in dbopen, the error comes with a connection. */
EXPORT int fake_raise_error(int severity, int error, const char* text)
{
    if (!error_handler)
        return -1;
    return error_handler(connection_record, severity, error, 0, (char*)text, (char*)"");
}
EXPORT int fake_handlers_installed(void) { return error_handler != NULL && message_handler != NULL; }

/* ---- the library's exports */

#ifdef FAKE_MICROSOFT
EXPORT const char* dbinit(void)
{
    note("dbinit");
    return version_null ? NULL : version_text;
}
EXPORT void dbfreelogin(void* login)
{
    note("dbfreelogin %s", login == login_record ? "login" : "other");
}
#else
/* Succeeds whatever the version settings are: in this build the version comes from dbversion,
   which is not logged. */
EXPORT int dbinit(void)
{
    note("dbinit");
    return 1;
}
EXPORT const char* dbversion(void) { return version_null ? NULL : version_text; }
EXPORT int dbsetversion(int32_t version)
{
    note("dbsetversion %d", version);
    return 1;
}
EXPORT void dbloginfree(void* login)
{
    note("dbloginfree %s", login == login_record ? "login" : "other");
}
EXPORT int32_t dbconvert_ps(void* connection, int source_type, const unsigned char* source,
                            int32_t source_length, int target_type, unsigned char* target,
                            int32_t target_length, const int32_t* typeinfo)
{
    (void)connection;
    (void)source;
    (void)target;
    /* Precision and scale go into the log so that a test can check what was passed on: {10, 2}
       ends the entry with "p=10 s=2", a null pointer with "none". */
    if (typeinfo)
        note("dbconvert_ps %d %d %d %d p=%d s=%d", source_type, source_length, target_type,
             target_length, typeinfo[0], typeinfo[1]);
    else
        note("dbconvert_ps %d %d %d %d none", source_type, source_length, target_type, target_length);
    /* The target stays untouched; only the returned length claims a conversion. */
    return convert_result;
}
#endif

/* Exported by both, so that a test sees that the Sybase library's is never called. */
EXPORT void dbexit(void) { note("dbexit"); }

/* Returns the handler it replaces, so a caller can put it back later; NULL uninstalls. Nothing is
   logged. */
EXPORT err_handler dberrhandle(err_handler handler)
{
    err_handler previous = error_handler;
    error_handler = handler;
    return previous;
}
EXPORT msg_handler dbmsghandle(msg_handler handler)
{
    msg_handler previous = message_handler;
    message_handler = handler;
    return previous;
}
EXPORT int dbsetlogintime(int seconds)
{
    note("dbsetlogintime %d", seconds);
    return 1;
}
EXPORT int dbsettime(int seconds)
{
    note("dbsettime %d", seconds);
    return 1;
}
EXPORT void* dblogin(void)
{
    note("dblogin");
    return login_fails ? NULL : login_record;
}
EXPORT int dbsetlname(void* login, const char* value, int item)
{
    note("dbsetlname %d %s%s", item, value ? value : "(null)", login == login_record ? "" : " other");
    return 1;
}
EXPORT void* dbopen(void* login, const char* server)
{
    note("dbopen %s%s", server ? server : "(null)", login == login_record ? "" : " other");
    /* The handler runs inside this call, before NULL is returned, and gets a null connection
       because none exists yet. Its answer is ignored. */
    if (open_fails) {
        if (error_handler)
            error_handler(NULL, 2, 20013, 0, (char*)"unknown host", (char*)"");
        return NULL;
    }
    return connection_record;
}
/* Returns 0, DB-Library's FAIL, as dbsqlexec does, while dbcmd succeeds. */
EXPORT int dbuse(void* connection, const char* name)
{
    (void)connection;
    note("dbuse %s", name);
    return 0;
}
EXPORT int dbcmd(void* connection, const char* text)
{
    (void)connection;
    note("dbcmd %s", text);
    return 1;
}
EXPORT int dbsqlexec(void* connection)
{
    (void)connection;
    note("dbsqlexec");
    return 0;
}
/* 2 is DB-Library's NO_MORE_RESULTS, so a loop over result sets ends at its first call. */
EXPORT int dbresults(void* connection)
{
    (void)connection;
    return 2;
}
EXPORT int dbrows(void* connection)
{
    (void)connection;
    return 0;
}
/* -2 is DB-Library's NO_MORE_ROWS: no row is ever delivered, though column values can be set. */
EXPORT int dbnextrow(void* connection)
{
    (void)connection;
    return -2;
}
EXPORT int32_t dbdatlen(void* connection, int column)
{
    (void)connection;
    return column > 0 && column < 8 ? columns[column].length : -1;
}
EXPORT unsigned char* dbdata(void* connection, int column)
{
    (void)connection;
    if (column <= 0 || column >= 8 || columns[column].length == 0)
        return NULL;
    return columns[column].data;
}
EXPORT int32_t dbcount(void* connection)
{
    (void)connection;
    return 0;
}
/* Fails each time and leaves the buffer as it was; the log entry is its only effect. */
EXPORT int32_t dbreadpage(void* connection, const char* database, int32_t page, unsigned char* buffer)
{
    (void)connection;
    (void)buffer;
    note("dbreadpage %s %d", database, page);
    return -1;
}
EXPORT int32_t dbconvert(void* connection, int source_type, const unsigned char* source,
                         int32_t source_length, int target_type, unsigned char* target,
                         int32_t target_length)
{
    (void)connection;
    /* A null source or a length of 0 or less, such as -1 for terminated text, records no bytes; a
       length of 100 is cut to 64. */
    last_source_length = source && source_length > 0 ? (source_length < 64 ? source_length : 64) : 0;
    if (last_source_length > 0)
        memcpy(last_source, source, (size_t)last_source_length);
    /* The first two target bytes are logged as the caller left them, since a numeric target holds
       its precision and scale there. A non-null target therefore needs at least two readable
       bytes. */
    note("dbconvert %d %d %d %d t0=%d t1=%d", source_type, source_length, target_type,
         target_length, target ? target[0] : -1, target ? target[1] : -1);
    return convert_result;
}
EXPORT unsigned char dbwillconvert(int source_type, int target_type)
{
    note("dbwillconvert %d %d", source_type, target_type);
    return 1;
}
EXPORT int dbdatecrack(void* connection, int32_t* record, const int32_t* datetime)
{
    (void)connection;
    note("dbdatecrack %d %d", datetime[0], datetime[1]);
#ifdef FAKE_MICROSOFT
    /* The two builds fill records of different size, 11 fields (44 bytes) here and 10 (40 bytes)
       below; anything after them in the caller's record is left alone. The record is filled even
       when crack_result reports failure. */
    memcpy(record, date_record, 11 * sizeof(int32_t));
#else
    memcpy(record, date_record, 10 * sizeof(int32_t));
#endif
    return crack_result;
}
