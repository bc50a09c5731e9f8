function fit = fitMixture(tokenKeys, profileKeys, likelihoods, varargin)
% FITMIXTURE  Fits each group's proportions of a mixture to their maximum likelihood, certified.
%
%   FIT = fitMixture(TOKENKEYS, PROFILEKEYS, LIKELIHOODS)
%   FIT = fitMixture(..., NAME, VALUE, ...)
%   FIT = fitMixture(..., OPTIONS, NAME, VALUE, ...)
%
%   Token i belongs to group g = TOKENKEYS(i, 1) (a label: the fit works on
%   the V groups that occur) and comes from one of C components, 1 <= C <= 6, with the
%   proportions p(g, k) that are fitted. Its likelihood under component k is
%   given by the k-th table of LIKELIHOODS:
%     k = 1, 3, 5 (profile tables): LIKELIHOODS{k}(z, 4), z = PROFILEKEYS(i, 3)
%     k = 2, 4, 6 (pair tables):    LIKELIHOODS{k}(g, c), c = TOKENKEYS(i, 2)
%   Each group's log-likelihood, the sum over its tokens of log(sum_k p(g, k) L(i, k)),
%   is a concave function of its proportions on the simplex, and the fit finds its
%   maximum. Each iteration is an E-step, one mixstep call over all tokens: the
%   memberships m(i, k) ~ p(g, k) L(i, k), their group totals, and every group's
%   log-likelihood, gradient g(k) = sum_i L(i, k) / sum_j p(j) L(i, j) and curvature
%   (minus its Hessian) at its proportions. By default (method 'newton') each group then
%   takes a Newton step on its exact Hessian over the components above 0; a step that
%   would leave the simplex ends at its edge, where the proportion that reaches 0 becomes
%   exactly 0; a component at 0 comes back when its gradient exceeds the others' mean; a
%   step that lowers the group's log-likelihood is refused and shortened.
%
%   Stopping rule, with a certificate: by concavity, a group's log-likelihood lies within
%   its bound, max_k g(k) - sum_k p(k) g(k), of its maximum (a bound of 0 with every
%   proportion at 0 having g(k) at most the mean is the maximum's condition). A group has
%   converged when its bound is at most objectiveTolerance * (|its log-likelihood| + its
%   tokens) and its next step would move no proportion by more than
%   proportionTolerance; from then on its proportions stay. The fit has converged when
%   every group has. Groups are independent: a slow group costs the others nothing but
%   its share of each E-step.
%
%   Inputs
%     TOKENKEYS    int32, N x 2 or wider: groupKey (>= 1; at most the row
%                  count of the pair tables when C >= 2) and colKey (a column
%                  of the pair tables).
%     PROFILEKEYS  int32, N x 3 or wider: profileKey (a row of the profile
%                  tables) in column 3. It may be the same table as TOKENKEYS.
%     LIKELIHOODS  a cell of C double tables, in component order: profile
%                  tables P x 4 or wider (likelihood in column 4), pair tables
%                  of one row per group key, R x at least the largest colKey.
%                  Profile tables share their row count P, pair tables R.
%                  Every likelihood a token reads must be finite and >= 0, and
%                  every token must have one above 0.
%
%   Options, as name-value pairs (names in any case) or as the fields of a
%   struct, with pairs after the struct overriding its fields:
%     start                N x C memberships to start from, each >= 0 (for
%                          example one-hot); the first proportions are their
%                          group totals, normalised, and no group's may sum to
%                          0. Default: equal proportions.
%     method               'newton' (the default; 'squarem' is taken as
%                          'newton') or 'em' (plain EM, the M-step being the
%                          group totals normalised, which may need thousands
%                          of steps where the components overlap, and never
%                          brings a proportion exactly to 0).
%     objectiveTolerance   default 1e-12: a group's bound, relative to the
%                          size of its log-likelihood plus its tokens.
%     proportionTolerance  default 1e-9: the largest change of a proportion
%                          that a group's next step may make.
%     exactObjective       true (the default): the fit's log-likelihood is its
%                          groups' summed exactly and rounded once (exactsum);
%                          false: added in group order. Either is the same
%                          for any split of the groups, on a cluster too.
%     maxIterations        at most this many E-steps (at least 1). Default 500.
%     display              'off', 'iter' (a line per iteration) or 'final'
%                          (one closing line, the default).
%     outputFcn            a function called after every E-step with a
%                          struct of iteration, objective (the
%                          log-likelihood), proportions (those of the E-step)
%                          and bound (each group's), for progress plots or
%                          logs; returning logical true stops the fit there.
%                          Default none.
%     cluster              the connections that pconnect of the parallel
%                          package returned, or a cell of host names: the
%                          tokens are split into one
%                          shard of whole groups per server, each sent once
%                          with its memberships, which stay there; each
%                          E-step then sends a server only its groups'
%                          proportions and gathers their totals and group
%                          values, so that every result is the same to the
%                          bit as without a cluster. Each server runs mixstep
%                          with its share of its machine's cores. Default none.
%     clusterOptions       pconnect's options when cluster is a cell of host
%                          names (the fit connects itself, and closes the
%                          connections at the end), such as
%                          struct('use_tls', false). Default struct().
%     clusterTimeout       seconds that the fit waits for a server at most
%                          (longer than one E-step takes). Default 30.
%
%   A cluster server that fails or stops answering never makes the fit hang.
%   With host names, the fit warns fitMixture:clusterRecovered, connects
%   again to the other servers, sends them the tokens from its own copy, has
%   them rebuild the memberships of the last complete E-step and makes the
%   E-step again: every result is the same to the bit as without the fault.
%   With connections, or no server left, during the first E-step that is the
%   error fitMixture:cluster; later the
%   fit stops at the last complete E-step with reason 'cluster', warns, and
%   returns what a fit with maxIterations set to that E-step returns here
%   (its memberships made here again). Either way the connections are
%   closed: pconnect again before the next fit.
%
%   Output: a struct FIT with the fields
%     groups         V x 1, the groupKeys that occur, in increasing order: row j
%                    of proportions, se, totals and bound is group groups(j)
%     proportions    V x C, the proportions p(g, k) that the last E-step used
%                    (every output below is of that E-step)
%     se             V x C, their standard errors from the observed information
%                    of each group (C - 1 free proportions); NaN for a group
%                    with a proportion at 0 or whose information is not
%                    positive definite
%     seNote         why some errors are NaN; '' when none is
%     memberships    N x C, the memberships of the last E-step
%     totals         V x C, their sums per group
%     logLikelihood  the log-likelihood at the proportions (objective: the same)
%     nobs           the number of observations, the tokens N
%     aic, bic       2 k - 2 logLikelihood and k log(nobs) - 2 logLikelihood, with
%                    k = V (C - 1) free proportions
%     summary        the table of estimates, a struct of columns with a row per
%                    proportion (groups within components): group (its key),
%                    component (its number), estimate, se, z (estimate / se), p (two-sided, normal),
%                    lower and upper (the 95 % interval estimate -+ 1.96 se);
%                    the closing display prints it for at most 36 proportions
%     bound          V x 1, each group's bound: its log-likelihood's maximum is
%                    at most this much higher
%     boundTotal     their sum, a bound for the fit's log-likelihood
%     groupConverged V x 1, true for the groups that converged
%     history        struct of rows with one element per E-step: objective
%                    (the log-likelihood; it falls on an E-step where a
%                    group's step is refused), bound (the sum of the bounds of
%                    the groups not refused), change (the largest change of a
%                    proportion since the previous E-step; NaN for the first)
%                    and converged (the groups converged before it)
%     iterations     the number of E-steps taken
%     converged      true when every group converged
%     reason         'bound' (converged), 'maxIterations', 'notFinite' (group
%                    totals or values not finite), 'outputFcn' (it returned
%                    true) or 'cluster' (a server lost)
%     fault          which cluster server failed and how; '' if none
%
%   A fit that stops without converging, other than by its outputFcn or a
%   lost server, warns fitMixture:notConverged (warning('off', ...) to
%   silence it).
%
%   Errors (the message names the input, the row and the bad value)
%     fitMixture:nargin     fewer than 3 inputs
%     fitMixture:badClass   an input not of its class, or complex, or sparse
%     fitMixture:badShape   a table without rows or with too few columns; key
%                           tables of different row counts; not 1 to 6
%                           likelihood tables, or tables of one kind with
%                           different row counts
%     fitMixture:badKey     a groupKey, colKey or profileKey outside its table
%     fitMixture:badLikelihood  a likelihood that a token reads is negative or
%                           not finite, or a token whose likelihoods are all 0
%     fitMixture:badOption  an unknown option, a value it cannot take, a
%                           name without a value, or a start whose memberships
%                           of a group sum to 0
%     fitMixture:cluster    a cluster server failed or did not answer before
%                           the first E-step was complete
%
%   Example (one group, two components: component 1 yields type 1 only,
%   component 2 type 2 only, so the maximum is at the types' shares)
%     keys = int32([1 1 1; 1 1 1; 1 1 1; 1 2 2]);   % groupKey, colKey, profileKey
%     profile = [0 0 0 1; 0 0 0 0];                 % component 1: type 1
%     pair = [0 1];                                 % component 2: type 2
%     fit = fitMixture(keys, keys, {profile, pair});
%     fit.proportions                               % 0.75 0.25
%
%   The memberships of new tokens at a fit: predictMemberships.
%
%   See also FITSHAREMODEL, MIXSTEP, MIXTUREINPUTS, PREDICTMEMBERSHIPS, KERNEL_DEMO, PCONNECT.

  name = 'fitMixture';
  if nargin < 3
    fitFail(name, 'nargin', 'takes 3 inputs, then options; got %d', nargin);
  end
  data = mixtureData(name, tokenKeys, profileKeys, likelihoods);
  [n, c] = deal(size(data.tokenKeys, 1), size(data.shape, 2));
  declared = [fitOption('start', [], @(v) isStart(v, n, c), sprintf('%d x %d memberships, each finite and >= 0', n, c)), ...
          fitOption('objectiveTolerance', 1e-12, 'tolerance'), fitOption('proportionTolerance', 1e-9, 'tolerance'), ...
          fitOption('method', 'newton', @(v) ischar(v) && any(strcmp(v, {'newton', 'squarem', 'em'})), ...
                    '''newton'', ''squarem'' or ''em'''), ...
          fitOption('exactObjective', true, 'flag'), ...
          fitOption('maxIterations', 500, 'count', 1), fitOption('display', 'final', 'display'), ...
          fitOption('outputFcn', [], 'function'), clusterOptions()];
  options = fitOptions(name, declared, varargin, 4);
  options.display = lower(options.display);
  if strcmp(options.method, 'squarem')
    options.method = 'newton';   % the accelerated default, under the name it had
  end

  v = size(data.shape, 1);
  start = zeros(n, 2 + c);
  if isempty(options.start)
    start(:, 3:end) = 1 / c;
    proportions = ones(v, c) / c;
  else
    start(:, 3:end) = options.start;
    totals = zeros(v, c);
    for k = 1:c
      totals(:, k) = accumarray(double(data.tokenKeys(:, 1)), options.start(:, k), [v, 1]);
    end
    empty = find(~(sum(totals, 2) > 0), 1);
    if ~isempty(empty)
      i = find(double(data.tokenKeys(:, 1)) == empty, 1);
      fitFail(name, 'badOption', ['option start: the memberships of group %d (first token: row %d) sum to 0; ' ...
                                  'a group needs some membership to start from'], data.groups(empty), i);
    end
    proportions = totals ./ sum(totals, 2);
  end
  counts = accumarray(double(data.tokenKeys(:, 1)), 1, [v, 1]);

  % The per-iteration work, the E-step, on a state that holds the memberships: here, or on
  % the cluster's servers with the same bits.
  evaluator = mixtureLocal(data);
  state = start;
  local = evaluator;
  session = clusterStart(name, options);
  try
    if ~isempty(session)
      [evaluator, state] = mixtureOnCluster(session, data, start);
    end
    fit = maximise(name, evaluator, state, proportions, counts, options, n);
    if isempty(fit.fault)
      clusterFinish(name, session);
    else
      % The cluster is gone; the memberships of the last E-step are made here again (they
      % depend on its proportions only).
      fit.memberships = local.memberships(local.step(start, log(fit.proportions), zeros(v, 1)));
    end
  catch err
    clusterFinish(name, session, err);
  end
  [fit.se, fit.seNote] = standardErrors(fit.proportions, fit.curvature);
  fit = rmfield(fit, 'curvature');
  fit.groups = data.groups;
  [group, component] = ndgrid(data.groups, 1:c);
  fit.summary = estimateSummary(struct('group', group(:), 'component', component(:)), fit.proportions(:), fit.se(:));
  free = v * (c - 1);
  fit.nobs = n;
  fit.aic = 2 * free - 2 * fit.logLikelihood;
  fit.bic = free * log(n) - 2 * fit.logLikelihood;
  closingLine(fit, options);
end

% Each group's proportions maximise its log-likelihood, a concave function on the simplex,
% by one of two methods whose every E-step (mixstep) gives every group's log-likelihood,
% gradient and curvature at once:
% - 'newton': active-set Newton steps on the group's exact Hessian. A step that would leave
%   the simplex stops at its edge, where the blocking proportion becomes exactly 0; a
%   proportion at 0 comes back when its gradient says it pays. A step that lowers the
%   group's log-likelihood is refused and shortened, by a quadratic fit along it.
% - 'em': plain EM, the M-step being the group totals, normalised.
% A group has converged when its bound, max_k g_k - sum_k p_k g_k (by concavity, at least
% the rise of its log-likelihood to the maximum), is within objectiveTolerance of
% |log-likelihood| + tokens, and its next step (Newton's, or EM's) moves no proportion by
% more than proportionTolerance; it then keeps its proportions, and the fit has converged
% when every group has. Where the evaluator can, once the groups left hold at most half the
% tokens of the last E-step, the E-steps run over their tokens alone.
function fit = maximise(name, evaluator, state, proportions, counts, options, n)
  [v, c] = size(proportions);
  progress(options.display, 'iter', '%s: %s over %d tokens in %d groups, %d components', name, ...
           methodName(options.method), n, v, c);
  progress(options.display, 'iter', '  iter  log-likelihood       bound      converged  refused');
  history = struct('objective', zeros(1, 0), 'bound', zeros(1, 0), 'change', zeros(1, 0), ...
                   'converged', zeros(1, 0));
  newton = strcmp(options.method, 'newton');
  reason = 'maxIterations';
  fault = '';
  done = false(v, 1);                     % converged groups, whose proportions stay
  trial = false(v, 1);                    % groups whose proportions are a step on trial
  % Each group's last point that was not refused: its proportions, log-likelihood and
  % totals, and the step from it on trial, with its length, its slope at length 0 and
  % whether it ended at the simplex's edge.
  base = struct('p', proportions, 'f', -Inf(v, 1), 'totals', zeros(v, c), 'direction', zeros(v, c), ...
                'length', ones(v, 1), 'slope', zeros(v, 1), 'blocked', false(v, 1));
  steps = 0;                              % E-steps complete; the fit's outputs are the last's
  before = [];
  focused = n;                            % the tokens that an E-step runs over
  try
    for iter = 1:options.maxIterations
      logProportions = log(proportions);
      [state, totals, values] = evaluator.step(state, logProportions, zeros(v, 1));
      steps = iter;
      last = exp(logProportions);         % the proportions mixstep took
      f = values(:, 1);
      gradient = values(:, 2:c + 1);
      curvature = values(:, c + 2:end);
      bound = max(gradient, [], 2) - sum(last .* gradient, 2);
      logLikelihood = total(f, options.exactObjective);
      change = NaN;
      if ~isempty(before)
        change = max(abs(last(:) - before(:)));
      end
      before = last;

      % A step on trial that lowered its group's log-likelihood is refused. The next E-step
      % is at EM's step from the base where the refused step ended at the simplex's edge and
      % a log-likelihood of -Inf (a proportion that a token needs above 0, on its way down:
      % EM shrinks it by the factor the tokens ask for), else at a shorter step, from the
      % quadratic through the base's value and slope and the trial's value, or at EM's where
      % the steps have become too short.
      slack = options.objectiveTolerance * (abs(base.f) + counts);
      refused = trial & ~(f >= base.f - slack);
      history.objective(end + 1) = logLikelihood;
      history.bound(end + 1) = sum(max(bound(~refused), 0));
      history.change(end + 1) = change;
      history.converged(end + 1) = nnz(done);
      showIteration(options.display, history, nnz(refused));
      if callOutputFcn(options.outputFcn, struct('iteration', iter, 'objective', logLikelihood, ...
                                                 'proportions', last, 'bound', bound))
        reason = 'outputFcn';
        break;
      end
      % A step on trial may reach a point whose log-likelihood is -Inf (a token explained by
      % a component it set to 0): it is refused. Anywhere else nothing is left to do.
      if ~all(all(isfinite(totals(~refused, :)))) || ~all(all(isfinite(values(~refused, :))))
        reason = 'notFinite';
        break;
      end

      next = last;
      if any(refused)
        rise = f(refused) - base.f(refused);
        t = base.length(refused);
        slope = base.slope(refused);
        shorter = slope .* t .^ 2 ./ (2 * (slope .* t - rise));
        shorter = min(max(shorter, 0.1 * t), 0.5 * t);
        shorter(~isfinite(shorter)) = 0.5 * t(~isfinite(shorter));
        base.length(refused) = shorter;
        next(refused, :) = onSimplex(base.p(refused, :) + shorter .* base.direction(refused, :));
        toEM = find(refused);
        toEM = toEM(shorter < 1e-12 | (base.blocked(refused) & f(refused) == -Inf));
        if ~isempty(toEM)
          % EM's step from the base: its totals are those of the base's E-step.
          next(toEM, :) = base.totals(toEM, :) ./ sum(base.totals(toEM, :), 2);
          base.length(toEM) = 1;
          base.direction(toEM, :) = next(toEM, :) - base.p(toEM, :);
          base.slope(toEM) = 0;
        end
        base.blocked(refused) = false;
      end

      % Every other group not yet converged is at its new base.
      here = ~refused & ~done;
      base.p(here, :) = last(here, :);
      base.f(here) = f(here);
      base.totals(here, :) = totals(here, :);
      if newton
        [direction, settledStep] = newtonSteps(last, gradient, curvature, here);
      else
        direction = totals ./ sum(totals, 2) - last;
        settledStep = true(v, 1);
      end
      small = max(abs(direction), [], 2) <= options.proportionTolerance;
      converged = here & settledStep & small & bound <= options.objectiveTolerance * (abs(f) + counts);
      done = done | converged;
      if all(done)
        reason = 'bound';
        break;
      end
      if isfield(evaluator, 'focus') && sum(counts(~done)) <= focused / 2
        evaluator = evaluator.focus(totals, values, find(~done));
        focused = sum(counts(~done));
      end
      move = here & ~converged;
      [next(move, :), base.length(move), base.blocked(move)] = stepInside(last(move, :), direction(move, :));
      base.direction(move, :) = direction(move, :);
      base.slope(move) = sum(gradient(move, :) .* direction(move, :), 2);
      trial = (trial & refused) | move;
      proportions = next;
    end
    memberships = evaluator.memberships(state);
  catch err
    if steps == 0
      rethrow(err);
    end
    % A lost cluster server ends the fit at the last complete E-step.
    [reason, fault] = clusterLost(name, err);
    memberships = [];
  end

  fit = struct('proportions', last, 'se', [], 'memberships', memberships, 'totals', totals, ...
               'logLikelihood', logLikelihood, 'objective', logLikelihood, 'bound', max(bound, 0), ...
               'boundTotal', sum(max(bound, 0)), 'groupConverged', done, 'history', history, ...
               'iterations', numel(history.objective), 'converged', strcmp(reason, 'bound'), ...
               'reason', reason, 'fault', fault, 'curvature', curvature);
end

% Newton's directions of the groups HERE on their faces (the components above 0), after
% freeing the component at 0 whose gradient most exceeds the others' weighted mean, where
% one does. Where the Newton direction would not raise a freed component, the direction is
% toward that component's vertex instead. SETTLED is false for a group that freed one.
function [direction, settled] = newtonSteps(p, gradient, curvature, here)
  [v, c] = size(p);
  free = p > 0;
  weighted = sum(p .* gradient, 2);
  excess = gradient - weighted;
  excess(free) = -Inf;
  [worst, k] = max(excess, [], 2);
  freed = here & worst > 1e-12 * abs(weighted);
  free(find(freed) + (k(freed) - 1) * v) = true;
  direction = zeros(v, c);
  direction(here, :) = mixtureNewtonDirections(gradient(here, :), curvature(here, :), free(here, :));
  toVertex = find(freed);
  toVertex = toVertex(direction(toVertex + (k(toVertex) - 1) * v) <= 0);
  count = numel(toVertex);
  vertex = zeros(count, c);
  vertex((1:count)' + (k(toVertex) - 1) * count) = 1;
  direction(toVertex, :) = vertex - p(toVertex, :);
  settled = ~freed;
end

% The step from P along DIRECTION (rows: groups), of length 1 or up to the simplex's edge,
% where the proportion that reaches 0 first is set to exactly 0 (BLOCKED).
function [next, lengths, blocked] = stepInside(p, direction)
  ratio = -p ./ direction;
  ratio(~(direction < 0)) = Inf;
  [edge, k] = min(ratio, [], 2);
  lengths = min(1, edge);
  next = p + lengths .* direction;
  blocked = edge <= 1;
  at = find(blocked);
  next(at + (k(at) - 1) * size(p, 1)) = 0;
  next = onSimplex(next);
end

function p = onSimplex(p)
  p = max(p, 0);
  p = p ./ sum(p, 2);
end

% The fit's log-likelihood from its groups': exactly summed and rounded once, or added in
% group order; either is the same for any split of the groups.
function value = total(f, exact)
  if exact
    value = exactsum(f, []);
  else
    value = sum(f);
  end
end

function text = methodName(method)
  text = 'plain EM';
  if strcmp(method, 'newton')
    text = 'active-set Newton';
  end
end

function showIteration(display, history, refused)
  progress(display, 'iter', '  %4d  %-19.10g  %-9.3g  %-9d  %d', numel(history.objective), ...
           history.objective(end), history.bound(end), history.converged(end), refused);
end

% From each group's observed information, its curvature in the C - 1 free proportions
% (the last one being 1 minus the others): NaN for a group with a proportion at 0, where
% the maximum lies on the simplex's edge, or whose information is not positive definite
% (too few tokens to tell the components apart), which NOTE counts.
function [se, note] = standardErrors(proportions, curvature)
  [v, c] = size(proportions);
  se = NaN(v, c);
  note = '';
  if c == 1
    se(:) = 0;      % the one proportion is 1
    return;
  end
  jac = [eye(c - 1); -ones(1, c - 1)];
  pairs = zeros(c);
  pairs(tril(true(c))) = 1:c * (c + 1) / 2;
  pairs = pairs + tril(pairs, -1)';
  for g = find(all(proportions > 0, 2))'
    information = jac' * reshape(curvature(g, pairs), c, c) * jac;
    if ~all(isfinite(information(:)))
      continue;
    end
    [~, notDefinite] = chol(information);
    if ~notDefinite && rcond(information) > eps
      se(g, :) = sqrt(diag(jac * inv(information) * jac'))';
    end
  end
  bad = sum(isnan(se(:, 1)));
  if bad > 0
    note = sprintf(['the observed information of %d of %d groups is not positive definite (a proportion ' ...
                    'at 0, or too few tokens): their standard errors are NaN'], bad, v);
  end
end

function closingLine(fit, options)
  switch fit.reason
    case 'bound'
      how = sprintf(['converged after %d iterations: every group''s log-likelihood is within %.3g of its ' ...
                     'maximum (%.3g in all), and its next step moves no proportion by more than %.3g'], ...
                    fit.iterations, max([fit.bound; 0]), fit.boundTotal, options.proportionTolerance);
    case 'notFinite'
      how = sprintf('stopped after %d iterations: the group totals or log-likelihoods are not finite', ...
                    fit.iterations);
    case 'cluster'
      how = sprintf('stopped after %d iterations: %s', fit.iterations, fit.fault);
    case 'outputFcn'
      how = sprintf('stopped after %d iterations: outputFcn returned true', fit.iterations);
    otherwise
      how = sprintf(['stopped at maxIterations (%d) without converging: %d of %d groups converged, the ' ...
                     'log-likelihood is within %.3g of its maximum'], fit.iterations, nnz(fit.groupConverged), ...
                    numel(fit.groupConverged), fit.boundTotal);
  end
  note = '';
  if ~isempty(fit.seNote)
    note = ['; ' fit.seNote];
  end
  progress(options.display, 'final', 'fitMixture: %s%s', how, note);
  if numel(fit.summary.estimate) <= 36
    names = arrayfun(@(g, k) sprintf('p(group %d, component %d)', g, k), fit.summary.group, ...
                     fit.summary.component, 'UniformOutput', false);
    [~, table] = estimateSummary(names, fit.summary.estimate, fit.summary.se);
    progress(options.display, 'final', '%s', table(1:end - 1));
  else
    progress(options.display, 'final', '  %d proportions: their table is fit.summary', numel(fit.summary.estimate));
  end
  progress(options.display, 'final', '  log-likelihood %.10g, nobs %d (tokens), AIC %.10g, BIC %.10g', ...
           fit.logLikelihood, fit.nobs, fit.aic, fit.bic);
  warnUnconverged('fitMixture', fit, how, 'raise maxIterations, or start from memberships nearer the maximum');
end

function ok = isStart(v, n, c)
  ok = isnumeric(v) && isreal(v) && ~issparse(v) && isequal(size(v), [n, c]) && all(isfinite(v(:))) && all(v(:) >= 0);
end

%!shared keys, profile, pair
%! keys = int32([1 1 1; 1 1 1; 1 1 1; 1 2 2]);
%! profile = [0 0 0 1; 0 0 0 0];
%! pair = [0 1];
%!test
%! % Memberships of 0 and 1: the maximum is at the types' shares, certified.
%! fit = fitMixture(keys, keys, {profile, pair}, 'display', 'off');
%! assert(fit.proportions, [0.75 0.25], 1e-15);
%! assert(fit.memberships, [1 0; 1 0; 1 0; 0 1]);
%! assert(fit.totals, [3 1]);
%! assert(fit.converged && strcmp(fit.reason, 'bound') && fit.bound <= 1e-12);
%! assert(fit.logLikelihood, 3 * log(0.75) + log(0.25), 1e-14);
%!test
%! % A one-hot start reaches the same maximum as the default start.
%! L = [0 0 0 0.8; 0 0 0 0.3];
%! k = int32([1 1 1; 1 2 2; 1 1 1; 1 2 2; 2 1 1; 2 2 2]);
%! fit = fitMixture(k, k, {L, [0.2 0.7; 0.2 0.7]}, 'start', [1 0; 0 1; 1 0; 0 1; 1 0; 0 1], 'display', 'off');
%! plain = fitMixture(k, k, {L, [0.2 0.7; 0.2 0.7]}, 'display', 'off');
%! assert(fit.converged && plain.converged && all(isfinite(fit.history.objective)));
%! assert(fit.proportions, plain.proportions, 1e-10);
%!error id=fitMixture:badKey fitMixture(keys + int32([0 2 0]), keys, {profile, pair})
%!error id=fitMixture:badShape fitMixture(keys, keys, {profile, pair, profile(1, :)})
%!error id=fitMixture:badOption fitMixture(keys, keys, {profile, pair}, 'start', [1 0])
%!error <memberships of group 1 .* sum to 0> fitMixture(keys, keys, {profile, pair}, 'start', zeros(4, 2))
%!error <row 4: the token's likelihood is 0 under every component> fitMixture(keys, keys, {profile, [1 0]})
