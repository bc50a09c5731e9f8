% MIXSTEP  One membership update of a mixture of up to six components.
%
%   [NEWM, TOTALS, LOGPROPTERM, LOGLIKTERM, ENTROPYTERM, STATE, GROUPLOGLIK,
%       GROUPGRAD, GROUPCURV] = mixstep(OLDM, SHAPE, TOKENKEYS, PAIRL4, PROFILEL1,
%       LOGWEIGHTS, LOGNORMS, PAIRL6, PROFILEKEYS, PAIRL2, PROFILEL3, PROFILEL5)
%
%   Each row i of TOKENKEYS is a token of group g = TOKENKEYS(i, 1). With
%   C = K - 2 components (K the column count of OLDM), a(g, k) = LOGWEIGHTS(g, k)
%   - LOGNORMS(g) its log proportions and L(i, k) its likelihoods (below):
%     NEWM(i, 2 + k) = exp(a(g, k)) L(i, k) / sum_j exp(a(g, j)) L(i, j)
%     TOTALS(g, k)   = sum of NEWM(i, 2 + k) over the tokens i of group g
%     LOGPROPTERM    = sum_i sum_k OLDM(i, 2 + k) a(g, k)
%     LOGLIKTERM     = sum_i sum_k OLDM(i, 2 + k) log L(i, k)
%     ENTROPYTERM    = -sum_i sum_k OLDM(i, 2 + k) log OLDM(i, 2 + k)
%   The three terms are weighted by the memberships passed in, OLDM. Their sum
%   is the objective of an EM fit, which never decreases when OLDM is the
%   previous update's NEWM and the proportions are the previous totals,
%   normalised per group. Sums run in token order, then component order.
%   STATE holds the objective summed exactly instead: every summand of the
%   three terms, OLDM(i, 2 + k) a(g, k), log L(i, k) OLDM(i, 2 + k) and
%   -(log OLDM(i, 2 + k) OLDM(i, 2 + k)), added without rounding, as the state
%   of EXACTSUM. Its order does not matter, so the states of calls on parts of
%   the tokens, added with +, are the state of one call on all of them, and
%   exactsum([], STATE) is the objective rounded once. It costs its time only
%   when asked for.
%
%   GROUPLOGLIK, GROUPGRAD and GROUPCURV are sums over the tokens of each
%   group, for a fit that steps in the proportions group by group. With
%   S(i) = sum_k exp(a(g, k)) L(i, k), the sum that divides token i's
%   memberships, and q(i, k) = L(i, k) / S(i), one division per component:
%     GROUPLOGLIK(g)      = sum of log S(i) over the tokens i of group g
%     GROUPGRAD(g, k)     = sum of q(i, k)
%     GROUPCURV(g, j)     = sum of q(i, k) q(i, l), the j-th pair (k, l) with
%                           k >= l in column-major order of the lower triangle:
%                           (1,1), (2,1), ..., (C,1), (2,2), (3,2), ..., (C,C)
%   With sum_k exp(a(g, k)) = 1 these are group g's log-likelihood at those
%   proportions, its gradient in them (also for a component whose
%   proportion is 0) and minus its Hessian. Each is summed in token order,
%   and costs its time only when asked for (with 7, 8 or 9 outputs, which ask
%   for STATE too); log is the one MEXKERNELS_MATH picks (Threads, below).
%   Through the .oct files, outputs 3 to 6 written ~, as in
%     [M, G, ~, ~, ~, ~, LL, GRAD, CURV] = mixstep(...)
%   are neither computed nor returned: without the terms and STATE no log of a
%   likelihood or an old membership is taken. The MEX files, which cannot
%   tell ~ from a name, compute them.
%
%   Likelihoods of token i, with z = PROFILEKEYS(i, 3) and c = TOKENKEYS(i, 2):
%     components 1, 3, 5: PROFILEL1, PROFILEL3, PROFILEL5 at row z, column 4
%     components 2, 4, 6: PAIRL2, PAIRL4, PAIRL6 at row g, column c
%   Only components 1..C are read: with K = 5 the contents of PAIRL4, PAIRL6
%   and PROFILEL5 change nothing (PAIRL4 still gives R by its row count).
%
%   Inputs
%     OLDM         double, N x K with 2 <= K <= 8: columns 1 and 2 are carried
%                  to NEWM, column 2 + k holds the membership of component k.
%     SHAPE        any class, V x W with W >= C. Only its size is read: V
%                  groups, and the size of TOTALS.
%     TOKENKEYS    int32, N x 2 or wider: groupKey (1..V, and at most R when a
%                  pair component is in use) and colKey.
%     PAIRL2/4/6   double, R x at least the largest colKey: the pair
%                  likelihood tables, R the row count of PAIRL4.
%     PROFILEL1/3/5 double, P x 4 or wider: the profile likelihood tables,
%                  P the row count of PROFILEL1.
%     LOGWEIGHTS   double, V x C or wider: log weights E(g, k).
%     LOGNORMS     double, at least V elements: the log normaliser e(g).
%     PROFILEKEYS  int32, N x 3 or wider: profileKey (1..P) in column 3. It may
%                  be the same array as TOKENKEYS.
%
%   Outputs
%     NEWM         double, N x K: the new memberships.
%     TOTALS       double, V x W: group totals; other columns and groups 0.
%     LOGPROPTERM, LOGLIKTERM, ENTROPYTERM  double, 1 x 1 each.
%     STATE        double, 73 x 1: an exactsum state (see EXACTSUM); with K = 2
%                  or no tokens, that of an empty sum (all zeros).
%     GROUPLOGLIK  double, V x 1.
%     GROUPGRAD    double, V x C.
%     GROUPCURV    double, V x C(C+1)/2.
%                  Groups no token names get 0; with K = 2, GROUPLOGLIK is 0
%                  and the other two have no columns.
%   Memberships of 0 give a NaN entropy term; likelihoods that are all 0 for a
%   token give NaN memberships; by IEEE arithmetic. STATE counts such NaNs.
%   A token whose S is 0 adds log 0 = -Inf to its group's GROUPLOGLIK and
%   0/0 = NaN to its GROUPGRAD and GROUPCURV.
%
%   Errors (the message names the input, the row and the bad value)
%     mixstep:nrhs      not exactly 12 inputs
%     mixstep:nlhs      more than 9 outputs asked for
%     mixstep:badClass  an input not of its class, or complex, or sparse
%     mixstep:badShape  K outside 2..8; a table without the rows or columns
%                       stated above; an input of more than 2 dimensions
%     mixstep:tooLarge  a dimension of 2^31 or more, or a pair table of 2^31
%                       elements or more
%     mixstep:badKey    a groupKey, colKey or profileKey outside its table
%     mixstep:outOfMemory  no memory for an output, for the per-group scratch or
%                          for the group sums' per-thread scratch (the message
%                          says which)
%
%   Threads
%     A large call shares its tokens out among threads:
%     as many as help rowshare (Threads) says, MEXKERNELS_NUM_THREADS or the
%     CPUs this process may run on that others leave free, with the same bits
%     for every count.
%     The exponentials and logs come from the C library, whose last bit may
%     differ between machines; with the environment variable MEXKERNELS_MATH
%     set to correctlyRounded (read at every call, for mixstep, driftgrad and
%     driftgradbatch alike) they are correctly rounded instead, and so the
%     same to the bit everywhere; system, or unset, is the C library's.
%
%   Ctrl-C
%     stops a long call within milliseconds: each thread ends the chunk of
%     tokens it is on, the call frees what it made and assigns no output.
%     In Octave that is an interrupt like any builtin's, back to the prompt;
%     in MATLAB the error mixstep:interrupted.
%
%   Example (two components, K = 4, one token of group 1)
%     [m, totals, t3, t4, t5] = mixstep([0 0 0.5 0.5], zeros(1, 2), ...
%         int32([1 1 1]), 0, [0 0 0 1], [0 0], 0, 0, int32([1 1 1]), 3, 0, 0)
%     % m = [0 0 0.25 0.75], totals = [0.25 0.75], t3 = 0,
%     % t4 = 0.5 * log(3), t5 = log(2)
%   and its group sums at proportions 0.5 and 0.5, where S = 2:
%     [~, ~, ~, ~, ~, ~, lik, grad, curv] = mixstep([0 0 0.5 0.5], zeros(1, 2), ...
%         int32([1 1 1]), 0, [0 0 0 1], log([0.5 0.5]), 0, 0, int32([1 1 1]), 3, 0, 0)
%     % lik = log(2), grad = [0.5 1.5], curv = [0.25 0.75 2.25]
%
%   See also ROWSHARE, DRIFTGRAD, EXACTSUM.

