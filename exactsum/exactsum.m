% EXACTSUM  Sums of doubles rounded once from the exact sum, in any order or split.
%
%   [SUMS, STATES] = exactsum(VALUES, STATES)
%
%   Each column of VALUES is added exactly, in a fixed-point accumulator that
%   holds every double without rounding, together with the accumulator state
%   in the same column of STATES; SUMS is that exact sum rounded once to the
%   nearest double (ties to even). The result is therefore the same to the
%   bit whatever the order of the terms and however they are split into
%   calls: sum each part's columns on its own, add the parts' STATES with +
%   (their elements are integers, added exactly), and round the total with
%   exactsum([], total).
%
%   Inputs
%     VALUES  double, N x C, or empty (no terms).
%     STATES  double, 73 x C, or empty (no states): accumulator states as this
%             function returns them, or sums of such states with + (fewer
%             than 2^20 of them, so that every element stays an integer below
%             2^53). Rows 1 to 5 count the NaNs, +Infs, -Infs, -0s and all
%             terms; rows 6 to 73 are the accumulator's 32-bit limbs, row 6 + i
%             weighing 2^(32 i - 1074).
%     C is the columns of VALUES, or of STATES when VALUES is empty.
%
%   Outputs
%     SUMS    double, 1 x C: the exact sums rounded, as IEEE addition rounds:
%             NaN where a term is NaN or the terms hold both +Inf and -Inf,
%             +-Inf where they hold one of them or the sum is beyond the
%             largest double, -0 only where every term is -0 (an empty column
%             sums to 0). Every NaN is Octave's NaN, whichever NaNs were added.
%     STATES  double, 73 x C: the columns' accumulator states, with their
%             limbs carried (rows 6 to 72 in 0 to 2^32 - 1).
%
%   Errors (the message names the input, the row and the bad value)
%     exactsum:nrhs      not exactly 2 inputs
%     exactsum:nlhs      more than 2 outputs asked for
%     exactsum:badClass  an input not of its class, or complex, or sparse
%     exactsum:badShape  STATES not of 73 rows, or not of the columns of VALUES
%     exactsum:badState  an element of STATES that is not an integer of at
%                        most 2^53 in magnitude (a count below 0)
%     exactsum:tooLarge  a dimension of 2^31 or more
%     exactsum:outOfMemory  no memory for an output or for each thread's
%                        accumulator (the message says which)
%
%   Threads
%     A long column's terms are shared out among threads, many short columns
%     whole, as help rowshare (Threads) says; the sums are the same to the
%     bit on any count.
%
%   Ctrl-C
%     stops a long call within milliseconds: each thread ends the chunk of
%     terms it is on, the call frees what it made and assigns no output. In
%     Octave that is an interrupt like any builtin's, back to the prompt; in
%     MATLAB the error exactsum:interrupted.
%
%   Example
%     x = [1e300, 1, -1e300];
%     sum(x)                                   % 0: the 1 is lost
%     exactsum(x', [])                         % 1
%     [~, a] = exactsum(x([1 2])', []);
%     [~, b] = exactsum(x(3)', []);
%     exactsum([], a + b)                      % 1 again, from the parts
%
%   See also SUM, FITSHAREMODEL.

%!test
%! [s, st] = exactsum([1e300; 1; -1e300], []);
%! assert(s, 1);
%! assert(size(st), [73, 1]);
%!test
%! [~, a] = exactsum([1e300; 1], []);
%! [~, b] = exactsum(-1e300, []);
%! assert(exactsum([], a + b), 1);
%!error id=exactsum:badShape exactsum(1, ones(2, 1))
