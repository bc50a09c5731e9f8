function bench_kernels(repeats)
  % Times each MEX function in one Octave process against a plain vectorized
  % Octave version of the same computation and against the host's floor (a
  % MEX file with the same inputs and outputs that computes nothing).
  % Run by scripts/bench.sh; prints medians and ratios.
  if (nargin < 1) repeats = 7; end
  rand('seed', 11); randn('seed', 11);
  printf('%-16s %12s %12s %12s %12s %10s %10s\n', 'kernel', 'MEX ms', 'floor ms', 'bare ms', ...
         'Octave ms', 'vs Octave', 'checks');
  bench_rowshare(repeats);
  bench_driftgrad(repeats);
  bench_mixstep(repeats);
end

function t = median_time(fn, repeats)
  t = median_times({fn}, repeats);
end

function t = median_times(fns, repeats)
  % Median milliseconds of each function, their runs interleaved so that a
  % change in the machine's load touches all of them alike.
  times = zeros(repeats, numel(fns));
  for k = 1:repeats
    for f = 1:numel(fns)
      tic; fns{f}(); times(k, f) = toc;
    end
  end
  t = median(times, 1) * 1e3;
end

function report_interleaved(name, fns, octave_ms, repeats)
  % fns: the MEX function, its floor and its bare routine, in that order.
  t = median_times(fns, repeats);
  report(name, t(1), t(2), t(3), octave_ms);
end

function report(name, mex_ms, floor_ms, bare_ms, octave_ms)
  % checks: time above the floor relative to the unchecked routine's.
  printf('%-16s %12.2f %12.2f %12.2f %12.2f %9.1fx %9.2fx\n', name, mex_ms, floor_ms, bare_ms, ...
         octave_ms, octave_ms / mex_ms, (mex_ms - floor_ms) / (bare_ms - floor_ms));
end

function bench_rowshare(repeats)
  n = 2e6; r = 400; cols = 250;
  lengths = 5 + floor(rand(ceil(n / 5), 1) * 16);
  lengths = lengths(1:find(cumsum(lengths) >= n, 1));
  lengths(end) -= sum(lengths) - n;
  s = numel(lengths);
  first = cumsum([1; lengths(1:end - 1)]);
  segments = int32([first, lengths, zeros(s, 1), rand(s, 1) < 0.5]);
  obs = [1 + floor(rand(n, 1) * r), (1:n)', 1 + floor(rand(n, 1) * cols), zeros(n, 1), ...
         double(rand(n, 1) < 0.5)];
  weights = 0.1 + rand(r, cols);
  shape = zeros(s, 0);

  out = rowshare(obs, shape, segments, weights);
  vec = rowshare_vectorized(obs, segments, weights);
  if (! isequal(out, vec))
    printf('  (vectorized rowshare differs from rowshare in %d elements)\n', nnz(out != vec));
  end
  report_interleaved('rowshare', {@() rowshare(obs, shape, segments, weights), ...
                                  @() floor_rowshare(obs, shape, segments, weights), ...
                                  @() bare_rowshare(obs, shape, segments, weights)}, ...
                     median_time(@() rowshare_vectorized(obs, segments, weights), repeats), repeats);
end

