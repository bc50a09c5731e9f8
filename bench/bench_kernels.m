function bench_kernels(repeats, threads, baseline)
  % Times each kernel in one Octave process: its native .oct file and its MEX
  % file, on each thread count, against the host's floors (files with the
  % same inputs and outputs that compute nothing), the unchecked routine and
  % a plain vectorized Octave version of the same computation; then the
  % ratios the kernels are held to. Run by scripts/bench.sh with build/mex
  % (the .oct files first), build/bench_mex and build/bench_oct on the path;
  % the MEX files of build/mex-only are copied as mex_NAME.mex.
  % repeats: runs per median (7); threads: the counts to time (1, 2, 4, 8 and
  % every CPU this process may use, those above that left out); baseline: a
  % folder of another build's MEX files, timed beside these on one thread.
  if (nargin < 1 || isempty(repeats)) repeats = 7; end
  cpus = nproc();
  if (nargin < 2 || isempty(threads)) threads = unique(min([1 2 4 8 cpus], cpus)); end
  if (nargin < 3) baseline = ''; end
  saved = getenv('MEXKERNELS_NUM_THREADS');
  restore = onCleanup(@() setenv('MEXKERNELS_NUM_THREADS', saved));
  here = fullfile(fileparts(which('rowshare')), '..', 'mex-only');
  copies = mex_copies(here, 'mex_');
  remove = onCleanup(@() remove_copies(copies));
  if (! isempty(baseline))
    base_copies = mex_copies(baseline, 'base_');
    remove_base = onCleanup(@() remove_copies(base_copies));
  end
  rand('seed', 11); randn('seed', 11);

  drift = driftgrad_data();
  cases = {rowshare_case(), driftgrad_case(drift), driftgradbatch_case(drift), mixstep_case()};
  set_threads(1);
  printf('One thread: the MEX file against its floor, the unchecked routine and vectorized Octave\n');
  printf('%-16s %10s %10s %10s %10s %10s %10s %12s\n', 'kernel', 'MEX ms', 'floor ms', 'bare ms', 'Octave ms', ...
         'vs Octave', 'checks', 'baseline ms');
  for c = 1:numel(cases)
    k = cases{c};
    fns = {k.mex, k.floor_mex, k.bare};
    if (! isempty(baseline)) fns{end + 1} = k.baseline; end
    t = median_times(fns, repeats);
    if (numel(t) < 4) t(4) = NaN; end
    octave_ms = median_time(k.octave, repeats);
    % checks: time above the floor relative to the unchecked routine's.
    printf('%-16s %10.2f %10.2f %10.2f %10.2f %9.1fx %9.2fx %12s\n', k.name, t(1), t(2), t(3), octave_ms, ...
           octave_ms / t(1), (t(1) - t(2)) / (t(3) - t(2)), num2str(t(4), '%.2f'));
  end
  mixstep_math(cases{4}, repeats);

  printf(['\nEach thread count: whole calls, and each layer''s floor (ms; %d CPUs here). Interleaved, the\n' ...
          'threads have slept since the last call; in a loop, 5 calls in a row after one untimed\n'], cpus);
  printf('%-16s %7s %10s %10s %10s %12s %12s %10s %10s %10s\n', 'kernel', 'threads', 'MEX', 'native', ...
         'native/MEX', 'MEX floor', 'native floor', 'raw MEX', 'MEX loop', 'nat. loop');
  ms = struct();
  for c = 1:numel(cases)
    k = cases{c};
    % Columns: MEX, native, their floors, raw MEX, then MEX and native in a loop.
    fns = {k.mex, k.native, k.floor_mex, k.floor_native, k.raw};
    present = ! cellfun(@isempty, fns);
    for t = threads
      set_threads(t);
      m = NaN(1, 7);
      m(present) = median_times(fns(present), repeats);
      if (k.loops)
        m(6:7) = [loop_time(k.mex, repeats), loop_time(k.native, repeats)];
      end
      ms.(k.field)(t, :) = m;
      printf('%-16s %7d %10.2f %10.2f %9.2fx %12.2f %12.2f %10s %10s %10s\n', k.name, t, m(1), m(2), ...
             m(2) / m(1), m(3), m(4), num2str(m(5), '%.2f'), num2str(m(6), '%.2f'), num2str(m(7), '%.2f'));
    end
  end
  targets(ms, threads);
end

