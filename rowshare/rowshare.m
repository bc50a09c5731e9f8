% ROWSHARE  Shares of looked-up weights within segments of observation rows.
%
%   SHARES = rowshare(OBSERVATIONS, SHAPE, SEGMENTS, WEIGHTS)
%
%   For every segment, a run of consecutive rows of OBSERVATIONS, each row's
%   weight is looked up in WEIGHTS at the row's keys and divided by the
%   segment's total weight, which is added up one row at a time in row order:
%     share(r) = WEIGHTS(rowKey(r), colKey(r)) / sum of those weights over the segment
%
%   Inputs
%     OBSERVATIONS  double, N x C with C >= 5. Columns: 1 rowKey, 2 any value
%                   (carried), 3 colKey, 4 share, 5 eligible (a row is eligible
%                   when this is exactly 1.0). Keys are truncated toward zero.
%     SHAPE         any class, S rows. Only its row count is read: the number
%                   of segments S.
%     SEGMENTS      int32, S x 4 or wider. Columns: 1 firstRow, 2 rowCount (0
%                   or less: an empty segment), 3 not read, 4 eligibleOnly (not
%                   0: only the eligible rows take part).
%     WEIGHTS       double, R x any: the weight of the key pair (rowKey, colKey),
%                   read at the 1-based linear index (colKey - 1) * R + rowKey.
%
%   Output
%     SHARES        double, N x C. In the rows of each segment, columns 1, 2, 3
%                   and 5 are copied from OBSERVATIONS and column 4 holds the
%                   share; in an eligible-only segment the ineligible rows keep
%                   their input column 4 and their weight counts nowhere. Rows
%                   in no segment, and columns 6 and beyond, are zero. Where
%                   segments overlap, the last one decides. A total of zero
%                   gives Inf or NaN shares, by IEEE division.
%
%   Errors (the message names the input, the row and the bad value)
%     rowshare:nrhs        not exactly 4 inputs
%     rowshare:nlhs        more than 1 output asked for
%     rowshare:badClass    an input not of its class, or complex, or sparse
%     rowshare:badShape    OBSERVATIONS with fewer than 5 columns, SEGMENTS
%                          without S rows or with fewer than 4 columns, or an
%                          input of more than 2 dimensions
%     rowshare:tooLarge    a dimension of 2^31 or more
%     rowshare:badSegment  a segment reaching outside OBSERVATIONS
%     rowshare:badKey      a looked-up key that is not finite, out of range
%                          (1 <= rowKey <= R, colKey >= 1) or past WEIGHTS
%     rowshare:outOfMemory no memory for SHARES (the message gives its size)
%
%   Threads
%     A large call shares its segments out among threads:
%     as many as the CPUs this process may run on (its affinity mask, and its
%     cgroup's CPU quota) less those that other processes' running threads
%     hold at the time (but a long call keeps some, one for each 4 ms of its
%     work), or the number in the environment variable MEXKERNELS_NUM_THREADS,
%     at most those CPUs, which sets it for rowshare, mixstep, driftgrad,
%     driftgradbatch and exactsum alike. It is read at every call, so
%     setenv('MEXKERNELS_NUM_THREADS', '4') takes effect at once; 1 runs the
%     serial code. Any other value than a whole number of at least 1 gives a
%     warning (once for each value) and the default. The
%     results are the same to the bit for every thread count, and a small
%     call stays on the calling thread.
%     rowshare evaluates no exp or log: MEXKERNELS_MATH, which picks them
%     for mixstep, driftgrad and driftgradbatch, leaves it as it is.
%
%   Ctrl-C
%     stops a long call within milliseconds: each thread ends the chunk of
%     segments it is on, the call frees what it made and assigns no output.
%     In Octave that is an interrupt like any builtin's, back to the prompt;
%     in MATLAB the error rowshare:interrupted.
%
%   Example
%     obs = [1 0 1 0 1; 2 0 1 0 1];            % two rows, keys (1,1) and (2,1)
%     out = rowshare(obs, 1, int32([1 2 0 0]), [1; 3]);
%     out(:, 4)                                % 0.25 and 0.75
%
%   See also DRIFTGRAD, DRIFTGRADBATCH, MIXSTEP.

%!test
%! obs = [1 0 1 0 1; 2 0 1 0 1];
%! out = rowshare(obs, 1, int32([1 2 0 0]), [1; 3]);
%! assert(out, [1 0 1 0.25 1; 2 0 1 0.75 1]);
%!test
%! % eligible-only: the ineligible middle row keeps its column 4 (here 9)
%! obs = [1 0 1 0 1; 2 0 1 9 0; 3 0 1 0 1];
%! out = rowshare(obs, zeros(1, 0), int32([1 3 0 1]), [1; 5; 3]);
%! assert(out(:, 4), [0.25; 9; 0.75]);
%!error <input 4> rowshare([1 0 2 0 1], 1, int32([1 1 0 0]), [1; 3])
%!error id=rowshare:badKey rowshare([1 0 2 0 1], 1, int32([1 1 0 0]), [1; 3])
%!error id=rowshare:badSegment rowshare([1 0 1 0 1], 1, int32([1 2 0 0]), 1)
