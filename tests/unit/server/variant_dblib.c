/* A client library whose conversions are FreeTDS's but for one datatype, for the tests of
 * the conversion probes: a library that formats one type otherwise (another locale's month
 * names, upper-case hexadecimal, a lost minus sign) or cracks dates otherwise must keep
 * that type's values, and no other, on the library's path. It has the Sybase library's
 * exports that the binding layer needs to load it, convert and crack dates (dbinit,
 * dbversion, the handlers, dbconvert, dbconvert_ps, dbwillconvert, dbdatecrack, and
 * dbanydatecrack, by which the binding layer knows FreeTDS's twelve-integer date record)
 * and forwards them to FreeTDS's libsybdb.so.5, opened privately. FreeTDS is given no
 * connection: the tests' connections are tokens that no server stands behind.
 *
 * variant_set(type, from, to): the char text of every conversion from `type` has its first
 * `from` replaced by `to` (type 0: no variant).
 * variant_set_crack(field, from, to): a cracked date whose field (FreeTDS's record: 0 year,
 * 1 quarter, 2 month, 3 day of the month, 4 day of the year, 5 week, 6 weekday, 7 hour,
 * 8 minute, 9 second, 10 millisecond, 11 time zone; 12 the result) is `from` has it `to`
 * (field -1: no variant). A result made a failure (0) is reported to the error handler in
 * force, severity 2, as a library reports what it cannot do.
 * variant_crack_year(year): the crack variant holds only for dates of that year (0: of
 * every year).
 * variant_only_for(connection): the variants hold only for calls with that connection
 * (null: for every call).
 * The test opens this file first and keeps it open, so the binding layer's dlopen gets
 * this very instance. */
#include <dlfcn.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#define EXPORT __attribute__((visibility("default")))

typedef int (*err_handler)(void*, int, int, int, char*, char*);
typedef int (*msg_handler)(void*, int32_t, int, int, char*, char*, char*, int);
typedef int32_t (*convert_fn)(void*, int, const unsigned char*, int32_t, int, unsigned char*, int32_t);
typedef int32_t (*convert_ps_fn)(void*, int, const unsigned char*, int32_t, int, unsigned char*, int32_t, void*);

static void* freetds;
static int variant_type;
static char variant_from[64];
static char variant_to[64];
static int crack_field = -1;
static int32_t crack_from;
static int32_t crack_to;
static int32_t crack_year;
static void* only_for;

static void* find(const char* name)
{
    if (!freetds) {
        freetds = dlopen(TESSAROK_FREETDS_LIBRARY, RTLD_NOW | RTLD_LOCAL);
        if (!freetds) {
            fprintf(stderr, "variant_dblib: cannot open %s\n", TESSAROK_FREETDS_LIBRARY);
            abort();
        }
    }
    return dlsym(freetds, name);
}

EXPORT void variant_set(int type, const char* from, const char* to)
{
    variant_type = type;
    snprintf(variant_from, sizeof variant_from, "%s", from ? from : "");
    snprintf(variant_to, sizeof variant_to, "%s", to ? to : "");
}

EXPORT void variant_set_crack(int field, int32_t from, int32_t to)
{
    crack_field = field;
    crack_from = from;
    crack_to = to;
}

EXPORT void variant_crack_year(int32_t year) { crack_year = year; }
EXPORT void variant_only_for(void* connection) { only_for = connection; }

static int holds_for(void* connection) { return !only_for || connection == only_for; }

/* The variant of a char text of r characters: its first `from` becomes `to`. */
static int32_t vary(void* connection, int source_type, int target_type, unsigned char* target, int32_t r)
{
    if (!holds_for(connection) || source_type != variant_type || target_type != 47 || r < 0 || !variant_from[0])
        return r;
    char* text = (char*)target;
    char* at = strstr(text, variant_from);
    if (!at || at - text >= r)
        return r;
    const size_t from = strlen(variant_from), to = strlen(variant_to);
    memmove(at + to, at + from, (size_t)r - (size_t)(at - text) - from + 1);
    memcpy(at, variant_to, to);
    return r - (int32_t)from + (int32_t)to;
}

EXPORT int dbinit(void) { return ((int (*)(void))find("dbinit"))(); }
EXPORT const char* dbversion(void) { return "variant conversions"; }
EXPORT err_handler dberrhandle(err_handler handler)
{
    return ((err_handler(*)(err_handler))find("dberrhandle"))(handler);
}
EXPORT msg_handler dbmsghandle(msg_handler handler)
{
    return ((msg_handler(*)(msg_handler))find("dbmsghandle"))(handler);
}
EXPORT int32_t dbconvert(void* connection, int source_type, const unsigned char* source, int32_t source_length,
                         int target_type, unsigned char* target, int32_t target_length)
{
    const int32_t r = ((convert_fn)find("dbconvert"))(NULL, source_type, source, source_length, target_type, target,
                                                      target_length);
    return vary(connection, source_type, target_type, target, r);
}
EXPORT int32_t dbconvert_ps(void* connection, int source_type, const unsigned char* source, int32_t source_length,
                            int target_type, unsigned char* target, int32_t target_length, void* typeinfo)
{
    const int32_t r = ((convert_ps_fn)find("dbconvert_ps"))(NULL, source_type, source, source_length, target_type,
                                                            target, target_length, typeinfo);
    return vary(connection, source_type, target_type, target, r);
}
EXPORT unsigned char dbwillconvert(int source_type, int target_type)
{
    return ((unsigned char (*)(int, int))find("dbwillconvert"))(source_type, target_type);
}
/* Tells the error handler that FreeTDS holds now of a crack that failed. */
static void report_crack_failure(void* connection)
{
    err_handler (*handle)(err_handler) = (err_handler(*)(err_handler))find("dberrhandle");
    const err_handler current = handle(NULL);
    handle(current);
    char text[] = "the variant's date crack failed";
    if (current)
        current(connection, 2, 20999, 0, text, NULL);
}

EXPORT int dbdatecrack(void* connection, int32_t* record, void* datetime)
{
    int result = ((int (*)(void*, int32_t*, void*))find("dbdatecrack"))(NULL, record, datetime);
    if (!holds_for(connection) || (crack_year && record[0] != crack_year))
        return result;
    if (crack_field >= 0 && crack_field < 12 && record[crack_field] == crack_from)
        record[crack_field] = crack_to;
    if (crack_field == 12 && result == crack_from) {
        result = crack_to;
        if (result == 0)
            report_crack_failure(connection);
    }
    return result;
}
EXPORT int dbanydatecrack(void* connection, int32_t* record, int type, const void* data)
{
    (void)connection;
    return ((int (*)(void*, int32_t*, int, const void*))find("dbanydatecrack"))(NULL, record, type, data);
}
