// The pool skeleton of element-wise kernels: a chunk body over a ParJob and a direct loop
// that hands long runs of two stepping arguments to the pool. Included by kernel files only.
//
// Routines: sf_pool_chunk, sf_pool_direct.
#pragma once

#include "scalar/parallel.h"
#include "scalar/sfloop.h"

// A pool part: both sides step; op(l, r) per item upwards.
template <class T, class R, class Op> inline void sf_pool_chunk(ParJob *job, Op op) {
    sf_pair_run<T, R, 1, 1>(static_cast<const T *>(job->left_ptr),
                            static_cast<const T *>(job->right_ptr),
                            static_cast<R *>(job->result_ptr), job->count, op);
}

// The run SfLoopState describes; both sides stepping over at least par_min_parallel items go
// to the pool with the chunk body.
template <class T, class R, class Op> inline void sf_pool_direct(ParBody pool, Op op) {
    const SfLoopState &s = sf_loop;
    if (s.left.steps && s.right.steps && (uint64_t)s.count >= par_min_parallel) {
        ParJob job{};
        job.body = pool;
        job.left_ptr = static_cast<T *>(s.left.data) + s.left_start;
        job.right_ptr = s.right.data;
        job.result_ptr = reinterpret_cast<R *>(sf_result.data) + s.result_start;
        job.left_bits = job.right_bits = sizeof(T) * 8;
        job.result_bits = sizeof(R) * 8;
        job.count = s.count;
        par_run(&job);
        return;
    }
    sf_pair_direct<T, R>(op);
}
