% The fitting functions: help and its tests, every bad call named, the loop
% of driftgrad calls giving the batch's bits, progress lines, the stopping
% rules of the mixture, and the demo leaving the caller's random state alone.
1;

% Segments of 5 rows over 4 x 3 values whose targets are drawn from their shares at mu and
% sigma2; about half of them eligible-only.
function [obs, segs, y] = drawn_share_data(s, mu, sigma2)
  n = 5 * s;
  y = reshape(0:11, 4, 3) / 6;
  obs = [1 + floor(4 * rand(n, 1)), zeros(n, 1), 1 + floor(3 * rand(n, 1)), zeros(n, 1), double(rand(n, 1) < 0.7)];
  first = (1:5:n)';
  obs(first, 5) = 1;
  eligibleOnly = int32(rand(s, 1) < 0.5);
  shares = rowshare(obs, zeros(s, 0), int32([first, 5 * ones(s, 1), zeros(s, 1), eligibleOnly]), ...
                    exp(-(y - mu) .^ 2 / (2 * sigma2)));
  cum = cumsum(reshape(shares(:, 4), 5, s));
  target = first + sum(cum < rand(1, s) .* cum(end, :))';
  segs = int32([first, 5 * ones(s, 1), target, zeros(s, 1), eligibleOnly]);
end

% The share model's objective and gradient in (mu, log sigma2) by the log-sum-exp of each
% segment's exponents, for values of one row (R = 1).
function [f, g] = log_sum_exp_objective(obs, segs, y, theta)
  mu = theta(1);
  sigma2 = exp(theta(2));
  f = 0;
  g = [0; 0];
  for j = 1:rows(segs)
    r = double(segs(j, 1)):double(segs(j, 1) + segs(j, 2) - 1);
    if segs(j, 5)
      r = r(obs(r, 5) == 1);
    end
    d = y(obs(r, 3)) - mu;
    e = -d .^ 2 / (2 * sigma2);
    t = find(r == segs(j, 3));
    w = exp(e - max(e));
    f = f - e(t) + max(e) + log(sum(w));
    de = [d / sigma2; d .^ 2 / (2 * sigma2)];
    g = g - de(:, t) + de * (w / sum(w))';
  end
end

