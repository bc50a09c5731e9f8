function bench_scaling(state, shareScale, mixtureScale, rounds)
  % Strong and weak scaling of both fits on the local cluster at STATE (scripts/cluster.sh up
  % 4 --cpus K), against this process, which the caller holds to K cores of its own with
  % MEXKERNELS_NUM_THREADS=K (scripts/bench_cluster.sh --scaling). Strong: the demo's data at
  % SHARESCALE and MIXTURESCALE, here and on 1, 2 and 4 servers. Weak: a quarter of it per
  % server, on 1, 2 and 4 servers (4 is the strong run). Per configuration the median time
  % per iteration (from one outputFcn call to the next, of maxIterations 6), the client's CPU
  % time per iteration, and the time to the first iteration (connecting, sending the shards);
  % configurations interleaved over ROUNDS rounds, median with min and max over the rounds.
  % The fit here runs on the cores of server 1, 2, ... in turn (the cores of a shared machine
  % are not equally busy), the cluster's client on its own.
  if nargin < 2, shareScale = 250; end     % 1e6 segments
  if nargin < 3, mixtureScale = 400; end   % 9.6e6 tokens
  if nargin < 4, rounds = 5; end
  pkg load parallel
  warning('off', 'fitShareModel:notConverged');
  warning('off', 'fitMixture:notConverged');
  hosts = strsplit(strtrim(fileread(fullfile(state, 'hosts'))));
  serverCores = regexp(fileread(fullfile(state, 'cpus')), '\S+ ([0-9,-]+)', 'tokens');
  own = regexp(fileread('/proc/self/status'), 'Cpus_allowed_list:\s*([0-9,-]+)', 'tokens', 'once');
  % fit, data fraction, servers (0: here)
  configs = {'here', 1, 0; 'strong', 1, 1; 'strong', 1, 2; 'strong', 1, 4; ...
             'weak', 1 / 4, 1; 'weak', 1 / 2, 2};
  fits = {'share', shareScale; 'mixture', mixtureScale};
  printf('%-8s %-7s %7s %8s %24s %24s %20s %6s\n', 'fit', 'run', 'servers', 'size', 'ms/iteration', ...
         'client CPU ms/iter.', 'start s', 'eff.');
  for f = 1:rows(fits)
    fractions = unique([configs{:, 2}]);
    data = cell(size(fractions));
    for d = 1:numel(fractions)
      data{d} = fitOf(fits{f, 1}, fits{f, 2} * fractions(d));
    end
    perIteration = zeros(rounds, rows(configs));
    client = perIteration;
    start = perIteration;
    for r = 1:rounds
      for c = 1:rows(configs)
        fit_with = data{fractions == configs{c, 2}}{1};
        if configs{c, 3} == 0
          pin(serverCores{mod(r - 1, numel(serverCores)) + 1}{1});
        end
        [perIteration(r, c), client(r, c), start(r, c)] = timeFit(fit_with, hosts(1:configs{c, 3}));
        pin(own{1});
      end
    end
    times = median(perIteration, 1);
    for c = 1:rows(configs)
      [~, sizeOf] = data{fractions == configs{c, 2}}{:};
      servers = configs{c, 3};
      % Strong: the time here over servers times the time there; weak: 1 server's time over S's.
      efficiency = NaN;   % none here
      if strcmp(configs{c, 1}, 'strong')
        efficiency = times(1) / (servers * times(c));
      elseif strcmp(configs{c, 1}, 'weak')
        efficiency = times(5) / times(c);
      end
      note = '';
      if ~isnan(efficiency)
        note = sprintf('%5.0f%%', 100 * efficiency);
      end
      if strcmp(configs{c, 1}, 'strong') && servers == 4
        note = sprintf('%s (weak %.0f%%)', note, 100 * times(5) / times(c));
      end
      printf('%-8s %-7s %7d %8d %24s %24s %20s %s\n', fits{f, 1}, configs{c, 1}, servers, sizeOf, ...
             spread(perIteration(:, c)), spread(client(:, c)), spread(start(:, c) / 1e3), note);
    end
    clear data;
  end
end


% The fit on the demo's data at SCALE, taking more options, and its size (segments or tokens).
function entry = fitOf(name, scale)
  [share, mixture] = demo_data(scale);
  if strcmp(name, 'share')
    clear mixture;
    fit_with = @(varargin) fitShareModel(share.obs, share.segments, share.r, share.y, varargin{:});
    entry = {fit_with, rows(share.segments)};
  else
    clear share;
    L = [mixture.profileL; mixture.pairL];
    fit_with = @(varargin) fitMixture(mixture.keys, mixture.keys, L(:)', varargin{:});
    entry = {fit_with, rows(mixture.keys)};
  end
end

% All threads of this process on CORES (a list of the state's, checked to be only that).
function pin(cores)
  if isempty(regexp(cores, '^[0-9][0-9,-]*$', 'once'))
    error('bench_scaling:cores', 'not a list of cores: %s', cores);
  end
  if system(sprintf('taskset -a -p -c %s %d > /dev/null', cores, getpid())) ~= 0
    error('bench_scaling:cores', 'cannot move this process to cores %s', cores);
  end
end

% One fit of 6 iterations: the median wall and client CPU time from one iteration to the
% next, and the time to the first.
function [perIteration, client, start] = timeFit(fit_with, hosts)
  args = {};
  if ~isempty(hosts)
    args = {'cluster', hosts, 'clusterOptions', struct('use_tls', false), 'clusterTimeout', 300};
  end
  started = tic();
  fit_with('display', 'off', 'maxIterations', 6, args{:}, ...
           'outputFcn', @(p) fit_marks([toc(started), cputime()]));
  marks = fit_marks();
  steps = diff(marks, 1, 1);
  perIteration = 1e3 * median(steps(:, 1));
  client = 1e3 * median(steps(:, 2));
  start = 1e3 * marks(1, 1) - perIteration;
end
