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
%   exactsum adds the terms exactly and rounds each sum once, so that the
%   sums do not depend on the order or split of the segments. A segment
%   whose target's weight is below exp(-300) (values far from mu) is
%   evaluated on its weights divided by its largest, the same shares without
%   underflow.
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
%     VALUES        double, R x C: y of the key pair (rowKey, colKey) in row
%                   rowKey, column colKey; finite where a segment's row reads.
%
%   Options, as name-value pairs (names in any case) or as the fields of a
%   struct, with pairs after the struct overriding its fields:
%     start              [mu, sigma2] to start from, sigma2 > 0. Default [0 1].
%     stepTolerance      converged when the Newton step from the observed
%                        information moves neither mu nor log sigma2 by more
%                        than this: the estimate is that close to the maximum
%                        at any number of segments. Default 1e-8.
%     gradientTolerance  also converged when |gradient| <= gradientTolerance
%                        * S. Default 0 (off).
%     maxIterations      at most this many quasi-Newton steps. Default 100.
%     display            'off', 'iter' (a line per step) or 'final' (one
%                        closing line, the default).
%     batch              true (default): one driftgradbatch call per
%                        evaluation; false: a loop of S driftgrad calls,
%                        the same bits, many times slower.
%     outputFcn          a function called after every step with a struct
%                        of iteration, estimate, objective and gradient
%                        (for progress plots or logs); returning logical
%                        true stops the fit there. Default none.
%     cluster            the connections that pconnect of the parallel
%                        package returned, or a cell of host names, to which
%                        the fit connects itself (and which it closes at
%                        the end): the segments are split into one
%                        shard of whole segments per server, each sent once;
%                        each evaluation then sends only (mu, log sigma2) and
%                        gathers each shard's exact sums (exactsum's states,
%                        some 1.8 KB whatever the shard's size), added here,
%                        so that every result is the same to the bit as
%                        without a cluster, on any number of servers. Each
%                        server runs the kernels with its share of its
%                        machine's cores. Default none.
%     clusterOptions     pconnect's options for host names, such as
%                        struct('use_tls', false). Default struct().
%     clusterTimeout     seconds that the fit waits for a server at most
%                        (longer than one evaluation takes). Default 30.
%
%   A cluster server that fails or stops answering never makes the fit hang:
%   at the start that is the error fitShareModel:cluster. Later, with host
%   names, the fit warns fitShareModel:clusterRecovered, connects again to
%   the other servers, sends them the segments from its own copy and makes
%   the evaluation again: every result is the same to the bit as without the
%   fault. With connections, or no server left, the fit stops at its last
%   iterate with reason 'cluster', warns, and returns what a fit with
%   maxIterations set to that iterate returns here. Either way the
%   connections are closed: pconnect again before the next fit.
%
%   Output: a struct FIT with the fields
%     mu, sigma2    the estimates
%     estimate      [mu; log(sigma2)], the parameters the fit works in
%     se            2 x 1, the standard errors of ESTIMATE from the observed
%                   information (central differences of the gradient); sigma2
%                   has a standard error of about sigma2 * se(2). NaN where
%                   the information is not positive definite (an estimate
%                   short of the maximum), and seNote says so
%     covariance    2 x 2, the inverse of the observed information (or NaN)
%     seNote        why se is NaN; '' when it is not
%     objective     the sum of -log share(target) at the estimate
%     gradient      2 x 1, its gradient in (mu, log sigma2) there
%     history       struct of rows with one element per iterate, the start
%                   first: objective, mu, sigma2, gradientNorm
%     iterations    the number of quasi-Newton steps taken
%     converged     true when the step or the gradient test was met
%     reason        'step' or 'gradient' (converged), 'noDecrease' (the line
%                   search found no lower objective, along the Newton step
%                   too), 'notFinite' (the gradient at the next step is not
%                   finite), 'maxIterations', 'outputFcn' (it returned true)
%                   or 'cluster' (a server lost)
%     fault         which cluster server failed and how; '' if none
%
%   A fit that stops without converging, other than by its outputFcn or a
%   lost server, warns fitShareModel:notConverged (warning('off', ...) to
%   silence it).
%
%   Errors (the message names the input, the row and the bad value)
%     fitShareModel:nargin      fewer than 4 inputs
%     fitShareModel:badClass    an input not of its class, or complex, or sparse
%     fitShareModel:badShape    a table without rows or with too few columns;
%                               R not a positive integer below 2^31; VALUES
%                               not of R rows
%     fitShareModel:badSegment  a segment without rows, reaching outside
%                               OBSERVATIONS or overlapping another; a target
%                               outside its segment, or ineligible in an
%                               eligible-only segment; shareFixed not 0
%     fitShareModel:badKey      a key of a segment's row that is not finite
%                               or out of range (1 <= rowKey <= R, 1 <= colKey
%                               <= the columns of VALUES)
%     fitShareModel:badValue    a segment's row whose value is not finite
%     fitShareModel:badOption   an unknown option, a value it cannot take, or
%                               a name without a value
%     fitShareModel:badStart    an objective or gradient at the start that is
%                               not finite (a target whose share is 0 there)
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
          fitOption('stepTolerance', 1e-8, 'tolerance'), fitOption('gradientTolerance', 0, 'tolerance'), ...
          fitOption('maxIterations', 100, 'count', 0), fitOption('display', 'final', 'display'), ...
          fitOption('batch', true, 'flag'), fitOption('outputFcn', [], 'function'), clusterOptions()];
  options = fitOptions(name, declared, varargin, 5);
  options.display = lower(options.display);

  % The per-iteration work: the exact sums of every segment's terms at theta, here or added
  % from the cluster's shards (the same bits).
  local = @(theta) rounded(shareModelStates(theta, data, options.batch));
  objective = local;
  count = size(data.segments, 1);
  session = clusterStart(name, options);
  try
    if ~isempty(session)
      evaluate = shareModelOnCluster(session, data, options.batch);
      objective = @(theta) rounded(evaluate(theta));
    end
    theta = [options.start(1); log(options.start(2))];
    progress(options.display, 'iter', '%s: quasi-Newton (BFGS) on (mu, log sigma2) over %d segments', name, count);
    [theta, f, g, information, history, reason, fault] = quasiNewton(name, objective, theta, options, count);
    if isempty(information)
      if isempty(fault)
        information = observedInformation(objective, theta);
      else
        % The cluster is gone; the last estimates are completed here.
        information = observedInformation(local, theta);
      end
    end
    if isempty(fault)
      clusterFinish(name, session);
    end
  catch err
    clusterFinish(name, session, err);
  end
  [covariance, seNote] = invertInformation(information);

  fit = struct('mu', theta(1), 'sigma2', exp(theta(2)), 'estimate', theta, 'se', sqrt(diag(covariance)), ...
               'covariance', covariance, 'seNote', seNote, 'objective', f, 'gradient', g, ...
               'history', history, 'iterations', numel(history.objective) - 1, ...
               'converged', any(strcmp(reason, {'step', 'gradient'})), 'reason', reason, 'fault', fault);
  closingLine(fit, options, count);