% V groups of PER tokens from six components over 60 token types, each component's types
% its own ten mixed with OVERLAP of a common spread; likelihood tables in component order.
function [keys, L] = drawn_mixture_data(v, per, overlap)
  rand('state', 7);
  n = v * per;
  truth = -log(rand(v, 6)) - log(rand(v, 6));
  truth = truth ./ sum(truth, 2);
  own = -log(rand(60, 6)) .* kron(eye(6), ones(10, 1)) + 0.02;
  spread = -log(rand(60, 6));
  theta = (1 - overlap) * own ./ sum(own) + overlap * spread ./ sum(spread);
  group = repelem((1:v)', per);
  component = min(1 + sum(rand(n, 1) > cumsum(truth(group, :), 2), 2), 6);
  type = zeros(n, 1);
  for k = 1:6
    mine = component == k;
    [~, type(mine)] = histc(rand(nnz(mine), 1), [0; cumsum(theta(:, k))]);
  end
  keys = int32([group, max(1, min(type, 60)), max(1, min(type, 60))]);
  L = cell(1, 6);
  for k = 1:6
    if mod(k, 2)
      L{k} = [zeros(60, 3), theta(:, k)];
    else
      L{k} = repmat(theta(:, k)', v, 1);
    end
  end
end

% An outputFcn that raises the caller's own error ID; the second form has an output.
function raise_error(id, state)
  error(id, 'the caller''s outputFcn stops at iteration %d', state.iteration);
end

function stop = raise_error_returning(id, state)
  stop = false;
  raise_error(id, state);
end

% The fit raises ID with a message that says FRAGMENT, and no warning on the way.
function expect_message(id, fragment, fn, what)
  lastwarn('');
  try
    fn();
  catch err
    assert(strcmp(err.identifier, id), '%s: expected %s, got %s (%s)', what, id, err.identifier, err.message);
    assert(! isempty(strfind(err.message, fragment)), '%s: "%s" does not say "%s"', what, err.message, fragment);
    assert(isempty(lastwarn()), '%s: warned "%s"', what, lastwarn());
    return;
  end
  error('test:noError', '%s: expected %s, but the call returned', what, id);
end

% ----------------------------------------------------------------- help
fits = {'fitShareModel', 'fitMixture'};
for k = 1:numel(fits)
  name = fits{k};
  text = evalc(sprintf('help %s', name));
  assert(! isempty(strfind(text, [upper(name) '  '])), '%s: no summary line', name);
  for section = {'Inputs', 'Options', 'Output', 'Errors', 'Example'}
    assert(! isempty(strfind(text, section{1})), '%s: no %s section', name, section{1});
  end
  ids = regexp(text, '([A-Za-z]\w*):([A-Za-z]\w*)', 'tokens');
  ids = vertcat(ids{:});
  assert(all(strcmp(ids(:, 1), name)), '%s: lists %s', name, strjoin(unique(ids(:, 1))', ', '));
  [passed, total] = test(name, 'quiet');
  assert(total > 0 && passed == total, '%s: %d of %d help tests pass', name, passed, total);
end
% The helpers that make the fits' inputs from a user's long table: their examples run.
for name = {'shareModelInputs', 'mixtureInputs'}
  text = evalc(sprintf('help %s', name{1}));
  assert(! isempty(strfind(text, [upper(name{1}) '  '])) && ! isempty(strfind(text, 'Example')), name{1});
  [passed, total] = test(name{1}, 'quiet');
  assert(total > 0 && passed == total, '%s: %d of %d help tests pass', name{1}, passed, total);
end

% ------------------------------------------------------- share model: bad calls
obs = repmat([1 0 1 0 1; 1 0 2 0 1; 1 0 3 0 1], 6, 1);
first = (1:3:16)';
segs = int32([first, 3 * ones(6, 1), first + [0 1 1 1 2 2]', zeros(6, 2)]);
y = [0 1 2];
with = @(table, row, col, value) subsasgn(table, substruct('()', {row, col}), value);
share = {
  'nargin',     'takes 4 inputs',                {obs, segs, 1}
  'badClass',   'observations must be a real double', {int32(obs), segs, 1, y}
  'badClass',   'segments must be a real int32',  {obs, double(segs), 1, y}
  'badClass',   'values must be a real double',   {obs, segs, 1, complex(y)}
  'badClass',   'R must be a real number',        {obs, segs, '1', y}
  'badShape',   'observations is 18 x 4',         {obs(:, 1:4), segs, 1, y}
  'badShape',   'segments is 6 x 4',              {obs, segs(:, 1:4), 1, y}
  'badShape',   'R must be a positive integer',   {obs, segs, 1.5, y}
  'badShape',   'R must be a positive integer',   {obs, segs, [1 1], y}
  'badShape',   'R must be a positive integer scalar below 2^31; it is 1 x 1 x 2', {obs, segs, cat(3, 40, 40), y}
  'badShape',   'R must be a positive integer scalar below 2^31; it is 1 x 2147483648', {obs, segs, 1:2^31, y}
  'badShape',   'R must be a positive integer below 2^31; it is 2147483648', {obs, segs, 2^31, y}
  'badShape',   'values has 2 rows and R is 1',   {obs, segs, 1, [y; y]}
  'badShape',   'values has 3 rows and R is 1',   {obs, segs, 1, y'}
  'badSegment', 'segments, row 2: rowCount 0',    {obs, with(segs, 2, 2, 0), 1, y}
  'badSegment', 'segments, row 1: rows 0 to 2',   {obs, with(segs, 1, 1, 0), 1, y}
  'badSegment', 'rows 16 to 19 lie outside the 18 rows', {obs, with(segs, 6, 2, 4), 1, y}
  'badSegment', 'segments, row 3: targetRow 10 lies outside', {obs, with(segs, 3, 3, 10), 1, y}
  'badSegment', 'segments, row 4: shareFixed is 1', {obs, with(segs, 4, 4, 1), 1, y}
  'badSegment', 'segments, row 2: targetRow 5 is not eligible', {with(obs, 5, 5, 0.5), with(segs, 2, 5, 1), 1, y}
  'badSegment', 'segments, rows 1 and 2 overlap',  {obs, with(segs, 1, 2, 4), 1, y}
  'badKey',     'observations, row 7: rowKey 2 is not in 1 to R = 1', {with(obs, 7, 1, 2), segs, 1, y}
  'badKey',     'observations, row 8: rowKey NaN', {with(obs, 8, 1, NaN), segs, 1, y}
  'badKey',     'observations, row 3: colKey 3 is not in 1 to 2, the columns of values', {obs, segs, 1, y(1:2)}
  'badKey',     'observations, row 2: colKey -Inf', {with(obs, 2, 3, -Inf), segs, 1, y}
  'badValue',   'observations, row 2: values(1, 2) is NaN', {obs, segs, 1, [0 NaN 2]}
  'badValue',   'observations, row 3: values(1, 3) is -Inf', {obs, segs, 1, [0 1 -Inf]}
  'badOption',  'unknown option ''tolerance''',   {obs, segs, 1, y, 'tolerance', 1}
  'badOption',  'input 7: options come in name-value pairs', {obs, segs, 1, y, 'display', 'off', 'batch'}
  'badOption',  'input 5: an option name must be text', {obs, segs, 1, y, 3, 4}
  'badOption',  'option display must be',         {obs, segs, 1, y, 'display', 'all'}
  'badOption',  'option start must be',           {obs, segs, 1, y, 'start', [0 0]}
  'badOption',  'option batch must be',           {obs, segs, 1, y, 'Batch', 2}
  'badOption',  'an options struct must be scalar', {obs, segs, 1, y, struct('display', {'off', 'iter'})}
  'badStart',   'the objective at the start (mu 100, sigma2 0.001) is Inf', {obs, segs, 1, y, 'start', [100 1e-3]}
};
for k = 1:rows(share)
  args = share{k, 3};
  expect_message(['fitShareModel:' share{k, 1}], share{k, 2}, @() fitShareModel(args{:}), ...
                 sprintf('fitShareModel case %d', k));
end
% Rows outside every segment are never read.
fit = fitShareModel([obs; NaN(1, 5)], segs, int32(1), y, 'display', 'off');
assert(fit.converged);

% ------------------------------------------ share model: loop, display, options
% Targets drawn from the shares at mu = 0.5, sigma2 = 1.
rand('state', 3);
randn('state', 3);
s = 200;
n = 5 * s;
y = randn(4, 3);
obs = [1 + floor(4 * rand(n, 1)), zeros(n, 1), 1 + floor(3 * rand(n, 1)), zeros(n, 1), double(rand(n, 1) < 0.7)];
first = (1:5:n)';
obs(first, 5) = 1;
eligibleOnly = int32(rand(s, 1) < 0.5);
shares = rowshare(obs, zeros(s, 0), int32([first, 5 * ones(s, 1), zeros(s, 1), eligibleOnly]), exp(-(y - 0.5) .^ 2 / 2));
cum = cumsum(reshape(shares(:, 4), 5, s));
target = first + sum(cum < rand(1, s) .* cum(end, :))';
data = {obs, int32([first, 5 * ones(s, 1), target, zeros(s, 1), eligibleOnly]), int32(4), y};
batch = fitShareModel(data{:}, 'display', 'off');
loop = fitShareModel(data{:}, 'display', 'off', 'batch', false);
assert_same_fit(loop, batch, 'loop against batch');
assert(batch.converged && batch.iterations == numel(batch.history.mu) - 1);
% Early stops warn (with display off too), and their standard errors are real or NaN with a
% note, never complex.
options = struct('display', 'off', 'maxIterations', 2, 'start', [0.5 2]);
for stop = 0:3
  lastwarn('');
  fit = fitShareModel(data{:}, options, 'maxiterations', stop);
  [~, id] = lastwarn();
  assert(fit.iterations == stop && strcmp(fit.reason, 'maxIterations') && ! fit.converged);
  assert(strcmp(id, 'fitShareModel:notConverged'), 'maxIterations %d warned %s', stop, id);
  assert(isreal(fit.se) && isreal(fit.covariance));
  assert(all(fit.se > 0) && isempty(fit.seNote) || all(isnan(fit.se)) && ! isempty(fit.seNote));
end
assert(fit.history.mu(1) == 0.5 && fit.history.sigma2(1) == 2);
text = evalc('warning(''off'', ''fitShareModel:notConverged'', ''local''); fitShareModel(data{:}, ''maxIterations'', 1);');
assert(! isempty(regexp(text, '^  mu +\S+ +([0-9.e+-]+ .*\]$|NaN .*\n  std.err NaN: the observed information)', ...
                        'once', 'lineanchors')), text);
% An outputFcn that returns true stops the fit at that iterate; one that returns nothing
% (or fprintf's count) does not.
fit = fitShareModel(data{:}, 'display', 'off', 'outputFcn', @(state) state.iteration == 2);
assert(strcmp(fit.reason, 'outputFcn') && fit.iterations == 2 && fit.objective == fit.history.objective(end));
logged = evalc('fit = fitShareModel(data{:}, ''display'', ''off'', ''outputFcn'', @(state) fprintf(''%d\n'', state.iteration));');
assert(fit.converged && numel(strfind(logged, "\n")) == fit.iterations);
quiet = evalc('fitShareModel(data{:}, ''display'', ''off'');');
final = evalc('fitShareModel(data{:});');
iter = evalc('fitShareModel(data{:}, ''display'', ''ITER'');');
assert(isempty(quiet), 'display off printed: %s', quiet);
% The final display: how it ended, the table of mu, sigma2 and log sigma2, the likelihood's line.
finalLines = strsplit(strtrim(final), "\n");
assert(numel(finalLines) == 6 && strncmp(finalLines{1}, 'fitShareModel: converged after', 30), final);
assert(strncmp(finalLines{2}, '  parameter ', 12) && strncmp(finalLines{6}, '  log-likelihood ', 17), final);
assert(isequal(regexprep(finalLines(3:5), '^  (\S+( sigma2)?) .*', '$1'), {'mu', 'sigma2', 'log sigma2'}), final);
assert(numel(strfind(iter, "\n")) == batch.iterations + 9, iter);

% ------------------------------------- share model: the maximum at any size
% From two starts on either side, the default stop lands within 2e-8 of one maximum, at
% 100 and at 20000 segments alike.
for s = [100 20000]
  rand('state', s);
  [obs, segs, y] = drawn_share_data(s, 0.7, 0.4);
  below = fitShareModel(obs, segs, int32(4), y, 'display', 'off', 'start', [0 0.2]);
  above = fitShareModel(obs, segs, int32(4), y, 'display', 'off', 'start', [1.5 2]);
  assert(strcmp(below.reason, 'step') && strcmp(above.reason, 'step'));
  assert(max(abs(below.estimate - above.estimate)) <= 2e-8, '%d segments: %s against %s', s, ...
         mat2str(below.estimate', 17), mat2str(above.estimate', 17));
end

% A segment far from mu (its weights underflow) changes nothing but its own term, in plain
% and eligible-only segments; the fit's objective and gradient are those of the log-sum-exp
% formula at its estimate.
obs = repmat([1 0 1 0 1; 1 0 2 0 1; 1 0 3 0 1], 6, 1);
first = (1:3:16)';
segs = int32([first, 3 * ones(6, 1), first + [0 1 1 1 2 2]', zeros(6, 2)]);
near = fitShareModel(obs, segs, 1, [0 1 2], 'display', 'off');
obs = [obs; 1 0 4 0 1; 1 0 5 0 1; 1 0 4 0 1; 1 0 5 0 1; 1 0 1 0 0];
segs = [segs; 19 2 19 0 0; 21 3 21 0 1];
y = [0 1 2 25 26];
lastwarn('');
fit = fitShareModel(obs, segs, 1, y, 'display', 'off');
assert(isempty(lastwarn()) && strcmp(fit.reason, 'step') && isempty(fit.seNote), fit.reason);
assert(abs(fit.estimate - near.estimate) < 1e-7);
[f, g] = log_sum_exp_objective(obs, segs, y, fit.estimate);
assert(abs(fit.objective - f) <= 1e-13 * f && max(abs(fit.gradient - g)) <= 1e-9);

% ------------------------------------------- share model: results, predictions
% At the maximum of the six choices (target frequencies 1/6, 1/2, 1/3): the log-likelihood
% itself, AIC and BIC of 2 parameters over 6 choices, and a table whose sigma2 row is the
% delta method's and whose p-values and intervals are the standard normal's.
assert(abs(near.logLikelihood - (log(1 / 6) + 3 * log(1 / 2) + 2 * log(1 / 3))) < 1e-12);
assert(near.logLikelihood == -near.objective && near.nobs == 6);
assert(near.aic == 4 - 2 * near.logLikelihood && near.bic == 2 * log(6) - 2 * near.logLikelihood);
t = near.summary;
assert(isequal(t.parameter, {'mu'; 'sigma2'; 'log sigma2'}));
assert(isequal(t.estimate, [near.mu; near.sigma2; near.estimate(2)]) && isequal(t.se([1 3]), near.se));
assert(t.se(2) == near.sigma2 * near.se(2));
for k = 1:3
  z = t.estimate(k) / t.se(k);
  tail = 2 * quadgk(@(x) exp(-x .^ 2 / 2) / sqrt(2 * pi), abs(z), Inf, 'AbsTol', 1e-14);
  assert(t.z(k) == z && abs(t.p(k) - tail) < 1e-10, '%s: p %g, the normal tail %g', t.parameter{k}, t.p(k), tail);
  interval = t.estimate(k) + [-1 1] * 1.959963984540054 * t.se(k);
  assert(max(abs([t.lower(k), t.upper(k)] - interval)) <= 1e-15 * max(abs(interval)), t.parameter{k});
end
% The shares of new choices at a fit: in any order of the segments, with no targets; among
% the eligible options only in an eligible-only choice; NaN for a row in no choice; and for
% options so far from mu that their weights underflow, the shares of the log-sum-exp.
newObs = [1 0 1 0 1; 1 0 2 0 1; 1 0 3 0 1; 1 0 3 0 0; 1 0 2 0 1; 1 0 1 0 1; 1 0 1 0 1; 1 0 4 0 1; 1 0 5 0 1];
newSegs = int32([8 2 0 0 0; 1 3 0 0 0; 4 3 0 0 1]);
values = [0 1 2 40 41];
e = -(values([4 5]) - near.mu) .^ 2 / (2 * near.sigma2);
far = exp(e - max(e)) / sum(exp(e - max(e)));
expected = [1 / 6; 1 / 2; 1 / 3; 0; 3 / 4; 1 / 4; NaN; far'];
shares = predictShares(near, newObs, newSegs, 1, values);
assert(all(isnan(shares) == isnan(expected)) && max(abs(shares(1:6) - expected(1:6))) < 1e-8);
assert(max(abs(shares(8:9) - far') ./ far') < 1e-12 && far(2) > 0, mat2str(shares', 17));
predict = {
  'nargin',     'takes FIT',                         {near, newObs, newSegs, 1}
  'badFit',     'fit must be what fitShareModel returned', {rmfield(near, 'sigma2'), newObs, newSegs, 1, values}
  'badFit',     'fit must be what fitShareModel returned', {setfield(near, 'sigma2', 0), newObs, newSegs, 1, values}
  'badShape',   'R must be a positive integer scalar', {near, newObs, newSegs, [1 1], values}
  'badSegment', 'segments, rows 2 and 3 overlap',    {near, newObs, with(newSegs, 2, 2, 4), 1, values}
  'badKey',     'observations, row 8: colKey 4 is not in 1 to 3', {near, newObs, newSegs, 1, values(1:3)}
};
for k = 1:rows(predict)
  args = predict{k, 3};
  expect_message(['predictShares:' predict{k, 1}], predict{k, 2}, @() predictShares(args{:}), ...
                 sprintf('predictShares case %d', k));
end

% ---------------------------------------------- share model: degenerate inputs
% Choices of one option, or among options of one value, carry no information: the fit
% does not converge, and warns, with the gradient test off (its default, or 0) or on.
for case_ = {{[1 0 1 0 1; 1 0 2 0 1], int32([1 1 1 0 0; 2 1 2 0 0]), 1, [0 1]}, ...
             {[1 0 1 0 1; 1 0 1 0 1], int32([1 2 1 0 0]), 1, 3}}
  for tolerance = {{}, {'gradientTolerance', 0}, {'gradientTolerance', 1}}
    lastwarn('');
    fit = fitShareModel(case_{1}{:}, 'display', 'off', tolerance{1}{:});
    [~, id] = lastwarn();
    assert(! fit.converged && strcmp(fit.reason, 'noInformation') && fit.iterations == 0, fit.reason);
    assert(strcmp(id, 'fitShareModel:notConverged') && all(isnan(fit.se)), id);
  end
end

% --------------------------------------------------------- mixture: bad calls
keys = int32([1 1 1; 1 1 1; 1 1 1; 1 2 2]);
profile = [0 0 0 1; 0 0 0 0];
pair = [0 1];
L = {profile, pair};
mixture = {
  'nargin',    'takes 3 inputs',                 {keys, keys}
  'badClass',  'tokenKeys must be a real int32',  {double(keys), keys, L}
  'badClass',  'likelihoods{2} (component 2: a pair table, one row per groupKey, one column per colKey) must be a real double table; it is sparse double', {keys, keys, {profile, sparse(pair)}}
  'badShape',  'tokenKeys is 4 x 1',             {keys(:, 1), keys, L}
  'badShape',  'profileKeys is 4 x 2',           {keys, keys(:, 1:2), L}
  'badShape',  'profileKeys has 3 rows, tokenKeys 4', {keys, keys(1:3, :), L}
  'badShape',  'a cell of 1 to 6 tables',        {keys, keys, profile}
  'badShape',  'a cell of 1 to 6 tables',        {keys, keys, repmat(L, 1, 4)}
  'badShape',  'a cell of 1 to 6 tables',        {keys, keys, {}}
  'badShape',  'likelihoods{1} (component 1: a profile table, one row per profileKey, the likelihood in column 4) is 2 x 3', {keys, keys, {profile(:, 1:3), pair}}
  'badShape',  'likelihoods{1} (component 1: a profile table', {keys, keys, {pair}}
  'badShape',  'likelihoods{4} has 2 rows, likelihoods{2} 1: pair tables', {keys, keys, {profile, pair, profile, [pair; pair]}}
  'badShape',  'likelihoods{3} has 3 rows, likelihoods{1} 2: profile tables', {keys, keys, {profile, pair, [profile; profile(1, :)]}}
  'badKey',    'tokenKeys, row 2: groupKey 0 is below 1', {with(keys, 2, 1, 0), keys, L}
  'badKey',    'tokenKeys, row 4: groupKey 2 is past the 1 row of likelihoods{2} (component 2: a pair table', {with(keys, 4, 1, 2), keys, L}
  'badKey',    'tokenKeys, row 4: colKey 3 is not in 1 to 2, the columns of likelihoods{2}', {with(keys, 4, 2, 3), keys, L}
  'badLikelihood', 'tokenKeys, row 1: likelihoods{1}(1, 4) is -0.5; a likelihood must be finite and >= 0', {keys, keys, {with(profile, 1, 4, -0.5), pair}}
  'badLikelihood', 'tokenKeys, row 4: likelihoods{2}(1, 2) is NaN', {keys, keys, {profile, [0 NaN]}}
  'badLikelihood', 'tokenKeys, row 4: likelihoods{3}(2, 4) is Inf', {keys, keys, {profile, pair, with(profile, 2, 4, Inf)}}
  'badKey',    'profileKeys, row 1: profileKey 3 is not in 1 to 2', {keys, with(keys, 1, 3, 3), L}
  'badKey',    'profileKeys, row 3: profileKey 0', {keys, with(keys, 3, 3, 0), L}
  'badOption', 'option start must be 4 x 2 memberships', {keys, keys, L, 'start', ones(4, 3)}
  'badOption', 'option start must be',           {keys, keys, L, 'start', -ones(4, 2)}
  'badOption', 'option start: the memberships of group 1 (first token: row 1) sum to 0', {keys, keys, L, 'start', zeros(4, 2)}
  'badLikelihood', 'tokenKeys, row 4: the token''s likelihood is 0 under every component', {keys, keys, {profile, [1 0]}}
  'badOption', 'option maxIterations must be a whole number >= 1', {keys, keys, L, 'maxIterations', 0}
  'badOption', 'unknown option ''batch''',       {keys, keys, L, 'batch', true}
};
for k = 1:rows(mixture)
  args = mixture{k, 3};
  expect_message(['fitMixture:' mixture{k, 1}], mixture{k, 2}, @() fitMixture(args{:}), ...
                 sprintf('fitMixture case %d', k));
end
% A single profile component needs no pair tables, and its proportions are 1.
fit = fitMixture(keys, keys, {[0 0 0 0.5; 0 0 0 0.5]}, 'display', 'off');
assert(isequal(fit.proportions, 1) && isequal(fit.se, 0) && fit.converged);

% -------------------------------------------------- mixture: stopping rules
% Every output of a fit stopped early is of its last E-step: its memberships are those its
% proportions give. An outputFcn that returns true stops it without a warning.
k2 = int32([1 1 1; 1 2 2; 1 1 1; 1 2 2; 2 1 1; 2 2 2]);
L2 = {[0 0 0 0.8; 0 0 0 0.3], [0.2 0.7; 0.2 0.7]};
likelihood = [L2{1}(k2(:, 3), 4), L2{2}(sub2ind([2 2], k2(:, 1), k2(:, 2)))];
for stop = {{'maxIterations', 2}, {'outputFcn', @(state) state.iteration == 2}}
  lastwarn('');
  fit = fitMixture(k2, k2, L2, 'display', 'off', stop{1}{:});
  [~, id] = lastwarn();
  assert(fit.iterations == 2 && ! fit.converged && numel(fit.history.objective) == 2);
  assert(strcmp(id, 'fitMixture:notConverged') == strcmp(fit.reason, 'maxIterations'), id);
  expected = fit.proportions(k2(:, 1), :) .* likelihood;
  expected = expected ./ sum(expected, 2);
  assert(max(abs(fit.memberships(:) - expected(:))) < 1e-15, '%s: memberships of another E-step', fit.reason);
end
assert(strcmp(fit.reason, 'outputFcn'));

% The log-likelihood: each group's, its tokens' log(sum_k p(k) L(k)) added in token order
% (here at the start, proportions 1/2), then the groups' summed exactly and rounded once, or
% with exactObjective false added in group order.
groupLL = [0; 0];
for i = 1:6
  g = k2(i, 1);
  groupLL(g) = groupLL(g) + log(0.5 * likelihood(i, 1) + 0.5 * likelihood(i, 2));
end
exact = fitMixture(k2, k2, L2, 'display', 'off', 'maxIterations', 1);
assert_bits(exact.logLikelihood, exactsum(groupLL, []), 'the exact log-likelihood');
inOrder = fitMixture(k2, k2, L2, 'display', 'off', 'maxIterations', 1, 'exactObjective', false);
assert_bits(inOrder.logLikelihood, groupLL(1) + groupLL(2), 'the log-likelihood added in group order');
assert_bits(inOrder.proportions, exact.proportions, 'the proportions, either sum');

% Generated data the fit was not tuned on: overlapping components, some proportions at 0.
% The default converges in few E-steps, every component whose maximum is at 0 ends at
% exactly 0, and proportions and log-likelihoods agree with an independent maximiser.
cases = [8 500 30000 0.9; 40 500 5000 0.8; 200 500 1500 0.6];
for j = 1:rows(cases)
  [keys, L, Lt] = drawn_sparse_mixture(cases(j, 1), cases(j, 2), cases(j, 3), cases(j, 4), j);
  fit = fitMixture(keys, keys, L, 'display', 'off');
  group = double(keys(:, 1));
  [p, f] = deal(zeros(size(fit.proportions)), zeros(rows(fit.proportions), 1));
  for g = 1:rows(p)
    [p(g, :), f(g)] = reference_mixture_maximum(Lt(group == g, :));
  end
  what = sprintf('case %d', j);
  assert(fit.converged && fit.iterations <= 30, '%s: %d E-steps', what, fit.iterations);
  assert(max(abs(fit.proportions(:) - p(:))) <= 1e-8, '%s: proportions', what);
  assert(abs(fit.logLikelihood - sum(f)) <= 1e-10 * abs(sum(f)), '%s: log-likelihood', what);
  assert(isequal(fit.proportions == 0, p < 1e-12) && any(p(:) == 0), '%s: the proportions at 0', what);
  assert(all(fit.bound <= 1e-12 * (abs(f) + accumarray(group, 1))), '%s: the bound', what);
end
% Plain EM creeps where the components overlap: after the default's E-steps it is still
% far from the maximum, and says so.
[keys, L] = drawn_mixture_data(8, 500, 0.8);
fast = fitMixture(keys, keys, L, 'display', 'off');
warning('off', 'fitMixture:notConverged', 'local');
slow = fitMixture(keys, keys, L, 'display', 'off', 'method', 'em', 'maxIterations', fast.iterations);
assert(fast.converged && ! slow.converged && slow.boundTotal > 1e6 * fast.boundTotal);

% Memberships that underflow to 0 (a likelihood of 5e-324 beside 1) leave the
% log-likelihood finite, and the fit certified.
k3 = int32([1 1 1; 1 2 2; 1 1 1; 1 2 2; 1 2 2]);
fit = fitMixture(k3, k3, {[0 0 0 1; 0 0 0 5e-324], [5e-324 1]}, 'display', 'off');
assert(any(fit.memberships(:) == 0) && all(isfinite(fit.history.objective)) && fit.converged);
assert(fit.proportions, [0.4 0.6], 1e-15);

% Two components the tokens cannot tell apart, and one that a single token needs a little
% of: the log-likelihood is flat along the first two, and the fit still certifies its
% maximum in few E-steps.
k5 = int32([ones(50, 3); 1 2 2]);
fit = fitMixture(k5, k5, {[0 0 0 1; 0 0 0 0], [0.001 1], [0 0 0 1; 0 0 0 0]}, 'display', 'off');
assert(fit.converged && fit.iterations <= 10, '%d E-steps', fit.iterations);
assert(abs(fit.proportions(2) - reference_mixture_maximum([repmat([1 0.001], 50, 1); 0 1])(2)) <= 1e-8);

% A display line per E-step: its log-likelihood, the bound, the groups converged and the
% steps refused; then why the fit stopped, the table of estimates and the likelihood's line.
text = evalc('fit = fitMixture(k2, k2, L2, ''display'', ''iter'');');
lines = strsplit(strtrim(text), "\n");
assert(! isempty(regexp(lines{3}, '^\s+1\s+-\S+\s+\S+\s+0\s+0$', 'once')), lines{3});
assert(! isempty(strfind(lines{end - 6}, 'fitMixture: converged after')), lines{end - 6});
assert(! isempty(regexp(lines{end - 1}, '^  p\(group 2, component 2\) ', 'once')), lines{end - 1});
assert(strcmp(strtrim(lines{end}), sprintf('log-likelihood %.10g, nobs 6 (tokens), AIC %.10g, BIC %.10g', ...
                                           fit.logLikelihood, fit.aic, fit.bic)), lines{end});
assert(fit.aic == 2 * 2 - 2 * fit.logLikelihood && fit.bic == 2 * log(6) - 2 * fit.logLikelihood);

% Group keys are labels: keys with gaps, or as large as int32 goes, fit the groups that
% occur (rows of the pair tables that no token names are never read).
gap = k2;
gap(gap(:, 1) == 2, 1) = 3;
spread = fitMixture(gap, gap, {L2{1}, [L2{2}(1, :); NaN NaN; L2{2}(2, :)]}, 'display', 'off');
dense = fitMixture(k2, k2, L2, 'display', 'off');
assert(isequal(spread.groups, [1; 3]) && isequal(dense.groups, [1; 2]));
assert(isequaln(rmfield(spread, {'groups', 'summary'}), rmfield(dense, {'groups', 'summary'})));
assert(isequaln(spread.summary.estimate, dense.summary.estimate) && isequal(spread.summary.group, [1; 3; 1; 3]));
big = int32([1 1 1; intmax('int32') 1 2; intmax('int32') 1 1]);
fit = fitMixture(big, big, {[0 0 0 0.5; 0 0 0 0.25]}, 'display', 'off');
assert(isequal(fit.groups, [1; double(intmax('int32'))]) && isequal(fit.proportions, [1; 1]) && fit.converged);

% A group whose maximum has a proportion at 0 ends there exactly, from any start, with NaN
% standard errors, a note that says why, and no warning.
k4 = [k2; int32([3 1 1; 3 1 1])];
L4 = {L2{1}, [L2{2}; 0.2 0.7]};
lastwarn('');
text = evalc('fit = fitMixture(k4, k4, L4);');
assert(isempty(lastwarn()), lastwarn());
oneHot = fitMixture(k4, k4, L4, 'start', [1 0; 0 1; 1 0; 0 1; 1 0; 1 0; 0 1; 0 1], 'display', 'off');
assert(isequal(fit.proportions(3, :), [1 0]) && isequal(oneHot.proportions(3, :), [1 0]));
assert(all(isnan(fit.se(3, :))) && all(fit.se(1, :) > 0));
assert(! isempty(strfind(fit.seNote, '1 of 3 groups')) && ! isempty(strfind(text, fit.seNote)), text);

% ------------------------------------------- both fits: the caller's own errors
% An error raised in an outputFcn reaches the caller as raised, with no warning, whatever
% its identifier (a cluster's among them, with no cluster in use), from a function with an
% output and from one without.
fits = {@(varargin) fitShareModel(data{:}, 'display', 'off', varargin{:}), ...
        @(varargin) fitMixture(k2, k2, L2, 'display', 'off', varargin{:})};
for f = 1:numel(fits)
  for id = {'fitShareModel:cluster', 'fitMixture:cluster', 'caller:own'}
    for form = {@(state) raise_error(id{1}, state), @(state) raise_error_returning(id{1}, state)}
      lastwarn('');
      raised = [];
      try
        fits{f}('outputFcn', form{1});
      catch raised
      end
      assert(! isempty(raised), 'fit %d, %s: no error', f, id{1});
      assert(strcmp(raised.identifier, id{1}) && strcmp(raised.message, 'the caller''s outputFcn stops at iteration 1'), ...
             'fit %d, %s: %s (%s)', f, id{1}, raised.identifier, raised.message);
      assert(isempty(lastwarn()), 'fit %d, %s: warned %s', f, id{1}, lastwarn());
    end
  end
end

% ------------------------------------------------ the demo and random state
addpath(fullfile(fileparts(mfilename('fullpath')), '..', '..', 'examples'));
rand('state', 11);
randn('state', 12);
expected = [rand(1, 3), randn(1, 3)];
rand('state', 11);
randn('state', 12);
evalc('kernel_demo(0.05, '''');');
assert(isequal([rand(1, 3), randn(1, 3)], expected), 'kernel_demo changed the caller''s random state');
printf('test_fits: all passed\n');
