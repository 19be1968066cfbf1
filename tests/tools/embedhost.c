/* A host program of the embedding tests: it links libquorva.so and drives the interpreter
 * through the exported entries, one step per argument, in order, printing what each answers:
 *
 *   init[=LINE]           Quorva_Initialize(NULL, LINE or NULL, 0, the exit routine)
 *   output, nooutput      Quorva_InstallOutputTextFn(the routine below, or NULL)
 *   ws=FILE               Quorva_LoadWorkspace(the file's bytes); "ws=" passes NULL (after
 *                         "start", in the interpreter's turn)
 *   load=FILE[,TYPE[,ID]] Quorva_Load(the file's bytes, TYPE (default 0), class id ID or none)
 *   run                   Quorva_RunLX()
 *   unload                Quorva_DllCanUnloadNow()
 *   classobject=ID[,IID]  Quorva_DllGetClassObject(ID, IID (default IUnknown)), the object kept
 *   lock, unlock          LockServer(1 or 0) of the class object got last
 *   create                CreateInstance(NULL, IDispatch) of it, the instance kept
 *   invoke=NAME,N         the instance's GetIDsOfNames(NAME), then Invoke of that DISPID as a method
 *                         with the 32-bit integer N, its result printed (for an exception its
 *                         wCode, description and source)
 *   release               every kept object released
 *   start[=LINE]          the service start_interpreter (Quorva_GetSQuorva's interpreter object)
 *                         with LINE as the start-up's command line, or none
 *   starts                the same from two threads at once
 *   status=TEXT           the service write_status from this thread: "refused" when it answers
 *                         this thread's id
 *   named=NAME,N          the service call_named of NAME on the integer N in the interpreter's
 *                         turn (the lock of the service block), the result's first item printed
 *   exit=N                the host's own exit code (default 0)
 *   --…                   passed over: the process's own switches (a renderer child's "--type=")
 *
 * The exit routine prints "exit routine: N" and the output routine "status F: TEXT" with the
 * class flags F, after checking that the module path it got is libquorva.so's.
 */
#define _GNU_SOURCE
#include <pthread.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/syscall.h>
#include <uchar.h>
#include <unistd.h>

#include "services.h"

typedef struct {
    uint32_t d1;
    uint16_t d2, d3;
    uint8_t d4[8];
} Guid;

typedef void (*ExitFn)(int32_t);
typedef void (*OutputFn)(const char16_t *, const char16_t *, uint32_t);
int32_t Quorva_Initialize(void *instance, const char16_t *line, uint32_t flags, ExitFn exit_fn);
int32_t Quorva_Load(const void *image, uint64_t size, int32_t type, const Guid *clsid, const char16_t *path);
int32_t Quorva_LoadWorkspace(const void *image);
int32_t Quorva_RunLX(void);
void Quorva_InstallOutputTextFn(OutputFn fn);
int32_t Quorva_DllGetClassObject(const Guid *clsid, const Guid *iid, void **out);
int32_t Quorva_DllCanUnloadNow(void);

static char16_t *wide(const char *s) {
    size_t n = strlen(s);
    char16_t *w = calloc(n + 1, sizeof *w);
    for (size_t i = 0; i < n; i++) w[i] = (unsigned char)s[i];
    return w;
}

/* The text as UTF-8 on standard output. */
static void put16(const char16_t *s) {
    for (; *s; s++) {
        uint32_t c = *s;
        if (c >= 0xD800 && c < 0xDC00 && s[1] >= 0xDC00 && s[1] < 0xE000) c = 0x10000 + ((c - 0xD800) << 10) + (*++s - 0xDC00);
        if (c < 0x80) putchar((int)c);
        else if (c < 0x800) putchar(0xC0 | (c >> 6)), putchar(0x80 | (c & 63));
        else if (c < 0x10000) putchar(0xE0 | (c >> 12)), putchar(0x80 | ((c >> 6) & 63)), putchar(0x80 | (c & 63));
        else
            putchar(0xF0 | (c >> 18)), putchar(0x80 | ((c >> 12) & 63)), putchar(0x80 | ((c >> 6) & 63)),
                putchar(0x80 | (c & 63));
    }
}

static void on_exit_code(int32_t code) {
    printf("exit routine: %d\n", code);
    fflush(stdout);
}

