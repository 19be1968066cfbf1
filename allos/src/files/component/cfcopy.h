// ⎕FCOPY: copying a tied component file into a new 64-bit file (fcopy_).
//
// The copy keeps every component's number, user number and time, and the access matrix; its
// journaling, checksums, compression, Unicode flag and transactions may change on the way. It
// runs without journaling and the new file stays marked as being created (no other tie can
// reach it) until the last component is in; then it gets its final kind. With a time limit the
// copy stops after the component that exceeds it and answers the new tie and the next number,
// which given back as the left argument resumes it. On any error the new file is untied and
// deleted, and the error is reported as it was raised.
//
// Raw mode copies each block byte for byte (its trailer stays valid, the number being kept) and
// only rebuilds the index in the new file; the checksum level cannot change then.
//
// Routine: quad_fcopy.
#pragma once

void quad_fcopy();
