// Build and platform feature queries: I-beam 4074 answers a new unnamed namespace holding
// `BuildFor` (bit 0 of the argument: what the interpreter was built for) and `RunningOn` (bit 1:
// the running process). Every member is a variable; the child namespaces have name class 9.
//
// Holds ibeam_features, the feature_ routines and the build's version (FEATURE_MAJOR,
// FEATURE_MINOR, FEATURE_REVISION).
#pragma once

// The version of this build: major, minor and revision (the build number).
const int FEATURE_MAJOR = 16, FEATURE_MINOR = 0, FEATURE_REVISION = 33112;

// I-beam 4074 on Rarg (one non-negative integer: LENGTH ERROR detail 32, DOMAIN ERROR detail
// 33); Rslt becomes the new namespace's reference. Other bits are ignored.
void ibeam_features();

// Creates or finds name in the current namespace and gives it the text as a character vector.
void feature_set_text(const char16_t *name, const char *text);
// Fill the two child namespaces of the current one.
void feature_build_for();
void feature_running_on();
