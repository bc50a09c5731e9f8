#!/usr/bin/env python3
"""The mixture's maximum by Debian's python3-cvxopt, for comparison with fitMixture.

Reads FOLDER/likelihoods.bin (float64, the N x C likelihoods of every token, column-major)
and FOLDER/groups.bin (float64, each token's group 1..V, the tokens sorted by group), and
maximises sum_i log(L_i . p_g(i)) over every group's proportions on the simplex with
cvxopt.solvers.cp, all groups in one problem (a sparse block-diagonal Hessian). Writes
FOLDER/cvxopt_proportions.bin (V x C, column-major) and prints the seconds the solve took
and its status. Prints nothing else.
"""
import sys
import time

import numpy as np
from cvxopt import matrix, solvers, spmatrix


def main():
    folder = sys.argv[1]
    groups = np.fromfile(folder + "/groups.bin").astype(np.int64) - 1
    n = groups.size
    L = np.fromfile(folder + "/likelihoods.bin").reshape((-1, n)).T.copy()
    c = L.shape[1]
    v = int(groups.max()) + 1
    columns = groups[:, None] * c + np.arange(c)[None, :]   # x = vec(p') : group-major
    # The Hessian's pattern: each group's C x C block.
    rows_ = (np.arange(v)[:, None, None] * c + np.arange(c)[None, :, None] + 0 * np.arange(c)[None, None, :]).ravel()
    cols_ = (np.arange(v)[:, None, None] * c + 0 * np.arange(c)[None, :, None] + np.arange(c)[None, None, :]).ravel()

    def F(x=None, z=None):
        if x is None:
            return 0, matrix(1.0 / c, (v * c, 1))
        p = np.array(x).ravel()
        s = np.einsum("ij,ij->i", L, p[columns])
        if np.any(s <= 0):
            return None
        f = -np.log(s).sum()
        q = L / s[:, None]
        grad = -np.bincount(columns.ravel(), weights=q.ravel(), minlength=v * c)
        if z is None:
            return f, matrix(grad, (1, v * c))
        blocks = np.zeros((v, c, c))
        for k in range(c):
            for l in range(k, c):
                blocks[:, k, l] = np.bincount(groups, weights=q[:, k] * q[:, l], minlength=v)
                blocks[:, l, k] = blocks[:, k, l]
        H = spmatrix((z[0] * blocks).ravel().tolist(), rows_.tolist(), cols_.tolist(), (v * c, v * c))
        return f, matrix(grad, (1, v * c)), H

    G = spmatrix(-1.0, range(v * c), range(v * c))
    h = matrix(0.0, (v * c, 1))
    A = spmatrix(1.0, np.repeat(np.arange(v), c).tolist(), range(v * c), (v, v * c))
    b = matrix(1.0, (v, 1))
    solvers.options["show_progress"] = False
    started = time.perf_counter()
    result = solvers.cp(F, G, h, A=A, b=b)
    seconds = time.perf_counter() - started
    p = np.array(result["x"]).reshape((v, c))
    p.T.tofile(folder + "/cvxopt_proportions.bin")
    print(f"{seconds:.3f} {result['status']} {result['iterations'] if 'iterations' in result else -1}")


if __name__ == "__main__":
    main()