static void on_output(const char16_t *module, const char16_t *text, uint32_t flags) {
    size_t n = 0;
    while (module[n]) n++;
    static const char16_t tail[] = u"/libquorva.so";
    size_t t = sizeof tail / sizeof tail[0] - 1;
    int ours = module[0] == u'/' && n > t && memcmp(module + n - t, tail, t * sizeof(char16_t)) == 0;
    printf("status %u%s: ", flags, ours ? "" : " (from another module)");
    /* one line a report: the line end the text carries is not shown */
    size_t k = 0;
    while (text[k]) k++;
    while (k && (text[k - 1] == u'\r' || text[k - 1] == u'\n')) k--;
    char16_t *line = calloc(k + 1, sizeof *line);
    memcpy(line, text, k * sizeof *line);
    put16(line);
    free(line);
    putchar('\n');
    fflush(stdout);
}

static void *read_file(const char *path, uint64_t *size) {
    FILE *f = fopen(path, "rb");
    if (!f) {
        printf("cannot read %s\n", path);
        exit(99);
    }
    fseek(f, 0, SEEK_END);
    long n = ftell(f);
    fseek(f, 0, SEEK_SET);
    void *bytes = malloc(n ? (size_t)n : 1);
    if (fread(bytes, 1, (size_t)n, f) != (size_t)n) exit(99);
    fclose(f);
    *size = (uint64_t)n;
    return bytes;
}

/* {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}, braces optional. */
static Guid parse_guid(const char *s) {
    Guid g = {0};
    unsigned b[8], d2, d3;
    if (*s == '{') s++;
    if (sscanf(s, "%8x-%4x-%4x-%2x%2x-%2x%2x%2x%2x%2x%2x", &g.d1, &d2, &d3, &b[0], &b[1], &b[2], &b[3], &b[4], &b[5],
               &b[6], &b[7]) != 11) {
        printf("bad class id %s\n", s);
        exit(99);
    }
    g.d2 = (uint16_t)d2, g.d3 = (uint16_t)d3;
    for (int i = 0; i < 8; i++) g.d4[i] = (uint8_t)b[i];
    return g;
}

/* Method k of a COM object (its first word points at its table), with up to three arguments. */
typedef int32_t (*Method)(void *, void *, void *, void *);
static int32_t com_call(void *object, int k, void *a, void *b, void *c) {
    if (!object) return -1;
    return ((Method *)*(void **)object)[k](object, a, b, c);
}

/* A VARIANT as the interpreter's COM layer lays it out (24 bytes). */
typedef struct {
    uint16_t vt, reserved[3];
    union {
        int64_t ll;
        int32_t l;
        double d;
        void *p[2];
    } u;
} Variant;
typedef struct {
    Variant *args;
    int32_t *named;
    uint32_t count, named_count;
} DispParams;
typedef struct {
    uint16_t code, reserved;
    char16_t *source, *description, *help_file;
    uint32_t help_context;
    void *reserved2, *deferred;
    int32_t scode;
} ExcepInfo;
/* A BSTR of the interpreter's heap: its length in the 4 bytes before the text. */
static void bstr_free(char16_t *text) {
    if (text) free((char *)text - 4);
}
typedef int32_t (*GetIdsFn)(void *, const Guid *, char16_t **, uint32_t, uint32_t, int32_t *);
typedef int32_t (*InvokeFn)(void *, int32_t, const Guid *, uint32_t, uint32_t, DispParams *, Variant *, void *,
                            uint32_t *);

/* NAME,N of a step: the name into name (capacity bytes), N (0 without one) answered. */
static int32_t name_and_number(const char *text, char *name, size_t capacity) {
    snprintf(name, capacity, "%s", text);
    char *comma = strchr(name, ',');
    if (!comma) return 0;
    *comma = 0;
    return atoi(comma + 1);
}

/* The entries the service steps use. */
typedef struct {
    uint64_t value, words[3];
    void *next;
} LocalRoot;
const ServiceObject *Quorva_GetSQuorva(ServiceBlock *block);
enum { CORE = 0, INTERPRETER = 1, MEMORY = 2 };
enum { WRITE_STATUS = 0, CALL_NAMED = 9, START_INTERPRETER = 18 };
enum { ALLOC_ARRAY = 1, PUSH_ROOT = 4, POP_ROOTS = 5, ITEM_COUNT = 8, ITEM_AS_INT = 13, INT32_TYPE = 4 };
typedef int64_t (*StartFn)(const ServiceObject *, const uint64_t *);
typedef uint64_t (*WriteStatusFn)(const ServiceObject *, int32_t, const char16_t *, int32_t);
typedef int64_t (*CallNamedFn)(const ServiceObject *, const void *, const char16_t *, uint64_t *);
typedef uint64_t *(*AllocArrayFn)(const ServiceObject *, int32_t, int32_t, int64_t);
typedef int64_t (*RootFn)(const ServiceObject *, LocalRoot *);
typedef int64_t (*CountFn)(const ServiceObject *, uint64_t);
typedef int64_t (*ItemFn)(const ServiceObject *, uint64_t, int32_t);
static ServiceBlock services;

