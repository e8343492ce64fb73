/* A client library whose conversions are FreeTDS's but for one datatype, for the tests of
 * the conversion probe: a library that formats one type otherwise (another locale's month
 * names, upper-case hexadecimal, a lost minus sign) must keep that type's values, and no
 * other, on the library's path. It has the Sybase library's exports that the binding
 * layer needs to load it and convert (dbinit, dbversion, the handlers, dbconvert,
 * dbconvert_ps, dbwillconvert) and forwards them to FreeTDS's libsybdb.so.5, opened
 * privately.
 *
 * variant_set(type, from, to): the char text of every conversion from `type` has its first
 * `from` replaced by `to` (type 0: no variant). The test opens this file first and keeps it
 * open, so the binding layer's dlopen gets this very instance. */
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

/* The variant of a char text of r characters: its first `from` becomes `to`. */
static int32_t vary(int source_type, int target_type, unsigned char* target, int32_t r)
{
    if (source_type != variant_type || target_type != 47 || r < 0 || !variant_from[0])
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
    const int32_t r = ((convert_fn)find("dbconvert"))(connection, source_type, source, source_length, target_type,
                                                      target, target_length);
    return vary(source_type, target_type, target, r);
}
EXPORT int32_t dbconvert_ps(void* connection, int source_type, const unsigned char* source, int32_t source_length,
                            int target_type, unsigned char* target, int32_t target_length, void* typeinfo)
{
    const int32_t r = ((convert_ps_fn)find("dbconvert_ps"))(connection, source_type, source, source_length,
                                                            target_type, target, target_length, typeinfo);
    return vary(source_type, target_type, target, r);
}
EXPORT unsigned char dbwillconvert(int source_type, int target_type)
{
    return ((unsigned char (*)(int, int))find("dbwillconvert"))(source_type, target_type);
}
