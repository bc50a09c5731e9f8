% DRIFTGRAD  Location and variance terms of a Gaussian exponent for one segment.
%
%   [TERMS, LOGTERM] = driftgrad(SHAPE, OBSERVATIONS, COEFFICIENTS, SEGMENTS, R,
%                                SECONDSHARES, VALUES, SIGMA2, MU, WEIGHTS)
%
%   One segment (row 1 of SEGMENTS) and its target row t. Every row r of the
%   segment has a value y(r) and a weight w(r), read from VALUES and WEIGHTS at
%   its keys. Two blocks each visit rows, with W the sum of the visited
%   weights, a coefficient q and the target's share s, and subtract from zero:
%     TERMS(1) -= (q/s) * w(t)/W^2 * sum_r w(r) (y(t) - y(r)) / SIGMA2
%     TERMS(2) -= (q/s) * w(t)/W^2 * sum_r w(r) ((y(t)-MU)^2 - (y(r)-MU)^2) / (2 SIGMA2^2) * SIGMA2
%     LOGTERM  -= q * log(s)
%   Block 1 uses q1 and the share in column 4 of the target row; block 2 visits
%   every row and uses q2 and SECONDSHARES at the target's keys. When the
%   weights are w = exp(-(y - MU)^2 / (2 SIGMA2)) and s = w(t)/W (the share
%   that ROWSHARE gives), a block's part of LOGTERM is -q log s and its part of
%   TERMS is q times the derivatives of -log s with respect to MU and log(SIGMA2).
%   Sums run in row order; no exponential is evaluated.
%
%   Inputs
%     SHAPE         any class, M0 rows. Only its row count is read: the row
%                   count (column stride) of COEFFICIENTS and SEGMENTS.
%     OBSERVATIONS  double, N x 5 or wider, the layout ROWSHARE returns:
%                   1 rowKey, 2 not read, 3 colKey, 4 share (read at the target
%                   row), 5 eligible (exactly 1.0). Keys are truncated toward zero.
%     COEFFICIENTS  double, M0 x 4 or wider: q1 = COEFFICIENTS(1, 3) and
%                   q2 = COEFFICIENTS(1, 4).
%     SEGMENTS      int32, M0 x 5 or wider. Row 1: firstRow, rowCount (at least
%                   1), targetRow (an absolute row inside the segment),
%                   shareFixed, eligibleOnly. Block 1 visits the eligible rows
%                   when eligibleOnly is not 0; otherwise no row when shareFixed
%                   is not 0 (it then adds only -q1 log s to LOGTERM); otherwise
%                   every row of the segment.
%     R             int32 scalar >= 1: the row count of the pair-indexed tables.
%     SECONDSHARES  double, pair-indexed: block 2's share at the target's keys.
%     VALUES        double, pair-indexed: y.
%     SIGMA2        double scalar: the variance.
%     MU            double scalar: the location.
%     WEIGHTS       double, pair-indexed: w.
%   A pair-indexed table holds the value of the key pair (rowKey, colKey) at the
%   1-based linear index (colKey - 1) * R + rowKey.
%
%   Outputs
%     TERMS         double, 2 x 1: the MU term and the SIGMA2 term.
%     LOGTERM       double, 1 x 1: the log term.
%   A block share of 0, SIGMA2 = 0 or visited weights that add up to 0 give
%   Inf or NaN, by IEEE arithmetic. Positive weights whose W^2 underflows (W
%   below about 1.5e-154) give the terms of the same weights times a power of
%   two that brings them into range. With q2 = 0 and a non-zero block 2 share,
%   block 2 adds nothing.
%
%   Errors (the message names the input, the row and the bad value)
%     driftgrad:nrhs        not exactly 10 inputs
%     driftgrad:nlhs        more than 2 outputs asked for
%     driftgrad:badClass    an input not of its class, or complex, or sparse
%     driftgrad:badShape    too few columns; COEFFICIENTS or SEGMENTS without M0
%                           rows; SHAPE without rows; R, SIGMA2 or MU empty; R < 1;
%                           an input of more than 2 dimensions
%     driftgrad:tooLarge    a dimension of 2^31 or more
%     driftgrad:badSegment  the segment reaches outside OBSERVATIONS
%     driftgrad:badTarget   rowCount < 1, targetRow outside the segment, or an
%                           ineligible target in eligible-only mode
%     driftgrad:badKey      a key that is not finite, out of range
%                           (1 <= rowKey <= R, colKey >= 1) or past a table
%     driftgrad:outOfMemory no memory for an output (the message says which)
%
%   Threads
%     driftgrad works on one segment and always runs on the calling thread;
%     the other kernels share a large call out among threads (help rowshare,
%     Threads).
%     driftgrad's logs come from the C library, whose last bit may differ
%     between machines; with the environment variable MEXKERNELS_MATH set to
%     correctlyRounded (read at every call, for mixstep, driftgrad and
%     driftgradbatch alike) they are correctly rounded instead, and so the
%     same to the bit everywhere; system, or unset, is the C library's.
%
%   Ctrl-C
%     does not cut driftgrad's one segment: Octave takes the interrupt when
%     the call has returned. The other kernels stop a long call within
%     milliseconds.
%
%   Example
%     obs = [1 0 1 0 1; 2 0 1 0.5 1; 3 0 1 0 0];   % target row 2 has share 0.5
%     [terms, logTerm] = driftgrad(1, obs, [0 0 1 1], int32([1 3 2 0 0]), ...
%                                  int32(3), [0; 0.25; 0], [1; 2; 4], 1, 0, [1; 3; 4])
%     % terms = [1.96875; 6.328125], logTerm = -log(0.5) - log(0.25)
%
%   See also DRIFTGRADBATCH, ROWSHARE, MIXSTEP.

%!shared obs, call
%! obs = [1 0 1 0 1; 2 0 1 0.5 1; 3 0 1 0 0];
%! call = @(seg) driftgrad(1, obs, [0 0 1 1], int32(seg), int32(3), [0; 0.25; 0], ...
%!                         [1; 2; 4], 1, 0, [1; 3; 4]);
%!test
%! [terms, logTerm] = call([1 3 2 0 0]);
%! assert(terms, [1.96875; 6.328125]);
%! assert(logTerm, (0 - log(0.5)) - log(0.25));
%!test
%! assert(call([1 3 2 1 0]), [1.3125; 4.21875]);    % share-fixed
%! assert(call([1 3 2 1 1]), [0.9375; 3.65625]);    % eligible-only wins
%!error id=driftgrad:badTarget call([1 3 3 0 1])
%!error id=driftgrad:badSegment call([2 3 2 0 0])
