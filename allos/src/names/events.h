// Life-cycle events sent to every subsystem that registered a handler.
#pragma once

enum LifeEvent {
    EVT_STARTUP = 0, EVT_ENDING = 1, EVT_DISCARD = 6, EVT_LOADED = 7, EVT_LOAD_DONE = 8,
    EVT_SAVE_WRITE = 9, EVT_SAVE_REQUEST = 10, EVT_READY = 11, EVT_WAITING = 12, EVT_INTERRUPT = 13,
};

typedef void (*EvtHandler)(int event);
const int EVT_HANDLERS = 24;
extern EvtHandler EvtHandlerTable[EVT_HANDLERS];  // filled by the subsystems as they arrive

// Calls every handler (in reverse order for events 1 and 6); an error in one does not stop the
// others: the first is raised again once all have run.
void evt_broadcast(int event);
