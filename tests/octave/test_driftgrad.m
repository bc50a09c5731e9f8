% driftgrad and driftgradbatch loaded by Octave: the worked table, agreement
% with a plain evaluation, batch columns, a message, and the derivatives.
1;

function a = with(a, varargin)
  for k = 1:2:numel(varargin)
    a{varargin{k}} = varargin{k + 1};
  end
end

% The worked example: target row 2 of three, the last one ineligible.
obs = [1 0 1 0 1; 2 0 1 0.5 1; 3 0 1 0 0];
base = {'x', obs, [0 0 1 1], int32([1 3 2 0 0]), int32(3), [0; 0.25; 0], [1; 2; 4], 1, 0, [1; 3; 4]};
ln8 = 0 - log(0.5) * 1 - log(0.25) * 1;
table = [0 0 1.96875 6.328125
         1 0 1.3125  4.21875
         0 1 0.9375  3.65625
         1 1 0.9375  3.65625];
for k = 1:rows(table)
  a = with(base, 4, int32([1 3 2 table(k, 1:2)]));
  [terms, lt] = driftgrad(a{:});
  assert_bits(terms, table(k, 3:4)', sprintf('worked terms, mode %d %d', table(k, 1:2)));
  assert_bits(lt, ln8, sprintf('worked log term, mode %d %d', table(k, 1:2)));
  [terms, lt] = driftgradbatch(a{:});
  assert_bits([terms; lt], [table(k, 3:4)'; ln8], sprintf('worked batch, mode %d %d', table(k, 1:2)));
end
driftgrad(base{:});  % no output asked for: goes to ans
assert_bits(ans, [1.96875; 6.328125], 'ans');
assert_bits(driftgrad(with(base, 1, {1, 2}){:}), [1.96875; 6.328125], 'input 1 of any class');

% Random data against the plain evaluation, every mode.
rand('seed', 11); randn('seed', 11);
for trial = 1:200
  a = random_driftgrad_call(1, trial);
  [terms, lt] = driftgrad(a{:});
  [rterms, rlt] = reference_driftgrad(a{2:end});
  assert_bits([terms; lt], [rterms; rlt], sprintf('random trial %d', trial));
end

% Weights whose squared sum underflows give the terms of the same weights
% scaled into range, to the bit: the square is subnormal at a scale of 1
% and 0 at 2^-60; at 2^600 it is normal.
y = [27 27.5; 0 0]; o = [1 1 1 0 1; 1 2 2 0 1]; seg = int32([1 2 1 0 0]);
function [terms, lt] = gaussian_segment(y, o, seg, w)
  [terms, lt] = driftgradbatch(0, rowshare(o, 0, seg(:, [1 2 3 5]), w), [0 0 1 0], seg, int32(2), ones(2, 2), ...
                               y, 1, 0, w);
end
w = exp(-y .^ 2 / 2);
[inRange, inRangeLog] = gaussian_segment(y, o, seg, w * 2^600);
assert(all(isfinite(inRange)) && all(inRange != 0), 'the terms in range');
for scale = [1, 2^-60]
  [terms, lt] = gaussian_segment(y, o, seg, w * scale);
  assert_bits([terms; lt], [inRange; inRangeLog], sprintf('weights times %g against times 2^600', scale));
  one = {1, rowshare(o, 0, seg(:, [1 2 3 5]), w * scale), [0 0 1 0], seg, int32(2), ones(2, 2), y, 1, 0, w * scale};
  [rterms, rlt] = reference_driftgrad(one{2:end});
  assert_bits([rterms; rlt], [inRange; inRangeLog], sprintf('plain evaluation, weights times %g', scale));
end

% driftgradbatch: column j is driftgrad on row j of inputs 3 and 4.
for trial = 1:10
  m0 = 60;
  a = random_driftgrad_call(m0, trial);
  [terms, lt] = driftgradbatch(a{:});
  assert_bits(size(terms), [2 m0], 'batch terms shape');
  for j = 1:m0
    one = with(a, 1, 0, 3, a{3}(j, :), 4, a{4}(j, :));
    [t1, l1] = driftgrad(one{:});
    assert_bits([terms(:, j); lt(j)], [t1; l1], sprintf('batch trial %d, column %d', trial, j));
  end
end
[terms, lt] = driftgradbatch(with(base, 1, zeros(0, 1), 3, zeros(0, 4), 4, zeros(0, 5, 'int32')){:});
assert_bits(terms, zeros(2, 0), 'no segments');
assert_bits(lt, zeros(1, 0), 'no segments, log terms');

% Bad calls: tests/octave/test_badcalls.m; a message:
try
  driftgradbatch(with(base, 1, [1; 1], 3, [0 0 1 1; 0 0 1 1], 4, int32([1 3 2 0 0; 1 3 3 0 1])){:});
  error('test:noError', 'batch row 2 should fail');
catch err
  % Octave puts the function's name in front of the message.
  assert(strcmp(err.message, ['driftgradbatch: input 4 (segments), row 2: eligible-only, but targetRow 3 ' ...
                              'of input 2 (observations) is not eligible: its column 5 holds 0']), err.message);
  assert(strcmp(err.identifier, 'driftgradbatch:badTarget'), err.identifier);
end
assert_bits(driftgrad(base{:}), [1.96875; 6.328125], 'still running after a bad call');

% With Gaussian weights and the shares rowshare writes, output 1 is the
% gradient of output 2 in mu and log(sigma2) (shares of a share-fixed first
% block stay put). Central differences with step h = 1e-5 are off by about
% h^2 |f'''| / 6 + eps |f| / h, below 4e-9 for |f|, |f'''| <= 100 (measured:
% 1e-10); the tolerance 1e-7 (1 + |d|) leaves room for other data.
function [terms, lt] = gaussian_call(obs0, seg, r, y, s2, mu, q, fixed)
  w = exp(-(y - mu) .^ 2 / (2 * s2));
  f = seg(1); cnt = seg(2); tr = double(seg(3));
  obs = rowshare(obs0, 1, int32([f cnt 0 seg(5)]), w);
  if (! isempty(fixed)) obs(:, 4) = fixed; end
  everyRow = rowshare(obs0, 1, int32([f cnt 0 0]), w);
  share2 = zeros(size(w));
  share2((fix(obs0(tr, 3)) - 1) * r + fix(obs0(tr, 1))) = everyRow(tr, 4);
  [terms, lt] = driftgrad(1, obs, [0 0 q], seg, int32(r), share2, y, s2, mu, w);
end

h = 1e-5;
largest = 0;
for trial = 1:40
  do  % at least three rows, so that the sums have something to add
    a = random_driftgrad_call(1, trial);
  until (a{4}(2) >= 3)
  obs0 = a{2}; seg = a{4}; r = a{5}; y = a{7} / 3;
  s2 = 0.5 + rand; mu = 0.3 * randn; q = [randn, (mod(trial, 3) != 0) * randn];
  fixed = [];
  if (seg(5) == 0 && seg(4) != 0)
    base_shares = rowshare(obs0, 1, int32([seg(1:2) 0 0]), exp(-(y - mu) .^ 2 / (2 * s2)));
    fixed = base_shares(:, 4);
  end
  g = gaussian_call(obs0, seg, r, y, s2, mu, q, fixed);
  [~, up] = gaussian_call(obs0, seg, r, y, s2, mu + h, q, fixed);
  [~, down] = gaussian_call(obs0, seg, r, y, s2, mu - h, q, fixed);
  dmu = (up - down) / (2 * h);
  [~, up] = gaussian_call(obs0, seg, r, y, s2 * exp(h), mu, q, fixed);
  [~, down] = gaussian_call(obs0, seg, r, y, s2 * exp(-h), mu, q, fixed);
  dls = (up - down) / (2 * h);
  what = sprintf('derivative trial %d (mode %d %d)', trial, seg(4), seg(5));
  assert(abs(g(1) - dmu) <= 1e-7 * (1 + abs(dmu)), '%s: mu term %.17g, difference %.17g', what, g(1), dmu);
  assert(abs(g(2) - dls) <= 1e-7 * (1 + abs(dls)), '%s: sigma2 term %.17g, difference %.17g', what, g(2), dls);
  largest = max([largest, abs(dmu), abs(dls)]);
end
assert(largest > 0.1, 'the derivatives checked were all near zero');
printf('test_driftgrad: all passed\n');
