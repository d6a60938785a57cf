#pragma once

/* liblexal.so: string and date functions for rename scripts, called by name (late binding).
 * A plain C interface so that the library links nothing but ICU and any host can load it:
 * DllGetClassObject hands out the dispatch table of the one class, "Lexal.Wrapper". */

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define LEXAL_EXPORT __attribute__((visibility("default")))

/* The class id written to the class registry. */
#define LEXAL_CLSID "{6C3F0B8E-2D41-4B7A-9E15-8A0C7D52E3B1}"
#define LEXAL_PROGID "Lexal.Wrapper"
#define LEXAL_PROGID_VERSIONED "Lexal.Wrapper.1"
/* The first dispatch id; member n (0 to 46) has LEXAL_DISPID_BASE + n. */
#define LEXAL_DISPID_BASE 0x60020000

/* Value kinds, numbered like the variant types the scripts know (VarType). */
enum LexalKind {
    LEXAL_EMPTY = 0,
    LEXAL_NULL = 1,
    LEXAL_INT16 = 2,
    LEXAL_INT32 = 3,
    LEXAL_REAL32 = 4,
    LEXAL_REAL64 = 5,
    LEXAL_CURRENCY = 6,
    LEXAL_DATE = 7, /* real: days since 30 December 1899, the fraction the time of day */
    LEXAL_STRING = 8,
    LEXAL_OBJECT = 9,
    LEXAL_BOOL = 11, /* integer: 0 or -1 */
    LEXAL_DECIMAL = 14,
    LEXAL_BYTE = 17,
    LEXAL_INT64 = 20,
    LEXAL_ARRAY = 8192 /* items/count: the elements of the first dimension */
};

/* An argument. Only the fields of its kind are read. */
typedef struct LexalValue
{
    int32_t kind;
    int32_t count;        /* STRING: UTF-16 units in text; ARRAY: elements in items */
    int64_t integer;      /* INT16, INT32, INT64, BOOL, BYTE */
    double real;          /* REAL32, REAL64, DATE, CURRENCY, DECIMAL */
    const uint16_t *text; /* STRING: UTF-16, not terminated */
    const struct LexalValue *items;
} LexalValue;

/* A member's result, or the script error it raised (error != 0, text the message). */
typedef struct LexalResult
{
    int32_t kind;  /* LEXAL_INT32 or LEXAL_STRING */
    int32_t error; /* 0, or the script error number */
    int64_t integer;
    uint16_t *text; /* owned by the library: release with clear */
    int32_t length;
} LexalResult;

typedef struct LexalDispatch
{
    uint32_t version; /* 1 */
    /* The dispatch id of a member named without regard to case, or -1; *isProperty is set to 1
     * for the constants, 0 for the methods. */
    int32_t (*getIdOfName)(const uint16_t *name, int32_t length, int32_t *isProperty);
    /* Calls a member; returns result->error. Always release the result with clear. */
    int32_t (*invoke)(int32_t dispid, const LexalValue *args, int32_t count, LexalResult *result);
    void (*clear)(LexalResult *result);
    /* The member name of a dispatch id (for catalogues), or a null pointer. */
    const char *(*nameOf)(int32_t dispid);
} LexalDispatch;

/* 0 and the table for LEXAL_CLSID; else nonzero. */
LEXAL_EXPORT int32_t DllGetClassObject(const char *clsid, const LexalDispatch **dispatch);
/* 0: no object is outstanding (the class has no state, so always). */
LEXAL_EXPORT int32_t DllCanUnloadNow(void);
/* Writes the sections "Lexal.Wrapper" and "Lexal.Wrapper.1" (CLSID, CurVer, Library: this
 * library's path) into the class registry file at registryPath (UTF-8 path), replacing the file
 * atomically and keeping its other sections. 0 or an errno value. */
LEXAL_EXPORT int32_t DllRegisterServer(const char *registryPath);
/* Removes those sections; 0 or an errno value (0 when they were not there). */
LEXAL_EXPORT int32_t DllUnregisterServer(const char *registryPath);

#ifdef __cplusplus
}
#endif
