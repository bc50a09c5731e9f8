% The fitting functions: help and its tests, every bad call named, the loop
% of driftgrad calls giving the batch's bits, progress lines, the stopping
% rules of the mixture, and the demo leaving the caller's random state alone.
1;

function expect_message(id, fragment, fn, what)
  try
    fn();
  catch err
    assert(strcmp(err.identifier, id), '%s: expected %s, got %s (%s)', what, id, err.identifier, err.message);
    assert(! isempty(strfind(err.message, fragment)), '%s: "%s" does not say "%s"', what, err.message, fragment);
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
  'badSegment', 'segments, row 2: rowCount 0',    {obs, with(segs, 2, 2, 0), 1, y}
  'badSegment', 'segments, row 1: rows 0 to 2',   {obs, with(segs, 1, 1, 0), 1, y}
  'badSegment', 'rows 16 to 19 lie outside the 18 rows', {obs, with(segs, 6, 2, 4), 1, y}
  'badSegment', 'segments, row 3: targetRow 10 lies outside', {obs, with(segs, 3, 3, 10), 1, y}
  'badSegment', 'segments, row 4: shareFixed is 1', {obs, with(segs, 4, 4, 1), 1, y}
  'badSegment', 'segments, row 2: targetRow 5 is not eligible', {with(obs, 5, 5, 0.5), with(segs, 2, 5, 1), 1, y}
  'badSegment', 'segments, rows 1 and 2 overlap',  {obs, with(segs, 1, 2, 4), 1, y}
  'badKey',     'observations, row 7: rowKey 2 is not in 1 to R = 1', {with(obs, 7, 1, 2), segs, 1, y}
  'badKey',     'observations, row 8: rowKey NaN', {with(obs, 8, 1, NaN), segs, 1, y}
  'badKey',     'observations, row 3: colKey 3 with rowKey 1 addresses element 3, past the 2', {obs, segs, 1, y(1:2)}
  'badKey',     'observations, row 2: colKey -Inf', {with(obs, 2, 3, -Inf), segs, 1, y}
  'badOption',  'unknown option ''tolerance''',   {obs, segs, 1, y, 'tolerance', 1}
  'badOption',  'input 7: options come in name-value pairs', {obs, segs, 1, y, 'display', 'off', 'batch'}
  'badOption',  'input 5: an option name must be text', {obs, segs, 1, y, 3, 4}
  'badOption',  'option display must be',         {obs, segs, 1, y, 'display', 'all'}
  'badOption',  'option start must be',           {obs, segs, 1, y, 'start', [0 0]}
  'badOption',  'option batch must be',           {obs, segs, 1, y, 'Batch', 2}
  'badOption',  'an options struct must be scalar', {obs, segs, 1, y, struct('display', {'off', 'iter'})}
  'badStart',   'the objective at the start (mu 100, sigma2 0.001) is NaN', {obs, segs, 1, y, 'start', [100 1e-3]}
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
options = struct('display', 'off', 'maxIterations', 2, 'start', [0.5 2]);
fit = fitShareModel(data{:}, options, 'maxiterations', 1);
assert(fit.iterations == 1 && strcmp(fit.reason, 'maxIterations') && ! fit.converged);
assert(fit.history.mu(1) == 0.5 && fit.history.sigma2(1) == 2);
quiet = evalc('fitShareModel(data{:}, ''display'', ''off'');');
final = evalc('fitShareModel(data{:});');
iter = evalc('fitShareModel(data{:}, ''display'', ''ITER'');');
assert(isempty(quiet), 'display off printed: %s', quiet);
assert(numel(strfind(final, "\n")) == 1 && ! isempty(strfind(final, 'fitShareModel: converged after')), final);
assert(numel(strfind(iter, "\n")) == batch.iterations + 4, iter);

