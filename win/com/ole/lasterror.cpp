// LastError values (see lasterror.h): made from an HRESULT and its exception, recorded on an
// object and the Root, reported, read and written, and made from what APL gives.
#include "com/ole/lasterror.h"

#include <cstring>
#include <string>

#include "com/hresults.h"
#include "com/vconv.h"
#include "err.h"
#include "gui/guiobj.h"
#include "gui/objlife.h"
#include "memory/pockutil.h"
#include "status.h"

namespace {

const char *const LE_LAST_ERROR_SOURCE = "ocxclass";
enum LastErrorLine : int32_t {
    LEL_RANK = 1997, LEL_NAME = 2007, LEL_NESTED = 2011, LEL_NUMBERS = 2014, LEL_ITEM_RANK = 2055,
    LEL_DESCRIPTION = 2064, LEL_HELPFILE = 2069, LEL_SOURCE = 2074, LEL_CONTEXT = 2079, LEL_SCODE = 2084,
    LEL_WCODE = 2089, LEL_EXTRA = 2093, LEL_BOTH_CODES = 2098, LEL_CONVERTED = 2117,
};
const size_t LE_REPORT_MAX = 1023;

[[noreturn]] void le_refuse(uint32_t number, int32_t line) { err_raise(number, 0, 0, LE_LAST_ERROR_SOURCE, line); }

bool le_is_simple(const Word *a) { return ws_kind(a) == BK_SIMPLE; }
bool le_is_char(const Word *a) { return le_is_simple(a) && ws_is_char_type(ws_elem_type(a)); }
bool le_is_number(const Word *a) {
    return le_is_simple(a) && (ElementTypeInfoTable[ws_elem_type(a)].flags & ETF_NUMERIC) != 0;
}

std::u16string le_bstr_text(BSTR b) { return b ? std::u16string(b, SysStringLen(b)) : std::u16string(); }

Word le_text_item(const std::u16string &s) { return ws_word(pk_vector_from_wstr(s.c_str())); }

// The Status window's line of a failure.
std::u16string le_report_text(HResult hr, const EXCEPINFO *e) {
    std::u16string line;
    if (hr == OLE_DISP_E_EXCEPTION && e) {
        line = hresult_name((uint32_t)OLE_DISP_E_EXCEPTION);
        if (e->scode) line += u" (" + std::u16string(hresult_name((uint32_t)e->scode)) + u")";
        if (e->bstrSource && *e->bstrSource) line += u": " + le_bstr_text(e->bstrSource);
        if (e->bstrDescription && *e->bstrDescription) line += u": " + le_bstr_text(e->bstrDescription);
    } else {
        line = u"Error: " + std::u16string(hresult_name((uint32_t)hr)) + u".";
    }
    if (line.size() > LE_REPORT_MAX) line.resize(LE_REPORT_MAX);
    return line;
}

// A single number of an item (the line's LENGTH ERROR for more than one, DOMAIN ERROR for a text).
int64_t le_single_number(const Word *a, int32_t line) {
    if (!le_is_number(a)) le_refuse(EN_DOMAIN, line);
    if (ws_array_count(a) != 1) le_refuse(EN_LENGTH, line);
    return (int64_t)pk_item_as_double(a, 0, 0);
}

BSTR le_text_of(Word v, int32_t line) {
    const Word *a = ws_ptr(v);
    if (!le_is_char(a) && !(le_is_simple(a) && ws_array_count(a) == 0)) le_refuse(EN_DOMAIN, line);
    return bstr_from_array(v);
}

void le_excepinfo_free(EXCEPINFO *e) {
    SysFreeString(e->bstrDescription);
    SysFreeString(e->bstrHelpFile);
    SysFreeString(e->bstrSource);
    e->bstrDescription = e->bstrHelpFile = e->bstrSource = nullptr;
}

// The seven items of the HRESULT, items 2 to 7 from e (empty and zero without one).
Word le_value_of(HResult hr, const EXCEPINFO *e) {
    LocalRoot vec;
    roots_link(&vec, ws_word(ws_alloc_array(ET_POINTER, 1, LAST_ERROR_ITEMS)));
    for (int i = 0; i < LAST_ERROR_ITEMS; i++) ws_array_data(ws_ptr(vec.value))[i] = 0;
    auto put = [&](int i, Word item) { ws_array_data(ws_ptr(vec.value))[i] = item; };
    put(0, le_text_item(hresult_name((uint32_t)hr)));
    put(1, le_text_item(e ? le_bstr_text(e->bstrDescription) : u""));
    put(2, le_text_item(e ? le_bstr_text(e->bstrHelpFile) : u""));
    put(3, ws_word(pk_int64_scalar(e ? (int64_t)e->dwHelpContext : 0)));
    put(4, ws_word(pk_int64_scalar(e ? (int64_t)e->scode : 0)));
    put(5, ws_word(pk_int64_scalar(e ? (int64_t)e->wCode : 0)));
    put(6, le_text_item(e ? le_bstr_text(e->bstrSource) : u""));
    roots_unlink(&vec);
    return vec.value;
}

}  // namespace

Word last_error_value(Word, HResult hr, const EXCEPINFO *excep, int report) {
    if (report == 1 || (report == OLE_REPORT_EXCEPTION && hr == OLE_DISP_E_EXCEPTION))
        status_error(u"%ls", le_report_text(hr, excep).c_str());
    return le_value_of(hr, hr == OLE_DISP_E_EXCEPTION ? excep : nullptr);
}