static int32_t start_interpreter(const char16_t *line) {
    Quorva_GetSQuorva(&services);
    uint64_t record[3] = {0, (uint64_t)(uintptr_t)line, 0};
    const ServiceObject *o = services.objects[INTERPRETER];
    return (int32_t)((StartFn)o->table[START_INTERPRETER])(o, record);
}

static void *start_on_thread(void *answer) {
    *(int32_t *)answer = start_interpreter(NULL);
    return NULL;
}

/* NAME on N through call_named, in the interpreter's turn: the answer and the result's first
 * item (or "empty"). */
static void call_named(const char *name, int32_t n) {
    const ServiceObject *m = services.objects[MEMORY], *o = services.objects[INTERPRETER];
    if (!m || !services.lock) {
        printf("no services\n");
        return;
    }
    pthread_mutex_t *turn = (pthread_mutex_t *)services.lock;
    pthread_mutex_lock(turn);
    LocalRoot slot = {0};
    ((RootFn)m->table[PUSH_ROOT])(m, &slot);
    uint64_t *arg = ((AllocArrayFn)m->table[ALLOC_ARRAY])(m, INT32_TYPE, 0, 1);
    *(int32_t *)(arg + 3) = n; /* after the size, count and type words of a scalar */
    slot.value = (uint64_t)(uintptr_t)arg;
    char16_t *wname = wide(name);
    int64_t r = ((CallNamedFn)o->table[CALL_NAMED])(o, NULL, wname, &slot.value);
    if (slot.value && ((CountFn)m->table[ITEM_COUNT])(m, slot.value) > 0)
        printf("call_named %s: %lld %lld\n", name, (long long)r, (long long)((ItemFn)m->table[ITEM_AS_INT])(m, slot.value, 0));
    else
        printf("call_named %s: %lld empty\n", name, (long long)r);
    ((RootFn)m->table[POP_ROOTS])(m, &slot);
    pthread_mutex_unlock(turn);
    free(wname);
}

/* The objects the steps got, released by "release"; the instance made last. */
static void *held[64], *last, *instance;
static int nheld;

