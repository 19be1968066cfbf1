// The workspace message table: the texts the workspace commands write for the codes 514 to 556
// of the guard rows, the image reader and writer and the copy engine. "\n" breaks a line.
//
// Routines: WsMessageTable, ws_message_text.
#include "sysfns/syscmds/wscmds.h"

const char16_t *const WsMessageTable[WS_MESSAGE_COUNT] = {
    u"Cannot perform operation with trace/edit windows open.",                              // 514
    u"Cannot perform operation with variables shared.",                                     // 515
    u"Cannot perform operation with connection to external object in session namespace.",  // 516
    u"Cannot perform operation from within session namespace.",                             // 517
    u"Cannot perform operation with session namespace in the state indicator.",             // 518
    u"Cannot perform operation with OLE clients attached.",                                 // 519
    u"Cannot perform operation with threads running.",                                      // 520
    u"Cannot perform operation with mapped files present.",                                 // 521
    u"Cannot perform operation when # is referenced by session namespace.",                 // 522
    u"Cannot perform operation when session namespace is referenced by #.",                 // 523
    u"Cannot perform operation with calls to or from external functions or certain callbacks.",  // 524
    u"Cannot perform operation with pendent compiled functions.",                           // 525
    u"Cannot perform operation with external workspace.",                                  // 526
    u"Can't save over non-workspace.",                                                      // 527
    u"You would overwrite a file which is not a WS or a SESSION.",                          // 528
    u"Can't save - file could not be created.",                                             // 529
    u"Can't save - limit of open files already reached",                                    // 530
    u"Can't save - write failed (disk full?).",                                             // 531
    u"ws not found.",                                                                       // 532
    u" is not a ws.",                                                                       // 533
    u"ws too large.",                                                                       // 534
    u"Can't load with connection to shared or external variable in session object.",        // 535
    u"insufficient resources.",                                                             // 536
    u"this WS requires a later version of the interpreter.",                                // 537
    u"cannot load vellard edition workspaces.",                                             // 538
    u"Only workspaces saved with version 10.1 or greater\ncan be loaded into Quorva Marlix-64",  // 539
    u"Only aplcores/dumps from the same architecture can be loaded.",                       // 540
    u"Can't load this old a CLASSIC workspace into a UNICODE interpreter\n)LOAD and )SAVE the "
    u"workspace with a version 7.0 or later interpreter.",                                  // 541
    u"Can't load this old a 32bit workspace into a 64bit interpreter\n)LOAD and )SAVE the "
    u"workspace with a version 7.0 or later interpreter.",                                  // 542
    u"Can't save whilst ⎕DM contains references to session namespace",                      // 543
    u"Can't load this old a workspace\n)LOAD and )SAVE the workspace with a version 6.2 or 6.3 "
    u"interpreter.",                                                                        // 544
    u"Can't load this workspace it has an SI with very old pendent code.\n)COPY the workspace "
    u"instead.",                                                                            // 545
    u"In post-mortem mode workspace must be compatible with APL version.\n",                // 546
    u"Cannot attempt to load a new workspace over a post-mortem workspace.\n",              // 547
    u"Workspace cannot be saved in post-mortem mode.\n",                                    // 548
    u"External workspace must not already exist.\n",                                        // 549
    u"This pre-version 7 workspace has the wrong byte order for this machine\n)LOAD and )SAVE "
    u"the workspace on an appropriate machine.",                                            // 550
    u"Workspace cannot be loaded",                                                          // 551
    u"not found ",                                                                          // 552
    u"not copied ",                                                                         // 553
    u"Cannot load workspaces that are earlier than version 11.0",                           // 554
    u"Workspace references externalised data",                                              // 555
    u"64-bit version is needed to load this workspace",                                     // 556
};

const char16_t *ws_message_text(int code) {
    if (code < 0) code = -code;
    if (code < WS_MESSAGE_FIRST || code >= WS_MESSAGE_FIRST + WS_MESSAGE_COUNT) return nullptr;
    return WsMessageTable[code - WS_MESSAGE_FIRST];
}
