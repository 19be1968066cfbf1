// Rounding a double to an integral double.
#pragma once

// The nearest integral double, ties to even (x unchanged when it is integral, infinite or NaN).
double fp_round(double x);