int main(int argc, char **argv) {
    int host_code = 0;
    setvbuf(stdout, NULL, _IOLBF, 0);
    for (int i = 1; i < argc; i++) {
        const char *a = argv[i];
        if (strncmp(a, "init", 4) == 0) {
            printf("Initialize: %d\n", Quorva_Initialize(NULL, a[4] == '=' ? wide(a + 5) : NULL, 0, on_exit_code));
        } else if (strcmp(a, "output") == 0) {
            Quorva_InstallOutputTextFn(on_output);
        } else if (strcmp(a, "nooutput") == 0) {
            Quorva_InstallOutputTextFn(NULL);
        } else if (strncmp(a, "ws=", 3) == 0) {
            uint64_t n = 0;
            void *bytes = a[3] ? read_file(a + 3, &n) : NULL;
            /* after a start of the service, in the interpreter's turn */
            pthread_mutex_t *turn = (pthread_mutex_t *)services.lock;
            if (turn) pthread_mutex_lock(turn);
            printf("LoadWorkspace: %d\n", Quorva_LoadWorkspace(bytes));
            if (turn) pthread_mutex_unlock(turn);
            free(bytes);
        } else if (strncmp(a, "load=", 5) == 0) {
            char file[4096];
            snprintf(file, sizeof file, "%s", a + 5);
            int type = 0;
            Guid id, *clsid = NULL;
            char *comma = strchr(file, ',');
            if (comma) {
                *comma = 0;
                type = atoi(comma + 1);
                char *second = strchr(comma + 1, ',');
                if (second) id = parse_guid(second + 1), clsid = &id;
            }
            uint64_t n = 0;
            void *bytes = read_file(file, &n);
            int32_t r = Quorva_Load(bytes, n, type, clsid, u"/usr/bin/embedhost");
            printf("Load: %d\n", r);
            free(bytes);
        } else if (strcmp(a, "run") == 0) {
            printf("RunLX: %d\n", Quorva_RunLX());
        } else if (strcmp(a, "unload") == 0) {
            printf("DllCanUnloadNow: %d\n", Quorva_DllCanUnloadNow());
        } else if (strncmp(a, "classobject=", 12) == 0) {
            Guid id = parse_guid(a + 12), iid = {0, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
            const char *comma = strchr(a, ',');
            if (comma) iid = parse_guid(comma + 1);
            void *out = (void *)1;
            int32_t r = Quorva_DllGetClassObject(&id, &iid, &out);
            printf("DllGetClassObject: 0x%08X %s\n", (uint32_t)r, out ? "object" : "null");
            if (r == 0 && out) held[nheld++] = last = out;
        } else if (strcmp(a, "lock") == 0 || strcmp(a, "unlock") == 0) {
            /* IClassFactory::LockServer on the class object got last */
            printf("LockServer: 0x%08X\n", (uint32_t)com_call(last, 4, (void *)(intptr_t)(a[0] == 'l'), NULL, NULL));
        } else if (strcmp(a, "create") == 0) {
            /* IClassFactory::CreateInstance for IDispatch, the instance held until "release" */
            void *out = NULL;
            Guid dispatch = {0x00020400, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
            int32_t r = com_call(last, 3, NULL, &dispatch, &out);
            printf("CreateInstance: 0x%08X %s\n", (uint32_t)r, out ? "object" : "null");
            if (out) held[nheld++] = instance = out;
        } else if (strncmp(a, "invoke=", 7) == 0) {
            char name[256];
            int32_t arg = name_and_number(a + 7, name, sizeof name);
            char16_t *wname = wide(name);
            Guid null_iid = {0};
            int32_t id = -1;
            if (!instance) {
                printf("no instance\n");
                return 99;
            }
            int32_t r = ((GetIdsFn *)*(void **)instance)[5](instance, &null_iid, &wname, 1, 0, &id);
            printf("GetIDsOfNames %s: 0x%08X %d\n", name, (uint32_t)r, id);
            Variant v = {0}, result = {0};
            v.vt = 3; /* VT_I4 */
            v.u.l = arg;
            DispParams params = {&v, NULL, 1, 0};
            ExcepInfo e = {0};
            r = ((InvokeFn *)*(void **)instance)[6](instance, id, &null_iid, 0, 1, &params, &result, &e, NULL);
            if (result.vt == 3) printf("Invoke: 0x%08X %d\n", (uint32_t)r, result.u.l);
            else printf("Invoke: 0x%08X type %u\n", (uint32_t)r, result.vt);
            if (r == (int32_t)0x80020009) {
                printf("exception %u: ", e.code);
                if (e.description) put16(e.description);
                printf(" from ");
                if (e.source) put16(e.source);
                putchar('\n');
            }
            bstr_free(e.source), bstr_free(e.description), bstr_free(e.help_file);
            free(wname);
        } else if (strcmp(a, "release") == 0) {
            while (nheld) com_call(held[--nheld], 2, NULL, NULL, NULL);
            last = instance = NULL;
        } else if (strncmp(a, "start", 5) == 0 && (a[5] == 0 || a[5] == '=')) {
            printf("StartInterpreter: %d\n", start_interpreter(a[5] == '=' ? wide(a + 6) : NULL));
        } else if (strcmp(a, "starts") == 0) {
            int32_t answers[2] = {-1, -1};
            pthread_t t[2];
            for (int k = 0; k < 2; k++) pthread_create(&t[k], NULL, start_on_thread, &answers[k]);
            for (int k = 0; k < 2; k++) pthread_join(t[k], NULL);
            printf("StartInterpreter from two threads: %d %d\n", answers[0], answers[1]);
        } else if (strncmp(a, "status=", 7) == 0) {
            Quorva_GetSQuorva(&services);
            const ServiceObject *core = services.objects[CORE];
            uint64_t r = ((WriteStatusFn)core->table[WRITE_STATUS])(core, 0, wide(a + 7), 7);
            if (r == (uint64_t)syscall(SYS_gettid)) printf("WriteStatus: refused\n");
            else printf("WriteStatus: %llu\n", (unsigned long long)r);
        } else if (strncmp(a, "named=", 6) == 0) {
            char name[256];
            int32_t n = name_and_number(a + 6, name, sizeof name);
            call_named(name, n);
        } else if (strncmp(a, "--", 2) == 0) {
            /* the process's own switches (a renderer child's "--type=") */
        } else if (strncmp(a, "exit=", 5) == 0) {
            host_code = atoi(a + 5);
        } else {
            printf("unknown step %s\n", a);
            return 99;
        }
    }
    printf("host exits %d\n", host_code);
    return host_code;
}