void ole_record_error(Word index, HResult hr, const EXCEPINFO *excep, int report) {
    if (hr == COM_S_OK) return;
    if (!gui_object_find(index)) index = GUI_ROOT;
    LocalRoot value;
    roots_link(&value, last_error_value(index, hr, excep, report));
    if (index != GUI_ROOT && gui_object_find(GUI_ROOT)) gui_held_set(GUI_ROOT, LAST_ERROR_SLOT, ws_counted(value.value));
    gui_held_set(index, LAST_ERROR_SLOT, value.value);
    value.value = 0;
    roots_unlink(&value);
}

Word last_error_get(Word index) {
    if (Word v = gui_held_value(index, LAST_ERROR_SLOT)) return ws_counted(v);
    return last_error_value(index, COM_S_OK, nullptr, 0);
}

void last_error_set(Word index, int set, Word value) {
    gui_held_set(index, LAST_ERROR_SLOT, set ? value : 0);
    if (!set) slot_release(&value);
}

size_t last_error_description(char16_t *buffer, size_t length) {
    if (length) buffer[0] = 0;
    Word v = gui_object_find(GUI_ROOT) ? gui_held_value(GUI_ROOT, LAST_ERROR_SLOT) : 0;
    if (!v || !length) return 0;
    Word *a = ws_ptr(v);
    if (le_is_simple(a) || ws_array_count(a) < 2) return 0;
    Word *d = ws_ptr(ws_array_data(a)[1]);
    if (!le_is_char(d)) return 0;
    size_t n = (size_t)ws_array_count(d);
    std::u32string wide(n, U'\0');
    pk_chars_to_str32(d, wide.data(), (int64_t)n);
    size_t k = 0;
    for (char32_t c : wide) {
        if (c > 0xFFFF) {
            if (k + 2 > length - 1) break;
            c -= 0x10000;
            buffer[k++] = (char16_t)(0xD800 + (c >> 10));
            buffer[k++] = (char16_t)(0xDC00 + (c & 0x3FF));
        } else {
            if (k + 1 > length - 1) break;
            buffer[k++] = (char16_t)c;
        }
    }
    buffer[k] = 0;
    return k;
}

HResult hresult_from_value(Word value) {
    const Word *a = ws_ptr(value);
    if (ws_rank(a) > 1) le_refuse(EN_RANK, LEL_RANK);
    if (!le_is_simple(a)) le_refuse(EN_DOMAIN, LEL_NESTED);
    if (le_is_char(a)) {
        size_t n = (size_t)ws_array_count(a);
        std::u32string name(n, U'\0');
        pk_chars_to_str32(a, name.data(), (int64_t)n);
        for (const HresultNameRow &row : HresultNameTable) {
            size_t k = 0;
            for (; row.name[k] && k < n; k++) {
                char32_t c = name[k], t = row.name[k];
                if (c >= U'a' && c <= U'z') c -= 32;
                if (t >= U'a' && t <= U'z') t -= 32;
                if (c != t) break;
            }
            if (k == n && !row.name[k]) return (HResult)row.value;
        }
        le_refuse(EN_DOMAIN, LEL_NAME);
    }
    if (ws_array_count(a) != 1) le_refuse(EN_LENGTH, LEL_NUMBERS);
    return (HResult)(uint32_t)(int64_t)pk_item_as_double(a, 0, 0);
}

HResult exception_from_value(EXCEPINFO *excep, Word value, Word *last) {
    EXCEPINFO local{};
    EXCEPINFO *e = excep ? excep : &local;
    *e = EXCEPINFO{};
    LocalRoot items;
    roots_link(&items, ws_counted(value));
    const Word *a = ws_ptr(items.value);
    bool enclose = le_is_simple(a) && ws_rank(a) != 0;
    Word count = enclose ? 1 : (le_is_simple(a) ? 1 : ws_array_count(a));
    HResult hr = COM_S_OK;
    uint32_t en = err_guarded([&] {
        for (Word i = 0; i < count; i++) {
            const Word *all = ws_ptr(items.value);
            Word item = enclose || le_is_simple(all) ? items.value : ws_array_data(const_cast<Word *>(all))[i];
            const Word *p = ws_ptr(item);
            if (ws_rank(p) > 1) le_refuse(EN_RANK, LEL_ITEM_RANK);
            switch (i) {
            case 0: hr = hresult_from_value(item); break;
            case 1: e->bstrDescription = le_text_of(item, LEL_DESCRIPTION); break;
            case 2: e->bstrHelpFile = le_text_of(item, LEL_HELPFILE); break;
            case 3: e->dwHelpContext = (uint32_t)le_single_number(p, LEL_CONTEXT); break;
            case 4: e->scode = (HResult)(uint32_t)le_single_number(p, LEL_SCODE); break;
            case 5: e->wCode = (uint16_t)le_single_number(p, LEL_WCODE); break;
            case 6: e->bstrSource = le_text_of(item, LEL_SOURCE); break;
            default: le_refuse(EN_LENGTH, LEL_EXTRA);
            }
        }
        if (e->scode && e->wCode) le_refuse(EN_DOMAIN, LEL_BOTH_CODES);
    });
    roots_unlink(&items);
    slot_release(&items.value);
    if (en) {
        le_excepinfo_free(e);
        le_refuse(EN_DOMAIN, LEL_CONVERTED);
    }
    // What APL gave is kept whatever the HRESULT: a description given with E_FAIL reads back.
    if (last) *last = le_value_of(hr, e);
    if (!excep) le_excepinfo_free(&local);
    return hr;
}

Word last_error_checked(Word value) {
    Word last = 0;
    exception_from_value(nullptr, value, &last);
    return last;
}
