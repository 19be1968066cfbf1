// .NET calling APL: the current .NET exception (⎕EXCEPTION, ⎕SIGNAL 90 with a message), the
// spaces that hold hosted assemblies and the notice that a domain goes, the guarded run of an
// APL function for the bridge library, and the orderly shutdown of .NET. Errors name the
// source "complus".
//
// Routines: the current exception (net_new_client keeps its space in RootTable slot 34,
// net_make_exception, net_exception_value for ⎕EXCEPTION with the fixed text through slot 31,
// net_signal_exception for ⎕SIGNAL 90 with a message through slot 32), host spaces
// (net_host_space_name), domain notices (net_domain_unloaded, net_destroy_nettype_in), the guarded
// run for the library (net_run_named_guarded, errors never left suspended) and the services
// call_named_in and call_named (net_call_named_in: an error is the current exception for 90, else
// one slot 31 makes), net_abandon_run (the operator dispatcher's end of a bridge callback), the
// active-workspace assembly and net_shutdown (life-cycle events 1 and 6), net_in_use; the APL
// object of a .NET instance of an exported type (net_new_instance, net_make_instance: a ⎕NEW
// instance of the class or a copy of the NetType space), the services start_interpreter and
// start_host_thread (net_start_interpreter, net_start_host_thread: a start from another thread runs
// there in the interpreter's turn).
#pragma once

#include <cstdint>
#include <string>

#include "dotnet/bridge.h"
#include "memory/ws.h"

// RootTable slot of the current exception's space (the NetClient space of its object).
const int RT_NET_EXCEPTION = 34;
// What ⎕EXCEPTION's object carries when it is asked for before any exception.
extern const char16_t NET_NO_EXCEPTION_TEXT[];

// Makes the exception the current one: its space goes into RT_NET_EXCEPTION (the space owns the
// reference). Safe to call from a bridge slot: an APL error inside leaves no space recorded.
void net_new_client(uint64_t exception);
// Forgets the current exception (its reference is the workspace's to release or forget).
void net_clear_exception();
// An exception object made with the message becomes the current one (nothing when there is no
// bridge to make it).
void net_make_exception(const char16_t *message);
// ⎕EXCEPTION: the current exception's space into Rslt, made through slot 31 with the fixed
// text when there is none (the same space on every later call). VALUE ERROR without a bridge.
void net_exception_value();
// ⎕SIGNAL 90 with a message: Larg must be a simple character array (DOMAIN ERROR, line 4069)
// of rank at most 1 (RANK ERROR, 4070); the exception slot 32 makes of it becomes current.
void net_signal_exception();
// The reference of the current exception, 0 when none (what a call from .NET answers for 90).
uint64_t net_exception_handle();

// ---- Hosted assemblies and domains ----

// "#.AppDomain_" and the domain name, then ".Assembly_" and the assembly text when given: every
// character that is neither a digit nor a letter becomes "_".
std::u16string net_host_space_name(const char16_t *domain, const char16_t *assembly);
// The notice that a domain goes (its name, a NUL, its number as decimal text): its host space,
// the NetType objects inside, the domain's references and the current exception when it is
// the domain's go. Answers 1.
int32_t net_domain_unloaded(const char16_t *notice);
// The namespace flag of a host space.
const Word NET_HOST_SPACE_FLAG = 0x80;
// A hosted start (the twelve-word request: 3 the host's type, 6 the assembly text, 7 the
// class's dotted name, 8 the int receiving the object index, 9 the domain name, 10 the table,
// 11 the mode; 1 and 2 the host's image of the workspace and its size, or 0): modes 2 to 4 use
// the root, others the host space (made when missing); a class not in the workspace is copied
// from the image; the class's NetType object index goes through word 8; ⎕WSID becomes the
// assembly text when one is given. 0 when found, else 1.
int32_t net_host_start(uint64_t *request);
// The service start_interpreter (record: word 1 the start-up's command line or null, word 2 the
// bridge library's module handle or null): 1 when the interpreter runs. In a process where none
// runs yet it starts one on a thread of its own (once, whatever the number of callers and
// threads): the hosted start-up with the command line, the library adopted; the thread then
// serves the requests of other threads. 0 when the start-up
// failed.
int32_t net_start_interpreter(const uint64_t *record);
// The id of the interpreter thread start_interpreter started, 0 before.
uint64_t net_bridge_thread();
// The service start_host_thread: the host-start request made of the arguments (mode 0: a host
// space), run on the calling thread in the interpreter's turn (before the bridge first hands
// the turn, another thread posts it to the interpreter thread as a request of state 7 and
// waits); the object index the start left in *result.
int32_t net_start_host_thread(uint64_t type, uint64_t data, const BridgeFn *t, const void *image, uint32_t size,
                              const char16_t *assembly, const char16_t *cls, const char16_t *domain,
                              int32_t *result);
// Destroys the NetType object index when its space is space or lies inside it; answers 0.
int net_destroy_nettype_in(Word index, Word space);

// ---- Runs for the library ----

// The three texts of an APL error that ended a run for the library: the message, the
// diagnostic line and where it happened.
struct NetRunError {
    std::u16string message, line, where;
};
// Runs the function value in Rslt with the argument in Rarg (0: none) under a recovery point
// of its own: 0 when it completed (its result in Rslt), else the APL error number with the
// three texts in *error. The state indicator is left as it was; nothing unwinds past here.
// Without want_result a function that gives no result is no error.
uint32_t net_run_named_guarded(int code, NetRunError *error, bool want_result = true);
// The service call_named_in: the APL function of this (possibly dotted) name, looked up in the
// space of GUI object index (0: resolved first, then run in the space that owns it), applied
// to the value in *slot, its result left there. 0 when it completed; -1 when the name names no
// function (or a failed run has no exception to show); else the exception that stands for the
// error (the current one for 90, else one slot 31 makes of the error's texts).
int64_t net_call_named_in(const BridgeFn *t, int32_t index, const char16_t *name, Word *slot);

// Leaves the synchronous run the library started: back to its return point as a completed run
// (the operator dispatcher's end of a bridge callback).
[[noreturn]] void net_abandon_run();

// ---- Shutdown ----

// The active-workspace assembly (I-beam 2100 keeps it), 0 when none.
extern uint64_t net_active_assembly;
void net_release_active_assembly();
// Set while a shutdown runs (net_shutdown or a session's shutdown notice).
extern bool net_shutdown_running;
// Life-cycle events 1 and 6: the active-workspace assembly goes; unless a shutdown runs
// already, the other sessions are told and every domain is unloaded.
void net_shutdown();
// The window message that tells a session window of this process to shut its .NET use down.
const uint32_t NET_SESSION_SHUTDOWN_MESSAGE = 2247;
// A session window's handling of that message: with the shutdown marked as running, the
// pending external-thread requests are served and the bridge's slot 85 told; then the
// workspace is cleared.
void net_session_shutdown();
// Whether an active-workspace assembly is held or the default domain is made.
bool net_in_use();