function targets(ms, threads)
  % The ratios each kernel is held to, at 8 threads (or the most timed),
  % interleaved and in a loop.
  hi = max(threads(threads <= 8));
  printf('\nTargets (at %d threads against 1 unless said)     interleaved    in a loop\n', hi);
  % A kernel's time, interleaved or in a loop (mode 0 or 1), and above its floor.
  at = @(f, t, col, mode) ms.(f)(t, col + 5 * mode);
  above = @(f, t, mode) at(f, t, 1, mode) - ms.(f)(t, 3);
  both = @(fn) [fn(0), fn(1)];
  target('rowshare MEX, 8 vs 1 thread', both(@(m) at('rowshare', hi, 1, m) / at('rowshare', 1, 1, m)), '<=', 0.8);
  target('mixstep MEX, 8 vs 1 thread', both(@(m) at('mixstep', hi, 1, m) / at('mixstep', 1, 1, m)), '<=', 0.5);
  target('driftgradbatch MEX, 8 vs 1 thread', ...
         both(@(m) at('driftgradbatch', hi, 1, m) / at('driftgradbatch', 1, 1, m)), '<=', 0.25);
  target('mixstep MEX above its floor, 8 vs 1', both(@(m) above('mixstep', hi, m) / above('mixstep', 1, m)), ...
         '<=', 0.25);
  target('driftgradbatch MEX above its floor, 8 vs 1', ...
         both(@(m) above('driftgradbatch', hi, m) / above('driftgradbatch', 1, m)), '<=', 0.25);
  for t = unique([1 hi])
    target(sprintf('driftgrad loop over driftgradbatch, MEX, %d thr.', t), ...
           both(@(m) ms.driftgrad(t, 1) / at('driftgradbatch', t, 1, m)), '>=', 100);
  end
  target('driftgrad MEX per call vs raw MEX, 1 thread', [ms.driftgrad(1, 1) / ms.driftgrad(1, 5), NaN], ...
         '<=', 1.10);
  names = {'rowshare', 'mixstep', 'driftgradbatch', 'driftgrad'};
  limits = [0.35 0.35 0.8 0.75];
  for t = unique([hi 1])
    for j = 1:numel(names)
      f = names{j};
      if (t == 1) limit = 1; else limit = limits(j); end
      target(sprintf('%s native vs MEX, %d thread(s)', f, t), both(@(m) at(f, t, 2, m) / at(f, t, 1, m)), ...
             '<=', limit);
    end
  end
end

function target(what, ratios, relation, limit)
  % ratios: interleaved, in a loop (NaN: not timed so).
  text = '';
  for r = ratios
    if (isnan(r))
      text = [text sprintf('%15s', '')];
    else
      if (strcmp(relation, '<=')) met = r <= limit; else met = r >= limit; end
      text = [text sprintf('%8.3fx %-6s', r, {'MISSED', 'met'}{met + 1})];
    end
  end
  printf('  %-48s %s (%s %gx)\n', what, text, relation, limit);
end

function t = loop_time(fn, repeats)
  % Median milliseconds per call of 5 calls in a row, each 5 after one
  % untimed call that wakes the file's threads.
  times = zeros(repeats, 1);
  for k = 1:repeats
    fn();
    tic;
    for i = 1:5
      fn();
    end
    times(k) = toc / 5;
  end
  t = median(times) * 1e3;
end

function set_threads(t)
  setenv('MEXKERNELS_NUM_THREADS', sprintf('%d', t));
end

function folder = mex_copies(from, prefix)
  % The MEX files of folder `from` as PREFIXNAME.mex, so that several builds
  % and both layers are on the path at once (a MEX file runs whatever its
  % file is called), with the kernels' library they link, if they link one.
  folder = tempname();
  mkdir(folder);
  for name = {'rowshare', 'mixstep', 'driftgrad', 'driftgradbatch'}
    copyfile(fullfile(from, [name{1} '.mex']), fullfile(folder, [prefix name{1} '.mex']));
  end
  for library = {dir(fullfile(from, 'libmexkernels-*')).name}
    copyfile(fullfile(from, library{1}), folder);
  end
  addpath(folder);
end

function remove_copies(folder)
  rmpath(folder);
  confirm_recursive_rmdir(false, 'local');
  rmdir(folder, 's');
end

function t = median_time(fn, repeats)
  t = median_times({fn}, repeats);
end

function t = median_times(fns, repeats)
  % Median milliseconds of each function, their runs interleaved so that a
  % change in the machine's load touches all of them alike. Each run starts
  % after the pool's threads, which every file shares, have gone to sleep.
  times = zeros(repeats, numel(fns));
  for k = 1:repeats
    for f = 1:numel(fns)
      pause(0.005);
      tic; fns{f}(); times(k, f) = toc;
    end
  end
  t = median(times, 1) * 1e3;
end