% --------------------------------------------------------- mixture: bad calls
keys = int32([1 1 1; 1 1 1; 1 1 1; 1 2 2]);
profile = [0 0 0 1; 0 0 0 0];
pair = [0 1];
L = {profile, pair};
mixture = {
  'nargin',    'takes 3 inputs',                 {keys, keys}
  'badClass',  'tokenKeys must be a real int32',  {double(keys), keys, L}
  'badClass',  'likelihoods{2} must be a real double table; it is sparse double', {keys, keys, {profile, sparse(pair)}}
  'badShape',  'tokenKeys is 4 x 1',             {keys(:, 1), keys, L}
  'badShape',  'profileKeys is 4 x 2',           {keys, keys(:, 1:2), L}
  'badShape',  'profileKeys has 3 rows, tokenKeys 4', {keys, keys(1:3, :), L}
  'badShape',  'a cell of 1 to 6 tables',        {keys, keys, profile}
  'badShape',  'a cell of 1 to 6 tables',        {keys, keys, repmat(L, 1, 4)}
  'badShape',  'a cell of 1 to 6 tables',        {keys, keys, {}}
  'badShape',  'likelihoods{1} is 2 x 3',        {keys, keys, {profile(:, 1:3), pair}}
  'badShape',  'likelihoods{4} has 2 rows, likelihoods{2} 1: pair tables', {keys, keys, {profile, pair, profile, [pair; pair]}}
  'badShape',  'likelihoods{3} has 3 rows, likelihoods{1} 2: profile tables', {keys, keys, {profile, pair, [profile; profile(1, :)]}}
  'badKey',    'tokenKeys, row 2: groupKey 0 is below 1', {with(keys, 2, 1, 0), keys, L}
  'badKey',    'tokenKeys, row 4: groupKey 2 is past the 1 rows', {with(keys, 4, 1, 2), keys, L}
  'badKey',    'tokenKeys, row 4: colKey 3 is not in 1 to 2', {with(keys, 4, 2, 3), keys, L}
  'badKey',    'profileKeys, row 1: profileKey 3 is not in 1 to 2', {keys, with(keys, 1, 3, 3), L}
  'badKey',    'profileKeys, row 3: profileKey 0', {keys, with(keys, 3, 3, 0), L}
  'badOption', 'option start must be 4 x 2 memberships', {keys, keys, L, 'start', ones(4, 3)}
  'badOption', 'option start must be',           {keys, keys, L, 'start', -ones(4, 2)}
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
% A token whose likelihoods are all 0 makes the totals NaN: the fit stops.
fit = fitMixture(keys, keys, {[0 0 0 1; 0 0 0 0], [1 0]}, 'display', 'off');
assert(strcmp(fit.reason, 'notFinite') && ! fit.converged && fit.iterations == 1);
% One-hot start: a line says why the first objective is NaN, the second
% iteration compares proportions, the rest compare objectives.
k2 = int32([1 1 1; 1 2 2; 1 1 1; 1 2 2; 2 1 1; 2 2 2]);
L2 = {[0 0 0 0.8; 0 0 0 0.3], [0.2 0.7; 0.2 0.7]};
text = evalc('fit = fitMixture(k2, k2, L2, ''start'', [1 0; 0 1; 1 0; 0 1; 1 0; 0 1], ''display'', ''iter'');');
lines = strsplit(strtrim(text), "\n");
assert(! isempty(regexp(lines{3}, '^\s+1\s+NaN\s+not finite: a membership is 0', 'once')), lines{3});
assert(! isempty(regexp(lines{4}, '^\s+2\s+\S+\s+objective not finite; largest proportion change', 'once')), lines{4});
assert(! isempty(regexp(lines{5}, '^\s+3\s+\S+\s+[-0-9.e+]+$', 'once')), lines{5});
assert(! isempty(strfind(lines{end}, 'fitMixture: converged after')), lines{end});
assert(isnan(fit.history.change(1)) && all(fit.history.change(2:end) >= 0));
% The proportions of a fit that stops at maxIterations are those of its last M-step.
one = fitMixture(k2, k2, L2, 'maxIterations', 1, 'display', 'off');
assert_bits(one.proportions, exp(log(one.totals) - log(sum(one.totals, 2))), 'proportions after one E-step');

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
