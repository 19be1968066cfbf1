/* A host program of the embedding tests: it links libquorva.so and drives the interpreter
 * through the exported entries, one step per argument, in order, printing what each answers:
 *
 *   init[=LINE]           Quorva_Initialize(NULL, LINE or NULL, 0, the exit routine)
 *   output, nooutput      Quorva_InstallOutputTextFn(the routine below, or NULL)
 *   ws=FILE               Quorva_LoadWorkspace(the file's bytes); "ws=" passes NULL
 *   load=FILE[,TYPE[,ID]] Quorva_Load(the file's bytes, TYPE (default 0), class id ID or none)
 *   run                   Quorva_RunLX()
 *   unload                Quorva_DllCanUnloadNow()
 *   classobject=ID[,IID]  Quorva_DllGetClassObject(ID, IID (default IUnknown)), the object kept
 *   lock, unlock          LockServer(1 or 0) of the class object got last
 *   create                CreateInstance(NULL, IDispatch) of it, the instance kept
 *   invoke=NAME,N         the instance's GetIDsOfNames(NAME), then Invoke of that DISPID as a method
 *                         with the 32-bit integer N, its result printed
 *   release               every kept object released
 *   exit=N                the host's own exit code (default 0)
 *   --…                   passed over: the process's own switches (a renderer child's "--type=")
 *
 * The exit routine prints "exit routine: N" and the output routine "status F: TEXT" with the
 * class flags F, after checking that the module path it got is libquorva.so's.
 */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <uchar.h>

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
typedef int32_t (*GetIdsFn)(void *, const Guid *, char16_t **, uint32_t, uint32_t, int32_t *);
typedef int32_t (*InvokeFn)(void *, int32_t, const Guid *, uint32_t, uint32_t, DispParams *, Variant *, void *,
                            uint32_t *);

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
            printf("LoadWorkspace: %d\n", Quorva_LoadWorkspace(bytes));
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
            snprintf(name, sizeof name, "%s", a + 7);
            char *comma = strchr(name, ',');
            int32_t arg = 0;
            if (comma) *comma = 0, arg = atoi(comma + 1);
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
            r = ((InvokeFn *)*(void **)instance)[6](instance, id, &null_iid, 0, 1, &params, &result, NULL, NULL);
            if (result.vt == 3) printf("Invoke: 0x%08X %d\n", (uint32_t)r, result.u.l);
            else printf("Invoke: 0x%08X type %u\n", (uint32_t)r, result.vt);
            free(wname);
        } else if (strcmp(a, "release") == 0) {
            while (nheld) com_call(held[--nheld], 2, NULL, NULL, NULL);
            last = instance = NULL;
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
