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
%   -log share(target), the negative log-likelihood, by Newton's method with
%   a backtracking line search in mu / sigma2 and -1 / (2 sigma2), in which
%   log w(r) is linear and the objective convex (a conditional logit's in y
%   and y^2), each step on the observed information from differences of the
%   gradient; the estimate and the standard errors are reported in mu and
%   log sigma2 (and sigma2). rowshare gives the shares, driftgradbatch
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
%                        * S where the observed information is positive
%                        definite. Default 0 (off: no gradient, not even an
%                        exactly zero one, is taken for convergence).
%     maxIterations      at most this many Newton steps. Default 100.
%     display            'off', 'iter' (a line per step, then the final
%                        display) or 'final' (the default): a line saying how
%                        the fit ended, the table of FIT.summary, and the
%                        log-likelihood, nobs, AIC and BIC.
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
%     estimate      [mu; log(sigma2)], the parameters of se and covariance
%     se            2 x 1, the standard errors of ESTIMATE from the observed
%                   information (central differences of the gradient). NaN
%                   where the information is not positive definite (an
%                   estimate short of the maximum), and seNote says so
%     covariance    2 x 2, the inverse of the observed information (or NaN)
%     seNote        why se is NaN; '' when it is not
%     summary       the table of estimates, a struct of columns with a row
%                   each for mu, sigma2 and log sigma2: parameter (names),
%                   estimate, se (sigma2's by the delta method, sigma2 *
%                   se(2)), z (estimate / se), p (two-sided, normal), lower
%                   and upper (the 95 % interval estimate -+ 1.96 se; for
%                   sigma2, exp of log sigma2's is the one that stays > 0)
%     logLikelihood the log-likelihood at the estimate, the sum of
%                   log share(target): -objective
%     nobs          the number of observations, the choices (segments) S
%     aic, bic      2 k - 2 logLikelihood and k log(nobs) - 2 logLikelihood,
%                   with k = 2 parameters
%     objective     the sum of -log share(target) at the estimate
%     gradient      2 x 1, its gradient in (mu, log sigma2) there
%     history       struct of rows with one element per iterate, the start
%                   first: objective, mu, sigma2, gradientNorm
%     iterations    the number of Newton steps taken
%     evaluations   the number of evaluations of the objective and gradient
%                   (passes of the kernels over the data), the standard
%                   errors' included
%     converged     true when the step or the gradient test was met
%     reason        'step' or 'gradient' (converged), 'noInformation' (the
%                   gradient is 0 where the information is not positive
%                   definite: the data do not determine mu and sigma2, as
%                   when every choice is among options of one value),
%                   'noDecrease' (the line search found no lower objective),
%                   'notFinite' (the gradient at the next step is not
%                   finite), 'maxIterations', 'outputFcn' (it returned true)
%                   or 'cluster' (a server lost)
%     fault         which cluster server failed and how; '' if none
%
%   A fit that stops without converging, other than by its outputFcn or a
%   lost server, warns fitShareModel:notConverged (warning('off', ...) to
%   silence it). An error raised in the outputFcn reaches the caller as it
%   was raised, whatever its identifier.
%
%   PREDICTSHARES(FIT, ...) gives the shares of the options of new choices
%   at the fit's estimate.
%
%   Errors (the message names the input, the row and the bad value)
%     fitShareModel:nargin      fewer than 4 inputs
%     fitShareModel:badClass    an input not of its class, or complex, or sparse
%     fitShareModel:badShape    a table without rows or with too few columns;
%                               R not a positive integer scalar below 2^31; VALUES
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
%   See also PREDICTSHARES, SHAREMODELINPUTS, FITMIXTURE, ROWSHARE, DRIFTGRADBATCH, DRIFTGRAD, KERNEL_DEMO, PCONNECT.

  name = 'fitShareModel';
  if nargin < 4
    fitFail(name, 'nargin', 'takes 4 inputs, then options; got %d', nargin);
  end
  data = shareModelData(name, observations, segments, R, values, true);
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
    progress(options.display, 'iter', '%s: Newton''s method in (mu / sigma2, -1 / (2 sigma2)) over %d segments', ...
             name, count);
    [theta, f, g, history, reason, fault, evaluations, ahead] = newton(name, objective, theta, options, count);
    evaluations = evaluations + 4 - numel(ahead) / 2;
    if isempty(fault)
      information = observedInformation(objective, theta, g, ahead);
    else
      % The cluster is gone; the last estimates are completed here.
      information = observedInformation(local, theta, g, ahead);
    end
    if isempty(fault)
      clusterFinish(name, session);
    end
  catch err
    clusterFinish(name, session, err);
  end
  [covariance, seNote] = invertInformation(information);
  se = sqrt(diag(covariance));
  sigma2 = exp(theta(2));
  % sigma2's standard error by the delta method: d sigma2 / d log sigma2 = sigma2.
  summary = estimateSummary({'mu', 'sigma2', 'log sigma2'}, [theta(1), sigma2, theta(2)], [se(1), sigma2 * se(2), se(2)]);

  fit = struct('mu', theta(1), 'sigma2', sigma2, 'estimate', theta, 'se', se, 'covariance', covariance, ...
               'seNote', seNote, 'summary', summary, 'logLikelihood', 0 - f, 'nobs', count, ...
               'aic', 2 * 2 + 2 * f, 'bic', 2 * log(count) + 2 * f, 'objective', f, 'gradient', g, ...
               'history', history, 'iterations', numel(history.objective) - 1, 'evaluations', evaluations, ...
               'converged', any(strcmp(reason, {'step', 'gradient'})), 'reason', reason, 'fault', fault);
  closingLines(fit, options, count);
end

% The objective and gradient from the exact sums' states, each rounded once.
function [f, g] = rounded(states)
  sums = exactsum([], states);
  f = sums(1);
  g = sums(2:3)';
end

% Newton's method with a backtracking line search in the natural parameters
% eta = [mu / sigma2; -1 / (2 sigma2)], in which log w(r) = eta(1) y(r) + eta(2) y(r)^2 + a
% constant, so that the objective is a conditional logit's: convex in eta (and not in mu
% and log sigma2), where Newton's steps reach the minimum from any start. The observed
% information, by forward differences of the gradient in (mu, log sigma2) carried over to
% eta, is measured at the start, wherever BFGS's step moves neither mu nor log sigma2 by
% more than 1e-4 (near the minimum, where Newton's steps converge fast), and where a step
% fails; in between, BFGS updates its inverse from the steps taken. It has converged when the Newton step in (mu, log sigma2) from the measured
% information moves neither parameter by more than stepTolerance (or, when asked for,
% |gradient| <= gradientTolerance * COUNT where the information is positive definite). A
% zero gradient where the information is not positive definite is no minimum but data that
% do not determine the parameters. AHEAD holds the gradients of the last measurement if it
% was made at THETA, or [].
function [theta, f, g, history, reason, fault, evaluations, ahead] = newton(name, objective, theta, options, count)
  fault = '';
  ahead = [];
  [f, g] = objective(theta);
  evaluations = 1;
  if ~isfinite(f) || ~all(isfinite(g))
    fitFail(name, 'badStart', ['the objective at the start (mu %g, sigma2 %g) is %g with gradient (%g, %g): ' ...
                               'a target''s share is 0 or undefined there'], theta(1), exp(theta(2)), f, g);
  end
  history = struct('objective', f, 'mu', theta(1), 'sigma2', exp(theta(2)), 'gradientNorm', norm(g));
  progress(options.display, 'iter', '  iter  objective         mu        sigma2    |gradient|');
  showStep(options.display, history);
  gradientTest = options.gradientTolerance > 0;
  measure = true;
  iter = 0;
  try
    while true
      [inverse, gEta] = natural(theta, g);
      if ~measure
        step = -covariance * gEta;
        thetaStep = inverse * step;
        measure = max(abs(thetaStep)) <= 1e-4;   % near: the information decides
      end
      if measure
        [information, ahead] = observedInformation(objective, theta, g);
        evaluations = evaluations + 2;
        [~, ~, thetaStep] = invertInformation(information, g);
        [~, ~, hEta] = natural(theta, g, information);
        [covariance, ~, step] = invertInformation(hEta, gEta);
        definite = ~isempty(step);
        if ~definite
          if ~any(g)
            reason = 'noInformation';
            return;
          end
          covariance = eye(2) / norm(gEta);
          step = -covariance * gEta;      % steepest descent where Newton's step is undefined
        end
        if isempty(thetaStep)
          thetaStep = inverse * step;
        end
        if gradientTest && definite && norm(g) <= options.gradientTolerance * count
          reason = 'gradient';
          return;
        end
        if max(abs(thetaStep)) <= options.stepTolerance
          reason = 'step';
          return;
        end
      end
      if iter >= options.maxIterations
        reason = 'maxIterations';
        return;
      end
      eta = [theta(1); -1 / 2] * exp(-theta(2));
      [t, fNew, gNew, thetaNew, calls] = lineSearch(objective, eta, f, gEta, step);
      evaluations = evaluations + calls;
      if isempty(t) && ~measure
        measure = true;      % look again from the Newton step
        continue;
      end
      if isempty(t) && eta(2) + step(2) < 0
        % So near the minimum that rounding hides the objective's fall, the full step is taken
        % when it shrinks the Newton decrement, which the gradient tells exactly.
        thetaNew = fromNatural(eta + step);
        [fNew, gNew] = objective(thetaNew);
        evaluations = evaluations + 1;
        [~, gEtaNew] = natural(thetaNew, gNew);
        if isfinite(fNew) && all(isfinite(gNew)) && gEtaNew' * covariance * gEtaNew < gEta' * covariance * gEta
          t = 1;
        end
      end
      if isempty(t)
        reason = 'noDecrease';
        return;
      end
      if ~all(isfinite(gNew))
        reason = 'notFinite';
        return;
      end
      iter = iter + 1;
      ahead = [];
      % BFGS's update of the inverse information in eta.
      [~, gEtaNew] = natural(thetaNew, gNew);
      sEta = [thetaNew(1); -1 / 2] * exp(-thetaNew(2)) - eta;
      change = gEtaNew - gEta;
      if change' * sEta > 0
        rho = 1 / (change' * sEta);
        v = eye(2) - rho * (sEta * change');
        covariance = v * covariance * v' + rho * (sEta * sEta');
      end
      measure = false;
      theta = thetaNew;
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
    % A lost cluster server ends the fit at the last iterate (AHEAD is still that of THETA).
    [reason, fault] = clusterLost(name, err);
  end
end

% At THETA = [mu; log sigma2]: INVERSE, that of the derivative of eta = [mu / sigma2;
% -1 / (2 sigma2)] in THETA, and the gradient G and information INFORMATION in THETA carried
% over to eta (the information less the gradient's part through eta's second derivatives).
function [inverse, gEta, hEta] = natural(theta, g, information)
  mu = theta(1);
  s = exp(-theta(2));     % 1 / sigma2
  inverse = [1, 2 * mu; 0, 2] / s;      % of the jacobian [s, -mu s; 0, s / 2]
  gEta = inverse' * g;
  if nargin > 2
    curvature = information - gEta(1) * [0, -s; -s, mu * s] - gEta(2) * [0, 0; 0, -s / 2];
    hEta = inverse' * curvature * inverse;
    hEta = (hEta + hEta') / 2;
  end
end

% [mu; log sigma2] of the natural parameters ETA, whose second is below 0.
function theta = fromNatural(eta)
  theta = [-eta(1) / (2 * eta(2)); -log(-2 * eta(2))];
end

% Backtracking in eta from the full step (first inside eta(2) < 0, sigma2 > 0) until the
% objective falls enough (Armijo); T is empty when no step down to 1e-10 of it lowers the
% objective. CALLS counts the evaluations.
function [t, fNew, gNew, thetaNew, calls] = lineSearch(objective, eta, f, gEta, step)
  t = 1;
  while eta(2) + t * step(2) >= 0
    t = t / 2;
  end
  calls = 0;
  while true
    thetaNew = fromNatural(eta + t * step);
    [fNew, gNew] = objective(thetaNew);
    calls = calls + 1;
    if fNew <= f + 1e-4 * t * (gEta' * step) || t <= 1e-10   % NaN: step back too
      break;
    end
    t = t / 2;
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

% The observed information at THETA by differences of the gradient G there, forward (2
% evaluations, for steps) or, given AHEAD, the gradients at THETA + 1e-5 along each
% parameter that the forward differences took, central (2 more; 4 without AHEAD).
function [information, ahead] = observedInformation(objective, theta, g, ahead)
  h = 1e-5;
  information = zeros(2);
  central = nargin > 3;
  forward = ~central || isempty(ahead);
  for k = 1:2
    e = zeros(2, 1);
    e(k) = h;
    if forward
      [~, ahead(:, k)] = objective(theta + e);
    end
    if central
      [~, gMinus] = objective(theta - e);
      information(:, k) = (ahead(:, k) - gMinus) / (2 * h);
    else
      information(:, k) = (ahead(:, k) - g) / h;
    end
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

% The final display: how the fit ended, the table of estimates, and the likelihood's figures.
function closingLines(fit, options, count)
  iterations = sprintf('%d iterations (%d evaluations)', fit.iterations, fit.evaluations);
  switch fit.reason
    case 'step'
      how = sprintf('converged after %s: the Newton step moves no parameter by more than %.3g', ...
                    iterations, options.stepTolerance);
    case 'gradient'
      how = sprintf('converged after %s: |gradient| %.3g <= %.3g', iterations, norm(fit.gradient), ...
                    options.gradientTolerance * count);
    case 'noInformation'
      how = sprintf(['stopped after %s: the gradient is 0 and the observed information is not positive ' ...
                     'definite: the data do not determine mu and sigma2'], iterations);
    case 'noDecrease'
      how = sprintf(['stopped after %s: the line search found no lower objective, even along ' ...
                     'the Newton step (|gradient| %.3g)'], iterations, norm(fit.gradient));
    case 'notFinite'
      how = sprintf('stopped after %s: the gradient is not finite at the next step', iterations);
    case 'outputFcn'
      how = sprintf('stopped after %s: outputFcn returned true', iterations);
    case 'cluster'
      how = sprintf('stopped after %s: %s', iterations, fit.fault);
    otherwise
      how = sprintf('stopped at maxIterations (%d) without converging: |gradient| %.3g', fit.iterations, ...
                    norm(fit.gradient));
  end
  progress(options.display, 'final', 'fitShareModel: %s', how);
  [~, table] = estimateSummary(fit.summary.parameter, fit.summary.estimate, fit.summary.se);
  progress(options.display, 'final', '%s', table(1:end - 1));
  if ~isempty(fit.seNote)
    progress(options.display, 'final', '  std.err NaN: %s', fit.seNote);
  end
  progress(options.display, 'final', '  log-likelihood %.6g, nobs %d (choices), AIC %.6g, BIC %.6g', ...
           fit.logLikelihood, fit.nobs, fit.aic, fit.bic);
  advice = 'start nearer the maximum or raise maxIterations';
  if strcmp(fit.reason, 'noInformation')
    advice = 'a choice tells of mu and sigma2 only among options of different values';
  end
  warnUnconverged('fitShareModel', fit, how, advice);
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