%!test
%! [m, totals, t3, t4, t5] = mixstep([0 0 0.5 0.5], zeros(1, 2), int32([1 1 1]), 0, ...
%!                                   [0 0 0 1], [0 0], 0, 0, int32([1 1 1]), 3, 0, 0);
%! assert(m, [0 0 0.25 0.75]);
%! assert(totals, [0.25 0.75]);
%! assert([t3 t4 t5], [0, 0 + log(3) * 0.5, 0 - log(0.5) * 0.5 - log(0.5) * 0.5]);
%!test
%! [~, ~, t3, t4, t5, s] = mixstep([0 0 0.5 0.5], zeros(1, 2), int32([1 1 1]), 0, ...
%!                                 [0 0 0 1], [0 0], 0, 0, int32([1 1 1]), 3, 0, 0);
%! assert(size(s), [73, 1]);
%! assert(exactsum([], s), t3 + t4 + t5);
%!test
%! [~, ~, ~, ~, ~, ~, lik, grad, curv] = mixstep([0 0 0.5 0.5], zeros(1, 2), int32([1 1 1]), 0, ...
%!                                             [0 0 0 1], log([0.5 0.5]), 0, 0, int32([1 1 1]), 3, 0, 0);
%! assert(lik, log(2));
%! assert(grad, [0.5 1.5]);
%! assert(curv, [0.25 0.75 2.25]);
%!error id=mixstep:badKey ...
%! mixstep([0 0 1 0], zeros(1, 2), int32([1 2 1]), 0, [0 0 0 1], [0 0], 0, 0, ...
%!         int32([1 2 1]), 3, 0, 0)
%!error id=mixstep:badShape ...
%! mixstep(zeros(1, 9), zeros(1, 7), int32([1 1 1]), 0, 1, 0, 0, 0, int32([1 1 1]), 0, 0, 0)
