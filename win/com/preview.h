// Preview handlers: the workspace preview and the source preview a file manager's preview pane
// shows a file's APL content through. Each handler is a family of COM objects with one identity
// and one count: the main object (IPreviewHandler) and its sub-objects (IInitializeWithFile,
// IOleWindow, IClassFactory, IObjectWithSite, IPreviewHandlerVisuals). A handler is handed out
// by the export Quorva_GetPreviewHandler or registered as a single-use class object when the
// program is started with -PREVIEW. Its last release ends the interpreter (each preview runs in
// a process of its own).
//
// Routines: preview_handler_new, preview_register_classes, the export Quorva_GetPreviewHandler;
// the error window's class (preview_error_class). IOleWindow's IID is server/axinterfaces.h's.
#pragma once

#include <cstdint>
#include <string>

#include "com/comobject.h"
#include "host/window/user.h"

extern const ComGuid CLSID_QuorvaWorkspacePreview, CLSID_QuorvaSourcePreview;
extern const ComGuid IID_IPreviewHandler, IID_IInitializeWithFile, IID_IInitializeWithStream, IID_IObjectWithSite,
    IID_IPreviewHandlerVisuals, IID_IPreviewHandlerFrame;

const HResult PREVIEW_E_OPEN = (HResult)0x86420003, PREVIEW_E_CLASS = (HResult)0x80040111;
// Characters of the file path the handler keeps (one more is its terminator).
const size_t PREVIEW_PATH_MAX = 263;

enum PreviewKind { PREVIEW_WORKSPACE = 0, PREVIEW_SOURCE = 1 };

// How the last release of a handler ends the interpreter: app_exit, unless a test puts its own.
extern void (*preview_end)(int code);
// A new handler of the kind, its count 0; null when it cannot be allocated.
ComObject *preview_handler_new(int kind);
// The kind of a handler object (any of its family); -1 for another object.
int preview_handler_kind(ComObject *o);
// Start-up in preview mode: one handler of each class registered as its single-use local class
// object, the source class first. Answers the number registered.
int preview_register_classes();
// The error window's class name, made once for the process ("QuorvaPreviewError" and a number),
// registered on first use; its window shows its text on one line centred in its WM_SETFONT font.
const char16_t *preview_error_class();
// The text a workspace preview shows for a load failure (a negative load code).
std::u16string preview_error_text(int code);

extern "C" int32_t Quorva_GetPreviewHandler(const ComGuid *clsid, const ComGuid *iid, void **out);
