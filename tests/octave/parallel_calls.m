function calls = parallel_calls(scale)
  % A call of every kernel, its rows in proportion to scale: at 1 the
  % kernels split it among threads when MEXKERNELS_TEST_GRAIN is set, at 80
  % they use four threads without it. A struct array of name, args and nout
  % (every output); rowshare twice, its segments overlapping and in order.
  % driftgrad takes one segment, never split: it is here for its file.
  rand('seed', 11); randn('seed', 11);
  n = 200 * scale;
  shares = random_rowshare_call(n, 13, 9, n / 10);
  ordered = shares;
  ordered{3}(:, 1:2) = [(1:10:n)', 10 * ones(n / 10, 1)];
  calls = struct('name', {'rowshare', 'rowshare', 'mixstep', 'driftgrad', 'driftgradbatch'}, ...
                 'args', {shares, ordered, random_mixstep_call(n, 8, 7, 9, 11, false, true), ...
                          random_driftgrad_call(1, 3), random_driftgrad_call(60 * scale, 5)}, ...
                 'nout', {1, 1, 5, 2, 2});
end
