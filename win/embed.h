// The embedding interface: the exported entries through which a host program in the same
// process starts and drives the interpreter (libquorva.so exports exactly these names, and the
// program exports them too), and the hosted start-up behind them.
//
// A host starts the interpreter once (Quorva_Initialize), may receive every Status-window line
// (Quorva_InstallOutputTextFn), loads the objects of a workspace image it holds in memory
// (Quorva_Load) or a whole workspace (Quorva_LoadWorkspace) and runs its latent expression
// (Quorva_RunLX); COM asks it for class objects of served classes (Quorva_DllGetClassObject) and
// whether the library may go (Quorva_DllCanUnloadNow). Texts are 16-bit. No APL error reaches the
// host: every failure is a result code. When the interpreter ends (⎕OFF, end of input) the
// host's exit routine receives the exit code and the export that ran APL returns to the host.
//
// Routines: embed_init_once (the hosted start-up, once); the exports; the exit path's host end
// (embed_exit); embed_module_path (the interpreter module's full path, from dladdr).
#pragma once

#include <cstdint>

#include "host/com/com.h"

extern "C" {
typedef void (*QuorvaExitFn)(int32_t code);
typedef void (*QuorvaOutputTextFn)(const char16_t *module, const char16_t *text, uint32_t flags);

// Result codes of the exports beside 0 and 1.
const int32_t EMBED_NOT_LOADED = 14;                         // an image or class object not loaded
const int32_t EMBED_E_UNEXPECTED = (int32_t)0x8000FFFF;       // no served class of that id
const int32_t EMBED_CLASS_E_CLASSNOTAVAILABLE = (int32_t)0x80040111;

// 1 when the interpreter runs (also on every later call), 0 when start-up failed; 0 and nothing
// started in a child process of the HTML renderer (a process command line with "--type=").
// instance is the host's opaque module handle, kept; flags the bound flags; exit_fn (may be
// null) receives the exit code when the interpreter ends.
int32_t Quorva_Initialize(void *instance, const char16_t *command_line, uint32_t flags, QuorvaExitFn exit_fn);
// Loads the objects of an image of size bytes: with a class id that served class's namespace,
// without one every namespace of the image's root. Types 1 and 3 also register and unregister
// the served classes. 0, 14 (not loaded), E_FAIL (start-up failed, no namespace, a copy failed).
int32_t Quorva_Load(const void *image, uint64_t size, int32_t type, const ComGuid *clsid, const char16_t *path);
// Loads the image as the whole workspace: 1, or 0 for a null image or one the reader refuses.
// The image's extent is the one its header gives.
int32_t Quorva_LoadWorkspace(const void *image);
// Runs the latent expression and the interpreter's main loop; returns 1 when the interpreter
// ended (after the host's exit routine), 0 when it never ran.
int32_t Quorva_RunLX();
// Every Status-window line also goes to fn (null stops it).
void Quorva_InstallOutputTextFn(QuorvaOutputTextFn fn);
// Unregisters every served class, then (do_register nonzero) registers them with path as the
// server command: 0 or E_FAIL.
int32_t Quorva_RegisterActiveXControls(int32_t do_register, const char16_t *path);
// The class object of a live served class: S_OK; CLASS_E_CLASSNOTAVAILABLE when the class's
// object lacks the interface; E_UNEXPECTED when no served object has that class id.
int32_t Quorva_DllGetClassObject(const ComGuid *clsid, const ComGuid *iid, void **out);
// 1 when no client reference and no lock is live, else 0.
int32_t Quorva_DllCanUnloadNow();
// The plug-in services: the core service object's address; with a block, the seven words of
// the service block written into it first (com/services.cpp).
struct ServiceObject;
struct ServiceBlock;
const ServiceObject *Quorva_GetSQuorva(ServiceBlock *block);
}

// The program's start-up for a hosting process, once: 1 when the interpreter is (or becomes)
// started, 0 when start-up failed (it is not tried again).
int embed_init_once(const char16_t *command_line);
// Runs body(arg) as an entry into APL from the host (the exports, and the services through
// which a library that started the interpreter runs APL): an end of the interpreter inside
// (⎕OFF) comes back here instead of ending the process. Answers body's result, or ended when
// the interpreter ended.
int64_t embed_entry(int64_t ended, int64_t (*body)(void *), void *arg);
// True once the hosted interpreter has ended: nothing may enter APL again.
bool embed_ended();
// The full path of the module that holds the interpreter (libquorva.so, or the program).
const char *embed_module_path();
