// )SH and )CMD: a host shell from the session. With a command, the shell runs it and its
// output lines come to the session; without one, an interactive shell takes the terminal until
// it ends. Running what the user typed is the job: the text goes to the shell unchanged.
//
// Routines: syscmd_cmd, remote_spawned.
#include <cstdio>
#include <cstdlib>

#include "display/channel.h"
#include "host/system/console.h"
#include "names/external/hostcmd.h"
#include "sysfns/errtext.h"
#include "sysfns/syscmds/syscoms.h"
#include "sysfns/syscmds/syscoms_internal.h"

int remote_spawned = 0;

// The interactive shell: none of the interpreter's descriptors from 3 up stay open in it.
static const char SHCMD_INTERACTIVE[] =
    "exec sh -i 3>&- 4>&- 5>&- 6>&- 7>&- 8>&- 9>&- 3<&- 4<&- 5<&- 6<&- 7<&- 8<&- 9<&-";

void syscmd_cmd(char32_t *text, long n) {
    stream_flush(channel_result_stream());
    fflush(stderr);
    for (long i = 0; i < n; i++)
        if (text[i] == U'⌷') {
            syscmd_say("unacceptable char\n");
            return;
        }
    text[n] = 0;
    while (*text == U' ') text++;
    if (*text) {
        HostCommandResult r;
        host_command_echo(&r, text);
        if (r.error && r.detail > 0) {
            for (const char16_t *m = dmx_message_format((uint32_t)r.detail); *m; m++) {
                char32_t c = *m;
                syscmd_say32(&c, 1);
            }
            syscmd_say("\n");
        }
        stream_flush(channel_result_stream());
        return;
    }
    if (remote_spawned) {
        syscmd_say("Feature disabled in this environment\n");
        return;
    }
    fflush(stdout);
    console_mode_for_command();
    int status = system(SHCMD_INTERACTIVE);
    (void)status;  // the shell's own exit status is the user's business
    console_mode_for_session();
}
