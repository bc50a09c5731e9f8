function bench_load(loads, rounds, busy)
  % Both fits under the load of another process: for each count of LOADS (default 0, 15 and
  % 30) that many of its threads busy (bench/busy_threads, the program BUSY), and the fits
  % timed on one thread, on all CPUs (MEXKERNELS_NUM_THREADS = nproc) and with the default,
  % the three interleaved in each of ROUNDS rounds (at least 5) in this one process, each
  % timed run after an untimed one: fitShareModel at ten times the demo (ms per iteration)
  % and fitMixture at 1e6 tokens (ms per E-step). Per load the medians with min and max, and
  % the default's median over the better of the other two, which the work a thread needs on
  % a busy machine (busyWorkPerThread in frame/parallel.cpp) is to keep within 1.10.
  if nargin < 1 || isempty(loads), loads = [0 15 30]; end
  if nargin < 2 || isempty(rounds), rounds = 5; end
  if nargin < 3 || isempty(busy)
    busy = fullfile(fileparts(mfilename('fullpath')), '..', 'build', 'bench', 'busy_threads');
  end
  rounds = max(rounds, 5);
  cpus = nproc();
  saved = getenv('MEXKERNELS_NUM_THREADS');
  restore = onCleanup(@() setenv('MEXKERNELS_NUM_THREADS', saved));
  warning('off', 'fitMixture:notConverged');
  warning('off', 'fitShareModel:notConverged');
  rand('seed', 5);
  cases = [{share_fit_case(10)}, mixture_fit_cases(1e6 / 24000, 12)];
  settings = {'1', sprintf('%d', cpus), ''};  % '': unset, the default
  fprintf('Both fits under another process''s busy threads, .oct files, %d rounds interleaved\n', rounds);
  fprintf('(ms: median [min, max]; ratio: the default''s median over the better of the others)\n');
  fprintf('%5s %-34s %-10s %24s %24s %24s %6s\n', 'load', 'case', 'per', '1 thread', ...
          sprintf('%d threads', cpus), 'default', 'ratio');
  for load = loads
    stopLoad = startLoad(busy, load);
    ms = interleaved_times(cases, settings, rounds);
    stopLoad();
    for c = 1:numel(cases)
      m = median(ms(:, c, :), 1);
      fprintf('%5d %-34s %-10s %24s %24s %24s %6.2f\n', load, cases{c}.name, cases{c}.per, ...
              spread(ms(:, c, 1)), spread(ms(:, c, 2)), spread(ms(:, c, 3)), m(3) / min(m(1:2)));
    end
  end
end


% THREADS busy threads of another process until the returned function is called (or an
% hour has passed), after a second for them to start.
function stop = startLoad(busy, threads)
  stop = @() [];
  if threads == 0
    return;
  end
  [status, pid] = system(sprintf('"%s" %d 3600 > /dev/null 2>&1 & echo $!', busy, threads));
  pid = str2double(pid);
  if status ~= 0 || isnan(pid)
    error('bench_load:busy', 'cannot start %s', busy);
  end
  stop = @() system(sprintf('kill %d', pid));
  pause(1);
end
