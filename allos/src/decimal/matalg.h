// Matrix algebra: ⌹ (matdivide.cpp), the singular value decomposition of I-beam 8415 (svd.cpp)
// and the eigen decomposition of I-beam 8417 (eigen.cpp). The solver and the decomposition
// themselves are the templates of matalg_template.h.
#pragma once

#include <cstdint>

// ⌹ in both handler tables: Rarg, and Larg or nothing; the result in Rslt.
void prim_matrix_divide();

// I-beam 8415 (svd.cpp): Rarg → U Σ V and the converged flag in Rslt. The sweep-pair limit of
// tests (0: the rule's).
void darith_svd();
extern uint32_t matalg_svd_limit_hook;

// I-beam 8417 (eigen.cpp): Rarg → eigenvalues, eigenvectors and the converged flag in Rslt.
// The batch limit of tests (0: 20n).
void darith_eigen();
extern uint32_t darith_eigen_batch_hook;

struct MatZ;
// W (count×n complex, row-major) = Q +.× R: Q (count×count) unitary is written, W becomes R.
void matalg_qr_givens(MatZ *Q, MatZ *W, int64_t count, int64_t n);
// The eigen decomposition in place: V (n×n) the eigenvectors, the first n items of A its
// eigenvalues, W1 and W2 work areas of n² items; true when the iteration converged.
bool darith_eigen_qr(MatZ *V, MatZ *A, MatZ *W1, MatZ *W2, int64_t n);
