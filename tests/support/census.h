// A census of reference counts for tests: every used block's count against the slots that
// hold it, found through the register context and every block (ws_walk_all_slots).
#pragma once

// Used blocks of the current heap whose count differs from the number of slots holding them;
// an interned-array node may count more (whoever keeps the array it stands for counts it).
// A leak shows as a block counted but held by nothing.
int census_faults();
