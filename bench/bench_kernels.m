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
end

function t = median_time(fn, repeats)
  times = zeros(repeats, 1);
  for k = 1:repeats
    tic; fn(); times(k) = toc;
  end
  t = median(times) * 1e3;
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
  report('rowshare', median_time(@() rowshare(obs, shape, segments, weights), repeats), ...
         median_time(@() floor_rowshare(obs, shape, segments, weights), repeats), ...
         median_time(@() bare_rowshare(obs, shape, segments, weights), repeats), ...
         median_time(@() rowshare_vectorized(obs, segments, weights), repeats));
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