end

% The objective and gradient from the exact sums' states, each rounded once.
function [f, g] = rounded(states)
  sums = exactsum([], states);
  f = sums(1);
  g = sums(2:3)';
end

% BFGS with a backtracking line search. It has converged when the Newton step from the
% observed information at the iterate moves neither parameter by more than stepTolerance
% (or, when asked for, |gradient| <= gradientTolerance * COUNT); the information is
% computed whenever the quasi-Newton step is that small or the line search fails, and then
% restarts the search from the Newton step. INFORMATION is that at THETA, or [].
function [theta, f, g, information, history, reason, fault] = quasiNewton(name, objective, theta, options, count)
  fault = '';
  information = [];
  [f, g] = objective(theta);
  if ~isfinite(f) || ~all(isfinite(g))
    fitFail(name, 'badStart', ['the objective at the start (mu %g, sigma2 %g) is %g with gradient (%g, %g): ' ...
                               'a target''s share is 0 or undefined there'], theta(1), exp(theta(2)), f, g);
  end
  history = struct('objective', f, 'mu', theta(1), 'sigma2', exp(theta(2)), 'gradientNorm', norm(g));
  progress(options.display, 'iter', '  iter  objective         mu        sigma2    |gradient|');
  showStep(options.display, history);
  gradientBound = options.gradientTolerance * count;
  hInv = eye(2) / max(norm(g), realmin);
  check = false;
  iter = 0;
  try
    while true
      step = -hInv * g;
      fresh = false;
      newton = [];
      if check || norm(g) <= gradientBound || max(abs(step)) <= options.stepTolerance
        information = observedInformation(objective, theta);
        [covariance, ~, newton] = invertInformation(information, g);
        if norm(g) <= gradientBound
          reason = 'gradient';
          return;
        end
        if ~isempty(newton) && max(abs(newton)) <= options.stepTolerance
          reason = 'step';
          return;
        end
        if ~isempty(newton)
          hInv = covariance;
          step = newton;
        else
          hInv = eye(2) / norm(g);
          step = -hInv * g;
        end
        fresh = true;
        check = false;
      end
      if iter >= options.maxIterations
        reason = 'maxIterations';
        return;
      end
      [t, fNew, gNew] = lineSearch(objective, theta, f, g, step);
      if isempty(t) && fresh && ~isempty(newton)
        % So near the maximum that rounding hides the objective's fall, the Newton step is
        % taken when it shrinks the Newton decrement, which the gradient tells exactly.
        [fNew, gNew] = objective(theta + step);
        t = 1;
        if ~(isfinite(fNew) && gNew' * covariance * gNew < g' * covariance * g)
          t = [];
        end
        check = true;
      end
      if isempty(t)
        if ~fresh
          check = true;       % look again from the Newton step
          continue;
        end
        reason = 'noDecrease';
        return;
      end
      if ~all(isfinite(gNew))
        reason = 'notFinite';
        return;
      end
      iter = iter + 1;
      information = [];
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
      showStep(options.display, history);
      if callOutputFcn(options.outputFcn, struct('iteration', iter, 'estimate', theta, 'objective', f, 'gradient', g))
        reason = 'outputFcn';
        return;
      end
    end
  catch err
    % A lost cluster server ends the fit at the last iterate.
    [reason, fault] = clusterLost(name, err);
    information = [];
  end
