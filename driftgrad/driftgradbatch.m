% DRIFTGRADBATCH  DRIFTGRAD for every row of the segment table, in one call.
%
%   [TERMS, LOGTERMS] = driftgradbatch(SHAPE, OBSERVATIONS, COEFFICIENTS, SEGMENTS,
%                                      R, SECONDSHARES, VALUES, SIGMA2, MU, WEIGHTS)
%
%   Takes the ten inputs of DRIFTGRAD (see help driftgrad) and computes its
%   results for each row j = 1..M0 of COEFFICIENTS and SEGMENTS, M0 being the
%   row count of SHAPE: column j is, to the bit, what driftgrad returns when
%   row j of COEFFICIENTS and SEGMENTS is its row 1. A fit sums the columns:
%   sum(TERMS, 2) and sum(LOGTERMS) over all segments at once, instead of a
%   loop of M0 driftgrad calls.
%
%   Inputs        as for DRIFTGRAD; M0 may be 0. Every row j of SEGMENTS is a
%                 segment record (firstRow, rowCount, targetRow, shareFixed,
%                 eligibleOnly) and every row of COEFFICIENTS holds its q1 and
%                 q2 in columns 3 and 4.
%
%   Outputs
%     TERMS       double, 2 x M0: the MU term and the SIGMA2 term of each row.
%     LOGTERMS    double, 1 x M0: the log term of each row.
%
%   Errors (as DRIFTGRAD's; the message also names the segment row, and every
%   row is checked before anything is computed)
%     driftgradbatch:nrhs        not exactly 10 inputs
%     driftgradbatch:nlhs        more than 2 outputs asked for
%     driftgradbatch:badClass    an input not of its class, or complex, or sparse
%     driftgradbatch:badShape    too few columns; COEFFICIENTS or SEGMENTS without
%                                M0 rows; R, SIGMA2 or MU empty; R < 1; an input
%                                of more than 2 dimensions
%     driftgradbatch:tooLarge    a dimension of 2^31 or more
%     driftgradbatch:badSegment  a segment reaching outside OBSERVATIONS
%     driftgradbatch:badTarget   rowCount < 1, targetRow outside its segment, or
%                                an ineligible target in eligible-only mode
%     driftgradbatch:badKey      a key that is not finite, out of range or past
%                                a table
%     driftgradbatch:outOfMemory no memory for an output (the message says
%                                which, and its size)
%
%   Threads
%     A large call shares its segment rows out among threads:
%     as many as help rowshare (Threads) says, MEXKERNELS_NUM_THREADS or the
%     CPUs this process may run on that others leave free, with the same bits
%     for every count.
%     The logs come from the C library, whose last bit may differ between
%     machines; with the environment variable MEXKERNELS_MATH set to
%     correctlyRounded (read at every call, for mixstep, driftgrad and
%     driftgradbatch alike) they are correctly rounded instead, and so the
%     same to the bit everywhere; system, or unset, is the C library's.
%
%   Ctrl-C
%     stops a long call within milliseconds: each thread ends the chunk of
%     segment rows it is on (a segment is never cut), the call frees what
%     it made and assigns no output. In Octave that is an interrupt like any
%     builtin's, back to the prompt; in MATLAB the error
%     driftgradbatch:interrupted.
%
%   Example
%     obs = [1 0 1 0 1; 2 0 1 0.5 1; 3 0 1 0 0];
%     [terms, logTerms] = driftgradbatch(zeros(2, 1), obs, [0 0 1 1; 0 0 1 0], ...
%                           int32([1 3 2 0 0; 2 2 2 0 1]), int32(3), ...
%                           [0; 0.25; 0], [1; 2; 4], 1, 0, [1; 3; 4])
%     % terms is 2 x 2, logTerms 1 x 2: one column per segment row
%
%   See also DRIFTGRAD, ROWSHARE.

%!test
%! obs = [1 0 1 0 1; 2 0 1 0.5 1; 3 0 1 0 0];
%! q = [0 0 1 1; 0 0 1 0];
%! seg = int32([1 3 2 0 0; 2 2 2 0 1]);
%! tables = {int32(3), [0; 0.25; 0], [1; 2; 4], 1, 0, [1; 3; 4]};
%! [terms, logTerms] = driftgradbatch(zeros(2, 1), obs, q, seg, tables{:});
%! for j = 1:2
%!   [t, l] = driftgrad(1, obs, q(j, :), seg(j, :), tables{:});
%!   assert(terms(:, j), t);
%!   assert(logTerms(j), l);
%! end
%!test
%! [terms, logTerms] = driftgradbatch(zeros(0, 1), zeros(0, 5), zeros(0, 4), ...
%!                                    zeros(0, 5, 'int32'), int32(1), 0, 0, 1, 0, 0);
%! assert(size(terms), [2 0]);
%! assert(size(logTerms), [1 0]);
%!error id=driftgradbatch:badTarget ...
%! driftgradbatch(zeros(2, 1), [1 0 1 1 1], [0 0 1 0; 0 0 1 0], int32([1 1 1 0 0; 1 1 2 0 0]), ...
%!                int32(1), 1, 1, 1, 0, 1)
