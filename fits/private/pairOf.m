function pair = pairOf(observations, R)
% The 1-based element of a pair-indexed table of R rows that each observation row addresses:
% (colKey - 1) * R + rowKey, the keys in columns 3 and 1 truncated toward zero.
  pair = (fix(observations(:, 3)) - 1) * double(R) + fix(observations(:, 1));
end