function out = rowshare_vectorized(obs, segments, weights)
  % Segments that tile the table in order, as a user would have them.
  [n, c] = size(obs);
  seg = repelem((1:rows(segments))', double(segments(:, 2)));
  only = segments(seg, 4) != 0;
  take = ! only | obs(:, 5) == 1;
  w = weights(sub2ind(size(weights), fix(obs(:, 1)), fix(obs(:, 3))));
  w(! take) = 0;
  totals = accumarray(seg, w, [rows(segments), 1]);
  out = zeros(n, c);
  out(:, [1 2 3 5]) = obs(:, [1 2 3 5]);
  out(:, 4) = w ./ totals(seg);
  out(! take, 4) = obs(! take, 4);
end

function bench_driftgrad(repeats)
  % 2e4 segments of 10 to 30 rows in every mode, over 400 x 250 pair tables.
  m0 = 2e4; r = 400; cols = 250;
  lengths = 10 + floor(rand(m0, 1) * 21);
  first = cumsum([1; lengths(1:end - 1)]);
  n = sum(lengths);
  target = first + floor(rand(m0, 1) .* lengths);
  segments = int32([first, lengths, target, rand(m0, 2) < 0.5]);
  obs = [1 + floor(rand(n, 1) * r), zeros(n, 1), 1 + floor(rand(n, 1) * cols), 0.05 + rand(n, 1), ...
         double(rand(n, 1) < 0.7)];
  obs(target, 5) = 1;
  coefficients = [zeros(m0, 2), ones(m0, 1), 0.5 * ones(m0, 1)];
  second = 0.01 + rand(r, cols); values = randn(r, cols); weights = 0.1 + rand(r, cols);
  R = int32(r); sigma2 = 0.7; mu = 0.2;
  args = {obs, coefficients, segments, R, second, values, sigma2, mu, weights};

  [terms, logTerms] = driftgradbatch(zeros(m0, 0), args{:});
  [vterms, vlog] = driftgrad_vectorized(args{:});
  if (! isequal([terms; logTerms], [vterms; vlog]))
    printf('  (vectorized driftgrad differs from driftgrad in %d elements, by at most %.2g)\n', ...
           nnz([terms; logTerms] != [vterms; vlog]), max(abs([terms; logTerms] - [vterms; vlog])(:)));
  end
  % The loop hands each call its own one-row segment and coefficient tables.
  per_segment = [num2cell(coefficients, 2), num2cell(segments, 2)];
  loop = @(fn) driftgrad_loop(fn, obs, per_segment, args(4:end));
  octave_ms = median_time(@() driftgrad_vectorized(args{:}), repeats);
  loops = median_times({@() loop(@driftgrad), @() loop(@floor_driftgrad), @() loop(@bare_driftgrad)}, repeats);
  report('driftgrad loop', loops(1), loops(2), loops(3), octave_ms);
  shape = zeros(m0, 0);
  batch = median_times({@() driftgradbatch(shape, args{:}), @() floor_driftgradbatch(shape, args{:}), ...
                        @() bare_driftgradbatch(shape, args{:})}, repeats);
  report('driftgradbatch', batch(1), batch(2), batch(3), octave_ms);
  printf('  driftgradbatch is %.1fx faster than the loop of driftgrad calls\n', loops(1) / batch(1));
end

function driftgrad_loop(fn, obs, per_segment, rest)
  for j = 1:rows(per_segment)
    [terms, logTerm] = fn(1, obs, per_segment{j, 1}, per_segment{j, 2}, rest{:});
  end
end

function [terms, logTerms] = driftgrad_vectorized(obs, coefficients, segments, R, second, values, ...
                                                  sigma2, mu, weights)
  % Every segment at once, with masks and accumarray, as a user would without MEX.
  m0 = rows(segments); r = double(R);
  lengths = double(segments(:, 2));
  seg = repelem((1:m0)', lengths);
  rows_ = double(segments(seg, 1)) + (0:numel(seg) - 1)' - repelem(cumsum([0; lengths(1:end - 1)]), lengths);
  pr = (fix(obs(rows_, 3)) - 1) * r + fix(obs(rows_, 1));
  tr = double(segments(:, 3));
  pt = (fix(obs(tr, 3)) - 1) * r + fix(obs(tr, 1));
  yr = values(pr); wr = weights(pr); yt = values(pt)(seg); wt = weights(pt);
  cmu = ((yt - yr) .* wr) / sigma2;
  cs2 = ((((yt .* yt) - (yr .* yr)) + yr * (mu * 2)) - yt * (mu * 2)) .* ((1 / ((sigma2 * 2) * sigma2)) * wr);
  only = segments(:, 5) != 0; fixed = ! only & segments(:, 4) != 0;
  visit1 = ! fixed(seg) & (! only(seg) | obs(rows_, 5) == 1);
  [mu1, s21] = finish(accumarray(seg, wr .* visit1, [m0 1]), accumarray(seg, cmu .* visit1, [m0 1]), ...
                      accumarray(seg, cs2 .* visit1, [m0 1]), wt, coefficients(:, 3), obs(tr, 4));
  mu1(fixed) = 0; s21(fixed) = 0;
  [mu2, s22] = finish(accumarray(seg, wr, [m0 1]), accumarray(seg, cmu, [m0 1]), ...
                      accumarray(seg, cs2, [m0 1]), wt, coefficients(:, 4), second(pt));
  terms = [(0 - mu1) - mu2, ((0 - s21 * sigma2) - s22 * sigma2)]';
  logTerms = ((0 - log(obs(tr, 4)) .* coefficients(:, 3)) - log(second(pt)) .* coefficients(:, 4))';
end

function [smu, ss2] = finish(w, smu, ss2, wt, q, s)
  d = w .* w;
  smu = (q ./ s) .* ((smu .* wt) ./ d);
  ss2 = (q ./ s) .* ((wt .* ss2) ./ d);
end

function bench_mixstep(repeats)
  % 1e6 tokens sorted by group, K = 8, V = 2000, pair tables 2000 x 500,
  % profile tables 5e4 x 4.
  n = 1e6; k = 8; c = k - 2; v = 2000; pr = 2000; pc = 500; p = 5e4;
  g = sort(1 + floor(rand(n, 1) * v));
  keys = int32([g, 1 + floor(rand(n, 1) * pc)]);
  profile_keys = int32([zeros(n, 2), 1 + floor(rand(n, 1) * p)]);
  old = rand(n, c) + 0.01; old = old ./ sum(old, 2);
  old = [rand(n, 2), old];
  logw = log(rand(v, c) + 0.1); lognorm = zeros(v, 1);
  pair = @() 0.01 + rand(pr, pc); prof = @() 0.01 + rand(p, 4);
  args = {old, zeros(v, c), keys, pair(), prof(), logw, lognorm, pair(), profile_keys, pair(), prof(), prof()};

  [m, gt, t3, t4, t5] = mixstep(args{:});
  [vm, vgt, v3, v4, v5] = mixstep_vectorized(args{:});
  if (! isequal({m, gt, t3, t4, t5}, {vm, vgt, v3, v4, v5}))
    printf('  (vectorized mixstep differs from mixstep: memberships by %.2g, terms by %.2g)\n', ...
           max(abs(m(:) - vm(:))), max(abs([t3 t4 t5] - [v3 v4 v5])));
  end
  five = @(fn) call_five(fn, args);
  t = median_times({@() five(@mixstep), @() five(@floor_mixstep), @() five(@bare_mixstep)}, repeats);
  mex_ms = t(1); floor_ms = t(2);
  octave_ms = median_time(@() mixstep_vectorized(args{:}), repeats);
  report('mixstep', t(1), t(2), t(3), octave_ms);
  % The exp and log calls the update cannot avoid: one exp per group and
  % component, one log per profile row and odd component, one per token and
  % even component, one per token and old membership.
  pidx = (double(keys(:, 2)) - 1) * pr + double(keys(:, 1));
  z = unique(double(profile_keys(:, 3)));
  logs = [reshape(old(:, 3:end), [], 1); args{10}(pidx); args{4}(pidx); args{8}(pidx); ...
          args{5}(z, 4); args{11}(z, 4); args{12}(z, 4)];
  exps = reshape(logw(unique(g), :) - lognorm(unique(g)), [], 1);
  math = median_times({@() mathcost(logs, exps), @() mathcost([], [])}, repeats);
  math_ms = math(1) - math(2);
  printf('  mixstep above its floor: %.2f ms = %.2fx the %d log and %d exp calls it needs (%.2f ms)\n', ...
         mex_ms - floor_ms, (mex_ms - floor_ms) / math_ms, numel(logs), numel(exps), math_ms);
end

function call_five(fn, args)
  [a, b, c, d, e] = fn(args{:});
end

function [m, gt, t3, t4, t5] = mixstep_vectorized(old, groups, keys, l4, l1, logw, lognorm, l6, ...
                                                  profile_keys, l2, l3, l5)
  % The whole update with vector operations, as a user would write it without MEX.
  [n, k] = size(old); c = k - 2; [v, w] = size(groups);
  g = double(keys(:, 1));
  pidx = (double(keys(:, 2)) - 1) * rows(l4) + g;
  z = double(profile_keys(:, 3));
  L = [l1(z, 4), l2(pidx), l3(z, 4), l4(pidx), l5(z, 4), l6(pidx)](:, 1:c);
  A = logw(:, 1:c) - lognorm(1:v);
  U = exp(A)(g, :) .* L;
  m = [old(:, 1:2), U ./ sum(U, 2)];
  gt = zeros(v, w);
  for j = 1:c
    gt(:, j) = accumarray(g, m(:, j + 2), [v, 1]);
  end
  o = old(:, 3:end);
  t3 = sum(sum(A(g, :) .* o));
  t4 = sum(sum(log(L) .* o));
  t5 = -sum(sum(log(o) .* o));
end
