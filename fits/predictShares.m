function shares = predictShares(fit, observations, segments, R, values)
% PREDICTSHARES  The share model's shares of the options of new choices at a fit.
%
%   SHARES = predictShares(FIT, OBSERVATIONS, SEGMENTS, R, VALUES)
%
%   FIT is what fitShareModel returned (its mu and sigma2 are read); the other inputs are
%   tables in fitShareModel's layout for the new choices: OBSERVATIONS a row per option
%   (1 rowKey, 3 colKey, 5 eligible), SEGMENTS a row per choice (1 firstRow, 2 rowCount,
%   5 eligibleOnly; the targetRow and shareFixed columns are not read: the choices need
%   not have been made), R and VALUES the values y of the key pairs. shareModelInputs makes
%   them from a long table.
%
%   SHARES is a column with a row per row of OBSERVATIONS: the chance that the option is
%   chosen in its choice, exp(-(y - mu)^2 / (2 sigma2)) over the sum of that over the
%   choice's options (its eligible ones, in an eligible-only choice), computed on weights
%   scaled by each choice's largest so that options far from mu do not underflow. An
%   ineligible option of an eligible-only choice has share 0; a row in no choice, NaN.
%
%   Errors: predictShares:badFit (FIT without a finite mu and a sigma2 > 0), and those of
%   fitShareModel's inputs, as predictShares:badClass, badShape, badSegment, badKey and
%   badValue.
%
%   Example (the README's six choices: at the fit, the shares of the options 0, 1 and 2
%   are the frequencies with which they were chosen)
%     obs = repmat([1 0 1 0 1; 1 0 2 0 1; 1 0 3 0 1], 6, 1);
%     first = (1:3:16)';
%     segs = int32([first, 3 * ones(6, 1), first + [0 1 1 1 2 2]', zeros(6, 2)]);
%     fit = fitShareModel(obs, segs, 1, [0 1 2], 'display', 'off');
%     shares = predictShares(fit, obs(1:3, :), int32([1 3 0 0 0]), 1, [0 1 2])   % 1/6, 1/2, 1/3
%
%   See also FITSHAREMODEL, SHAREMODELINPUTS, ROWSHARE.

  name = 'predictShares';
  if nargin < 5
    fitFail(name, 'nargin', 'takes FIT, OBSERVATIONS, SEGMENTS, R and VALUES; got %d inputs', nargin);
  end
  if ~isstruct(fit) || ~isscalar(fit) || ~all(isfield(fit, {'mu', 'sigma2'})) || ~isFiniteScalar(fit.mu) ...
      || ~isFiniteScalar(fit.sigma2) || ~(fit.sigma2 > 0)
    fitFail(name, 'badFit', 'fit must be what fitShareModel returned, with a finite mu and a sigma2 > 0');
  end
  data = shareModelData(name, observations, segments, R, values, false);
  seg = double(segments(:, [1 2 5]));
  n = size(observations, 1);
  count = size(seg, 1);
  % Each option's row of its choice, and whether it competes there.
  [~, order] = sort(seg(:, 1));
  rank = zeros(n, 1);
  rank(seg(order, 1)) = 1:count;
  rank = cummax(rank);           % segments do not overlap: in row order, their ranks rise
  edges = accumarray([seg(:, 1); seg(:, 1) + seg(:, 2)], [ones(count, 1); -ones(count, 1)], [n + 1, 1]);
  segmentOf = zeros(n, 1);
  covered = cumsum(edges(1:n)) > 0;
  segmentOf(covered) = order(rank(covered));
  read = segmentOf > 0;
  competes = read;
  competes(read) = seg(segmentOf(read), 3) == 0 | observations(read, 5) == 1;
  exponents = zeros(n, 1);
  y = values(pairOf(observations(read, :), data.R));
  exponents(read) = -(y(:) - fit.mu) .^ 2 / (2 * fit.sigma2);
  largest = accumarray(segmentOf(competes), exponents(competes), [count, 1], @max, -Inf);
  weights = zeros(n, 1);
  weights(read) = exp(exponents(read) - largest(segmentOf(read)));
  % rowshare divides by each choice's sum, added in row order, over the keys of its own rows.
  own = [(1:n)', zeros(n, 1), ones(n, 1), zeros(n, 1), observations(:, 5)];
  shared = rowshare(own, zeros(count, 0), int32([seg(:, 1:2), zeros(count, 1), seg(:, 3)]), weights);
  shares = NaN(n, 1);
  shares(read) = 0;
  shares(competes) = shared(competes, 4);
end

function ok = isFiniteScalar(v)
  ok = isnumeric(v) && isreal(v) && isscalar(v) && isfinite(v);
end

%!test
%! obs = repmat([1 0 1 0 1; 1 0 2 0 1; 1 0 3 0 1], 6, 1);
%! first = (1:3:16)';
%! segs = int32([first, 3 * ones(6, 1), first + [0 1 1 1 2 2]', zeros(6, 2)]);
%! fit = fitShareModel(obs, segs, 1, [0 1 2], 'display', 'off');
%! assert(predictShares(fit, obs(1:3, :), int32([1 3 0 0 0]), 1, [0 1 2]), [1; 3; 2] / 6, 1e-8);
%!error id=predictShares:badFit predictShares(struct('mu', 0), [1 0 1 0 1], int32([1 1 0 0 0]), 1, 0)
%!error id=predictShares:badSegment predictShares(struct('mu', 0, 'sigma2', 1), [1 0 1 0 1], int32([1 2 0 0 0]), 1, 0)
