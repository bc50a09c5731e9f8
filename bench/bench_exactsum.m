function bench_exactsum(rounds, threads)
  % exactsum over 2e7 terms, as one column and as 2e7 x 3 (a fit's three sums), on each
  % MEXKERNELS_NUM_THREADS of THREADS (default 1 2 4 8 and all CPUs), the settings
  % interleaved in each of ROUNDS rounds (at least 5) in this one process, each timed call
  % after an untimed one; per case and setting the median time with its min and max, and the
  % speed-up of the median over one thread. Every setting's sums and states must be the
  % same bits as one thread's.
  if nargin < 1 || isempty(rounds), rounds = 7; end
  rounds = max(rounds, 5);
  cpus = nproc();
  if nargin < 2 || isempty(threads), threads = unique([1 2 4 8 cpus]); end
  saved = getenv('MEXKERNELS_NUM_THREADS');
  restore = onCleanup(@() setenv('MEXKERNELS_NUM_THREADS', saved));
  rand('seed', 11);
  cases = {struct('name', '2e7 x 1', 'values', (rand(2e7, 1) - 0.5) .* 10 .^ (30 * rand(2e7, 1))), ...
           struct('name', '2e7 x 3', 'values', (rand(2e7, 3) - 0.5) .* 10 .^ (30 * rand(2e7, 3)))};
  ms = zeros(rounds, numel(cases), numel(threads));
  for c = 1:numel(cases)
    setenv('MEXKERNELS_NUM_THREADS', '1');
    [sums, states] = exactsum(cases{c}.values, []);
    cases{c}.expected = [sums; states];
  end
  for r = 1:rounds
    for c = 1:numel(cases)
      for t = 1:numel(threads)
        setenv('MEXKERNELS_NUM_THREADS', sprintf('%d', threads(t)));
        exactsum(cases{c}.values, []);
        tic;
        [sums, states] = exactsum(cases{c}.values, []);
        ms(r, c, t) = 1e3 * toc;
        got = [sums; states];
        if ~isequal(typecast(got(:), 'uint64'), typecast(cases{c}.expected(:), 'uint64'))
          error('bench_exactsum:bits', '%s on %d threads: not the bits of one thread', cases{c}.name, threads(t));
        end
      end
    end
  end
  fprintf('exactsum, %d rounds interleaved (ms: median [min, max]; speed-up of the median over 1 thread)\n', rounds);
  for c = 1:numel(cases)
    for t = 1:numel(threads)
      x = ms(:, c, t);
      fprintf('%-8s %3d threads %26s %6.2fx\n', cases{c}.name, threads(t), ...
              sprintf('%.1f [%.1f, %.1f]', median(x), min(x), max(x)), median(ms(:, c, 1)) / median(x));
    end
  end
end
