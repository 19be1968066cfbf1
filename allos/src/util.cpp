#include "util.h"

volatile sig_atomic_t intr_pending;
volatile sig_atomic_t intr_check;
