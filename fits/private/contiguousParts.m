function parts = contiguousParts(weights, count)
% Splits 1:numel(WEIGHTS) into at most COUNT runs of consecutive indices, none empty, of
% about equal total weight: PARTS{j} is the j-th run.
  n = numel(weights);
  count = min(count, n);
  total = cumsum(weights(:));
  last = zeros(count, 1);
  for j = 1:count - 1
    at = find(total >= total(end) * j / count, 1);
    previous = 0;
    if j > 1
      previous = last(j - 1);
    end
    % Room for one index in each later run.
    last(j) = min(max(at, previous + 1), n - (count - j));
  end
  last(count) = n;
  first = [1; last(1:end - 1) + 1];
  parts = arrayfun(@(a, b) a:b, first, last, 'UniformOutput', false);
end
