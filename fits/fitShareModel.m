function fit = fitShareModel(observations, segments, R, values, varargin)
% FITSHAREMODEL  Fits mu and sigma2 of the share model to the chosen target rows.
%
%   FIT = fitShareModel(OBSERVATIONS, SEGMENTS, R, VALUES)
%   FIT = fitShareModel(..., NAME, VALUE, ...)
%   FIT = fitShareModel(..., OPTIONS, NAME, VALUE, ...)
%
%   Each segment is a run of rows of OBSERVATIONS, one of which, its target,
%   was chosen. Row r has the value y(r) = VALUES(rowKey, colKey) and the
%   weight w(r) = exp(-(y(r) - mu)^2 / (2 sigma2)); its share is w(r) over
%   the sum of w over its segment (over the eligible rows only, in an
%   eligible-only segment). The fit minimises the sum over segments of
%   -log share(target) in mu and log sigma2 by quasi-Newton (BFGS) steps with
%   a backtracking line search: rowshare gives the shares, driftgradbatch
%   (or a loop of driftgrad calls) each segment's term and its gradient, and
%   the terms are added in segment order.
%
%   Inputs
%     OBSERVATIONS  double, N x 5 or wider: 1 rowKey, 2 any value (not read),
%                   3 colKey, 4 not read (the shares are computed), 5 eligible
%                   (exactly 1 marks an eligible row). Keys are truncated
%                   toward zero.
%     SEGMENTS      int32, S x 5 or wider, a segment per row, in driftgrad's
%                   layout: 1 firstRow, 2 rowCount, 3 targetRow (the chosen
%                   row, counted from the top of OBSERVATIONS), 4 shareFixed
%                   (must be 0: every share comes from the weights),
%                   5 eligibleOnly (not 0: only eligible rows compete, and the
%                   target must be one). Segments must not overlap.
%     R             the key range: a positive integer, the number of rowKeys.
%     VALUES        double, pair-indexed: y of the key pair (rowKey, colKey)
%                   at (colKey - 1) * R + rowKey, as in an R x C table.
%
%   Options, as name-value pairs (names in any case) or as the fields of a
%   struct, with pairs after the struct overriding its fields:
%     start              [mu, sigma2] to start from, sigma2 > 0. Default [0 1].
%     gradientTolerance  converged when |gradient| <= gradientTolerance * S.
%                        Default 1e-6.
%     maxIterations      at most this many quasi-Newton steps. Default 100.
%     display            'off', 'iter' (a line per step) or 'final' (one
%                        closing line, the default).
%     batch              true (default): one driftgradbatch call per
%                        evaluation; false: a loop of S driftgrad calls,
%                        the same bits, many times slower.
%     outputFcn          a function called after every step with a struct
%                        of iteration, estimate, objective and gradient
%                        (for progress plots or logs). Default none.
%     cluster            the connections that pconnect of the parallel
%                        package returned: the segments are split into one
%                        shard of whole segments per server, each sent once;
%                        each evaluation then sends only (mu, log sigma2) and
%                        gathers every segment's terms, added here in segment
%                        order, so that every result is the same to the bit
%                        as without a cluster. Each server runs the kernels
%                        with its share of its machine's cores. Default none.
%     clusterTimeout     seconds that the fit waits for a server at most
%                        (longer than one evaluation takes). Default 30.
%
%   A cluster server that fails or stops answering never makes the fit hang:
%   at the start that is the error fitShareModel:cluster; later the fit stops
%   at its last iterate with reason 'cluster', warns, and returns what a fit
%   with maxIterations set to that iterate returns here. Either way the
%   connections are closed: pconnect again before the next fit.
%
%   Output: a struct FIT with the fields
%     mu, sigma2    the estimates
%     estimate      [mu; log(sigma2)], the parameters the fit works in
%     se            2 x 1, the standard errors of ESTIMATE from the observed
%                   information (central differences of the gradient); sigma2
%                   has a standard error of about sigma2 * se(2)
%     covariance    2 x 2, the inverse of the observed information
%     objective     the sum of -log share(target) at the estimate
%     gradient      2 x 1, its gradient in (mu, log sigma2) there
%     history       struct of rows with one element per iterate, the start
%                   first: objective, mu, sigma2, gradientNorm
%     iterations    the number of quasi-Newton steps taken
%     converged     true when the gradient test was met
%     reason        'gradient' (converged), 'noDecrease' (the line search
%                   found no lower objective: rounding hides any further
%                   progress), 'maxIterations' or 'cluster' (a server lost)
%     fault         which cluster server failed and how; '' if none
%
%   Errors (the message names the input, the row and the bad value)
%     fitShareModel:nargin      fewer than 4 inputs
%     fitShareModel:badClass    an input not of its class, or complex, or sparse
%     fitShareModel:badShape    a table without rows or with too few columns;
%                               R not a positive integer below 2^31
%     fitShareModel:badSegment  a segment without rows, reaching outside
%                               OBSERVATIONS or overlapping another; a target
%                               outside its segment, or ineligible in an
%                               eligible-only segment; shareFixed not 0
%     fitShareModel:badKey      a key of a segment's row that is not finite,
%                               out of range (1 <= rowKey <= R, colKey >= 1)
%                               or past VALUES
%     fitShareModel:badOption   an unknown option, a value it cannot take, or
%                               a name without a value
%     fitShareModel:badStart    an objective at the start that is not finite
%                               (a target whose share is 0 or 0/0 there)
%     fitShareModel:cluster     a cluster server failed or did not answer
%                               before the first evaluation was complete
%
%   Example (six segments over the values 0, 1 and 2; targets chosen 1, 3
%   and 2 times: the fit matches these frequencies exactly)
%     obs = repmat([1 0 1 0 1; 1 0 2 0 1; 1 0 3 0 1], 6, 1);
%     first = (1:3:16)';
%     segs = int32([first, 3 * ones(6, 1), first + [0 1 1 1 2 2]', zeros(6, 2)]);
%     fit = fitShareModel(obs, segs, 1, [0 1 2]);
%     [fit.mu, fit.sigma2]      % 0.5 + log(3) * sigma2 and 1 / (2 log(3) - log(2))
%
%   See also FITMIXTURE, ROWSHARE, DRIFTGRADBATCH, DRIFTGRAD, KERNEL_DEMO, PCONNECT.

  name = 'fitShareModel';
  if nargin < 4
    fitFail(name, 'nargin', 'takes 4 inputs, then options; got %d', nargin);
  end
  data = shareModelData(name, observations, segments, R, values);
  declared = [fitOption('start', [0 1], @isStart, '[mu, sigma2] with sigma2 > 0, both finite'), ...
          fitOption('gradientTolerance', 1e-6, 'tolerance'), fitOption('maxIterations', 100, 'count', 0), ...
          fitOption('display', 'final', 'display'), fitOption('batch', true, 'flag'), ...
          fitOption('outputFcn', [], 'function'), clusterOptions()];
  options = fitOptions(name, declared, varargin, 5);
  options.display = lower(options.display);

  % The per-iteration work: every segment's terms at theta, in segment order, here or on the
  % cluster's servers (the same bits).
  local = @(theta) addTerms(@(t) shareModelTerms(t, data, options.batch), theta);
  objective = local;
  session = clusterStart(name, options);
  try
    if ~isempty(session)
      evaluate = shareModelOnCluster(session, data, options.batch);
      objective = @(theta) addTerms(evaluate, theta);
    end
    theta = [options.start(1); log(options.start(2))];
    count = size(data.segments, 1);
    progress(options.display, 'iter', '%s: quasi-Newton (BFGS) on (mu, log sigma2) over %d segments', name, count);
    [theta, f, g, history, reason, fault] = quasiNewton(name, objective, theta, options.gradientTolerance * count, ...
                                                        options.maxIterations, options.display, options.outputFcn);
    if isempty(fault)
      [se, covariance] = standardErrors(objective, theta);
      clusterFinish(name, session);
    else
      % The cluster is gone; the last estimates are completed here.
      [se, covariance] = standardErrors(local, theta);
    end
  catch err
    clusterFinish(name, session, err);
  end

  fit = struct('mu', theta(1), 'sigma2', exp(theta(2)), 'estimate', theta, 'se', se, ...
               'covariance', covariance, 'objective', f, 'gradient', g, 'history', history, ...
               'iterations', numel(history.objective) - 1, 'converged', strcmp(reason, 'gradient'), ...
               'reason', reason, 'fault', fault);
  closingLine(fit, options, count);
end

function [f, g] = addTerms(evaluate, theta)
  [logTerms, terms] = evaluate(theta);
  f = sum(logTerms);
  g = sum(terms, 2);
end

function [theta, f, g, history, reason, fault] = quasiNewton(name, objective, theta, tolerance, ...
                                                             maxIterations, display, report)
  fault = '';
  [f, g] = objective(theta);
  if ~isfinite(f)
    fitFail('fitShareModel', 'badStart', ...
            'the objective at the start (mu %g, sigma2 %g) is %g: a target''s share is 0 or undefined there', ...
            theta(1), exp(theta(2)), f);
  end
  history = struct('objective', f, 'mu', theta(1), 'sigma2', exp(theta(2)), 'gradientNorm', norm(g));
  progress(display, 'iter', '  iter  objective         mu        sigma2    |gradient|');
  showStep(display, history);
  reason = 'maxIterations';
  if norm(g) <= tolerance
    reason = 'gradient';
    return;
  end
  hInv = eye(2) / norm(g);
  try
    for iter = 1:maxIterations
      step = -hInv * g;
      t = 1;
      [fNew, gNew] = objective(theta + step);
      while ~(fNew <= f + 1e-4 * t * (g' * step)) && t > 1e-10   % NaN: step back too
        t = t / 2;
        [fNew, gNew] = objective(theta + t * step);
      end
      if ~(fNew < f)
        reason = 'noDecrease';
        return;
      end
      s = t * step;
      change = gNew - g;
      if change' * s > 0
        rho = 1 / (change' * s);
        v = eye(2) - rho * (s * change');
        hInv = v * hInv * v' + rho * (s * s');
      end
      theta = theta + s;
      f = fNew;
      g = gNew;
      history.objective(end + 1) = f;
      history.mu(end + 1) = theta(1);
      history.sigma2(end + 1) = exp(theta(2));
      history.gradientNorm(end + 1) = norm(g);
      showStep(display, history);
      if ~isempty(report)
        report(struct('iteration', iter, 'estimate', theta, 'objective', f, 'gradient', g));
      end
      if norm(g) <= tolerance
        reason = 'gradient';
        return;
      end
    end
  catch err
    % A lost cluster server ends the fit at the last iterate.
    [reason, fault] = clusterLost(name, err);
  end
end

function showStep(display, history)
  k = numel(history.objective);
  progress(display, 'iter', '  %4d  %-16.6f  %-8.5f  %-8.5f  %.3g', k - 1, history.objective(k), ...
           history.mu(k), history.sigma2(k), history.gradientNorm(k));
end

% The observed information by central differences of the gradient.
function [se, covariance] = standardErrors(objective, theta)
  h = 1e-4;
  hess = zeros(2);
  for k = 1:2
    e = zeros(2, 1);
    e(k) = h;
    [~, gPlus] = objective(theta + e);
    [~, gMinus] = objective(theta - e);
    hess(:, k) = (gPlus - gMinus) / (2 * h);
  end
  covariance = inv((hess + hess') / 2);
  se = sqrt(diag(covariance));
end

function closingLine(fit, options, count)
  bound = options.gradientTolerance * count;
  switch fit.reason
    case 'gradient'
      how = sprintf('converged after %d iterations: |gradient| %.3g <= %.3g', fit.iterations, ...
                    norm(fit.gradient), bound);
    case 'noDecrease'
      how = sprintf(['stopped after %d iterations: the line search found no lower objective ' ...
                     '(|gradient| %.3g > %.3g)'], fit.iterations, norm(fit.gradient), bound);
    case 'cluster'
      how = sprintf('stopped after %d iterations: %s', fit.iterations, fit.fault);
    otherwise
      how = sprintf('stopped at maxIterations (%d) without converging: |gradient| %.3g > %.3g', ...
                    fit.iterations, norm(fit.gradient), bound);
  end
  progress(options.display, 'final', 'fitShareModel: %s; mu %.6g (std.err %.3g), sigma2 %.6g', how, ...
           fit.mu, fit.se(1), fit.sigma2);
end

% ------------------------------------------------------------ input checks

% The kernels' tables for the user's, after checking every stated limit.
function data = shareModelData(name, observations, segments, R, values)
  checkTable(name, observations, 'observations', 'double', 5);
  checkTable(name, segments, 'segments', 'int32', 5);
  if ~isnumeric(R) || ~isreal(R) || issparse(R)
    fitFail(name, 'badClass', 'R must be a real number; it is %s', class(R));
  end
  if ~isscalar(R) || ~(R >= 1 && R < 2^31 && R == fix(R))
    fitFail(name, 'badShape', 'R must be a positive integer below 2^31; it is %s', mat2str(R));
  end
  checkTable(name, values, 'values', 'double', 1);
  checkSegments(name, double(segments(:, 1:5)), observations);
  checkKeys(name, observations, double(segments(:, 1:2)), double(R), numel(values));

  count = size(segments, 1);
  data.observations = observations;
  data.segments = segments;
  % rowshare's eligibleOnly is its column 4 (its column 3 is not read).
  data.rowshareSegments = segments(:, [1 2 3 5]);
  % q1 = 1 makes driftgrad's log term -log share(target); the second block is
  % off: q2 = 0 with a share of 1 (0 * log 0 would be NaN).
  data.coefficients = [zeros(count, 2), ones(count, 1), zeros(count, 1)];
  data.secondShares = ones(size(values));
  data.values = values;
  data.R = int32(R);
  data.shape = zeros(count, 0);
end

function checkSegments(name, seg, observations)
  n = size(observations, 1);
  first = seg(:, 1);
  last = first + seg(:, 2) - 1;
  target = seg(:, 3);
  j = find(seg(:, 2) < 1, 1);
  if ~isempty(j)
    fitFail(name, 'badSegment', 'segments, row %d: rowCount %d; a segment needs at least 1 row', j, seg(j, 2));
  end
  j = find(first < 1 | last > n, 1);
  if ~isempty(j)
    fitFail(name, 'badSegment', 'segments, row %d: rows %d to %d lie outside the %d rows of observations', ...
            j, first(j), last(j), n);
  end
  j = find(target < first | target > last, 1);
  if ~isempty(j)
    fitFail(name, 'badSegment', 'segments, row %d: targetRow %d lies outside the segment''s rows %d to %d', ...
            j, target(j), first(j), last(j));
  end
  j = find(seg(:, 4) ~= 0, 1);
  if ~isempty(j)
    fitFail(name, 'badSegment', ['segments, row %d: shareFixed is %d; it must be 0, as the fit computes ' ...
                                 'every share from the weights'], j, seg(j, 4));
  end
  j = find(seg(:, 5) ~= 0 & observations(target, 5) ~= 1, 1);
  if ~isempty(j)
    fitFail(name, 'badSegment', ['segments, row %d: targetRow %d is not eligible (observations column 5 ' ...
                                 'is %g) in an eligible-only segment'], j, target(j), observations(target(j), 5));
  end
  [~, order] = sort(first);
  k = find(first(order(2:end)) <= last(order(1:end - 1)), 1);
  if ~isempty(k)
    a = order(k);
    b = order(k + 1);
    fitFail(name, 'badSegment', 'segments, rows %d and %d overlap: observation rows %d to %d and %d to %d', ...
            min(a, b), max(a, b), first(a), last(a), first(b), last(b));
  end
end

% Every row of a segment is looked up, so its keys must address VALUES.
function checkKeys(name, observations, seg, R, elements)
  n = size(observations, 1);
  edges = accumarray([seg(:, 1); seg(:, 1) + seg(:, 2)], [ones(size(seg, 1), 1); -ones(size(seg, 1), 1)], [n + 1, 1]);
  read = cumsum(edges(1:n)) > 0;
  rowKey = fix(observations(:, 1));
  colKey = fix(observations(:, 3));
  r = find(read & ~(rowKey >= 1 & rowKey <= R), 1);
  if ~isempty(r)
    fitFail(name, 'badKey', 'observations, row %d: rowKey %g is not in 1 to R = %d', r, observations(r, 1), R);
  end
  r = find(read & ~(colKey >= 1 & (colKey - 1) * R + rowKey <= elements), 1);
  if ~isempty(r)
    fitFail(name, 'badKey', ['observations, row %d: colKey %g with rowKey %g addresses element %.17g, past ' ...
                             'the %d elements of values'], r, observations(r, 3), observations(r, 1), ...
            (colKey(r) - 1) * R + rowKey(r), elements);
  end
end

function ok = isStart(v)
  ok = isnumeric(v) && isreal(v) && numel(v) == 2 && all(isfinite(v)) && v(2) > 0;
end

%!shared obs, segs
%! obs = repmat([1 0 1 0 1; 1 0 2 0 1; 1 0 3 0 1], 6, 1);
%! first = (1:3:16)';
%! segs = int32([first, 3 * ones(6, 1), first + [0 1 1 1 2 2]', zeros(6, 2)]);
%!test
%! % Three values, target frequencies 1:3:2: the maximum matches them exactly.
%! fit = fitShareModel(obs, segs, 1, [0 1 2], 'display', 'off');
%! sigma2 = 1 / (2 * log(3) - log(2));
%! assert([fit.mu, fit.sigma2], [0.5 + log(3) * sigma2, sigma2], 1e-6);
%! assert(fit.converged && strcmp(fit.reason, 'gradient'));
%! assert(fit.history.objective(end), fit.objective);
%! assert(all(diff(fit.history.objective) < 0));
%! assert(fit.se > 0);
%!test
%! % A loop of driftgrad calls gives the same bits; a struct gives options.
%! batch = fitShareModel(obs, segs, 1, [0 1 2], struct('display', 'off', 'maxIterations', 3));
%! loop = fitShareModel(obs, segs, 1, [0 1 2], struct('display', 'off', 'maxIterations', 3), 'batch', false);
%! assert(isequal(loop, batch));
%! assert(batch.iterations == 3 && ~batch.converged && strcmp(batch.reason, 'maxIterations'));
%!error id=fitShareModel:badSegment fitShareModel(obs, segs(:, [1 2 3 5 4]) + int32([0 0 0 1 0]), 1, [0 1 2])
%!error id=fitShareModel:badKey fitShareModel(obs, segs, 1, [0 1])
%!error id=fitShareModel:badOption fitShareModel(obs, segs, 1, [0 1 2], 'tolerance', 1)
