function [logTerms, terms] = shareModelTerms(theta, data, batch)
% The share model's terms per segment at THETA = [mu; log sigma2]: LOGTERMS(j)
% is -log share(target) of segment j and TERMS(:, j) its gradient in THETA.
% Columns are independent, so DATA may hold any whole segments with their
% rows (firstRow and targetRow counted within DATA.observations): a shard
% of the segments gives, to the bit, the same columns as the full data.
  sigma2 = exp(theta(2));
  exponents = -(data.values - theta(1)) .^ 2 / (2 * sigma2);
  [logTerms, terms] = kernelTerms(data, data.values, exp(exponents), data.R, sigma2, theta(1), batch);
  % driftgrad divides by the square of a segment's weight sum and multiplies the target's
  % weight into its sums: with the target's weight below exp(-300) these reach the bottom of
  % the double range. Such segments are evaluated again on their own rows' weights divided by
  % their largest, which leaves their shares and terms unchanged in exact arithmetic.
  if min(exponents(:)) < -300
    far = exponents(pairOf(data.observations(data.segments(:, 3), :), data.R)) < -300;
    if any(far)
      [sub, values, weights] = rescaled(data, far, exponents);
      [logTerms(far), terms(:, far)] = kernelTerms(sub, values, weights, int32(numel(values)), sigma2, ...
                                                   theta(1), batch);
    end
  end
end

function [logTerms, terms] = kernelTerms(data, values, weights, R, sigma2, mu, batch)
  shares = rowshare(data.observations, data.shape, data.rowshareSegments, weights);
  % The second block's shares are 1: its coefficient is 0, and 0 * log 0 would be NaN.
  tables = {R, ones(size(values)), values, sigma2, mu, weights};
  if batch
    [terms, logTerms] = driftgradbatch(data.shape, shares, data.coefficients, data.segments, tables{:});
  else
    count = size(data.segments, 1);
    terms = zeros(2, count);
    logTerms = zeros(1, count);
    for j = 1:count
      [terms(:, j), logTerms(j)] = driftgrad(1, shares, data.coefficients(j, :), data.segments(j, :), tables{:});
    end
  end
end

% The segments FAR with their rows alone, each row its own key (rowKey = its row, colKey 1),
% its value in VALUES and its weight exp(exponent - the largest exponent of the rows its
% segment's first block visits); rows that block passes over weigh 0 (rowshare reads none of
% them, and driftgrad's second block counts for nothing).
function [sub, values, weights] = rescaled(data, far, exponents)
  segments = double(data.segments(far, :));
  counts = segments(:, 2);
  n = sum(counts);
  first = cumsum([1; counts(1:end - 1)]);
  segmentOf = cumsum(accumarray(first, 1, [n, 1]));
  rows = (1:n)' + segments(segmentOf, 1) - first(segmentOf);
  observations = data.observations(rows, :);
  pair = pairOf(observations, data.R);
  e = reshape(exponents(pair), [], 1);       % a column whatever the tables' shapes
  visited = segments(segmentOf, 5) == 0 | observations(:, 5) == 1;
  largest = accumarray(segmentOf(visited), e(visited), [numel(counts), 1], @max);
  weights = exp(e - largest(segmentOf));
  weights(~visited) = 0;
  values = reshape(data.values(pair), [], 1);
  sub.observations = [(1:n)', zeros(n, 1), ones(n, 1), zeros(n, 1), observations(:, 5)];
  sub.segments = int32([first, counts, first + segments(:, 3) - segments(:, 1), zeros(size(counts)), segments(:, 5)]);
  sub.rowshareSegments = sub.segments(:, [1 2 3 5]);
  sub.coefficients = data.coefficients(far, :);
  sub.shape = zeros(numel(counts), 0);
end
