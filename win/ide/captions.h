// Captions of the development environment: the caption fields ({WSID}, {SNSID}, {PRODUCT} …)
// of the templates under Captions in the settings, the session form's caption and the
// notification tip's text.
//
// Routines: CaptionFieldTable, caption_field_text, caption_fields_expand, session_update_caption,
// session_caption_refresh,
// systray_update_caption (and systray_caption_text).
#pragma once

#include <cstddef>
#include <cstdint>

// The field's text for field number n (0 TITLE … 10 NSID) into out (room characters); answers
// the characters written.
size_t caption_field_text(int32_t field, const char16_t *title, char16_t *out, size_t room);
// The template expanded with every caption field, {TITLE} standing for title, into out
// (capacity characters with the NUL); answers the characters written.
size_t caption_fields_expand(const char16_t *tmpl, const char16_t *title, char16_t *out, size_t capacity);
// The main window's caption from the template "SESSION" (default "{WSID} {SNSID}- {PRODUCT}"),
// set only when it differs from the one shown; the notification tip follows.
void session_update_caption();
// After a call from a COM client changed what the caption shows (session_caption_flag): the
// caption and the status fields rebuilt and the main window's status text cleared.
void session_caption_refresh();
// The notification tip's text from "SysTray" (default "{WSID} Settings"), kept (this edition has
// no notification icon: interrupt_tip_text shortens it for whoever shows it).
void systray_update_caption();
const char16_t *systray_caption_text();
