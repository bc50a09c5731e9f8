function bench_users(repeats)
  % Times what users run, through the .oct files of build/mex, on one thread and with the
  % default threads (every CPU, less those that other processes' running threads hold), the
  % two interleaved case by case in this one process (where every kernel is loaded), each
  % timed run after an untimed one of the same case and setting, so that both settings meet
  % the machine and its memory alike (docs/speed.md, fresh memory):
  % mixstep in the demo's shape (8 groups) and with 2000 groups, and both fits end to end
  % at the demo's size and at ten times, per iteration, and the mixture at 1e6 tokens.
  % Each figure is the median of REPEATS rounds (at least 5) with its min and max; then the
  % ratio of the default to one thread, and the threads this process holds.
  if (nargin < 1 || isempty(repeats)) repeats = 7; end
  repeats = max(repeats, 5);
  cpus = nproc();
  saved = getenv('MEXKERNELS_NUM_THREADS');
  restore = onCleanup(@() setenv('MEXKERNELS_NUM_THREADS', saved));
  warning('off', 'fitMixture:notConverged');
  warning('off', 'fitShareModel:notConverged');
  rand('seed', 5);
  cases = [{mixstep_case(8), mixstep_case(2000)}, mixture_fit_cases(1e6 / 24000, 12), ...
           {share_fit_case(1), share_fit_case(10)}, mixture_fit_cases(1, 500), mixture_fit_cases(10, 500)];
  settings = {'1', ''};  % '': unset, the default
  ms = interleaved_times(cases, settings, repeats);
  printf('What users run, .oct files, %d rounds interleaved (ms: median [min, max])\n', repeats);
  printf('%-34s %-12s %26s %26s %8s\n', 'case', 'per', '1 thread', sprintf('default (%d CPUs)', cpus), 'ratio');
  for c = 1:numel(cases)
    one = ms(:, c, 1);
    all = ms(:, c, end);
    printf('%-34s %-12s %26s %26s %8.2f\n', cases{c}.name, cases{c}.per, spread(one), spread(all), ...
           median(all) / median(one));
  end
  printf('threads in this process after every kernel ran: %d (%d CPUs)\n', numel(dir('/proc/self/task')) - 2, cpus);
end


% mixstep over 1e6 tokens, K = 8, in V groups (sorted), as the E-steps of a fit call it: one
% after the other (five in a row, ms per call).
function k = mixstep_case(v)
  n = 1e6;
  types = 500;
  groups = sort(1 + floor(rand(n, 1) * v));
  keys = int32([groups, 1 + floor(rand(n, 1) * types), 1 + floor(rand(n, 1) * types)]);
  old = [zeros(n, 2), rand(n, 6)];
  profile = @() [zeros(types, 3), 0.01 + rand(types, 1)];
  pair = @() 0.01 + rand(v, types);
  args = {old, zeros(v, 6), keys, pair(), profile(), log(rand(v, 6)), zeros(v, 1), pair(), keys, pair(), ...
          profile(), profile()};
  k = struct('name', sprintf('mixstep, 1e6 tokens, %d groups', v), 'per', 'call', ...
             'run', @() calls_in_a_row(args));
end

function ms = calls_in_a_row(args)
  tic;
  for call = 1:5
    [~, ~, ~, ~, ~] = mixstep(args{:});
  end
  ms = 1e3 * toc / 5;
end