end

% Backtracking from the full step until the objective falls enough (Armijo); T is empty when
% no step down to 1e-10 of it lowers the objective.
function [t, fNew, gNew] = lineSearch(objective, theta, f, g, step)
  t = 1;
  [fNew, gNew] = objective(theta + step);
  while ~(fNew <= f + 1e-4 * t * (g' * step)) && t > 1e-10   % NaN: step back too
    t = t / 2;
    [fNew, gNew] = objective(theta + t * step);
  end
  if ~(fNew < f)
    t = [];
  end
end

function showStep(display, history)
  k = numel(history.objective);
  progress(display, 'iter', '  %4d  %-16.6f  %-8.5f  %-8.5f  %.3g', k - 1, history.objective(k), ...
           history.mu(k), history.sigma2(k), history.gradientNorm(k));
end

% The observed information at THETA by central differences of the gradient.
function information = observedInformation(objective, theta)
  h = 1e-4;
  information = zeros(2);
  for k = 1:2
    e = zeros(2, 1);
    e(k) = h;
    [~, gPlus] = objective(theta + e);
    [~, gMinus] = objective(theta - e);
    information(:, k) = (gPlus - gMinus) / (2 * h);
  end
  information = (information + information') / 2;
end

% The covariance, the inverse of INFORMATION, and the Newton step from gradient G; where the
% information is not positive definite (no minimum there), NaN, a note that says so, and no
% Newton step.
function [covariance, note, newton] = invertInformation(information, g)
  [~, notDefinite] = chol(information);
  if all(isfinite(information(:))) && ~notDefinite && rcond(information) > eps
    covariance = inv(information);
    note = '';
    if nargin > 1
      newton = -covariance * g;
    end
  else
    covariance = NaN(2);
    note = 'the observed information is not positive definite: the estimate is not at a minimum';
    newton = [];
  end
end

function closingLine(fit, options, count)
  switch fit.reason
    case 'step'
      how = sprintf('converged after %d iterations: the Newton step moves no parameter by more than %.3g', ...
                    fit.iterations, options.stepTolerance);
    case 'gradient'
      how = sprintf('converged after %d iterations: |gradient| %.3g <= %.3g', fit.iterations, ...
                    norm(fit.gradient), options.gradientTolerance * count);
    case 'noDecrease'
      how = sprintf(['stopped after %d iterations: the line search found no lower objective, even along ' ...
                     'the Newton step (|gradient| %.3g)'], fit.iterations, norm(fit.gradient));
    case 'notFinite'
      how = sprintf('stopped after %d iterations: the gradient is not finite at the next step', fit.iterations);
    case 'outputFcn'
      how = sprintf('stopped after %d iterations: outputFcn returned true', fit.iterations);
    case 'cluster'
      how = sprintf('stopped after %d iterations: %s', fit.iterations, fit.fault);
    otherwise
      how = sprintf('stopped at maxIterations (%d) without converging: |gradient| %.3g', fit.iterations, ...
                    norm(fit.gradient));
  end
  se = sprintf('std.err %.3g', fit.se(1));
  if ~isempty(fit.seNote)
    se = sprintf('std.err NaN: %s', fit.seNote);
  end
  progress(options.display, 'final', 'fitShareModel: %s; mu %.6g (%s), sigma2 %.6g', how, fit.mu, se, fit.sigma2);
  warnUnconverged('fitShareModel', fit, how, 'start nearer the maximum or raise maxIterations');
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
  if rows(values) ~= R
    fitFail(name, 'badShape', ['values has %d row%s and R is %d: values holds the value of (rowKey, colKey) ' ...
                               'in row rowKey, column colKey, one row for each of the R rowKeys'], ...
            rows(values), plural(rows(values)), R);
  end
  checkSegments(name, double(segments(:, 1:5)), observations);
  checkKeys(name, observations, double(segments(:, 1:2)), double(R), values);

  count = size(segments, 1);
  data.observations = observations;
  data.segments = segments;
  % rowshare's eligibleOnly is its column 4 (its column 3 is not read).
  data.rowshareSegments = segments(:, [1 2 3 5]);
  % q1 = 1 makes driftgrad's log term -log share(target); the second block is
  % off: q2 = 0 (its shares are 1, as 0 * log 0 would be NaN).
  data.coefficients = [zeros(count, 2), ones(count, 1), zeros(count, 1)];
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

% Every row of a segment is looked up, so its keys must address VALUES and its value be finite.
function checkKeys(name, observations, seg, R, values)
  n = size(observations, 1);
  edges = accumarray([seg(:, 1); seg(:, 1) + seg(:, 2)], [ones(size(seg, 1), 1); -ones(size(seg, 1), 1)], [n + 1, 1]);
  read = cumsum(edges(1:n)) > 0;
  rowKey = fix(observations(:, 1));
  colKey = fix(observations(:, 3));
  r = find(read & ~(rowKey >= 1 & rowKey <= R), 1);
  if ~isempty(r)
    fitFail(name, 'badKey', 'observations, row %d: rowKey %g is not in 1 to R = %d', r, observations(r, 1), R);
  end
  r = find(read & ~(colKey >= 1 & colKey <= columns(values)), 1);
  if ~isempty(r)
    fitFail(name, 'badKey', 'observations, row %d: colKey %g is not in 1 to %d, the columns of values', r, ...
            observations(r, 3), columns(values));
  end
  r = find(read);
  r = r(find(~isfinite(values(pairOf(observations(read, :), R))), 1));
  if ~isempty(r)
    fitFail(name, 'badValue', 'observations, row %d: values(%d, %d) is %g; the values of the rows read must be finite', ...
            r, rowKey(r), colKey(r), values(rowKey(r), colKey(r)));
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
%! assert(fit.converged && strcmp(fit.reason, 'step'));
%! assert(fit.history.objective(end), fit.objective);
%! assert(all(diff(fit.history.objective) < 0));
%! assert(fit.se > 0);
%!test
%! % A loop of driftgrad calls gives the same bits; a struct gives options.
%! warning('off', 'fitShareModel:notConverged', 'local');
%! batch = fitShareModel(obs, segs, 1, [0 1 2], struct('display', 'off', 'maxIterations', 3));
%! loop = fitShareModel(obs, segs, 1, [0 1 2], struct('display', 'off', 'maxIterations', 3), 'batch', false);
%! assert(isequaln(loop, batch));
%! assert(batch.iterations == 3 && ~batch.converged && strcmp(batch.reason, 'maxIterations'));
%!error id=fitShareModel:badSegment fitShareModel(obs, segs(:, [1 2 3 5 4]) + int32([0 0 0 1 0]), 1, [0 1 2])
%!error id=fitShareModel:badKey fitShareModel(obs, segs, 1, [0 1])
%!error id=fitShareModel:badShape fitShareModel(obs, segs, 1, [0 1 2; 0 1 2])
%!error id=fitShareModel:badOption fitShareModel(obs, segs, 1, [0 1 2], 'tolerance', 1)