function k = rowshare_case()
  % 2e6 rows, segments of 5 to 20 rows, half of them eligible-only, 400 x 250 weights.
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
  args = {obs, zeros(s, 0), segments, weights};

  out = rowshare(args{:});
  if (! isequal(out, mex_rowshare(args{:})))
    error('bench_kernels: the .oct and MEX rowshare differ');
  end
  vec = rowshare_vectorized(obs, segments, weights);
  if (! isequal(out, vec))
    printf('  (vectorized rowshare differs from rowshare in %d elements)\n', nnz(out != vec));
  end
  k = kernel_case('rowshare', 'rowshare', @(fn) fn(args{:}), @() rowshare_vectorized(obs, segments, weights));
end

function k = kernel_case(name, field, call, octave)
  % The timed variants of one kernel; call(fn) calls fn as the kernel is called.
  k.name = name; k.field = field; k.octave = octave;
  k.mex = @() call(str2func(['mex_' field]));
  k.native = @() call(str2func(field));
  k.floor_mex = @() call(str2func(['floor_' field]));
  k.floor_native = @() call(str2func(['floor_native_' field]));
  k.bare = @() call(str2func(['bare_' field]));
  k.baseline = @() call(str2func(['base_' field]));
  k.raw = [];
  k.loops = true;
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

function args = driftgrad_data()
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
  args = {obs, coefficients, segments, int32(r), second, values, 0.7, 0.2, weights};
end

function k = driftgradbatch_case(args)
  shape = zeros(rows(args{3}), 0);
  [terms, logTerms] = driftgradbatch(shape, args{:});
  [mterms, mlog] = mex_driftgradbatch(shape, args{:});
  if (! isequal({terms, logTerms}, {mterms, mlog}))
    error('bench_kernels: the .oct and MEX driftgradbatch differ');
  end
  [vterms, vlog] = driftgrad_vectorized(args{:});
  if (! isequal([terms; logTerms], [vterms; vlog]))
    printf('  (vectorized driftgrad differs from driftgrad in %d elements, by at most %.2g)\n', ...
           nnz([terms; logTerms] != [vterms; vlog]), max(abs([terms; logTerms] - [vterms; vlog])(:)));
  end
  k = kernel_case('driftgradbatch', 'driftgradbatch', @(fn) call_two(fn, [{shape}, args]), ...
                  @() driftgrad_vectorized(args{:}));
end

function k = driftgrad_case(args)
  % The loop hands each call its own one-row segment and coefficient tables.
  per_segment = [num2cell(args{2}, 2), num2cell(args{3}, 2)];
  loop = @(fn) driftgrad_loop(fn, args{1}, per_segment, args(4:end));
  k = kernel_case('driftgrad loop', 'driftgrad', loop, @() driftgrad_vectorized(args{:}));
  k.raw = @() loop(@raw_driftgrad);
  k.loops = false;  % already a loop of calls
end

function call_two(fn, args)
  [a, b] = fn(args{:});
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

function k = mixstep_case()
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
  [mm, mgt, m3, m4, m5] = mex_mixstep(args{:});
  if (! isequal({m, gt, t3, t4, t5}, {mm, mgt, m3, m4, m5}))
    error('bench_kernels: the .oct and MEX mixstep differ');
  end
  [vm, vgt, v3, v4, v5] = mixstep_vectorized(args{:});
  if (! isequal({m, gt, t3, t4, t5}, {vm, vgt, v3, v4, v5}))
    printf('  (vectorized mixstep differs from mixstep: memberships by %.2g, terms by %.2g)\n', ...
           max(abs(m(:) - vm(:))), max(abs([t3 t4 t5] - [v3 v4 v5])));
  end
  k = kernel_case('mixstep', 'mixstep', @(fn) call_five(fn, args), @() mixstep_vectorized(args{:}));
  % The exp and log calls the update cannot avoid: one exp per group and
  % component, one log per profile row and odd component, one per token and
  % even component, one per token and old membership.
  pidx = (double(keys(:, 2)) - 1) * pr + double(keys(:, 1));
  z = unique(double(profile_keys(:, 3)));
  k.logs = [reshape(old(:, 3:end), [], 1); args{10}(pidx); args{4}(pidx); args{8}(pidx); ...
            args{5}(z, 4); args{11}(z, 4); args{12}(z, 4)];
  k.exps = reshape(logw(unique(g), :) - lognorm(unique(g)), [], 1);
end

function mixstep_math(k, repeats)
  t = median_times({k.mex, k.floor_mex, @() mathcost(k.logs, k.exps), @() mathcost([], [])}, repeats);
  math_ms = t(3) - t(4);
  printf('  mixstep above its floor: %.2f ms = %.2fx the %d log and %d exp calls it needs (%.2f ms)\n', ...
         t(1) - t(2), (t(1) - t(2)) / math_ms, numel(k.logs), numel(k.exps), math_ms);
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
