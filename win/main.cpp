// The quorva program.
//
// main hands the process to startup_main (startup.h).
#include "memory/util.h"
#include "startup.h"

// Before the shared libraries' initialisers (some take tens of milliseconds): an interrupt
// that comes that early only sets the flags, where the default action would end the process.
static void main_early_signals(int, char **, char **) { signals_install(); }
__attribute__((section(".preinit_array"), used)) static void (*const main_preinit)(int, char **, char **) =
    main_early_signals;

int main(int argc, char **argv) { startup_main(argc, argv); }
