// Services of the workspace check beyond ws_check itself (declared in ws.h).
#pragma once

#include "memory/ws.h"

// I-beam 127 on the argument registers: the body of every free block filled with 0xAA.
void ws_poison_free();
