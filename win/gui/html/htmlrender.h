// The HTMLRenderer object (htmlrender.cpp): its creation and destruction around the renderer
// library's window, the callback window the library talks to, the container window of a
// renderer placed in its parent (AsChild), the HTML and URL properties, the HTTPRequest event
// through which APL answers the page's requests, the page's Close and the PrintToPDF method.
//
// A request goes: offered (claim, then request) → passed on at once, or pending → HTTPRequest
// queued with the request holder (a resource guard of code 3) → callback and default action
// (the reply copied) → holder released (reply ready, finish posted) → semaphore released →
// freed at the next finish. Abandoning can happen at any point while it is pending.
//
// Routines: gui_create_html_renderer, gui_destroy_html_renderer, html_set_html, html_set_url,
// html_abandon_pending, html_abandon_pending_now, html_request_message, html_read_response,
// html_print_to_pdf, html_callback_window, html_intercept_state.
#pragma once

#include <cstdint>

#include "memory/ws.h"

// The callback window's protocol messages.
const uint32_t HRM_REQUEST = 1126, HRM_FINISH = 1127, HRM_CLAIM = 1128, HRM_WINDOW_CLOSED = 1129,
               HRM_RELEASE_CONTAINER = 1130;
// A request's state flags (byte 80).
const uint32_t HREQ_REPLY_READY = 0x02, HREQ_ABANDONED = 0x04, HREQ_RELEASED = 0x08, HREQ_FINISH_POSTED = 0x10;
// Byte offsets of the records shared with the library.
const int HPAGE_INDEX = 0, HPAGE_SEMAPHORE = 16, HPAGE_ONE = 24, HPAGE_CALLBACK = 32, HPAGE_HTML = 64,
          HPAGE_HTML_LENGTH = 80, HPAGE_HOST = 96, HPAGE_SIZE = 128;
const int HREQ_TEXT = 0, HREQ_REPLY_FLAG = 8, HREQ_STRINGS = 16, HREQ_REPLY = 24, HREQ_WINDOW = 32,
          HREQ_SEMAPHORE = 48, HREQ_INDEX = 56, HREQ_FLAGS = 80;
const int HREPLY_CODE = 0, HREPLY_COUNT = 4, HREPLY_TYPE = 8, HREPLY_HEADERS = 16, HREPLY_ITEM8 = 24,
          HREPLY_ITEM9 = 32;
const int HPDF_SIZE = 112;

int gui_create_html_renderer(Word index, int fresh);
void gui_destroy_html_renderer(Word index);
// After a new HTML or URL was stored (the URL also whenever pending visibility is applied).
void html_set_html(Word index);
void html_set_url(Word index);
// The pending request abandoned with a finish posted (visibility changes, UI state changes).
void html_abandon_pending();
// The pending request abandoned with its semaphore released at once (exit, destruction).
void html_abandon_pending_now();
// The items 2-9 of an HTTPRequest message from the holder (counted), or 0.
Word html_request_items(Word holder);
// The default action of HTTPRequest: 0, or the APL error the reply raises.
uint32_t html_read_response(Word message, Word holder);
// PrintToPDF: the library's result (0 without a library); errors are raised.
int32_t html_print_to_pdf(Word index);
uint64_t html_callback_window();
// The callback window when it was made already (0 before the first renderer).
uint64_t html_callback_window_if_made();
// 0 APL takes the request, 1 no binding wants it, 2 not now.
int html_intercept_state(const uint8_t *request);
// The request APL is handling (null when none).
extern uint8_t *html_pending_request;
