// The data-advise holder and its enumerator of connections (see dataadvise.h).
#include "host/com/dataadvise.h"

#include <cstring>
#include <new>
#include <vector>

#include "com/comobject.h"

#define QV_OLE_IID(d1) {d1, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}}
const ComGuid IID_IDataAdviseHolder = QV_OLE_IID(0x00000110);
const ComGuid IID_IEnumSTATDATA = QV_OLE_IID(0x00000105);
#undef QV_OLE_IID

// The holder's class words: its connections and the last number given. The enumerator's: a
// copy of the connections (one reference on each sink) and the next row.
struct DataAdviseState {
    std::vector<ComStatData> rows;
    uint32_t last = 0;
    size_t next = 0;
};
static DataAdviseState *&dataadvise_state(ComObject *o) {
    return *reinterpret_cast<DataAdviseState **>(com_words(o));
}

// Both objects answer IUnknown and their own interface with themselves.
static HResult dataadvise_answer(ComObject *self, const ComGuid *iid, const ComGuid &own,
                                 ComObject **out) {
    *out = nullptr;
    if (!com_guid_equal(*iid, IID_IUnknown) && !com_guid_equal(*iid, own)) return COM_E_NOINTERFACE;
    com_addref(self);
    *out = self;
    return COM_S_OK;
}

// The last release releases every sink held, then frees the state and the object.
static uint32_t dataadvise_release(ComObject *self) {
    if (self->count > 1) return (uint32_t)--self->count;
    self->count = 0;
    DataAdviseState *s = dataadvise_state(self);
    for (ComStatData &row : s->rows) com_release(row.sink);
    delete s;
    com_object_free(self);
    return 0;
}

static HResult enumstat_query(ComObject *self, const ComGuid *iid, ComObject **out) {
    return dataadvise_answer(self, iid, IID_IEnumSTATDATA, out);
}

static ComObject *enumstat_new(const std::vector<ComStatData> &rows, size_t next);

static HResult enumstat_next(ComObject *self, uint32_t count, ComStatData *rows, uint32_t *fetched) {
    DataAdviseState *s = dataadvise_state(self);
    uint32_t n = 0;
    for (; n < count && s->next < s->rows.size(); n++, s->next++) {
        rows[n] = s->rows[s->next];
        com_add_ref(rows[n].sink);
    }
    if (fetched) *fetched = n;
    return n == count ? COM_S_OK : COM_S_FALSE;
}
static HResult enumstat_skip(ComObject *self, uint32_t count) {
    DataAdviseState *s = dataadvise_state(self);
    size_t left = s->rows.size() - s->next;
    s->next += count < left ? count : left;
    return count <= left ? COM_S_OK : COM_S_FALSE;
}
static HResult enumstat_reset(ComObject *self) {
    dataadvise_state(self)->next = 0;
    return COM_S_OK;
}
static HResult enumstat_clone(ComObject *self, ComObject **out) {
    DataAdviseState *s = dataadvise_state(self);
    *out = enumstat_new(s->rows, s->next);
    return *out ? COM_S_OK : COM_E_OUTOFMEMORY;
}
static const ComFn EnumStatMethodTable[] = {
    com_fn(enumstat_query), com_fn(com_addref),     com_fn(dataadvise_release),
    com_fn(enumstat_next),  com_fn(enumstat_skip), com_fn(enumstat_reset),
    com_fn(enumstat_clone)};
static_assert(sizeof EnumStatMethodTable / sizeof(ComFn) == ENUMSTAT_CLONE + 1);

// A new object (count 1) of the method table with a state of its own; null when out of memory.
static ComObject *dataadvise_object(const char *name, const ComFn *methods, DataAdviseState *s) {
    ComObject *o = s ? com_object_new(name, methods, 0, 1) : nullptr;
    if (!o) {
        delete s;
        return nullptr;
    }
    dataadvise_state(o) = s;
    com_addref(o);
    return o;
}

static ComObject *enumstat_new(const std::vector<ComStatData> &rows, size_t next) {
    DataAdviseState *s = new (std::nothrow) DataAdviseState;
    if (s) {
        s->rows = rows;
        s->next = next;
        for (ComStatData &row : s->rows) com_add_ref(row.sink);
    }
    return dataadvise_object("IENUMSTATDATA", EnumStatMethodTable, s);
}

static HResult dataadvise_query(ComObject *self, const ComGuid *iid, ComObject **out) {
    return dataadvise_answer(self, iid, IID_IDataAdviseHolder, out);
}

static HResult dataadvise_advise(ComObject *self, ComObject *, const ComFormatEtc *format,
                                 uint32_t advf, ComObject *sink, uint32_t *connection) {
    if (connection) *connection = 0;
    if (!format || !sink || !connection) return COM_E_INVALIDARG;
    DataAdviseState *s = dataadvise_state(self);
    s->rows.push_back(ComStatData{*format, advf, sink, ++s->last});
    com_add_ref(sink);
    *connection = s->last;
    return COM_S_OK;
}

static HResult dataadvise_unadvise(ComObject *self, uint32_t connection) {
    std::vector<ComStatData> &rows = dataadvise_state(self)->rows;
    for (size_t i = 0; i < rows.size(); i++) {
        if (rows[i].connection != connection) continue;
        ComObject *sink = rows[i].sink;
        rows.erase(rows.begin() + (ptrdiff_t)i);
        com_release(sink);
        return COM_S_OK;
    }
    return OLE_E_NOCONNECTION;
}

static HResult dataadvise_enum(ComObject *self, ComObject **out) {
    *out = enumstat_new(dataadvise_state(self)->rows, 0);
    return *out ? COM_S_OK : COM_E_OUTOFMEMORY;
}

static HResult dataadvise_send(ComObject *self, ComObject *, uint32_t, uint32_t) {
    // A copy: a sink may unadvise while it is told.
    std::vector<ComStatData> rows = dataadvise_state(self)->rows;
    for (ComStatData &row : rows) com_add_ref(row.sink);
    for (ComStatData &row : rows) {
        ComStgMedium medium = {0, nullptr, nullptr};
        com_call<void>(row.sink, 3, &row.format, &medium);  // IAdviseSink::OnDataChange
        com_release(row.sink);
    }
    return COM_S_OK;
}

static const ComFn DataAdviseMethodTable[] = {
    com_fn(dataadvise_query),    com_fn(com_addref),      com_fn(dataadvise_release),
    com_fn(dataadvise_advise),   com_fn(dataadvise_unadvise), com_fn(dataadvise_enum),
    com_fn(dataadvise_send)};
static_assert(sizeof DataAdviseMethodTable / sizeof(ComFn) == DATAADVISE_SENDONDATACHANGE + 1);

HResult CreateDataAdviseHolder(ComObject **out) {
    if (!out) return COM_E_INVALIDARG;
    *out = dataadvise_object("IDATAADVISEHOLDER", DataAdviseMethodTable,
                             new (std::nothrow) DataAdviseState);
    return *out ? COM_S_OK : COM_E_OUTOFMEMORY;
}
